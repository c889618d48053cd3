// Many desks' standing manager sessions against one real Asterisk on loopback, in one process on
// the headless desktop: how long until all are logged in, how many are back within 60 s of a
// PBX restart (and that none gave up), and the PBX's CPU time per event it raises with no desk
// sessions, with desks whose accounts carry the filters --pbx-config prints, and with desks
// whose accounts have none. The PBX's CPU time is utime + stime of /proc/<pid>/stat.
//
//   TELQUORIN_PBX_DIR=$(bash scripts/build_pbx.sh) telquorin-desk-sessions-bench [desks] [calls] [user_events]
//   (defaults 300 desks, 50 calls, 1000 user events)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "calls/action_id.h"
#include "calls/pbx_config.h"
#include "manager/manager_session.h"
#include "platform/headless/headless_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_of(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A file that cannot be opened gives an empty string instead of an error, and CpuSeconds turns
// that into -1.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty string is found at every position and the loop would
// not end.
std::string replace_all_text(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The port in the address stays 0, which has the kernel choose a free one; getsockname then tells
// which. The socket is closed before returning so that Asterisk can bind the port itself.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// ------------------------------------------------------------------ a raw manager session

class RawSession {
public:
    // Throws nothing on failure: a refused connection or an unsent login closes the socket, and
    // Ok() then says false. Pbx::Start relies on this while Asterisk does not listen yet.
    RawSession(int port, const std::string& login) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 || !Send(login)) {
            Close();
        }
    }
    ~RawSession() { Close(); }
    bool Ok() const { return fd_ >= 0; }
    // Blocks until the whole text is handed to the kernel, since one send may take only a part.
    // MSG_NOSIGNAL makes a connection the PBX has closed come back as false here; the SIGPIPE it
    // replaces would end the bench.
    bool Send(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Reads for `ms` at most, or until `quiet_ms` pass without a byte; returns the bytes.
    std::string Read(int ms, int quiet_ms) {
        std::string got;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        // The deadline is looked at only between polls, so a call can last up to `quiet_ms` longer
        // than `ms`.
        while (fd_ >= 0 && Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, quiet_ms) <= 0) break;
            char buffer[65536];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // The other side closed or the connection failed. What had arrived before is still
            // returned; later calls return an empty string at once, because fd_ is then -1.
            if (n <= 0) {
                Close();
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        // Marks the session as closed, so that the destructor does not close the same descriptor
        // number a second time.
        fd_ = -1;
    }
    int fd_ = -1;
};

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// ------------------------------------------------------------------ the PBX

const char kLoad[] = "Action: Login\r\nUsername: load\r\nSecret: load-secret\r\n\r\n";

// One private Asterisk: the constructor only writes its configuration into `dir`, Start runs it as
// a child process and Stop ends it. Start may follow Stop, and the port and accounts stay the
// same, which lets the desks' sessions find the PBX again after the restart. The destructor stops
// a child that still runs.
class Pbx {
public:
    Pbx(std::string install, std::string dir, int desks) : install_(std::move(install)), dir_(std::move(dir)) {
        port_ = free_port();
        for (const char* sub : {"etc", "lib", "lib/agi-bin", "spool", "cache", "run", "log"})
            std::filesystem::create_directories(dir_ + "/" + sub);
        const std::string config = std::string(TELQUORIN_SOURCE_DIR) + "/tests/pbx/config/";
        for (const char* name : {"asterisk.conf", "modules.conf", "logger.conf", "extensions.conf"}) {
            std::string text = read_text(config + name);
            // The test configurations carry placeholders for the two paths that differ from run to
            // run: the working directory and the installation.
            text = replace_all_text(text, "@DIR@", dir_);
            text = replace_all_text(text, "@PREFIX@", install_);
            write_text(dir_ + "/etc/" + name, text);
        }
        // The load account makes the calls and user events and counts every event; deskNNN are
        // the accounts --pbx-config prints for desks whose phones are Local/NNNN@phones, openNNN
        // the same accounts without filters.
        std::string manager = "[general]\nenabled = yes\nbindaddr = 127.0.0.1\nport = " + std::to_string(port_) +
                              "\ndisplayconnects = no\n\n[load]\nsecret = load-secret\nread = all\n"
                              "write = originate,user,call\n";
        // Two accounts for each desk, numbered from 1 as in start_desks. Desk 7 gets desk007, with
        // the phone Local/1007@phones, and open007.
        for (int i = 1; i <= desks; ++i) {
            s_cfg cfg;
            cfg.language = "english";
            cfg.user = DeskUser(true, i);
            cfg.profiles.push_back({"Desk", 1000 + i, "Local/" + std::to_string(1000 + i) + "@phones", ""});
            std::string block = pbx_config_block(cfg, "telquorin.INI", "127.0.0.1");
            // The printed block has a hint where the secret belongs. The text sought must match
            // pbx_config_block's wording exactly; otherwise the hint stays in as the secret, and
            // the filtered desks, which log in with s3cret, are refused.
            block = replace_all_text(block, "secret = <the secret from telquorin.INI>", "secret = s3cret");
            manager += "\n" + block;
            manager += "\n[" + DeskUser(false, i) + "]\nsecret = s3cret\nread = call\nwrite = originate\n";
        }
        write_text(dir_ + "/etc/manager.conf", manager);
    }
    ~Pbx() { Stop(); }

