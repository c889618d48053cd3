#include "log/event_log.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "log/log_clock.h"
#include "platform/file_system.h"
#include "settings/settings.h"

namespace {

constexpr long kRotateAbove = 65000;

LogClock* g_clock = nullptr;

// Messages are composed in growable storage rather than fixed buffers: a message of any length
// (a dial script carrying a very long number, say) is written whole, and the duplicate test
// compares whole messages. Nothing is ever cut, so nothing can overrun.
std::string last_log_msg;

std::tm local_now() {
    if (g_clock) return g_clock->LocalNow();
    std::time_t t = std::time(nullptr);
    std::tm out{};
#if defined(_WIN32)
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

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

void set_log_clock(LogClock* clock) { g_clock = clock; }

const std::string& last_log_message() { return last_log_msg; }

void reset_event_log() { last_log_msg.clear(); }

void write_log(const char* fmt, ...) {
    if (cfg.debug == 0 || cfg.logfile.empty()) return;

    std::tm now = local_now();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d ", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);

    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    message += '\n';

    if (message == last_log_msg) return;
    // Taken before the file is opened: a line that cannot be written still counts as the last.
    last_log_msg = message;

    if (append_to_file(cfg.logfile, with_crlf(stamp + message)) > kRotateAbove) {
        char dated[32];
        std::snprintf(dated, sizeof dated, "%d%02d%02d.log", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday);
        // Beside the log, so that the move stays on the log's file system and an autostarted
        // program does not scatter dated files over its working folder. An existing one is kept
        // and the log grows on until a later day's name is free.
        move_file_no_replace(cfg.logfile, path_beside(cfg.logfile, dated));
    }
}

std::int32_t file_size(const char* name) {
    if (!name) return 0;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size < 0) return -1;
    // A log past 2 GiB still counts as too large.
    if (size > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size);
}
