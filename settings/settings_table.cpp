#include "settings/settings_table.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "common/fingerprint.h"
#include "common/text.h"
#include "platform/hot_key.h"
#include "texts/catalogue.h"

namespace {

// A value that reads the same in both languages.
constexpr Bilingual same(const char* text) { return {text, text}; }

Setting text(const char* section, const char* key, std::string s_cfg::*field, Bilingual def, SettingGroup group,
             Bilingual caption, bool empty_is_default = false) {
    Setting s;
    s.section = section;
    s.key = key;
    s.default_value = def;
    s.empty_is_default = empty_is_default;
    s.text = field;
    s.group = group;
    s.caption = caption;
    return s;
}

Setting number(const char* section, const char* key, int s_cfg::*field, const char* def, int min, int max,
               SettingGroup group = SettingGroup::None, Bilingual caption = same("")) {
    Setting s = text(section, key, nullptr, same(def), group, caption);
    s.kind = SettingKind::Number;
    s.number = field;
    s.min = min;
    s.max = max;
    return s;
}

Setting flag(const char* key, int s_cfg::*field, SettingGroup group, Bilingual caption, const char* def = "0") {
    Setting s = number("Zorvek", key, field, def, 0, 1, group, caption);
    s.kind = SettingKind::Flag;
    return s;
}

// The first choice is the default.
Setting choice(const char* key, std::string s_cfg::*field, const char* first, const char* second, int refused,
               SettingGroup group, Bilingual caption) {
    Setting s = text("Zorvek", key, field, same(first), group, caption);
    s.kind = SettingKind::Choice;
    s.choices[0] = first;
    s.choices[1] = second;
    s.refused_choice = refused;
    return s;
}

Setting digits(const char* key, std::string s_cfg::*field, Bilingual caption) {
    Setting s = text("Zorvek", key, field, same(""), SettingGroup::Dialling, caption);
    s.kind = SettingKind::Digits;
    return s;
}

std::vector<Setting> make_table() {
    using G = SettingGroup;
    Setting host = text("Zorvek", "asterisk_host", &s_cfg::asterisk_host, same(""), G::Pbx, {"Address", "Adresse"}, true);
    host.kind = SettingKind::Address;
    host.help = {"required", "notwendig"};
    // German without the key, English for any value but "german", an empty one too.
    Setting language = choice("language", &s_cfg::language, "german", "english", 1, G::Window, {"Language", "Sprache"});
    // With "all", a copied "Tel +49 30 1234567, Fax +49 30 1234568" dials 22 digits; files that
    // already exist without the key keep it.
    Setting number_pick = choice("number_pick", &s_cfg::number_pick, "all", "phone", 0, G::Dialling,
                                 {"Copied text gives", "Kopierter Text ergibt"});
    number_pick.new_file_value = same("phone");
    // Files from before the watch existed keep working as they did: without a standing session.
    Setting watch_calls = flag("watch_calls", &s_cfg::watch_calls, G::Calls,
                               {"Announce incoming calls", "Ankommende Anrufe melden"});
    watch_calls.new_file_value = same("1");
    Setting link_action =
        choice("link_action", &s_cfg::link_action, "dial", "fill", 0, G::Dialling, {"A link's number", "Nummer aus Link"});
    // No key in files that exist without one: it could take a combination another program uses.
    Setting hotkey = text("Zorvek", "hotkey", &s_cfg::hotkey, same(""), G::Dialling,
                          {"Selection key", "Markierungstaste"});
    hotkey.kind = SettingKind::HotKey;
    hotkey.new_file_value = same("Ctrl+Alt+D");
    // Files from before the keychain keep their secret where it is; new ones keep it in the
    // keychain where the desktop has one (the settings window decides that).
    Setting secret_store = choice("secret_store", &s_cfg::secret_store, "file", "keychain", 0, G::Pbx,
                                  {"Keep the secret in the system's keychain",
                                   "Passwort im Schl\xC3\xBCsselbund des Systems aufbewahren"});
    secret_store.tick = true;
    secret_store.new_file_value = same("keychain");
    Setting hotkey_action = choice("hotkey_action", &s_cfg::hotkey_action, "dial", "fill", 0, G::Dialling,
                                   {"Selection's number", "Nummer aus Markierung"});
    // The loader's labels are the English words in either section; a German file the window
    // makes gets German ones.
    // A malformed pin is no pin: the certificate must then satisfy the system's CAs, which a
    // PBX's self-signed one does not, so nothing is trusted on a typing error.
    Setting tls_fingerprint = text("Zorvek", "tls_fingerprint", &s_cfg::tls_fingerprint, same(""), G::Pbx,
                                   {"TLS fingerprint", "TLS-Fingerabdruck"});
    tls_fingerprint.kind = SettingKind::Fingerprint;
    tls_fingerprint.help = {"SHA-256; empty: CAs", "SHA-256; leer: CAs"};
    Setting showhide_label = text("", "showhide", &s_cfg::label_showhide, same("ShowHide"), G::Window,
                                  {"Show/hide label", "Text Zeigen/Verbergen"}, true);
    showhide_label.new_file_value = {"", "Zeigen/Verbergen"};
    Setting dial_label = text("", "dial", &s_cfg::label_dial, same("Dial"), G::Window, {"Dial label", "Text W\xC3\xA4hlen"}, true);
    dial_label.new_file_value = {"", catalogue_text(TextId::DialLabel).german};
    Setting address_book = text("Zorvek", "address_book", &s_cfg::address_book, same(""), G::Calls,
                                {"Address book", "Adressbuch"});
    address_book.help = {"CSV or vCard; empty: none", "CSV, vCard; leer: keins"};
    Setting lookup_url = text("Zorvek", "lookup_url", &s_cfg::lookup_url, same(""), G::Calls,
                              {"Look-up page", "Nachschlageseite"});
    lookup_url.kind = SettingKind::WebAddress;
    // The name is the section of the account in the PBX's manager.conf, which --pbx-config prints.
    Setting user = text("Zorvek", "user", &s_cfg::user, same("Telquorin"), G::Pbx, {"User", "Benutzer"}, true);
    user.kind = SettingKind::AccountName;
    Setting exit_label = text("", "exit", &s_cfg::label_exit, same("Exit"), G::Window, {"Exit label", "Text Beenden"}, true);
    exit_label.new_file_value = {"", "Beenden"};
    return {
        number("WINDOWPOS", "top", &s_cfg::top, "0", 0, 32000),
        number("WINDOWPOS", "left", &s_cfg::left, "0", 0, 32000),
        // Narrower than 80 the minimum window leaves the number field no room at all; without a
        // usable width the window is wide enough to show it.
        number("WINDOWPOS", "width", &s_cfg::width, "300", 80, 32000),
        number("WINDOWPOS", "height", &s_cfg::height, "80", 80, 32000),

        host,
        number("Zorvek", "asterisk_port", &s_cfg::asterisk_port, "5038", 23, 65535, G::Pbx, same("Port")),
        user,
        text("Zorvek", "secret", &s_cfg::secret, same(""), G::Pbx, {"Secret", "Passwort"}),
        secret_store,
        // md5 keeps the secret off the network; plain works with every manager.
        choice("auth", &s_cfg::auth, "plain", "md5", 0, G::Pbx, {"Login", "Anmeldung"}),
        tls_fingerprint,
        text("Zorvek", "context", &s_cfg::context, same("from-internal"), G::Pbx, {"Context", "Kontext"}, true),
        // Beside the announcement's tick box, in one row.
        flag("tls", &s_cfg::tls, G::Pbx, {"TLS (port 5039)", "TLS (Port 5039)"}),
        watch_calls,

        language,
        flag("horizontal_layout", &s_cfg::horizontal_layout, G::Window, {"One row", "Eine Zeile"}),
        flag("stay_on_top", &s_cfg::stay_on_top, G::Window, {"Stay on top", "Immer im Vordergrund"}),
        flag("visible_on_start", &s_cfg::visible_on_start, G::Window, {"Visible at start", "Beim Start sichtbar"}),
        flag("save_settings", &s_cfg::save_settings, G::Window, {"Save window position", "Fensterposition speichern"}),
        showhide_label,
        dial_label,
        exit_label,
        text("", "recent", &s_cfg::label_recent, {"Recent calls\xE2\x80\xA6", "Letzte Anrufe\xE2\x80\xA6"},
             G::Window, {"Recent calls label", "Text Letzte Anrufe"}, true),
        text("", "settings", &s_cfg::label_settings, {"Settings\xE2\x80\xA6", "Einstellungen\xE2\x80\xA6"}, G::Window,
             {"Settings label", "Text Einstellungen"}, true),

        flag("debug", &s_cfg::debug, G::Log, {"Write the log", "Protokoll schreiben"}),
        // An empty value switches the log off.
        text("Zorvek", "logfile", &s_cfg::logfile, same("Telquorin.log"), G::Log, {"Log file", "Protokolldatei"}),

        digits("international_prefix", &s_cfg::international_prefix, {"International prefix", "Internationale Vorwahl"}),
        digits("country_code", &s_cfg::country_code, {"Own country code", "Eigene Landesvorwahl"}),
        digits("national_prefix", &s_cfg::national_prefix, {"National prefix", "Nationale Vorwahl"}),
        digits("outside_line", &s_cfg::outside_line, {"Outside line", "Amtsholung"}),
        number("Zorvek", "internal_length", &s_cfg::internal_length, "0", 0, 20, G::Dialling,
               {"Internal length", "Interne L\xC3\xA4nge"}),
        number_pick,
        link_action,
        hotkey,
        hotkey_action,
        flag("incoming_fill", &s_cfg::incoming_fill, G::Calls,
             {"Caller's number into the field", "Nummer des Anrufers ins Feld"}, "1"),

        // Enough for weeks of a busy desk; 0 keeps none and removes the file.
        number("Zorvek", "keep_calls", &s_cfg::keep_calls, "500", 0, 10000, G::Calls,
               {"Calls kept", "Gespeicherte Anrufe"}),
        address_book,
        lookup_url,
    };
}

// The words of the settings window's rules and refusals; {1}, {2}, ... are filled in.
constexpr Bilingual kEmptyDefault{"empty: {1}", "leer: {1}"};
constexpr Bilingual kTextDefault{"default: {1}", "Vorgabe: {1}"};
constexpr Bilingual kEmpty{"empty", "leer"};
constexpr Bilingual kNumberRule{"{1}-{2}, default {3}", "{1}-{2}, Vorgabe {3}"};
constexpr Bilingual kFlagRule{"default: off", "Vorgabe: aus"};
// The drop-down list names the choices.
constexpr Bilingual kChoiceRule{"default: {1}", "Vorgabe: {1}"};
constexpr Bilingual kFlagOnRule{"default: on", "Vorgabe: an"};
constexpr Bilingual kDigitsRule{"up to 8 digits or empty", "bis 8 Ziffern oder leer"};
constexpr Bilingual kWebAddressRule{"http(s)://; empty: none", "http(s)://; leer: keine"};
constexpr Bilingual kHotKeyRule{"press it; empty: none", "dr\xC3\xBC" "cken; leer: keine"};

constexpr Bilingual kNotOneLine{"The value must fit on one line.", "Der Wert muss in einer Zeile stehen."};
constexpr Bilingual kAddressMissing{"Enter the address of the PBX, for example 192.168.0.10.",
                                    "Bitte die Adresse der Telefonanlage eintragen, zum Beispiel 192.168.0.10."};
constexpr Bilingual kAddressBlank{"An address holds no blanks.", "Eine Adresse enth\xC3\xA4lt keine Leerzeichen."};
constexpr Bilingual kNotInRange{"Enter a whole number from {1} to {2}; {3} would be read as {4}.",
                                "Eine ganze Zahl von {1} bis {2} eintragen; {3} w\xC3\xBCrde als {4} gelesen."};
// How the refusal of a number names an empty value; the German sentence leaves the gap.
constexpr Bilingual kAnEmptyValue{"an empty value", ""};
constexpr Bilingual kNotAChoice{"Only {1} or {2} (written exactly so).", "Nur {1} oder {2} (genau so geschrieben)."};
constexpr Bilingual kNotDigits{"Digits only, at most eight, or nothing.",
                               "Nur Ziffern, h\xC3\xB6" "chstens acht, oder nichts."};
constexpr Bilingual kNotAHotKey{
    "Ctrl, Alt or Win with a letter, a digit or a function key, such as Ctrl+Alt+D; a function key may stand "
    "alone; empty for none.",
    "Strg (Ctrl), Alt oder Win mit einem Buchstaben, einer Ziffer oder einer Funktionstaste, etwa Ctrl+Alt+D; "
    "eine Funktionstaste auch allein; leer f\xC3\xBCr keine."};
constexpr Bilingual kNotAFingerprint{
    "A SHA-256 fingerprint is 64 hexadecimal digits, in pairs joined by colons (AB:CD:...) or all in one run; "
    "empty to check the certificate against the system's CAs.",
    "Ein SHA-256-Fingerabdruck sind 64 Hexadezimalziffern, paarweise mit Doppelpunkten verbunden (AB:CD:...) "
    "oder ohne Trennzeichen; leer, um das Zertifikat mit den Zertifizierungsstellen des Systems zu pr\xC3\xBC" "fen."};
constexpr Bilingual kNotAWebAddress{
    "Only a web address starting with http:// or https://, without blanks, such as "
    "https://crm.example.com/search?phone=$NUMBER; empty for none.",
    "Nur eine Web-Adresse, die mit http:// oder https:// beginnt, ohne Leerzeichen, etwa "
    "https://crm.example.com/search?phone=$NUMBER; leer f\xC3\xBCr keine."};
constexpr Bilingual kNotAnAccountName{
    "manager.conf on the PBX cannot hold this name: no ; [ ] or line break, not \"general\", at most 79 characters.",
    "manager.conf auf der Telefonanlage kann diesen Namen nicht aufnehmen: kein ; [ ] oder Zeilenumbruch, nicht "
    "\"general\", h\xC3\xB6" "chstens 79 Zeichen."};
constexpr Bilingual kBlanksAtEnds{"Blanks at the start or end would be lost: the file is read without them.",
                                  "Leerzeichen am Anfang oder Ende gingen verloren: die Datei wird ohne sie gelesen."};
constexpr Bilingual kQuotesAround{
    "Quotation marks around the whole value would be lost: the file is read without them.",
    "Anf\xC3\xBChrungszeichen um den ganzen Wert gingen verloren: die Datei wird ohne sie gelesen."};
constexpr Bilingual kTooLong{"At most {1} characters are read from the file; this value has {2}.",
                             "H\xC3\xB6" "chstens {1} Zeichen werden aus der Datei gelesen; dieser Wert hat {2}."};
constexpr Bilingual kReadOtherwise{"The file would read this value otherwise than it stands here.",
                                   "Die Datei w\xC3\xBCrde diesen Wert anders lesen, als er hier steht."};

// What keeps a dial profile from being used: the short words of the start's notice (the event
// log's fixed line takes the English ones), and the window's.
struct ProfileProblemWords {
    ProfileProblem problem;
    Bilingual brief;
    Bilingual window;  // after the section's name
};
constexpr ProfileProblemWords kProfileProblems[] = {
    {ProfileProblem::LabelEmpty, {"tel_buttonlabel is empty", "tel_buttonlabel ist leer"},
     {": the label (tel_buttonlabel) is empty.", ": die Beschriftung (tel_buttonlabel) fehlt."}},
    {ProfileProblem::NumberNotPositive, {"tel_nr is not a positive number", "tel_nr ist keine positive Zahl"},
     {": the extension (tel_nr) must be a positive whole number.",
      ": die Nebenstelle (tel_nr) muss eine positive ganze Zahl sein."}},
    {ProfileProblem::ChannelEmpty, {"tel_from is empty", "tel_from ist leer"},
     {": the channel (tel_from) is empty, for example PJSIP/201 (SIP/201 on old PBXs).",
      ": der Kanal (tel_from) fehlt, zum Beispiel PJSIP/201 (SIP/201 bei alten Telefonanlagen)."}},
};
constexpr Bilingual kIgnored{"{1} ignored: {2}", "{1} nicht verwendet: {2}"};
constexpr Bilingual kCheckSections{"Check these sections in {1}.", "Abschnitte in {1} pr\xC3\xBC" "fen."};

const ProfileProblemWords& words_of(ProfileProblem problem) {
    for (const ProfileProblemWords& w : kProfileProblems)
        if (w.problem == problem) return w;
    throw std::logic_error("no words for a profile problem");
}

// In the order of SettingGroup.
constexpr Bilingual kGroupCaptions[] = {
    same(""), {"PBX", "Telefonanlage"}, {"Window", "Fenster"}, {"Log", "Protokoll"}, {"Dialling", "W\xC3\xA4hlen"},
    {"Calls", "Anrufe"},
};

std::string lowered_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool digits_only(const std::string& value) {
    return value.size() <= 8 && value.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool web_address(const std::string& value) {
    std::size_t host = 0;
    if (value.size() > 7 && lowered_ascii(value.substr(0, 7)) == "http://") host = 7;
    else if (value.size() > 8 && lowered_ascii(value.substr(0, 8)) == "https://") host = 8;
    else return false;
    if (value[host] == '/') return false;
    for (char c : value)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}

// The PBX reads "[name]" up to the first "]" and a ";" anywhere as the start of a comment: such a
// name leaves a section line that it cannot read, and it then refuses the whole file, every
// other account with it. "general" is its own settings' section, and a longer name it cuts short.
bool manager_account_name(const std::string& name) {
    if (name.empty() || name.size() > 79 || lowered_ascii(name) == "general") return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ';' || c == '[' || c == ']') return false;
    }
    return true;
}

