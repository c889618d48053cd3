// File operations whose behaviour differs between the platforms' C libraries.
#pragma once

#include <string>

// Moves `from` to `to` only when nothing exists at `to`; never replaces a file. POSIX rename()
// replaces silently, Windows' does not: this keeps the Windows behaviour everywhere.
bool move_file_no_replace(const std::string& from, const std::string& to);
