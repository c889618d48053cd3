#include "settings/write_settings.h"

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "settings/profile_file.h"
#include "settings/settings_table.h"

namespace {

// Compares with the file as it is at exit, not as it was at start, so that the user's own edits
// made while the program ran survive unless they touch one of these keys. The changes are
// gathered and written with one replacement of the file.
void write_if_different(ProfileFile& ini, std::vector<ProfileValue>& changes, const Setting& setting, int value,
                        int compare_default) {
    if (ini.ReadInteger(setting.section, setting.key, compare_default) != value)
        changes.push_back({setting.section, setting.key, std::to_string(value)});
}

void write_if_different(ProfileFile& ini, std::vector<ProfileValue>& changes, const Setting& setting,
                        const std::string& value) {
    if (ini.ReadString(setting.section, setting.key, "") != value) changes.push_back({setting.section, setting.key, value});
}

}  // namespace

void write_settings(const std::string& ini_path, const s_cfg& cfg) {
    if (cfg.save_settings == 0) return;
    ProfileFile ini(ini_path);
    std::vector<ProfileValue> changes;

    // 0 for all four, although width and height load with other defaults: a missing key is
    // always written.
    for (const char* key : {"top", "left", "width", "height"}) {
        const Setting& place = setting_of(key);
        write_if_different(ini, changes, place, cfg.*place.number, 0);
    }
    write_if_different(ini, changes, setting_of("save_settings"), cfg.save_settings, -1);
    // Logging switched off stays a choice of the file: its debug key is left as it is.
    if (cfg.debug == 1) write_if_different(ini, changes, setting_of("debug"), 1, 0);
    write_if_different(ini, changes, setting_of("language"), cfg.language);
    write_if_different(ini, changes, setting_of("logfile"), cfg.logfile);
    if (!changes.empty()) ini.WriteStrings(changes);
}

void write_setting_values(const std::string& ini_path, const std::vector<ProfileValue>& values) {
    if (values.empty()) return;
    ProfileFile ini(ini_path);
    ini.WriteStrings(values);
}

void remove_abandoned_settings_copies(const std::string& ini_path) { remove_abandoned_replacements(ini_path); }
