#include "settings/settings_fields.h"

#include <cstdint>

#include "common/text.h"

namespace {

bool german(const std::string& language) { return language == "german"; }

SettingField text(const char* section, const char* key, const char* def, bool empty_is_default = false) {
    SettingField f;
    f.section = section;
    f.key = key;
    f.default_value = def;
    f.empty_is_default = empty_is_default;
    return f;
}

SettingField number(const char* section, const char* key, int def, int min, int max) {
    SettingField f = text(section, key, "");
    f.kind = FieldKind::Number;
    f.default_value = std::to_string(def);
    f.min = min;
    f.max = max;
    return f;
}

SettingField flag(const char* key) {
    SettingField f = text("Zorvek", key, "0");
    f.kind = FieldKind::Flag;
    return f;
}

SettingField choice(const char* key, const char* def, std::vector<std::string> choices) {
    SettingField f = text("Zorvek", key, def);
    f.kind = FieldKind::Choice;
    f.choices = std::move(choices);
    return f;
}

SettingField digits(const char* key) {
    SettingField f = text("Zorvek", key, "");
    f.kind = FieldKind::Digits;
    return f;
}

}  // namespace

std::vector<SettingField> settings_fields(const std::string& language) {
    SettingField host = text("Zorvek", "asterisk_host", "");
    host.required = true;
    const char* labels = german(language) ? "german" : "english";
    // With "all", a copied "Tel +49 30 1234567, Fax +49 30 1234568" dials 22 digits; files that
    // already exist without the key keep it.
    SettingField number_pick = choice("number_pick", "all", {"all", "phone"});
    number_pick.new_file_value = "phone";
    return {
        host,
        number("Zorvek", "asterisk_port", 5038, 23, 65535),
        text("Zorvek", "user", "Telquorin", true),
        text("Zorvek", "secret", ""),
        text("Zorvek", "context", "from-internal", true),
        choice("language", "german", {"german", "english"}),
        flag("horizontal_layout"),
        flag("stay_on_top"),
        flag("visible_on_start"),
        flag("save_settings"),
        text(labels, "showhide", "ShowHide", true),
        text(labels, "dial", "Dial", true),
        text(labels, "exit", "Exit", true),
        text(labels, "settings", german(language) ? "Einstellungen\xE2\x80\xA6" : "Settings\xE2\x80\xA6", true),
        flag("debug"),
        text("Zorvek", "logfile", "Telquorin.log"),
        digits("international_prefix"),
        digits("country_code"),
        digits("national_prefix"),
        digits("outside_line"),
        number("Zorvek", "internal_length", 0, 0, 20),
        number_pick,
        choice("link_action", "dial", {"dial", "fill"}),
    };
}

std::string field_problem_utf8(const SettingField& field, const std::string& value, const std::string& language);
std::string field_rule_utf8(const SettingField& field, const std::string& language);
std::string written_value_problem_utf8(const std::string& value, const std::string& language);
std::string profile_problem_text_utf8(const std::string& section, const std::string& problem, const std::string& language);

std::string field_value(ProfileFile& ini, const SettingField& field) {
    const std::string def = field.kind == FieldKind::Text ? native_text(field.default_value.c_str()) : field.default_value;
    // A marker no file holds tells an absent key from an empty one.
    const std::string absent = "\x01";
    std::string v = ini.ReadString(field.section, field.key, absent);
    if (v == absent) return def;
    if (field.kind == FieldKind::Flag) {
        std::int32_t n = 0;
        return parse_int32(v, n) && n != 0 ? "1" : "0";
    }
    if (v.empty() && field.empty_is_default) return def;
    return v;
}

std::string field_problem_utf8(const SettingField& field, const std::string& value, const std::string& language) {
    const bool de = german(language);
    switch (field.kind) {
        case FieldKind::Text:
            if (field.required && value.empty())
                return de ? "Bitte die Adresse der Telefonanlage eintragen, zum Beispiel 192.168.0.10."
                          : "Enter the address of the PBX, for example 192.168.0.10.";
            if (value.find_first_of("\r\n") != std::string::npos)
                return de ? "Der Wert muss in einer Zeile stehen." : "The value must fit on one line.";
            if (field.required && value.find(' ') != std::string::npos)
                return de ? "Eine Adresse enth\xC3\xA4lt keine Leerzeichen." : "An address holds no blanks.";
            return std::string();
        case FieldKind::Number: {
            std::int32_t n = 0;
            if (!parse_int32(value, n) || n < field.min || n > field.max) {
                std::string range = std::to_string(field.min) + (de ? " bis " : " to ") + std::to_string(field.max);
                return de ? "Eine ganze Zahl von " + range + " eintragen; " + value + " w\xC3\xBCrde als " +
                                field.default_value + " gelesen."
                          : "Enter a whole number from " + range + "; " + (value.empty() ? "an empty value" : value) +
                                " would be read as " + field.default_value + ".";
            }
            return std::string();
        }
        case FieldKind::Flag:
            return std::string();
        case FieldKind::Choice:
            for (const std::string& c : field.choices)
                if (c == value) return std::string();
            return de ? "Nur " + field.choices[0] + " oder " + field.choices[1] + " (genau so geschrieben)."
                      : "Only " + field.choices[0] + " or " + field.choices[1] + " (written exactly so).";
        case FieldKind::Digits:
            if (value.size() > 8 || value.find_first_not_of("0123456789") != std::string::npos)
                return de ? "Nur Ziffern, h\xC3\xB6" "chstens acht, oder nichts." : "Digits only, at most eight, or nothing.";
            return std::string();
    }
    return std::string();
}

