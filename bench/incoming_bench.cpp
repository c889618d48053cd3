// Calls that come in, measured on the headless desktop against a manager on 127.0.0.1 that this
// benchmark plays itself. Prints:
//   - how long from the manager's DialBegin for the own phone to the notice at the icon;
//   - the longest turn of the window's loop while 10,000 events of other calls arrive at once;
//   - how many events per second the session digests (a flood of `events` of them).
//
//   telquorin-incoming-bench [events]     (default 500000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/program.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis_of(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One send may take only part of the text, so the loop goes on from the bytes already taken.
// MSG_NOSIGNAL turns a connection closed by the other side into a false result instead of a
// SIGPIPE that would end the benchmark.
bool send_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Event 142 becomes channel PJSIP/342-00001142 with Uniqueid 1700000000.142. After the slash the
// names start with 3, so none is the phone PJSIP/201 that ProgramAt sets up, and no event here
// stands for a call to it.
std::string other_calls(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Event: Newstate\r\nPrivilege: call,all\r\nChannel: PJSIP/3" + std::to_string(i % 100) +
                "-0000" + std::to_string(1000 + i) + "\r\nChannelState: 5\r\nChannelStateDesc: Ringing\r\n"
                "CallerIDNum: 300\r\nConnectedLineNum: 0301234567\r\nUniqueid: 1700000000." + std::to_string(i) +
                "\r\n\r\n";
    return text;
}

// DestChannel must carry the tel_from written by ProgramAt, PJSIP/201, before its dash; change the
// two together.
const char kDialBegin[] =
    "Event: DialBegin\r\nPrivilege: call,all\r\nChannel: PJSIP/trunk-00000001\r\nCallerIDNum: +4930123456\r\n"
    "CallerIDName: Alice Example\r\nUniqueid: 1700000001.1\r\nDestChannel: PJSIP/201-0000001a\r\n"
    "DestUniqueid: 1700000001.2\r\nDialString: 201\r\n\r\n";

// One manager connection at a time, played by `script` on its own thread.
class PlayedManager {
public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns. The thread keeps its own copy of the script, but whatever the
    // script captures by reference has to outlive this object.
    template <class Script>
    explicit PlayedManager(Script script) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(fd_, 4);
        // The port was left at zero, which lets the system choose a free one; getsockname tells
        // which.
        socklen_t len = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this, script] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buffer[4096];
            std::string got;
            send_all(c, "Asterisk Call Manager/11.0.0\r\n");
            // A login block ends with an empty line and may arrive in pieces. Its contents are not
            // checked: whatever user is named gets the success answer.
            while (got.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            send_all(c, "Response: Success\r\nMessage: Authentication accepted\r\n\r\n");
            script(c);
            // Keeps the connection open after the script until the client closes its end,
            // discarding what it still sends.
            while (::recv(c, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(c);
        });
    }
    // The shutdown wakes an accept that no client ever answered, so the join can return. The
    // descriptor is closed only after the join, while no thread can still be using it.
    ~PlayedManager() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The process number in the directory name keeps two benchmarks running at once apart.
struct ProgramAt {
    explicit ProgramAt(int port) {
        dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/telquorin-incoming-bench-" +
              std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        headless().Reset();
        headless().exe_name = dir + "/telquorin";
        FILE* f = std::fopen((dir + "/telquorin.INI").c_str(), "wb");
        std::fprintf(f,
                     "[Zorvek]\nwatch_calls=1\nasterisk_host=127.0.0.1\nasterisk_port=%d\nuser=u\nlanguage=english\n"
                     "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=PJSIP/201\n",
                     port);
        std::fclose(f);
        app = std::make_unique<TApplication>();
        program = std::make_unique<Program>(*app);
        // The session gets its times before WatchCalls.
        SessionTimes times;
        times.first_spread = std::chrono::milliseconds(0);
        RunningProgram->Session.SetTimes(times);
        RunningProgram->WatchCalls();
    }
    ~ProgramAt() {
        // The program was built on a reference to the application, so it goes first; the files
        // follow once both are gone.
        program.reset();
        app.reset();
        std::remove((dir + "/telquorin.INI").c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;
};

// Turns the loop until `done`, keeping the longest turn.
template <class Done>
Clock::duration pump(Done done, int timeout_ms) {
    Clock::duration longest{};
    // A timeout ends the loop without a sign in the result, so a caller that needs to know tests
    // its condition again.
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done() && Clock::now() < end) {
        const auto t0 = Clock::now();
        headless().RunPosted(1);
        longest = std::max(longest, Clock::now() - t0);
    }
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    const long flood = argc > 1 ? std::atol(argv[1]) : 500000;

    {
        // Written on the manager's thread and read on this one, hence atomic; it holds steady
        // clock ticks, which are turned back into a duration for printing.
        std::atomic<long long> sent_at{0};
        std::atomic<bool> go{false};
        PlayedManager manager([&](int c) {
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::string burst = other_calls(10000);
            send_all(c, burst);
            // The pause gives the window time to work off the burst, so that the notice's delay is
            // not mostly the queue before it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sent_at = Clock::now().time_since_epoch().count();
            send_all(c, kDialBegin);
        });
        // Declared after the manager so that it is destroyed first: its connection ends, and the
        // manager's thread can leave its last read and be joined.
        ProgramAt at(manager.port());
        pump([] { return RunningProgram->Session.Up(); }, 15000);
        // Set even when the session did not come up in time, since the script waits for it without
        // a limit and the join would never return.
        go = true;
        const Clock::duration stall = pump([&] { return !headless().balloons.empty(); }, 15000);
        // Taken before anything is printed, so that the output does not count towards the delay.
        const auto shown = Clock::now().time_since_epoch().count();
        std::printf("incoming calls (headless desktop, 127.0.0.1)\n");
        std::printf("  longest turn of the loop, 10,000 events   %8.2f ms\n", millis_of(stall));
        if (headless().balloons.empty())
            std::printf("  notice: never shown\n");
        else
            std::printf("  DialBegin sent -> notice shown            %8.2f ms\n",
                        millis_of(Clock::duration(shown - sent_at.load())));
    }
    {
        std::atomic<long long> first{0};
        PlayedManager manager([&](int c) {
            const std::string chunk = other_calls(1000);
            // The clock starts once the login is answered and the chunk is built, so neither is
            // part of the rate.
            first = Clock::now().time_since_epoch().count();
            for (long i = 0; i < flood / 1000; ++i)
                if (!send_all(c, chunk)) return;
        });
        ProgramAt at(manager.port());
        // Whole chunks only, as the script sends them: 2500 asked for gives 2 chunks and 2000
        // events.
        const long long wanted = flood / 1000 * 1000;
        pump([&] { return RunningProgram->Session.Counts().events >= static_cast<unsigned long long>(wanted); },
             120000);
        const double secs = millis_of(Clock::duration(Clock::now().time_since_epoch().count() - first.load())) / 1000;
        // Divides the events really counted, so a run cut off by the timeout still gives the rate
        // it reached: 300,000 events in 120 s print as 2500.
        std::printf("  events digested per second                %8.0f  (%lld events in %.2f s)\n",
                    static_cast<double>(RunningProgram->Session.Counts().events) / secs,
                    static_cast<long long>(RunningProgram->Session.Counts().events), secs);
    }
    return 0;
}
