// File operations whose behaviour differs between the platforms' C libraries.
#pragma once

#include <cstdint>
#include <string>

// Moves `from` to `to` only when nothing exists at `to`; never replaces a file. POSIX rename()
// replaces silently, Windows' does not: this keeps the Windows behaviour everywhere.
bool move_file_no_replace(const std::string& from, const std::string& to);

// Makes `bytes` the whole content of the file at `path`, creating it when absent; through a
// symbolic link, of the file the link finally names. The bytes go to a new hidden file in that
// file's folder, readable by its owner only while it is written, which then takes the old file's
// mode and replaces it in one step: a failure or a kill at any point leaves the old content or
// the new one, whole. A file made anew stays its owner's alone (it holds the manager secret). Where the folder takes no new file, nothing is written. A file that cannot
// be opened for writing, or that is not a regular file, is left untouched. False on any failure.
bool replace_file_content(const std::string& path, const std::string& bytes);

// Removes the hidden copies that writes of the file at `path` (see replace_file_content) left
// behind when they were killed; a copy that a running write still holds is left alone.
void remove_abandoned_replacements(const std::string& path);

// True for `name` as such a hidden copy is named: `prefix` (".NAME.") and six letters or digits,
// the same pattern on every system.
inline bool is_replacement_name(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// Whether users other than its owner may read the file at `path` (through a symbolic link, the
// file it names): its group or everyone has the read bit. False where the system has no such
// bits (Windows, whose files take their folder's access list) and where the file cannot be asked.
bool readable_by_others(const std::string& path);

// Appends `bytes` to the file at `path`, creating it readable and writable by its owner only
// (a log holds the numbers dialled and the manager account). Anything but a regular file (a
// FIFO, a device, a folder) is left alone at once: opening a FIFO for writing would wait for a
// reader for ever. A write cut short (a full disk) is taken back, so that the file ends where it
// ended before and the next append starts on it cleanly. The file's size after the write, or -1
// on any failure.
std::int64_t append_to_file(const std::string& path, const std::string& bytes);

// Claims the lock file at `path` for this holder alone, so that copies of the program that share
// a file agree on one writer: a lock on POSIX (flock), a file opened for nobody else on Windows.
// The file is made when absent; `lock` gets the handle to give back to release_lock_file. A
// holder that ends without releasing (a kill) frees it too. Unavailable where no lock can be
// had at all (a folder that takes no new file, a file system without locks).
enum class LockClaim { Taken, HeldElsewhere, Unavailable };
LockClaim take_lock_file(const std::string& path, std::intptr_t& lock);
// Gives the claim up and removes the lock file.
void release_lock_file(const std::string& path, std::intptr_t lock);

// The path of a file called `name` in the folder that `path` names its file in; `name` alone
// when `path` is a bare file name.
std::string path_beside(const std::string& path, const std::string& name);
