#include "settings/settings.h"

#include "settings/profile_file.h"

s_cfg cfg;
int tel_count = 0;

void set_default_settings() {
    cfg.debug = 0;
    cfg.save_settings = 0;
    cfg.stay_on_top = 0;
    cfg.visible_on_start = 0;
    cfg.horizontal_layout = 0;
    cfg.label_showhide = "ShowHide";
    cfg.label_dial = "Dial";
    cfg.label_exit = "Exit";
    cfg.asterisk_host.clear();
    cfg.asterisk_port = 5038;
    cfg.context = "from-internal";
    cfg.user = "Telquorin";
    cfg.secret.clear();
    for (int i = 0; i < 3; ++i) {
        cfg.tel_buttonlabel[i].clear();
        cfg.tel_valid[i] = 0;
        cfg.tel_nr[i] = 0;
        cfg.tel_from[i].clear();
        cfg.xtra_lines[i].clear();
    }
}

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

}  // namespace

void load_settings(const std::string& ini_path) {
    ProfileFile ini(ini_path);

    cfg.top = in_range(ini.ReadInteger("WINDOWPOS", "top", 0), 0, 32000, 0);
    cfg.left = in_range(ini.ReadInteger("WINDOWPOS", "left", 0), 0, 32000, 0);
    cfg.width = in_range(ini.ReadInteger("WINDOWPOS", "width", 80), 80, 32000, 80);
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

    read_unless_empty(ini, cfg.language.c_str(), "showhide", cfg.label_showhide);
    read_unless_empty(ini, cfg.language.c_str(), "dial", cfg.label_dial);
    read_unless_empty(ini, cfg.language.c_str(), "exit", cfg.label_exit);

    int k = 0;
    for (int n = 1; n <= 3; ++n) {
        const std::string section = "TEL" + std::to_string(n);
        // Each check stops the candidate; later keys of a rejected section are not read.
        std::string label = ini.ReadString(section, "tel_buttonlabel", "");
        if (label.empty()) continue;
        int nr = ini.ReadInteger(section, "tel_nr", 0);
        if (nr < 1 || nr > 9998) continue;
        std::string from = ini.ReadString(section, "tel_from", "");
        if (from.empty()) continue;
        std::string extra = ini.ReadString(section, "xtra_lines", "");
        if (!extra.empty()) extra = replace_all(extra, "\\r\\n", "\r\n");
        cfg.tel_buttonlabel[k] = label;
        cfg.tel_nr[k] = nr;
        cfg.tel_from[k] = from;
        cfg.xtra_lines[k] = extra;
        cfg.tel_valid[k] = 1;
        ++k;
    }
    tel_count = k;
}

std::string change_file_ext(const std::string& path, const std::string& ext) {
    size_t name_start = path.find_last_of("/\\:");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name_start) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string settings_file_name(const std::string& exe_name) { return change_file_ext(exe_name, ".INI"); }

std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out += to;
    }
    out.append(text, pos, std::string::npos);
    return out;
}
