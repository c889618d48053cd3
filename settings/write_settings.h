// Writing the changed settings back at exit.
#pragma once

#include <string>
#include <vector>

#include "settings/profile_file.h"
#include "settings/settings.h"

// Writes the window geometry and the changed general settings of `cfg` into the settings file
// at `ini_path` when save_settings is on. Raises EIniFileException when the file system refuses
// the write; the file then stays as it was.
void write_settings(const std::string& ini_path, const s_cfg& cfg);

// Writes the values the settings window changed, each under its section and key, with one
// replacement of the file that keeps every other byte. Nothing is written for an empty list.
// Raises EIniFileException naming the file when the file system refuses.
void write_setting_values(const std::string& ini_path, const std::vector<ProfileValue>& values);

// Removes what writes of the settings file at `ini_path` left beside it when they were killed:
// hidden copies holding the secret. Run at start, before the file is read.
void remove_abandoned_settings_copies(const std::string& ini_path);
