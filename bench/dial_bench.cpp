// What a dial costs beyond the manager exchange itself: from the click to the call queued
// (the "Calling ..." notice), against the manager listener on 127.0.0.1, next to a bare client
// that has the same exchange (greeting, login, originate, its answer). Medians of each, and
// their ratio, with the event log off and on. Then how long the window goes without its loop
// turning during a dial that cannot get anywhere: against a manager that never answers, and
// against a port whose accept queue is full, so that nothing answers the connection.
//
//   telquorin-dial-bench [rounds]     (default 300)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "calls/dial_script.h"
#include "capture/number_field.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings.h"
#include "tools/listener_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Reads until `text` has arrived; false on a close, a failure or ten seconds without it.
bool read_until(int fd, std::string& answers, const std::string& text) {
    while (answers.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        if (::poll(&p, 1, 10000) != 1 || (n = ::recv(fd, buffer, sizeof buffer, 0)) <= 0) return false;
        answers.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// The least a client can do for the same exchange: connect, wait for the greeting, log in, ask
// for the call, read until it is queued, close.
bool bare_exchange(int port, const std::string& login, const std::string& originate) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    std::string answers;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && read_until(fd, answers, "\r\n") &&
              ::send(fd, login.data(), login.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(login.size()) &&
              read_until(fd, answers, "Authentication accepted\r\n\r\n") &&
              ::send(fd, originate.data(), originate.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(originate.size()) &&
              read_until(fd, answers, "Message: Originate successfully queued\r\n\r\n");
    ::close(fd);
    return ok;
}

// The longest time the GUI thread was held at once from the click until the dial is over: the
// click itself and every turn of the loop that ran the connection's reports.
double longest_gap_ms() {
    Clock::time_point t0 = Clock::now();
    headless().Click(*Form1->Button2);
    Clock::duration longest = Clock::now() - t0;
    while (RunningProgram->Dialing()) {
        t0 = Clock::now();
        headless().RunPosted();
        longest = std::max(longest, Clock::now() - t0);
        ::usleep(1000);
    }
    return std::chrono::duration<double, std::milli>(longest).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;

    std::string dir = (std::filesystem::temp_directory_path() / "telquorin-bench-XXXXXX").string();
    if (!::mkdtemp(&dir[0])) return 1;
    std::filesystem::current_path(dir);  // where a rotated log lands

    int failures = 0;
    {
        ListenerProcess listener(manager_listener_exe(), dir);
        std::FILE* ini = std::fopen((dir + "/telquorin.INI").c_str(), "wb");
        std::fprintf(ini,
                     "[Zorvek]\nasterisk_host=127.0.0.1\nasterisk_port=%d\nuser=dialer\nsecret=s3cret\n"
                     "logfile=%s/bench.log\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n",
                     listener.port(), dir.c_str());
        std::fclose(ini);

        headless().exe_name = dir + "/telquorin";
        TApplication app;
        app.SetTitle("Telquorin");
        Program program(app);
        Form1->tel_selected = 1;
        Form1->tel_to = "49301234567";
        const s_cfg& cfg = RunningProgram->cfg;
        std::string login, originate;
        split_dial_script(build_dial_script({cfg.user, cfg.context}, RunningProgram->SelectedProfile(), Form1->tel_to,
                                            cfg.secret, "bench-1"),
                          login, originate);

        std::printf("%d dials each, median microseconds from the click to the call queued\n", rounds);
        std::printf("%-12s %12s %12s %8s\n", "event log", "dial", "bare", "ratio");
        for (int logging = 0; logging <= 1; ++logging) {
            RunningProgram->Log.Configure(logging, RunningProgram->cfg.logfile);
            std::vector<double> dial, bare;
            // Taking turns at going first, so that neither always meets the listener still busy
            // with the other's connection. The first tenth warms up.
            for (int i = -rounds / 10; i < rounds; ++i) {
                for (int turn = 0; turn < 2; ++turn) {
                    bool ours = (turn == 0) == (i % 2 == 0);
                    const std::size_t notices = headless().balloons.size();
                    auto t0 = Clock::now();
                    if (ours) {
                        headless().Click(*Form1->Button2);
                        // The loop as the program runs it: it sleeps until a report comes.
                        while (headless().balloons.size() == notices && RunningProgram->Dialing()) headless().RunPosted(1000);
                    } else if (!bare_exchange(listener.port(), login, originate)) {
                        ++failures;
                    }
                    double took = micros(Clock::now() - t0);
                    if (ours) {
                        if (headless().balloons.size() == notices) ++failures;
                        // The rest of the dial (outcome, logoff, close) is not timed.
                        headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 20000);
                    }
                    if (i >= 0) (ours ? dial : bare).push_back(took);
                }
            }
            double d = median(dial), b = median(bare);
            std::printf("%-12s %12.1f %12.1f %8.2f\n", logging ? "on" : "off", d, b, d / b);
        }
        failures += static_cast<int>(headless().error_boxes.size());

        // Nothing the dial waits for may hold the window: aim at most 50 ms.
        RunningProgram->Log.Configure(0, RunningProgram->cfg.logfile);
        std::printf("\nlongest time the window's loop did not turn during a dial, in milliseconds\n");
        {
            ListenerProcess silent(manager_listener_exe(), dir, {"--never-answer"});
            RunningProgram->cfg.asterisk_port = silent.port();
            std::printf("%-40s %8.1f\n", "manager that never answers (10 s)", longest_gap_ms());
        }
        {
            FullAcceptQueue queue;
            RunningProgram->cfg.asterisk_port = queue.port();
            std::printf("%-40s %8.1f\n", "accept queue full, no answer (5 s)", longest_gap_ms());
        }
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    if (failures) std::printf("%d exchanges failed\n", failures);
    return failures ? 1 : 0;
}
