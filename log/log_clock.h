// Where the event log takes its local time from, so tests can set the date and the day change.
#pragma once

#include <ctime>

class LogClock {
public:
    virtual ~LogClock() = default;
    // The current local time, broken down.
    virtual std::tm LocalNow() = 0;
};

// Installs a clock for the log; null returns to the system's local time.
void set_log_clock(LogClock* clock);
