// The recent calls as the calls file keeps them: one line per call, oldest first. The line says
// its version first, so that a file written by another version of the program is told apart
// from a damaged one; every text in it is escaped, so that a tab or a line break in a caller's
// name cannot split or end the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calls/call_record.h"

// A line longer than this is no line of ours (ours are far shorter): it is skipped, and a file
// is read no further back than the newest lines that can fill the list.
constexpr std::size_t kMaxCallLine = 1024;

// The line for `call`, ending in "\n": the version tag "TQC1", the time in whole seconds since
// 1970 (UTC), the direction ("out", "in"), the outcome, whether the PBX took the call (0, 1), the
// profile, then the number, the name, the profile's label and its channel, separated by tabs.
// In the texts a backslash, a tab, a line feed, a carriage return and a NUL are written "\\",
// "\t", "\n", "\r" and "\0"; a text longer than the line allows is cut.
std::string call_line(const CallRecord& call);

// The call of one line (without its "\n"); false for a line of another version or a damaged one,
// which leaves `call` as it was.
bool read_call_line(const std::string& line, CallRecord& call);

// One complete line of a calls file, as it stands there.
struct CallFileLine {
    std::string text;  // without its "\n"
    bool good = false;  // a call of this version, in `call`
    CallRecord call;
};

// What a calls file holds, read from its bytes.
struct CallFileContent {
    std::vector<CallFileLine> lines;  // the complete lines, oldest first
    std::size_t bad = 0;              // complete lines that are no call of this version
    bool torn = false;                // the bytes end inside a line (a write cut short): skipped
};

// Splits `bytes` into lines and reads each. With `cut_at_start`, the bytes begin somewhere inside
// the file and their first line is a part of one, which is dropped uncounted.
CallFileContent read_call_file(const std::string& bytes, bool cut_at_start = false);

// Whether the call rang here and was not taken.
inline bool missed(const CallRecord& call) {
    return call.direction == CallDirection::Incoming && call.outcome != CallOutcome::Answered;
}