const ProfileColumn kProfileColumn[kProfileColumns] = {
    {"tel_buttonlabel", {"Label", "Beschriftung"}},
    {"tel_nr", {"Extension", "Nebenstelle"}},
    {"tel_from", {"Channel", "Kanal"}},
    {"xtra_lines", {"Extra lines", "Zusatzzeilen"}},
};

const Bilingual kProfilesCaption{"Own phones", "Eigene Telefone"};
const Bilingual kProfilesHelp{"Label and channel needed; extension: a positive number.",
                              "Beschriftung und Kanal n\xC3\xB6tig; Nebenstelle: positive Zahl."};

const std::vector<Setting>& settings_table() {
    static const std::vector<Setting> table = make_table();
    return table;
}

const Setting& setting_of(const std::string& key) {
    for (const Setting& s : settings_table())
        if (key == s.key) return s;
    throw std::logic_error("no setting " + key);
}


std::string language_setting(Language language) {
    return setting_of("language").choices[language == Language::German ? 0 : 1];
}

// A file made without the language would read as german whatever the user's desktop speaks.
std::string new_file_value(const Setting& setting, Language language) {
    if (setting.text == &s_cfg::language) return language_setting(language);
    return native_text(setting.new_file_value.In(language));
}

std::string section_of(const Setting& setting, Language language) {
    if (*setting.section) return setting.section;
    return language_setting(language);
}

