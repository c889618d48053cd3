#include "settings/settings.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "settings/profile_file.h"
#include "settings/settings_table.h"
#include "texts/catalogue.h"

s_cfg load_settings(const std::string& ini_path, Language without_file) {
    ProfileFile ini(ini_path);
    s_cfg cfg;
    const bool first_start = settings_file_missing(ini_path);

    // The table puts the language before the labels, so the label section is known by then.
    for (const Setting& setting : settings_table()) {
        load_setting(ini, setting, language_of(cfg.language), cfg);
        if (first_start && setting.text == &s_cfg::language) cfg.language = language_setting(without_file);
        // The user must hear of a name manager.conf could not hold: the default logs in as another.
        std::string given;
        if (setting.kind == SettingKind::AccountName &&
            ini.Find(section_of(setting, language_of(cfg.language)), setting.key, given) && !given.empty() &&
            !loader_takes(setting, given))
            cfg.refused_keys.push_back(setting.key);
    }

    // The port's default follows tls: an Asterisk manager serves TLS on a port of its own.
    std::string port_value;
    if (cfg.tls && (!ini.Find("Zorvek", "asterisk_port", port_value) ||
                    !loader_takes(setting_of("asterisk_port"), port_value)))
        cfg.asterisk_port = default_manager_port(true);

    for (int n = 1; n <= 3; ++n) {
        const std::string section = "TEL" + std::to_string(n);
        Profile p;
        p.label = ini.ReadString(section, kProfileColumn[kLabelColumn].key, "");
        const std::string number = ini.ReadString(section, kProfileColumn[kNumberColumn].key, "");
        p.channel = ini.ReadString(section, kProfileColumn[kChannelColumn].key, "");
        if (p.label.empty() && number.empty() && p.channel.empty()) continue;  // no profile here
        const ProfileProblem problem = profile_problem(p.label, number, p.channel);
        if (problem != ProfileProblem::None) {
            cfg.rejected_profiles.push_back({section, problem});
            continue;
        }
        p.number = ini.ReadInteger(section, kProfileColumn[kNumberColumn].key, 0);
        p.extra_lines = ini.ReadString(section, kProfileColumn[kExtraLinesColumn].key, "");
        if (!p.extra_lines.empty()) p.extra_lines = replace_all(p.extra_lines, "\\r\\n", "\r\n");
        cfg.profiles.push_back(std::move(p));
    }
    return cfg;
}

// The number takes part only in telling profiles apart, so any positive one will do: five-digit
// extensions are common.
ProfileProblem profile_problem(const std::string& label, const std::string& number, const std::string& channel) {
    if (label.empty()) return ProfileProblem::LabelEmpty;
    std::int32_t n = 0;
    if (!parse_int32(number, n) || n < 1) return ProfileProblem::NumberNotPositive;
    if (channel.empty()) return ProfileProblem::ChannelEmpty;
    return ProfileProblem::None;
}

bool settings_file_missing(const std::string& ini_path) {
    std::error_code ec;
    return std::filesystem::status(ini_path, ec).type() == std::filesystem::file_type::not_found;
}

int default_manager_port(bool tls) { return tls ? 5039 : 5038; }

std::string settings_file_name(const std::string& exe_name) { return change_file_ext(exe_name, ".INI"); }
