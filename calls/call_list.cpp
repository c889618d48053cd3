/*
 * Turns a CallRecord into one tab-separated line and back, and splits a whole file's bytes into
 * such lines. Writing clamps numbers and cuts and escapes texts to what the reader accepts;
 * reading checks the length, the field count and the tag before any single field, and one bad
 * field refuses the line. Writer and reader share the tag, the outcome words and the text limit,
 * so a change to one of these alters both sides and turns lines already in a file into bad ones.
 * No state is kept between calls.
 */
#include "calls/call_list.h"

#include <cstdint>

namespace {

constexpr char kVersionTag[] = "TQC1";
// The version tag and the nine values that call_line puts after it, in the order in which
// read_call_line indexes them.
constexpr std::size_t kFields = 10;
// The room each text may take in a line: the four of them escaped (each character up to two
// bytes) and the rest of the line stay under kMaxCallLine.
constexpr std::size_t kMaxText = 120;

struct OutcomeWord {
    CallOutcome outcome;
    const char* word;
};
constexpr OutcomeWord kOutcomeWords[] = {
    {CallOutcome::Pending, "pending"}, {CallOutcome::Answered, "answered"}, {CallOutcome::Busy, "busy"},
    {CallOutcome::NoAnswer, "noanswer"}, {CallOutcome::Failed, "failed"},
};

std::string escaped(const std::string& text) {
    std::string out;
    // Cut by characters of the text, so that an escape is never split.
    for (std::size_t i = 0; i < text.size() && i < kMaxText; ++i) {
        switch (char c = text[i]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    return out;
}

// Undoes escaped(). A backslash at the end or before an unknown letter fails, and `out` may then
// hold part of the text.
bool unescaped(const std::string& field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        default: return false;
        }
    }
    // The limit counts unescaped bytes, as escaped() does: 120 tabs take 240 bytes in the line and
    // still pass.
    return out.size() <= kMaxText;
}

// A whole number of at most `max_digits` digits, nothing else.
bool whole_number(const std::string& field, std::size_t max_digits, std::int64_t& value) {
    // Bounding the digits before the loop keeps the sum from overflowing, as long as callers pass
    // a limit well below int64's 19 digits.
    if (field.empty() || field.size() > max_digits) return false;
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Stops splitting once there are too many fields: a line of 50 tabs gives 12 entries, the last
// holding the rest, which the caller's count check turns down. An empty line gives one empty
// field.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos && fields.size() <= kFields; at = tab + 1)
        fields.push_back(line.substr(at, tab - at));
    fields.push_back(line.substr(at));
    return fields;
}

}  // namespace

// A profile outside 0 to 999 is written as 0, since the reader takes three digits at most, and a
// time before 1970 as 0, since it takes no sign. The record's `reason` is not written, so it comes
// back empty.
std::string call_line(const CallRecord& call) {
    const char* outcome = "pending";
    for (const OutcomeWord& w : kOutcomeWords)
        if (w.outcome == call.outcome) outcome = w.word;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(call.time.time_since_epoch()).count();
    std::string line = kVersionTag;
    for (const std::string& field :
         {std::to_string(seconds < 0 ? 0 : seconds), std::string(call.direction == CallDirection::Incoming ? "in" : "out"),
          std::string(outcome), std::string(call.queued ? "1" : "0"),
          std::to_string(call.profile < 0 || call.profile > 999 ? 0 : call.profile), escaped(call.number),
          escaped(call.name), escaped(call.profile_label), escaped(call.channel)}) {
        line += '\t';
        line += field;
    }
    return line + "\n";
}

bool read_call_line(const std::string& line, CallRecord& call) {
    if (line.size() > kMaxCallLine) return false;
    const std::vector<std::string> f = split_tabs(line);
    if (f.size() != kFields || f[0] != kVersionTag) return false;
    // Filled apart from `call`, so that a failure in a late field leaves the caller's record
    // untouched.
    CallRecord r;
    std::int64_t seconds = 0, profile = 0;
    // Twelve digits reach far past any date the clock will show.
    if (!whole_number(f[1], 12, seconds) || !whole_number(f[5], 3, profile)) return false;
    r.time = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    r.profile = static_cast<int>(profile);
    if (f[2] == "in")
        r.direction = CallDirection::Incoming;
    else if (f[2] != "out")
        return false;
    bool known = false;
    for (const OutcomeWord& w : kOutcomeWords)
        if (f[3] == w.word) {
            r.outcome = w.outcome;
            known = true;
        }
    if (!known || (f[4] != "0" && f[4] != "1")) return false;
    r.queued = f[4] == "1";
    if (!unescaped(f[6], r.number) || !unescaped(f[7], r.name) || !unescaped(f[8], r.profile_label) ||
        !unescaped(f[9], r.channel))
        return false;
    call = r;
    return true;
}

CallFileContent read_call_file(const std::string& bytes, bool cut_at_start) {
    CallFileContent content;
    std::size_t at = 0;
    if (cut_at_start) {
        const std::size_t end = bytes.find('\n');
        // Without any line break the whole piece is the partial line: nothing is read, and `torn`
        // stays false.
        at = end == std::string::npos ? bytes.size() : end + 1;
    }
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            content.torn = true;
            break;
        }
        CallFileLine line;
        line.text = bytes.substr(at, end - at);
        // A file edited on Windows may end its lines in CR LF.
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        // A bad line, an empty one included, is counted but still kept with its text.
        line.good = read_call_line(line.text, line.call);
        if (!line.good) ++content.bad;
        content.lines.push_back(std::move(line));
        at = end + 1;
    }
    return content;
}
