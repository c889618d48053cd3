#include "common/file_bytes.h"

#include <cstdio>
#include <filesystem>
#include <limits>

bool read_file_bytes(const std::string& path, std::string& out) {
    out.clear();
    // Only a regular file is read: a directory gives nothing, and a pipe or device would
    // block the start for good.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

std::int32_t file_size(const char* name) {
    if (!name) return 0;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size < 0) return -1;
    // A log past 2 GiB still counts as too large.
    if (size > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size);
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return stamp;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return stamp;
    const auto changed = std::filesystem::last_write_time(path, ec);
    if (ec) return stamp;
    stamp.exists = true;
    stamp.size = static_cast<std::int64_t>(size);
    stamp.changed = static_cast<std::int64_t>(changed.time_since_epoch().count());
    return stamp;
}