std::string default_of(const Setting& setting, Language language) {
    return native_text(setting.default_value.In(language));
}

bool loader_takes(const Setting& setting, const std::string& value) {
    std::int32_t n = 0;
    switch (setting.kind) {
        case SettingKind::Text:
        case SettingKind::Address:
            return true;
        case SettingKind::Number:
            return parse_int32(value, n) && n >= setting.min && n <= setting.max;
        case SettingKind::Flag:
            return parse_int32(value, n);
        case SettingKind::Choice:
            return value == setting.choices[0] || value == setting.choices[1];
        case SettingKind::Digits:
            return digits_only(value);
        case SettingKind::HotKey: {
            HotKey key;
            return value.empty() || parse_hot_key(value, key);
        }
        case SettingKind::Fingerprint: {
            std::string bytes;
            return value.empty() || parse_fingerprint(value, bytes);
        }
        case SettingKind::WebAddress:
            return value.empty() || web_address(value);
        case SettingKind::AccountName:
            return manager_account_name(value);
    }
    return false;
}

void load_setting(ProfileFile& ini, const Setting& setting, Language labels, s_cfg& cfg) {
    std::string value;
    const bool given = ini.Find(section_of(setting, labels), setting.key, value) &&
                       !(value.empty() && setting.empty_is_default);
    const bool taken = given && loader_takes(setting, value);
    if (setting.number) {
        std::int32_t n = 0;
        if (!taken) parse_int32(setting.default_value.english, n);
        else parse_int32(value, n);
        cfg.*setting.number = setting.kind == SettingKind::Flag ? (n != 0 ? 1 : 0) : n;
    } else if (taken) {
        cfg.*setting.text = value;
    } else if (given && setting.kind == SettingKind::Choice) {
        cfg.*setting.text = setting.choices[setting.refused_choice];
    } else {
        cfg.*setting.text = default_of(setting, labels);
    }
}

