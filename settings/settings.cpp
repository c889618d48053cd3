#include "settings/settings.h"

#include <cstdint>

#include "common/text.h"
#include "settings/profile_file.h"

namespace {

int in_range(int value, int lo, int hi, int replacement) {
    return (value >= lo && value <= hi) ? value : replacement;
}

int flag(ProfileFile& ini, const char* key) {
    return ini.ReadInteger("Zorvek", key, 0) != 0 ? 1 : 0;
}

// Texts whose empty value keeps the default.
void read_unless_empty(ProfileFile& ini, const char* section, const char* key, std::string& field) {
    std::string v = ini.ReadString(section, key, "");
    if (!v.empty()) field = v;
}

// A prefix or code of the dialling rules: up to eight digits, or nothing.
std::string digits_or_empty(ProfileFile& ini, const char* key) {
    std::string v = ini.ReadString("Zorvek", key, "");
    if (v.size() > 8) return std::string();
    for (char c : v)
        if (c < '0' || c > '9') return std::string();
    return v;
}

}  // namespace

s_cfg load_settings(const std::string& ini_path) {
    ProfileFile ini(ini_path);
    s_cfg cfg;

    cfg.top = in_range(ini.ReadInteger("WINDOWPOS", "top", 0), 0, 32000, 0);
    cfg.left = in_range(ini.ReadInteger("WINDOWPOS", "left", 0), 0, 32000, 0);
    // Narrower than this the minimum window leaves the number field no room at all.
    cfg.width = in_range(ini.ReadInteger("WINDOWPOS", "width", kDefaultWidth), 80, 32000, kDefaultWidth);
    cfg.height = in_range(ini.ReadInteger("WINDOWPOS", "height", 80), 80, 32000, 80);

    cfg.language = ini.ReadString("Zorvek", "language", "german") == "german" ? "german" : "english";
    read_unless_empty(ini, "Zorvek", "asterisk_host", cfg.asterisk_host);
    cfg.asterisk_port = in_range(ini.ReadInteger("Zorvek", "asterisk_port", 5038), 23, 65535, 5038);
    read_unless_empty(ini, "Zorvek", "context", cfg.context);
    read_unless_empty(ini, "Zorvek", "user", cfg.user);
    read_unless_empty(ini, "Zorvek", "secret", cfg.secret);
    cfg.debug = flag(ini, "debug");
    cfg.save_settings = flag(ini, "save_settings");
    cfg.logfile = ini.ReadString("Zorvek", "logfile", "Telquorin.log");
    cfg.stay_on_top = flag(ini, "stay_on_top");
    cfg.visible_on_start = flag(ini, "visible_on_start");
    cfg.horizontal_layout = flag(ini, "horizontal_layout");

    cfg.international_prefix = digits_or_empty(ini, "international_prefix");
    cfg.country_code = digits_or_empty(ini, "country_code");
    cfg.national_prefix = digits_or_empty(ini, "national_prefix");
    cfg.outside_line = digits_or_empty(ini, "outside_line");
    cfg.internal_length = in_range(ini.ReadInteger("Zorvek", "internal_length", 0), 0, 20, 0);
    cfg.number_pick = ini.ReadString("Zorvek", "number_pick", "all") == "phone" ? "phone" : "all";
    cfg.link_action = ini.ReadString("Zorvek", "link_action", "dial") == "fill" ? "fill" : "dial";

    read_unless_empty(ini, cfg.language.c_str(), "showhide", cfg.label_showhide);
    read_unless_empty(ini, cfg.language.c_str(), "dial", cfg.label_dial);
    read_unless_empty(ini, cfg.language.c_str(), "exit", cfg.label_exit);
    cfg.label_settings = native_text(cfg.language == "german" ? "Einstellungen\xE2\x80\xA6" : "Settings\xE2\x80\xA6");
    read_unless_empty(ini, cfg.language.c_str(), "settings", cfg.label_settings);

    for (int n = 1; n <= 3; ++n) {
        const std::string section = "TEL" + std::to_string(n);
        Profile p;
        p.label = ini.ReadString(section, "tel_buttonlabel", "");
        const std::string number = ini.ReadString(section, "tel_nr", "");
        p.channel = ini.ReadString(section, "tel_from", "");
        if (p.label.empty() && number.empty() && p.channel.empty()) continue;  // no profile here
        const std::string problem = profile_problem(p.label, number, p.channel);
        if (!problem.empty()) {
            cfg.rejected_profiles.push_back(section + " ignored: " + problem);
            continue;
        }
        p.number = ini.ReadInteger(section, "tel_nr", 0);
        p.extra_lines = ini.ReadString(section, "xtra_lines", "");
        if (!p.extra_lines.empty()) p.extra_lines = replace_all(p.extra_lines, "\\r\\n", "\r\n");
        cfg.profiles.push_back(std::move(p));
    }
    return cfg;
}

// The number takes part only in telling profiles apart, so any positive one will do: five-digit
// extensions are common.
std::string profile_problem(const std::string& label, const std::string& number, const std::string& channel) {
    if (label.empty()) return "tel_buttonlabel is empty";
    std::int32_t n = 0;
    if (!parse_int32(number, n) || n < 1) return "tel_nr is not a positive number";
    if (channel.empty()) return "tel_from is empty";
    return std::string();
}

std::string settings_file_name(const std::string& exe_name) { return change_file_ext(exe_name, ".INI"); }
