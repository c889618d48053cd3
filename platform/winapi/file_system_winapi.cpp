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
    LARGE_INTEGER before;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &before)) {
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
            DWORD n = 0;
            if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) break;
            done += n;
        }
        LARGE_INTEGER li;
        if (done == bytes.size() && GetFileSizeEx(h, &li)) {
            size = li.QuadPart;
        } else if (done > 0 && GetFileSizeEx(h, &li) && li.QuadPart == before.QuadPart + static_cast<LONGLONG>(done)) {
            // A full disk took part of the bytes: they go again, or the next append would join
            // them into one broken line. Only when nobody else appended in between.
            // An append-only handle cannot set the end: a second one with the right to write can.
            HANDLE w = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (w != INVALID_HANDLE_VALUE) {
                if (SetFilePointerEx(w, before, nullptr, FILE_BEGIN)) SetEndOfFile(w);
                CloseHandle(w);
            }
        }
    }
    CloseHandle(h);
    return size;
}

LockClaim take_lock_file(const std::string& path, std::intptr_t& lock) {
    lock = -1;
    // Shared with nobody: a second opener is refused while this handle stays open, and the file
    // goes with the last handle, a killed holder's too.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? LockClaim::HeldElsewhere : LockClaim::Unavailable;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return LockClaim::Unavailable;
    }
    lock = reinterpret_cast<std::intptr_t>(h);
    return LockClaim::Taken;
}

void release_lock_file(const std::string&, std::intptr_t lock) {
    if (lock != -1) CloseHandle(reinterpret_cast<HANDLE>(lock));
}

bool readable_by_others(const std::string&) { return false; }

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

std::string name_of(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string folder_with_separator(const std::string& target) {
    std::string folder = folder_of(target);
    return (folder.back() == '\\' || folder.back() == '/') ? folder : folder + "\\";
}

// A new hidden file ".NAME.XXXXXX" beside `target`, the same pattern as on the other systems, so
// that a later start finds what a killed write left. Not shared for deleting while it is open.
HANDLE open_replacement(const std::string& target, std::string& temp) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed = GetTickCount64() * 6364136223846793005ULL + GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            suffix += kLetters[(seed >> 33) % 62];
        }
        temp = folder_with_separator(target) + "." + name_of(target) + "." + suffix;
        HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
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

    // Where no new file can be made beside it, the file is not written at all: rewriting it where
    // it stands would leave a torn file to a kill or a full disk half-way.
    std::string temp;
    HANDLE h = open_replacement(target, temp);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = write_all(h, bytes) && FlushFileBuffers(h);
    CloseHandle(h);
    if (ok && exists) {
        // ReplaceFile keeps the old file's attributes and access list; where the volume cannot
        // do that, a plain move carries at least the attributes.
        const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        SetFileAttributesA(temp.c_str(), (attrs & kept) ? (attrs & kept) : FILE_ATTRIBUTE_NORMAL);
        ok = ReplaceFileA(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
             MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    } else if (ok) {
        SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // the new file is not to be hidden
        ok = MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

void remove_abandoned_replacements(const std::string& path) {
    const std::string target = final_path(path);
    const std::string folder = folder_with_separator(target);
    const std::string prefix = "." + name_of(target) + ".";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // A copy that a running write holds open refuses deleting; only abandoned ones go.
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            is_replacement_name(found.cFileName, prefix))
            DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
