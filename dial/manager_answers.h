// Follows what the manager sends back on one dial's connection: a greeting line, then blocks of
// "Name: value" lines closed by an empty line. A block starting with "Response:" answers the
// next action sent (login, then originate); any other block is an event and answers nothing,
// even when it carries a Response line of its own.
#pragma once

#include <cstddef>
#include <string>

class ManagerAnswers {
public:
    // Takes the next bytes as they came off the connection, in pieces of any size.
    void Feed(const char* data, std::size_t size);
    void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }

    // The longest line a manager answer may hold. Its lines are short; a peer that sends more
    // without a line break is no manager, and its bytes are not kept.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // Nothing more needs to be read: the originate has been answered, or an error ended the
    // session.
    bool Done() const { return originate_answered_ || !error_.empty() || not_manager_; }
    // The peer sent a line longer than kMaxLine: whatever it is, it is not a manager.
    bool NotManager() const { return not_manager_; }
    bool OriginateAnswered() const { return originate_answered_; }
    // The manager's Message for an answer "Response: Error" (the login's or the originate's),
    // or "Response: Error" itself when there was none; empty while nothing failed.
    const std::string& Error() const { return error_; }

private:
    void Line(const std::string& line);
    void EndBlock();

    std::string partial_;  // bytes after the last line break
    bool greeted_ = false;
    int answers_ = 0;  // Response blocks seen so far
    bool in_block_ = false;
    bool block_is_answer_ = false;
    bool block_is_error_ = false;
    bool block_has_message_ = false;
    std::string block_message_;
    bool originate_answered_ = false;
    std::string error_;
    bool not_manager_ = false;
};
