// The event log: one time-stamped line per event, CR LF line ends, a line equal to the one
// before it dropped, moved aside under a dated name past 65000 bytes.
#pragma once

#include <ctime>
#include <functional>
#include <string>

class EventLog {
public:
    using LocalNow = std::function<std::tm()>;

    // Off until switched on; the time stamps come from `local_now` (the desktop's clock in the
    // program, a test's own clock in tests).
    explicit EventLog(LocalNow local_now);

    // Logging is on while `debug` is non-zero and a file is named.
    void Configure(int debug, const std::string& file_name);
    bool On() const { return on_; }

    // printf-style; a no-op unless logging is on. Never fails.
    void Write(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // The message part (message and "\n") of the last line that passed the duplicate test.
    const std::string& LastMessage() const { return last_message_; }

private:
    LocalNow local_now_;
    bool on_ = false;
    std::string file_name_;
    std::string last_message_;
};
