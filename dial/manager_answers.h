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

    // Nothing more needs to be read: the originate has been answered, or an error ended the
    // session.
    bool Done() const { return originate_answered_ || !error_.empty(); }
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
};
