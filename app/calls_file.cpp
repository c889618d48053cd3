#include "app/calls_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "platform/file_system.h"

namespace {

// The newest part of the file that can hold `keep` lines: at most that many bytes are read, so
// that a huge file (not ours, or grown by another program) costs no more than a full list.
// False when there is no regular file to read.
bool read_tail(const std::string& path, std::size_t keep, std::string& bytes, bool& cut) {
    bytes.clear();
    cut = false;
    std::error_code ec;
    // A pipe or a device would block the start for good.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    const std::streamoff most = static_cast<std::streamoff>((keep + 1) * (kMaxCallLine + 2));
    const std::streamoff from = size > most ? size - most : 0;
    cut = from > 0;
    in.seekg(from);
    bytes.resize(static_cast<std::size_t>(size - from));
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// Lines past the limit the file may hold before it is written anew.
std::size_t slack(std::size_t keep) { return std::max<std::size_t>(1, keep / 10); }

// Whether the file's last byte is inside a line: after a failed write, the next line must start
// on its own even where the file could not be cut back.
bool ends_inside_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(-1, std::ios::end)) return false;
    char last = '\n';
    in.get(last);
    return in && last != '\n';
}

std::string lock_name(const std::string& path) { return path + ".lock"; }

}  // namespace

std::string calls_file_name(const std::string& exe_name) { return change_file_ext(exe_name, ".calls"); }

CallsFile::~CallsFile() { ReleaseLock(); }

void CallsFile::ReleaseLock() {
    if (lock_ != -1) release_lock_file(lock_name(path_), lock_);
    lock_ = -1;
    writer_ = false;
}

void CallsFile::Open(const std::string& path, int keep) {
    ReleaseLock();
    path_ = path;
    keep_ = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    // Where no lock can be had at all, this copy writes as if it were alone.
    if (!path_.empty()) writer_ = take_lock_file(lock_name(path_), lock_) != LockClaim::HeldElsewhere;
    Load();
}

void CallsFile::Load() {
    lines_.clear();
    skipped_ = 0;
    needs_line_end_ = false;
    if (path_.empty()) return;
    if (writer_) remove_abandoned_replacements(path_);
    std::string bytes;
    bool cut = false;
    if (keep_ == 0 || !read_tail(path_, keep_, bytes, cut)) {
        if (writer_) Trim();
        return;
    }
    CallFileContent content = read_call_file(bytes, cut);
    skipped_ = content.bad + (content.torn ? 1 : 0);
    for (CallFileLine& line : content.lines) lines_.push_back(std::move(line));
    const bool over = lines_.size() > keep_;
    while (lines_.size() > keep_) lines_.pop_front();
    needs_line_end_ = content.torn;
    // A torn end is written away with the trim, or the next line would join it.
    if (writer_ && (over || content.torn)) Trim();
}

void CallsFile::SetKeep(int keep) {
    const std::size_t wanted = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    if (wanted == keep_) return;
    keep_ = wanted;
    if (lines_.size() <= keep_ && keep_ > 0) return;
    while (lines_.size() > keep_) lines_.pop_front();
    if (writer_) Trim();
}

bool CallsFile::Add(const CallRecord& call) {
    if (keep_ == 0 || path_.empty()) return true;
    if (!writer_) {
        // The copy that wrote the file has ended: this one takes over, from what it left.
        std::intptr_t lock = -1;
        if (take_lock_file(lock_name(path_), lock) == LockClaim::Taken) {
            lock_ = lock;
            writer_ = true;
            Load();
        }
    }
    CallFileLine line;
    line.call = call;
    line.good = true;
    const std::string bytes = call_line(call);
    line.text = bytes.substr(0, bytes.size() - 1);
    lines_.push_back(std::move(line));
    if (!writer_) {
        // The writing copy records the calls it sees; this one keeps its own in memory.
        if (lines_.size() > keep_) lines_.pop_front();
        return true;
    }
    if (lines_.size() > keep_ + slack(keep_)) {
        while (lines_.size() > keep_) lines_.pop_front();
        return Trim();
    }
    if (append_to_file(path_, (needs_line_end_ ? "\n" : "") + bytes) < 0) {
        needs_line_end_ = needs_line_end_ || ends_inside_line(path_);
        return false;
    }
    needs_line_end_ = false;
    return true;
}

// The kept lines as the whole file, in place of the old one at once; without any, no file.
bool CallsFile::Trim() {
    if (path_.empty()) return true;
    if (keep_ == 0 || lines_.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path_, ec)) return !std::filesystem::exists(path_, ec);
        needs_line_end_ = false;
        return std::remove(path_.c_str()) == 0;
    }
    std::string bytes;
    for (const CallFileLine& line : lines_) bytes += line.text + "\n";
    if (!replace_file_content(path_, bytes)) return false;
    needs_line_end_ = false;
    return true;
}

std::vector<CallRecord> CallsFile::Newest() const {
    std::vector<CallRecord> calls;
    std::size_t taken = 0;
    for (auto it = lines_.rbegin(); it != lines_.rend() && taken < keep_; ++it, ++taken)
        if (it->good) calls.push_back(it->call);
    return calls;
}
