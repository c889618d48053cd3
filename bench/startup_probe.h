// What the start-up probes report, the same way for the program and for the bare Qt program.
// The caller starts a probe with TELQUORIN_PROBE_T0 set to the wall-clock time in nanoseconds
// just before it starts the process.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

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
// Milliseconds since TELQUORIN_PROBE_T0, which the caller sets just before it starts us.
inline double since_start_ms() {
    const char* t0 = std::getenv("TELQUORIN_PROBE_T0");
    return t0 ? (now_ns() - std::atoll(t0)) / 1e6 : -1;
}

inline long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Marks the end of the first frame of the main window (a tool window in both programs, so the
// notification icon's own small window does not count): its first paint event, once Qt has
// painted it and handed it to the display (the timer runs when control is back in the loop).
class FirstFrame : public QObject {
public:
    double ms = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (ms < 0 && !seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->windowType() == Qt::Tool) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] { ms = since_start_ms(); });
        }
        return false;
    }

private:
    bool seen_ = false;
};

// Call before the message loop starts. Both the time to the running message loop and the time
// to the first painted frame are taken; then the windows get half a second more before the peak
// memory is read and the process ends (at the latest three seconds after the loop started,
// should nothing ever paint).
inline void arm() {
    static FirstFrame first_frame;
    QCoreApplication::instance()->installEventFilter(&first_frame);
    QTimer::singleShot(0, [] {
        double loop_ms = since_start_ms();
        auto report = [loop_ms] {
            std::printf("startup_ms=%.1f peak_kib=%ld loop_ms=%.1f\n", first_frame.ms, peak_kib(), loop_ms);
            std::fflush(stdout);
            std::_Exit(0);
        };
        auto* waiting = new QTimer;
        QObject::connect(waiting, &QTimer::timeout, [waiting, report] {
            static int ticks = 0;
            if (first_frame.ms >= 0 || ++ticks > 60) {
                waiting->stop();
                QTimer::singleShot(500, report);
            }
        });
        waiting->start(50);
    });
}

}  // namespace startup_probe