    // The one place that forms account names, used for manager.conf and for the logins, so the two
    // agree. The number is padded to three digits and may grow beyond them: 7 gives desk007, 1000
    // gives desk1000.
    static std::string DeskUser(bool filtered, int i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d", filtered ? "desk" : "open", i);
        return name;
    }

    // Starts Asterisk and waits until a login is told FullyBooted.
    void Start() {
        const std::string asterisk = install_ + "/sbin/asterisk";
        const std::string conf = dir_ + "/etc/asterisk.conf";
        const std::string out = dir_ + "/asterisk.out";
        started_ = Clock::now();
        pid_ = ::fork();
        // The child. The death signal has the kernel kill Asterisk should the bench end without
        // Stop. The option -f keeps Asterisk from forking into the background, so pid_ remains the
        // process whose CPU time is read and which Stop signals. If execl fails, _exit leaves
        // without running the parent's destructors or flushing its buffers twice.
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null_in = ::open("/dev/null", O_RDONLY);
            int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(null_in, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execl(asterisk.c_str(), asterisk.c_str(), "-f", "-C", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto until = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Each try is a new connection, as the earlier ones may have been refused. The Logoff
            // sent along makes Asterisk close the connection, so Read need not wait out its two
            // seconds.
            RawSession s(port_, std::string(kLoad) + "Action: Logoff\r\n\r\n");
            if (s.Ok() && s.Read(2000, 2000).find("Event: FullyBooted") != std::string::npos) break;
            // main catches this; on the way out the Pbx destructor ends the child.
            if (Clock::now() > until) throw std::runtime_error("Asterisk did not start: see " + out);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ready_ = Clock::now();
    }
    // Ends Asterisk by its process id: SIGTERM, then SIGKILL after 10 s.
    void Stop() {
        // Nothing to do before the first Start or after an earlier Stop, so main's Stop and the
        // destructor's do not collide.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        // With WNOHANG, 0 means that the child still runs. Any other answer ends the loop, and a
        // child that has ended is reaped by the same call, so no zombie remains.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

    // utime + stime in seconds.
    double CpuSeconds() const {
        const std::string stat = read_text("/proc/" + std::to_string(pid_) + "/stat");
        // The second field is the program's name in parentheses, which may itself hold spaces or
        // parentheses. Only behind the last ")" can the fields be split at spaces.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // The text now starts with field 3, the state, so the count does too; utime is field 14
        // and stime field 15.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
            if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
        }
        // Both are in clock ticks: with 100 ticks a second, 250 + 50 ticks make 3.0 s.
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    int port() const { return port_; }
    Clock::time_point Started() const { return started_; }
    Clock::time_point Ready() const { return ready_; }

private:
    std::string install_, dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    Clock::time_point started_, ready_;
};

// ------------------------------------------------------------------ the desks

struct Desk : SessionListener {
    ManagerSession session;
    int ups = 0;
    int downs = 0;
    unsigned long long events = 0;
    // When the latest login was reported. After the restart main compares it with the moment the
    // old PBX was gone, to tell a new login from the old one.
    Clock::time_point last_up;
    void SessionUp() override {
        ++ups;
        last_up = Clock::now();
    }
    void SessionDown(const ManagerResult&, bool, std::chrono::milliseconds) override { ++downs; }
    void SessionBlock(const ManagerBlock& block) override {
        if (block.IsEvent()) ++events;
    }
};

std::vector<std::unique_ptr<Desk>> start_desks(const Pbx& pbx, bool filtered, int n) {
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 1; i <= n; ++i) {
        // Held by pointer because the session is given its Desk as listener: the Desk must keep
        // its address while the vector grows.
        desks.push_back(std::make_unique<Desk>());
        SessionAccount account;
        account.host = "127.0.0.1";
        account.port = pbx.port();
        account.user = Pbx::DeskUser(filtered, i);
        account.secret = "s3cret";
        account.action_prefix = action_id_prefix(account.user);
        // Does not wait for the login; desks_up pumps the desktop until the sessions are up.
        desks.back()->session.Start(account, *desks.back());
    }
    return desks;
}

int count_up(const std::vector<std::unique_ptr<Desk>>& desks) {
    int n = 0;
    for (const auto& d : desks) n += d->session.Up() ? 1 : 0;
    return n;
}

// Pumps the desks' calls for `ms`.
void pump(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) headless().RunPosted(20);
}

// Calls and user events through the load account; pumps the desks meanwhile. Returns the PBX's
// CPU seconds and the events the load account (which reads all) was sent.
struct Load {
    double cpu = 0;
    std::size_t events = 0;
    double took = 0;
};
Load run_load(const Pbx& pbx, int calls, int user_events) {
    RawSession load(pbx.port(), std::string(kLoad));
    // Takes in the login's answer and the events that come with it, so that they count neither as
    // events of the load nor, as the CPU time is read afterwards, as its cost.
    load.Read(2000, 300);
    const double before = pbx.CpuSeconds();
    const auto start = Clock::now();
    std::string actions;
    for (int i = 0; i < calls; ++i)
        actions += "Action: Originate\r\nActionID: load-" + std::to_string(i) +
                   "\r\nChannel: Local/201@phones\r\nContext: dialled\r\nExten: 4930" + std::to_string(i) +
                   "\r\nPriority: 1\r\nAsync: true\r\n\r\n";
    for (int i = 0; i < user_events; ++i)
        actions += "Action: UserEvent\r\nUserEvent: Load\r\nNumber: " + std::to_string(i) + "\r\n\r\n";
    // Send blocks once the socket's buffers are full, and Asterisk's answers fill them the other
    // way. Sending on a thread of its own lets this one keep reading, so neither side waits for
    // the other. `actions` must stay unchanged until the join.
    std::thread sender([&] { load.Send(actions); });
    std::string got;
    // The calls' phone hangs up 2 s after it answered: done once every call's Hangups are in
    // and nothing came for a second.
    const auto until = Clock::now() + std::chrono::seconds(120);
    // Reads in a row that brought nothing. On an open connection each waits 100 ms, so the 30
    // asked for below are about 3 s of silence; a single byte starts the count again.
    std::size_t quiet_turns = 0;
    while (Clock::now() < until) {
        headless().RunPosted(0);
        const std::string more = load.Read(100, 100);
        got += more;
        quiet_turns = more.empty() ? quiet_turns + 1 : 0;
        // Counted over all the text so far, not over each piece, so that a line split between two
        // reads is found as well. If an answer never comes, the deadline of 120 s ends the loop.
        if (count_of(got, "Event: OriginateResponse\r\n") >= static_cast<std::size_t>(calls) &&
            count_of(got, "Event: UserEvent\r\n") >= static_cast<std::size_t>(user_events) && quiet_turns >= 30)
            break;
    }
    sender.join();
    Load l;
    // The time and the CPU seconds include the silence waited for at the end.
    l.took = seconds_of(Clock::now() - start);
    l.cpu = pbx.CpuSeconds() - before;
    l.events = count_of(got, "Event: ");
    return l;
}

// The CPU a desk adds per event is what the run took beyond the run without desks.
double baseline_cpu_per_event = 0;

// With `desks` 0 the run becomes the baseline, so such a run has to be printed before those with
// desks. `desk_events` is the sum over all desks.
void print_load(const char* what, const Load& l, std::size_t desk_events, int desks) {
    const double per_event = l.events ? l.cpu / static_cast<double>(l.events) : 0.0;
    std::printf("%-38s %6zu events  PBX CPU %6.2f s  %7.1f us/event", what, l.events, l.cpu, per_event * 1e6);
    // For example, 100 us per event with 300 desks against a baseline of 40 us gives (100 - 40) /
    // 300 = 0.20 us per event and desk.
    if (desks > 0)
        std::printf("  +%5.2f us/event/desk  desks got %llu events", (per_event - baseline_cpu_per_event) * 1e6 / desks,
                    static_cast<unsigned long long>(desk_events));
    else
        baseline_cpu_per_event = per_event;
    std::printf("  (%.1f s)\n", l.took);
    std::fflush(stdout);
}

// The totals run on from each desk's start, so callers take the difference around a load.
unsigned long long desk_events(const std::vector<std::unique_ptr<Desk>>& desks) {
    unsigned long long n = 0;
    for (const auto& d : desks) n += d->events;
    return n;
}

// Starts the desks and waits until all are up (70 s at most); prints how long it took.
std::vector<std::unique_ptr<Desk>> desks_up(const Pbx& pbx, bool filtered, int n) {
    const auto start = Clock::now();
    auto desks = start_desks(pbx, filtered, n);
    // Running out of time is no error: the line printed below shows how many made it, and the
    // bench goes on with those.
    headless().PumpUntil([&] { return count_up(desks) == n; }, 70000);
    unsigned attempts = 0;
    // A sum above `n` means that some sessions had to try more than once.
    for (const auto& d : desks) attempts += d->session.Counts().attempts;
    std::printf("%d %s desks: %d logged in after %.1f s, %u connection attempts\n", n,
                filtered ? "filtered" : "unfiltered", count_up(desks), seconds_of(Clock::now() - start), attempts);
    std::fflush(stdout);
    return desks;
}

}  // namespace