std::string written_value_problem_utf8(const std::string& value, const std::string& language) {
    // The reader itself says what it makes of the value, so the two cannot drift apart.
    const ParsedProfile parsed("k=" + value);
    const std::string read_back = parsed.LineCount() > 0 ? parsed.Line(0).value : std::string();
    if (parsed.LineCount() > 0 && read_back == value) return std::string();
    const bool de = german(language);
    if (value.find_first_of("\r\n") != std::string::npos)
        return de ? "Der Wert muss in einer Zeile stehen." : "The value must fit on one line.";
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(value.front()) || blank(value.back()))
        return de ? "Leerzeichen am Anfang oder Ende gingen verloren: die Datei wird ohne sie gelesen."
                  : "Blanks at the start or end would be lost: the file is read without them.";
    if ((value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return de ? "Anf\xC3\xBChrungszeichen um den ganzen Wert gingen verloren: die Datei wird ohne sie gelesen."
                  : "Quotation marks around the whole value would be lost: the file is read without them.";
    if (parsed.LineCount() > 0 && read_back.size() < value.size() && value.compare(0, read_back.size(), read_back) == 0)
        return de ? "H\xC3\xB6" "chstens " + std::to_string(read_back.size()) + " Zeichen werden aus der Datei gelesen; "
                        "dieser Wert hat " + std::to_string(value.size()) + "."
                  : "At most " + std::to_string(read_back.size()) + " characters are read from the file; this value has " +
                        std::to_string(value.size()) + ".";
    return de ? "Die Datei w\xC3\xBCrde diesen Wert anders lesen, als er hier steht."
              : "The file would read this value otherwise than it stands here.";
}

std::string field_rule_utf8(const SettingField& field, const std::string& language) {
    const bool de = german(language);
    const std::string def = field.default_value.empty() ? (de ? "leer" : "empty") : field.default_value;
    switch (field.kind) {
        case FieldKind::Text:
            if (field.required) return de ? "notwendig" : "required";
            if (field.empty_is_default) return (de ? "leer: " : "empty: ") + def;
            return (de ? "Vorgabe: " : "default: ") + def;
        case FieldKind::Number:
            return std::to_string(field.min) + "-" + std::to_string(field.max) + (de ? ", Vorgabe " : ", default ") + def;
        case FieldKind::Flag:
            return de ? "Vorgabe: aus" : "default: off";
        case FieldKind::Choice: {
            const std::string& other = field.choices[0] == def ? field.choices[1] : field.choices[0];
            return (de ? "Vorgabe " : "default ") + def + (de ? ", sonst " : ", or ") + other;
        }
        case FieldKind::Digits:
            return de ? "bis 8 Ziffern oder leer" : "up to 8 digits or empty";
    }
    return std::string();
}

std::string profile_problem_text_utf8(const std::string& section, const std::string& problem, const std::string& language) {
    const bool de = german(language);
    if (problem == "tel_buttonlabel is empty")
        return section + (de ? ": die Beschriftung (tel_buttonlabel) fehlt." : ": the label (tel_buttonlabel) is empty.");
    if (problem == "tel_nr is not a positive number")
        return section + (de ? ": die Nebenstelle (tel_nr) muss eine positive ganze Zahl sein."
                             : ": the extension (tel_nr) must be a positive whole number.");
    if (problem == "tel_from is empty")
        return section + (de ? ": der Kanal (tel_from) fehlt, zum Beispiel PJSIP/201 (SIP/201 bei alten Telefonanlagen)."
                             : ": the channel (tel_from) is empty, for example PJSIP/201 (SIP/201 on old PBXs).");
    return section + ": " + problem;
}

// Written in UTF-8 above; shown in the platform's bytes.
std::string field_problem(const SettingField& field, const std::string& value, const std::string& language) {
    return native_text(field_problem_utf8(field, value, language).c_str());
}

std::string written_value_problem(const std::string& value, const std::string& language) {
    return native_text(written_value_problem_utf8(value, language).c_str());
}

std::string field_rule(const SettingField& field, const std::string& language) {
    return native_text(field_rule_utf8(field, language).c_str());
}

std::string profile_problem_text(const std::string& section, const std::string& problem, const std::string& language) {
    return native_text(profile_problem_text_utf8(section, problem, language).c_str());
}