std::string setting_value(const Setting& setting, const s_cfg& cfg) {
    return setting.number ? std::to_string(cfg.*setting.number) : cfg.*setting.text;
}

std::string field_value(ProfileFile& ini, const Setting& setting, Language labels) {
    std::string value;
    if (!ini.Find(section_of(setting, labels), setting.key, value)) return default_of(setting, labels);
    if (setting.kind == SettingKind::Flag) {
        std::int32_t n = 0;
        return parse_int32(value, n) && n != 0 ? "1" : "0";
    }
    if (value.empty() && setting.empty_is_default) return default_of(setting, labels);
    return value;
}

ValueProblem field_problem(const Setting& setting, const std::string& value) {
    ValueProblem problem;
    problem.value = value;
    switch (setting.kind) {
        case SettingKind::Address:
            if (value.empty()) problem.fault = ValueProblem::AddressMissing;
            else if (value.find_first_of("\r\n") != std::string::npos) problem.fault = ValueProblem::NotOneLine;
            else if (value.find(' ') != std::string::npos) problem.fault = ValueProblem::AddressBlank;
            break;
        case SettingKind::Text:
            if (value.find_first_of("\r\n") != std::string::npos) problem.fault = ValueProblem::NotOneLine;
            break;
        case SettingKind::Number:
            if (!loader_takes(setting, value)) problem.fault = ValueProblem::NotInRange;
            break;
        case SettingKind::Flag:  // a check box: only ever 1 or 0
            break;
        case SettingKind::Choice:
            if (!loader_takes(setting, value)) problem.fault = ValueProblem::NotAChoice;
            break;
        case SettingKind::Digits:
            if (!loader_takes(setting, value)) problem.fault = ValueProblem::NotDigits;
            break;
        case SettingKind::HotKey:
            if (!loader_takes(setting, value)) problem.fault = ValueProblem::NotAHotKey;
            break;
        case SettingKind::Fingerprint:
            if (!loader_takes(setting, value)) problem.fault = ValueProblem::NotAFingerprint;
            break;
        case SettingKind::WebAddress:
            if (!loader_takes(setting, value)) problem.fault = ValueProblem::NotAWebAddress;
            break;
        case SettingKind::AccountName:
            // Empty gives the default, which is a name the file can hold.
            if (value.find_first_of("\r\n") != std::string::npos) problem.fault = ValueProblem::NotOneLine;
            else if (!value.empty() && !loader_takes(setting, value)) problem.fault = ValueProblem::NotAnAccountName;
            break;
    }
    return problem;
}

