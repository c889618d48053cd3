// The event log: one time-stamped line per event, CR LF line ends, a line equal to the one
// before it dropped, moved aside under a dated name past 65000 bytes.
#pragma once

#include <cstdint>
#include <string>

// printf-style; a no-op unless logging is on (debug set and a log file named). Never fails.
void write_log(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Size of a file in bytes; 0 without a name; -1 when it cannot be opened or measured.
std::int32_t file_size(const char* name);

// The message part (message and "\n") of the last line that passed the duplicate test.
const std::string& last_log_message();
// Forgets the last message, as at program start.
void reset_event_log();
