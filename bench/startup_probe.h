// What the start-up probes report, the same way for the program and for the bare Qt program.
// The caller starts a probe with TELQUORIN_PROBE_T0 set to the wall-clock time in nanoseconds
// just before it starts the process.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace startup_probe {

inline long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// VmHWM: the most resident memory the process has had.
inline long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Call before the message loop starts: the first timer runs once the loop runs. Then the
// windows get half a second to show and paint before the peak memory is read and the
// process ends.
inline void arm() {
    QTimer::singleShot(0, [] {
        const char* t0 = std::getenv("TELQUORIN_PROBE_T0");
        double startup_ms = t0 ? (now_ns() - std::atoll(t0)) / 1e6 : -1;
        QTimer::singleShot(500, [startup_ms] {
            std::printf("startup_ms=%.1f peak_kib=%ld\n", startup_ms, peak_kib());
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
}

}  // namespace startup_probe