ValueProblem written_value_problem(const std::string& value) {
    ValueProblem problem;
    problem.value = value;
    // The reader itself says what it makes of the value, so the two cannot drift apart.
    const ParsedProfile parsed("k=" + value);
    const std::string read_back = parsed.LineCount() > 0 ? parsed.Line(0).value : std::string();
    if (parsed.LineCount() > 0 && read_back == value) return problem;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (value.find_first_of("\r\n") != std::string::npos)
        problem.fault = ValueProblem::NotOneLine;
    else if (blank(value.front()) || blank(value.back()))
        problem.fault = ValueProblem::BlanksAtEnds;
    else if ((value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        problem.fault = ValueProblem::QuotesAround;
    else if (parsed.LineCount() > 0 && read_back.size() < value.size() &&
             value.compare(0, read_back.size(), read_back) == 0) {
        problem.fault = ValueProblem::TooLong;
        problem.read_length = read_back.size();
        problem.value_length = value.size();
    } else {
        problem.fault = ValueProblem::ReadOtherwise;
    }
    return problem;
}

// Made in UTF-8 and shown in the platform's bytes, the value typed included, as ever.
std::string problem_text(const ValueProblem& problem, Language language, const Setting* setting) {
    const auto in = [language](const Bilingual& b) { return b.In(language); };
    std::string text;
    switch (problem.fault) {
        case ValueProblem::None: return std::string();
        case ValueProblem::NotOneLine: text = in(kNotOneLine); break;
        case ValueProblem::AddressMissing: text = in(kAddressMissing); break;
        case ValueProblem::AddressBlank: text = in(kAddressBlank); break;
        case ValueProblem::NotInRange:
            text = fill_placeholders(in(kNotInRange), {std::to_string(setting->min), std::to_string(setting->max),
                                          problem.value.empty() ? in(kAnEmptyValue) : problem.value,
                                          setting->default_value.In(language)});
            break;
        case ValueProblem::NotAChoice: text = fill_placeholders(in(kNotAChoice), {setting->choices[0], setting->choices[1]}); break;
        case ValueProblem::NotDigits: text = in(kNotDigits); break;
        case ValueProblem::NotAHotKey: text = in(kNotAHotKey); break;
        case ValueProblem::NotAFingerprint: text = in(kNotAFingerprint); break;
        case ValueProblem::NotAWebAddress: text = in(kNotAWebAddress); break;
        case ValueProblem::NotAnAccountName: text = in(kNotAnAccountName); break;
        case ValueProblem::BlanksAtEnds: text = in(kBlanksAtEnds); break;
        case ValueProblem::QuotesAround: text = in(kQuotesAround); break;
        case ValueProblem::TooLong:
            text = fill_placeholders(in(kTooLong), {std::to_string(problem.read_length), std::to_string(problem.value_length)});
            break;
        case ValueProblem::ReadOtherwise: text = in(kReadOtherwise); break;
    }
    return native_text(text.c_str());
}

std::string rule_text(const Setting& setting, Language language) {
    const auto in = [language](const Bilingual& b) { return b.In(language); };
    if (setting.help.english) return native_text(in(setting.help));
    const std::string def = *setting.default_value.In(language) ? setting.default_value.In(language) : in(kEmpty);
    std::string text;
    switch (setting.kind) {
        case SettingKind::Text:
        case SettingKind::Address:
        case SettingKind::AccountName:
            text = fill_placeholders(in(setting.empty_is_default ? kEmptyDefault : kTextDefault), {def});
            break;
        case SettingKind::Number:
            text = fill_placeholders(in(kNumberRule), {std::to_string(setting.min), std::to_string(setting.max), def});
            break;
        case SettingKind::Flag: text = in(std::string(setting.default_value.english) == "1" ? kFlagOnRule : kFlagRule); break;
        case SettingKind::Choice: text = fill_placeholders(in(kChoiceRule), {def}); break;
        case SettingKind::Digits: text = in(kDigitsRule); break;
        case SettingKind::HotKey: text = in(kHotKeyRule); break;
        case SettingKind::Fingerprint: break;  // its own help says it
        case SettingKind::WebAddress: text = in(kWebAddressRule); break;
    }
    return native_text(text.c_str());
}

std::string group_caption(SettingGroup group, Language language) {
    return native_text(kGroupCaptions[static_cast<int>(group)].In(language));
}

std::string profile_problem_text(const std::string& section, ProfileProblem problem, Language language) {
    return native_text((section + words_of(problem).window.In(language)).c_str());
}

std::string rejected_profile_line(const RejectedProfile& rejected) {
    return fill_placeholders(kIgnored.english, {rejected.section, words_of(rejected.problem).brief.english});
}

std::string rejected_profiles_notice(const std::vector<RejectedProfile>& rejected, const std::string& settings_file,
                                     Language language) {
    std::string text;
    for (const RejectedProfile& r : rejected)
        text += fill_placeholders(kIgnored.In(language), {r.section, words_of(r.problem).brief.In(language)}) + "\n";
    text += fill_placeholders(kCheckSections.In(language), {settings_file});
    return native_text(text.c_str());
}
