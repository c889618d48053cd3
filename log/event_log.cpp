#include "log/event_log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/file_system.h"

namespace {

constexpr long kRotateAbove = 65000;

std::string vformat(const char* fmt, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Every LF reaches the file as CR LF, on every platform; every other byte as it is.
std::string with_crlf(const std::string& line) {
    std::string out;
    out.reserve(line.size() + 16);
    for (char c : line) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

EventLog::EventLog(LocalNow local_now) : local_now_(std::move(local_now)) {}

void EventLog::Configure(int debug, const std::string& file_name) {
    file_name_ = file_name;
    on_ = debug != 0 && !file_name.empty();
}

// Messages are composed in growable storage rather than fixed buffers: a message of any length
// (a dial script carrying a very long number, say) is written whole, and the duplicate test
// compares whole messages. Nothing is ever cut, so nothing can overrun.
void EventLog::Write(const char* fmt, ...) {
    if (!on_) return;

    std::tm now = local_now_();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d ", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);

    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    message += '\n';

    if (message == last_message_) return;
    // Taken before the file is opened: a line that cannot be written still counts as the last.
    last_message_ = message;

    if (append_to_file(file_name_, with_crlf(stamp + message)) > kRotateAbove) {
        char dated[32];
        std::snprintf(dated, sizeof dated, "%d%02d%02d.log", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday);
        // Beside the log, so that the move stays on the log's file system and an autostarted
        // program does not scatter dated files over its working folder. An existing one is kept
        // and the log grows on until a later day's name is free.
        move_file_no_replace(file_name_, path_beside(file_name_, dated));
    }
}
