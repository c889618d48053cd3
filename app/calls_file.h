// The recent calls kept in a file beside the settings file (calls/call_list.h has its lines). A
// call is appended as it ends, so a power cut loses at most the line being written; the file is
// trimmed to its limit by writing a new one that takes the old one's place in one step.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "calls/call_list.h"

class CallsFile {
public:
    // Reads the file at `path` and keeps its newest `keep` lines (keep_calls); with 0, none, and
    // the file goes. A file of more lines, or one that ends inside a line, is written anew.
    void Open(const std::string& path, int keep);
    // A new limit (the settings were saved): the file is trimmed to it, or goes with 0.
    void SetKeep(int keep);
    // Appends the call's line and flushes it; past the limit the oldest lines go. False when the
    // file refused the write (the call is kept in the list all the same, until the program ends).
    bool Add(const CallRecord& call);

    // The calls, newest first.
    std::vector<CallRecord> Newest() const;
    const std::string& Path() const { return path_; }
    // The lines the last Open skipped: of another version, damaged, or cut off at the end.
    std::size_t Skipped() const { return skipped_; }

private:
    bool Trim();

    std::string path_;
    std::size_t keep_ = 0;
    std::deque<CallFileLine> lines_;  // the file's complete lines, oldest first
    std::size_t skipped_ = 0;
    bool needs_line_end_ = false;  // the file still ends inside a line: the next line starts on its own
};

// The calls file of an executable: its full path with ".calls" as extension.
std::string calls_file_name(const std::string& exe_name);
