// File operations whose behaviour differs between the platforms' C libraries.
#pragma once

#include <string>

// Moves `from` to `to` only when nothing exists at `to`; never replaces a file. POSIX rename()
// replaces silently, Windows' does not: this keeps the Windows behaviour everywhere.
bool move_file_no_replace(const std::string& from, const std::string& to);

// Makes `bytes` the whole content of the file at `path`, creating it when absent; through a
// symbolic link, of the file the link finally names. The bytes go to a new file in that file's
// folder, which takes the old file's mode and then replaces it, so a failure at any point leaves
// the old content whole; only where the folder takes no new file is the file rewritten in place.
// A file that cannot be opened for writing, or that is not a regular file, is left untouched.
// False on any failure.
bool replace_file_content(const std::string& path, const std::string& bytes);