// Measures the load first without desks, then with filtered desks, which also go through the PBX
// restart, then with unfiltered ones, and once more without. The exit code is 1 if a desk was not
// back in time after the restart and 2 if the bench could not be set up or threw; the CPU figures
// do not affect it.
int main(int argc, char** argv) {
    const char* install = std::getenv("TELQUORIN_PBX_DIR");
    if (!install || !*install) {
        std::fprintf(stderr, "TELQUORIN_PBX_DIR is not set: TELQUORIN_PBX_DIR=$(bash scripts/build_pbx.sh) %s\n", argv[0]);
        return 2;
    }
    // At least one desk: print_load takes 0 desks for a baseline run. An argument that is not a
    // number counts as 0 and so becomes 1.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int calls = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
    const int user_events = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1000;
    // Each session holds a socket and a waker's pair.
    rlimit files{};
    // Raises the soft limit as far as the hard one allows. At three descriptors a session, 300
    // desks need 900, close to the usual soft limit of 1024.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // mkdtemp writes the chosen name over the X's, so this must be a writable array, and `dir`
    // points into it.
    char dir_template[] = "/tmp/telquorin-desks-XXXXXX";
    const char* dir = ::mkdtemp(dir_template);
    if (!dir) return 2;
    int result = 0;
    try {
        // Lives inside the try block so that Asterisk has ended, also after an exception, before
        // its directory is removed. It is declared ahead of the desks and so outlives them.
        Pbx pbx(install, dir, n);
        pbx.Start();
        std::printf("Asterisk on 127.0.0.1:%d, %d desks, workload %d calls + %d user events\n", pbx.port(), n, calls,
                    user_events);

        print_load("no desk sessions", run_load(pbx, calls, user_events), 0, 0);

        {
            auto desks = desks_up(pbx, true, n);
            // Lets what the logins set off pass before the desks' events are counted.
            pump(2000);
            const unsigned long long before = desk_events(desks);
            const Load l = run_load(pbx, calls, user_events);
            print_load("desks with the --pbx-config filter", l, desk_events(desks) - before, n);

            // The PBX restarts: every session notices, waits its random pause and comes back.
            pbx.Stop();
            // Taken once the old process has been reaped: a login reported from here on can only
            // be one to the new PBX.
            const auto stopped = Clock::now();
            pbx.Start();
            const auto ready = Clock::now();
            headless().PumpUntil(
                [&] {
                    // Up() alone would not do, since a session that has not yet noticed the loss
                    // may still say it is up. The time of the login shows that it is a new one.
                    for (const auto& d : desks)
                        if (d->last_up < stopped || !d->session.Up()) return false;
                    return true;
                },
                static_cast<int>(60000 - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ready).count()));
            int back = 0, running = 0;
            double latest = 0;
            for (const auto& d : desks) {
                if (d->last_up >= stopped && d->session.Up()) {
                    ++back;
                    latest = std::max(latest, seconds_of(d->last_up - ready));
                }
                // A session that is not back may still be trying; one that no longer runs has
                // given up.
                running += d->session.Running() ? 1 : 0;
            }
            std::printf("PBX restart (start to ready %.1f s): %d of %d logged in again within 60 s of ready, the "
                        "last after %.1f s; %d still trying or up, %d gave up\n",
                        seconds_of(ready - stopped), back, n, latest, running, n - running);
            std::fflush(stdout);
            if (back != n) result = 1;
            // Stopped and pumped while the Desk objects still exist, as they are the sessions'
            // listeners.
            for (auto& d : desks) d->session.Stop();
            pump(1000);
        }
        {
            // The same load with the open accounts, whose sessions begin only after the filtered
            // desks are gone, so the two groups never share a measurement.
            auto desks = desks_up(pbx, false, n);
            pump(2000);
            const unsigned long long before = desk_events(desks);
            const Load l = run_load(pbx, calls, user_events);
            print_load("desks without a filter (read = call)", l, desk_events(desks) - before, n);
            for (auto& d : desks) d->session.Stop();
            pump(1000);
        }
        const double first_baseline = baseline_cpu_per_event;
        print_load("no desk sessions, again", run_load(pbx, calls, user_events), 0, 0);
        baseline_cpu_per_event = std::min(first_baseline, baseline_cpu_per_event);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 2;
    }
    std::filesystem::remove_all(dir);
    return result;
}
