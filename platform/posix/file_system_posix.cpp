#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_system.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

std::int64_t append_to_file(const std::string& path, const std::string& bytes) {
    struct stat st;
    // Asked before opening too: opening a device can have effects of its own.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -1;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    std::int64_t size = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t before = st.st_size;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done == bytes.size() && ::fstat(fd, &st) == 0) {
            size = st.st_size;
        } else if (done > 0 && ::fstat(fd, &st) == 0 && st.st_size == before + static_cast<off_t>(done)) {
            // A full disk took part of the bytes: they go again, or the next append would join
            // them into one broken line. Only when nobody else appended in between.
            (void)!::ftruncate(fd, before);
        }
    }
    ::close(fd);
    return size;
}

LockClaim take_lock_file(const std::string& path, std::intptr_t& lock) {
    lock = -1;
    // A holder that releases removes the file: one that opened it just before must find its lock
    // on a file that is gone, and try the new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) return LockClaim::Unavailable;
        struct stat opened, now;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return LockClaim::Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return held ? LockClaim::HeldElsewhere : LockClaim::Unavailable;
        }
        if (::stat(path.c_str(), &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev) {
            lock = fd;
            return LockClaim::Taken;
        }
        ::close(fd);
    }
    return LockClaim::HeldElsewhere;
}

void release_lock_file(const std::string& path, std::intptr_t lock) {
    if (lock < 0) return;
    ::unlink(path.c_str());  // while still locked, so that nobody takes the name's old file
    ::close(static_cast<int>(lock));
}

std::string path_beside(const std::string& path, const std::string& name) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

bool move_file_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Some file systems lack the flag: a hard link fails on an existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

namespace {

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the path they finally name, which need not exist: the new content
// has to be made beside the real file, or the rename would put a plain file in place of the link.
bool follow_links(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) return false;
        std::string link(buf.data(), static_cast<size_t>(n));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    return false;  // a loop of links
}

bool write_all_at(int fd, const std::string& bytes, off_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A hidden file beside `target` that is to become it: ".NAME.XXXXXX", made readable by its owner
// only (it will hold the manager secret before it takes the old file's mode). It stays locked
// while it is open, so that a later start can tell a copy a killed write left behind from one
// that another running copy is writing. -1 when the folder takes no new file.
int open_replacement(const std::string& target, std::string& temp) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        temp = folder_of(target) + "/." + name_of(target) + ".XXXXXX";
        int fd = ::mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0) return -1;
        // A file system without locks gets no lock; the clean-up then leaves its copies alone.
        bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        struct stat st;
        // A clean-up may have removed the new file before it was locked: take another.
        if (!taken && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
    }
    return -1;
}

}  // namespace

bool replace_file_content(const std::string& path, const std::string& bytes) {
    std::string target = path;
    if (!follow_links(target)) return false;

    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    mode_t mode;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return false;
        // Replacing goes through the folder, which may be writable where the file is not: ask the
        // file itself, so that a write-protected file keeps its content.
        int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) return false;
        ::close(probe);
        mode = st.st_mode & 07777;
    } else {
        // A new file will hold the manager secret: for its owner only, the umask still applying.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0600 & ~mask;
    }

    // Where no new file can be made beside it, the file is not written at all: rewriting it where
    // it stands would leave a torn file to a kill or a full disk half-way.
    std::string temp;
    int fd = open_replacement(target, temp);
    if (fd < 0) return false;

    // The owner first: changing it may clear the mode's set-id bits, which the mode then restores.
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        (void)!::fchown(fd, st.st_uid, st.st_gid);
    bool ok = write_all_at(fd, bytes, 0) && ::fsync(fd) == 0;
    // The old file's mode only now that the copy is whole, and before it takes the file's place.
    // A file system without modes (a FAT stick) refuses the change but has made the copy alike.
    struct stat made;
    if (ok && ::fchmod(fd, mode) != 0) ok = ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == mode;
    // Renamed while still open and locked, so that no clean-up takes it for an abandoned one.
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    ::close(fd);  // the bytes are on the disk already: nothing left to fail
    return ok;
}

bool readable_by_others(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

void remove_abandoned_replacements(const std::string& path) {
    std::string target = path;
    if (!follow_links(target)) return;
    const std::string folder = folder_of(target);
    const std::string prefix = "." + name_of(target) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_replacement_name(entry->d_name, prefix)) continue;
        const std::string name = folder + "/" + entry->d_name;
        int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat opened, now;
        // Unlocked means its writer is gone; the name must still be the file that was locked.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(name.c_str(), &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev)
            ::unlink(name.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}
