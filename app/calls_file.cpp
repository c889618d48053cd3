#include "app/calls_file.h"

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

}  // namespace

std::string calls_file_name(const std::string& exe_name) { return change_file_ext(exe_name, ".calls"); }

void CallsFile::Open(const std::string& path, int keep) {
    path_ = path;
    keep_ = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    lines_.clear();
    skipped_ = 0;
    needs_line_end_ = false;
    if (path_.empty()) return;
    remove_abandoned_replacements(path_);
    std::string bytes;
    bool cut = false;
    if (keep_ == 0 || !read_tail(path_, keep_, bytes, cut)) {
        Trim();
        return;
    }
    CallFileContent content = read_call_file(bytes, cut);
    skipped_ = content.bad + (content.torn ? 1 : 0);
    for (CallFileLine& line : content.lines) lines_.push_back(std::move(line));
    const bool over = lines_.size() > keep_;
    while (lines_.size() > keep_) lines_.pop_front();
    needs_line_end_ = content.torn;
    // A torn end is written away with the trim, or the next line would join it.
    if (over || content.torn) Trim();
}

void CallsFile::SetKeep(int keep) {
    const std::size_t wanted = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    if (wanted == keep_) return;
    keep_ = wanted;
    if (lines_.size() <= keep_ && keep_ > 0) return;
    while (lines_.size() > keep_) lines_.pop_front();
    Trim();
}

bool CallsFile::Add(const CallRecord& call) {
    if (keep_ == 0 || path_.empty()) return true;
    CallFileLine line;
    line.call = call;
    line.good = true;
    const std::string bytes = call_line(call);
    line.text = bytes.substr(0, bytes.size() - 1);
    lines_.push_back(std::move(line));
    if (lines_.size() > keep_) {
        lines_.pop_front();
        return Trim();
    }
    if (append_to_file(path_, (needs_line_end_ ? "\n" : "") + bytes) < 0) return false;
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
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->good) calls.push_back(it->call);
    return calls;
}
