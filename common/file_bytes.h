// Whole-file helpers shared by the settings and the log.
#pragma once

#include <cstdint>
#include <string>

// Reads a whole file; false (and empty) when it cannot be read as a regular file.
bool read_file_bytes(const std::string& path, std::string& out);

// Size of a file in bytes; 0 without a name; -1 when it cannot be opened or measured.
std::int32_t file_size(const char* name);

// What tells one state of a file from another without reading it: its size and the time of its
// last change. Two stamps of a file that was not written in between are equal.
struct FileStamp {
    bool exists = false;  // a regular file stands there
    std::int64_t size = 0;
    std::int64_t changed = 0;  // the system's own count of its last-change time
    bool operator==(const FileStamp& o) const { return exists == o.exists && size == o.size && changed == o.changed; }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp file_stamp(const std::string& path);
