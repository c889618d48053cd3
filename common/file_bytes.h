// Whole-file helpers shared by the settings and the log.
#pragma once

#include <cstdint>
#include <string>

// Reads a whole file; false (and empty) when it cannot be read as a regular file.
bool read_file_bytes(const std::string& path, std::string& out);

// Size of a file in bytes; 0 without a name; -1 when it cannot be opened or measured.
std::int32_t file_size(const char* name);
