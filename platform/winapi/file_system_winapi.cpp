#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // GetFinalPathNameByHandleA
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"

// Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
bool move_file_no_replace(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

std::int64_t append_to_file(const std::string& path, const std::string& bytes) {
    // A new file inherits the folder's access list; that is the owner's own profile folder
    // wherever the program is installed for one user.
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    std::int64_t size = -1;
    // A pipe or a device opens as well; only a file on a disk is written.
    if (GetFileType(h) == FILE_TYPE_DISK) {
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
            DWORD n = 0;
            if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) break;
            done += n;
        }
        LARGE_INTEGER li;
        if (done == bytes.size() && GetFileSizeEx(h, &li)) size = li.QuadPart;
    }
    CloseHandle(h);
    return size;
}

std::string path_beside(const std::string& path, const std::string& name) {
    size_t sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? name : path.substr(0, sep + 1) + name;
}

namespace {

std::string folder_of(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos) return ".";
    if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);  // "\" or "C:\"
    return path.substr(0, sep);
}

// The path a symbolic link (or junction) finally names, so that the new content is made beside
// the real file and the move does not put a plain file in place of the link. Asked of every
// existing file: Wine does not mark a link to a file as a reparse point.
std::string final_path(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;
    std::vector<char> buf(MAX_PATH + 1);
    DWORD n = GetFinalPathNameByHandleA(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = GetFinalPathNameByHandleA(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return path;
    std::string real(buf.data(), n);
    // The answer carries the "\\?\" prefix, which the ANSI calls below do not need.
    if (real.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + real.substr(8);
    if (real.compare(0, 4, "\\\\?\\") == 0) return real.substr(4);
    return real;
}

bool write_all(HANDLE h, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

bool read_all(HANDLE h, std::string& out) {
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) return false;
        if (got == 0) return true;
        out.append(buf, got);
    }
}

bool rewind(HANDLE h) {
    LARGE_INTEGER zero{};
    return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) != 0;
}

bool write_from_start(HANDLE h, const std::string& bytes) {
    return rewind(h) && write_all(h, bytes) && SetEndOfFile(h) && FlushFileBuffers(h);
}

// Overwrites the file where it stands. A failure part-way puts the old bytes back.
bool write_in_place(const std::string& target, const std::string& bytes, bool exists) {
    HANDLE h = CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           exists ? OPEN_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::string old;
    bool ok = read_all(h, old);
    if (ok) {
        ok = write_from_start(h, bytes);
        if (!ok) write_from_start(h, old);
    }
    CloseHandle(h);
    if (!ok && !exists) DeleteFileA(target.c_str());
    return ok;
}

}  // namespace

bool replace_file_content(const std::string& path, const std::string& bytes) {
    const std::string target = final_path(path);

    DWORD attrs = GetFileAttributesA(target.c_str());
    bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    if (exists) {
        // Wine run by root opens a read-only file for writing all the same; Windows never does.
        if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
        // Replacing goes through the folder, which may be writable where the file is not (the
        // read-only attribute, its own access list): ask the file itself.
        HANDLE probe = CreateFileA(target.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) return false;
        bool is_disk_file = GetFileType(probe) == FILE_TYPE_DISK;  // not a device such as NUL
        CloseHandle(probe);
        if (!is_disk_file) return false;
    }

    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder_of(target).c_str(), "tqi", 0, temp))
        return write_in_place(target, bytes, exists);
    HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    if (ok) {
        ok = write_all(h, bytes) && FlushFileBuffers(h);
        CloseHandle(h);
    }
    if (ok && exists) {
        // ReplaceFile keeps the old file's attributes and access list; where the volume cannot
        // do that, a plain move carries at least the attributes.
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        SetFileAttributesA(temp, (attrs & kept) ? (attrs & kept) : FILE_ATTRIBUTE_NORMAL);
        ok = ReplaceFileA(target.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
             MoveFileExA(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    } else if (ok) {
        ok = MoveFileExA(temp, target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) DeleteFileA(temp);
    return ok;
}
