// Writing the changed settings back at exit.
#pragma once

#include <string>

#include "settings/settings.h"

// Writes the window geometry and the changed general settings of `cfg` into the settings file
// at `ini_path` when save_settings is on. Raises EIniFileException when the file system refuses
// the write; the file then stays as it was.
void write_settings(const std::string& ini_path, const s_cfg& cfg);
