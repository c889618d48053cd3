// The recent calls kept in a file beside the settings file (calls/call_list.h has its lines). A
// call is appended as it ends, so a power cut loses at most the line being written; the file is
// trimmed to its limit by writing a new one that takes the old one's place in one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "calls/call_list.h"

//
// Copies of the program started from one place share the file, and each would write every call
// it sees (an incoming call rings in each): only the copy that holds the file's lock
// ("<file>.lock" beside it) writes; the others read it once and keep their calls in memory, and
// one of them takes over as the writer when it finds the lock free at its next call.
class CallsFile {
public:
    CallsFile() = default;
    CallsFile(const CallsFile&) = delete;
    CallsFile& operator=(const CallsFile&) = delete;
    ~CallsFile();

    // Reads the file at `path` and keeps its newest `keep` lines (keep_calls); with 0, none, and
    // the file goes. A file of more lines, or one that ends inside a line, is written anew.
    void Open(const std::string& path, int keep);
    // A new limit (the settings were saved): the file is trimmed to it, or goes with 0.
    void SetKeep(int keep);
    // Appends the call's line and flushes it. Past the limit by a tenth (at least one line) the
    // file is written anew with the newest `keep` lines: rewriting it at every call would cost a
    // whole file and a flush to the disk per call. False when the file refused the write (the
    // call is kept in the list all the same, until the program ends).
    bool Add(const CallRecord& call);

    // The calls, newest first, at most `keep` of them.
    std::vector<CallRecord> Newest() const;
    const std::string& Path() const { return path_; }
    // The lines the last Open skipped: of another version, damaged, or cut off at the end.
    std::size_t Skipped() const { return skipped_; }
    // Whether this copy writes the file; false while another copy holds it.
    bool Writer() const { return writer_; }

private:
    void Load();
    bool Trim();
    void ReleaseLock();

    std::string path_;
    std::size_t keep_ = 0;
    std::deque<CallFileLine> lines_;  // the file's complete lines, oldest first
    std::size_t skipped_ = 0;
    bool needs_line_end_ = false;  // the file still ends inside a line: the next line starts on its own
    bool writer_ = false;
    std::intptr_t lock_ = -1;      // the claim on the lock file; -1 where none could be had
};

// The calls file of an executable: its full path with ".calls" as extension.
std::string calls_file_name(const std::string& exe_name);
