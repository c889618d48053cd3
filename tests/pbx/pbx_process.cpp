/*
 * Runs a real Asterisk as a child process and talks to its manager over loopback sockets. The
 * constructor fills a scratch folder with configuration, forks, and logs in through
 * manager_exchange again and again until the PBX reports a full boot; Stop, which the destructor
 * also calls, ends and reaps the child. shared_pbx starts one instance on demand, and a googletest
 * environment ends it after the tests. One-off exchanges and held-open watches share the same
 * socket helpers, with deadlines on the steady clock, so setting the wall clock does not change a
 * wait.
 */
#include "pbx/pbx_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tools/listener_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The blank line at the end closes the action, so another action can be appended directly, as the
// start-up loop does with Logoff.
const char kObserverLogin[] = "Action: Login\r\nUsername: observer\r\nSecret: observer-secret\r\n\r\n";

// The caller owns the returned descriptor and must close it; -1 means there is no connection and
// nothing to close.
int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool send_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test run.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads what has arrived until `until`; false once the peer has closed.
bool read_until(int fd, std::string& into, Clock::time_point until) {
    for (;;) {
        // The cast drops fractions: with 0.4 ms left the count is 0 and the function returns
        // without polling. This also keeps a negative time-out, which means "wait forever", away
        // from poll.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return true;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A time-out returns true just as data does, so callers have to check the clock themselves
        // before they call again.
        if (ready <= 0) return true;
        char buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

std::string replace_all_text(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that itself contains `from` is
    // not replaced again. `from` must not be empty, or the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + path);
}

}  // namespace

std::string pbx_install_dir() {
    const char* dir = std::getenv("TELQUORIN_PBX_DIR");
    return dir ? dir : "";
}

PbxProcess::PbxProcess(const std::string& install_dir, int port) : install_dir_(install_dir) {
    const std::string asterisk = install_dir + "/sbin/asterisk";
    if (::access(asterisk.c_str(), X_OK) != 0)
        throw std::runtime_error("no Asterisk at " + asterisk + ": run scripts/build_pbx.sh");
    port_ = port ? port : free_loopback_port();

    const std::string etc = dir_ / "etc";
    // mkdir creates one level only, so "lib" has to stand before "lib/agi-bin".
    for (const char* sub : {"etc", "lib", "lib/agi-bin", "spool", "cache", "run", "log", "tls"}) make_dir(dir_ / sub);
    // The manager's TLS certificate, self-signed as most PBXs' are, made by the tests' TLS front.
    tls_port_ = free_loopback_port();
    {
        const std::string command = tls_front_exe() + " --make-cert " + (dir_ / "tls");
        std::FILE* made = ::popen(command.c_str(), "r");
        char line[256] = "";
        const bool read = made && std::fgets(line, sizeof line, made);
        if (made) ::pclose(made);
        const std::string prefix = "Fingerprint ";
        if (!read || std::string(line).rfind(prefix, 0) != 0)
            throw std::runtime_error("no certificate for the PBX's TLS from " + command);
        // A SHA-256 fingerprint is 32 bytes: 64 hex digits and 31 colons make 95 characters, which
        // leaves the line break out.
        tls_fingerprint_ = std::string(line).substr(prefix.size(), 95);
    }
    for (const char* name : {"asterisk.conf", "modules.conf", "logger.conf", "manager.conf", "extensions.conf",
                             "queues.conf"}) {
        std::string text = read_file(std::string(TELQUORIN_PBX_CONFIG) + "/" + name);
        if (text == "<missing>") throw std::runtime_error(std::string("no PBX configuration file ") + name);
        text = replace_all_text(text, "@DIR@", dir_.path());
        text = replace_all_text(text, "@PREFIX@", install_dir);
        // "@PORT@" does not occur inside "@TLSPORT@", where an S and not an @ comes before PORT,
        // so the order of these two replacements does not matter.
        text = replace_all_text(text, "@PORT@", std::to_string(port_));
        text = replace_all_text(text, "@TLSPORT@", std::to_string(tls_port_));
        write_file(etc + "/" + name, text);
    }

    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    const std::string conf = etc + "/asterisk.conf";
    const std::string out = dir_ / "asterisk.out";
    // -f keeps Asterisk in the foreground, so the forked process id stays that of the PBX and Stop
    // can signal and reap it.
    std::vector<std::string> args{asterisk, "-f", "-C", conf};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the exec.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork for Asterisk");
    if (pid_ == 0) {
        // A test run that dies must not leave a PBX behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null_in = ::open("/dev/null", O_RDONLY);
        int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null_in >= 0) ::dup2(null_in, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    // The manager greets as soon as it listens, but an originate needs the dial plan and the
    // channel drivers: only a login that is told "FullyBooted" says the PBX is ready.
    const auto until = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped here, so its id may be given to another process and must
            // not be signalled any more.
            pid_ = -1;
            throw std::runtime_error("Asterisk ended at start:\n" + Output());
        }
        // Until the port is open the answer is simply empty, and the loop tries again. The Logoff
        // sent along makes the manager close the session, so a try need not last its full 2000 ms.
        std::string answer = manager_exchange(port_, std::string(kObserverLogin) + "Action: Logoff\r\n\r\n", 2000);
        if (answer.find("Event: FullyBooted\r\n") != std::string::npos) break;
        if (Clock::now() > until) {
            // The destructor does not run for an object whose constructor throws, so the child has
            // to be stopped here.
            Stop();
            throw std::runtime_error("Asterisk did not become ready within 60 s:\n" + Output());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PbxProcess::~PbxProcess() { Stop(); }

void PbxProcess::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // With WNOHANG, 0 means the child is still running; any other result, an error included, ends
    // the wait.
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

std::string PbxProcess::Calls() const {
    std::string calls = read_file(dir_ / "calls.txt");
    // Before the first call is written there is no file, which counts as no calls.
    return calls == "<missing>" ? std::string() : calls;
}

bool PbxProcess::WaitForCall(const std::string& text, int timeout_ms) const {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Looking comes before the clock, so a time-out of 0 still checks once. The match is a
        // plain substring: "exten=493" would also find "exten=4930", hence a trailing space in
        // `text` pins the whole number.
        if (Calls().find(text) != std::string::npos) return true;
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool PbxProcess::AddToManagerConf(const std::string& text) {
    const std::string conf = dir_ / "etc/manager.conf";
    // The line break in front keeps `text` from joining an unfinished last line. Only the scratch
    // copy changes, but the change lasts as long as this PBX and so reaches later tests that share
    // it.
    write_file(conf, read_file(conf) + "\n" + text);
    // The console connects through the control socket in the scratch folder's run/.
    const std::string command = "'" + install_dir_ + "/sbin/asterisk' -C '" + (dir_ / "etc/asterisk.conf") +
                                "' -rx 'manager reload' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string PbxProcess::Output() const {
    return read_file(dir_ / "asterisk.out") + read_file(dir_ / "log/messages.log");
}

// ------------------------------------------------------------------ the shared instance

namespace {

std::unique_ptr<PbxProcess> the_pbx;
std::string the_error;
// Set before the attempt, so a failed start is not repeated for each test; later calls return null
// at once and the_error keeps the reason.
bool tried = false;

class PbxEnvironment : public ::testing::Environment {
public:
    // Ends the PBX while the program's statics still exist, rather than leaving it to their
    // destruction at exit.
    void TearDown() override { the_pbx.reset(); }
};

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PbxEnvironment);

}  // namespace

PbxProcess* shared_pbx() {
    if (!tried && !pbx_install_dir().empty()) {
        tried = true;
        try {
            the_pbx = std::make_unique<PbxProcess>(pbx_install_dir());
        } catch (const std::exception& e) {
            the_error = e.what();
        }
    }
    return the_pbx.get();
}

const std::string& shared_pbx_error() { return the_error; }

// ------------------------------------------------------------------ manager sessions

std::string manager_exchange(int port, const std::string& text, int timeout_ms) {
    std::string reply;
    int fd = connect_to(port);
    if (fd < 0) return reply;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Ends at the deadline or when the peer closes, and keeps whatever arrived by then. A failed
    // send skips the reading and leaves the reply empty.
    if (send_all(fd, text))
        while (Clock::now() < until && read_until(fd, reply, until)) {
        }
    ::close(fd);
    return reply;
}

ManagerWatch::ManagerWatch(int port) : fd_(connect_to(port)) {
    if (fd_ < 0 || !send_all(fd_, kObserverLogin)) throw std::runtime_error("cannot watch the manager");
    // Events reach the watch only once it is logged in: what a test does before that goes unseen.
    if (WaitForBlock({"Message: Authentication accepted"}, 5000).empty())
        throw std::runtime_error("the watch could not log in to the manager");
}

ManagerWatch::ManagerWatch(int port, const std::string& user, const std::string& secret, const std::string& events)
    : fd_(connect_to(port)) {
    const std::string login =
        "Action: Login\r\nUsername: " + user + "\r\nSecret: " + secret + "\r\nEvents: " + events + "\r\n\r\n";
    // Unlike the other constructor, this one does not wait for the answer: a refused login does
    // not throw, and the response is the caller's to find through WaitForBlock or Blocks.
    if (fd_ < 0 || !send_all(fd_, login)) throw std::runtime_error("cannot watch the manager as " + user);
}

std::vector<std::string> ManagerWatch::Blocks(int timeout_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Reads for the whole time-out unless the manager closes first, since there is no telling
    // whether more blocks will follow.
    while (Clock::now() < until && read_until(fd_, bytes_, until)) {
    }
    std::vector<std::string> blocks;
    std::size_t begin = 0;
    // bytes_ is not trimmed, so each call returns the earlier blocks again. A block whose blank
    // line has not arrived stays out until a later call.
    for (std::size_t end; (end = bytes_.find("\r\n\r\n", begin)) != std::string::npos; begin = end + 4)
        blocks.push_back(bytes_.substr(begin, end + 4 - begin));
    return blocks;
}

ManagerWatch::~ManagerWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::string ManagerWatch::WaitForBlock(const std::vector<std::string>& lines, int timeout_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Each round searches from the first byte received, so a block that came before this call
        // also matches, and the same lines asked for twice give the same block.
        std::size_t begin = 0;
        for (std::size_t end; (end = bytes_.find("\r\n\r\n", begin)) != std::string::npos; begin = end + 4) {
            // end + 2 keeps the CR LF of the last line. With another put in front below, every
            // line is enclosed by CR LF, so "Cause: 1" does not match "Cause: 17".
            std::string block = bytes_.substr(begin, end + 2 - begin);
            bool all = true;
            for (const std::string& line : lines)
                if (("\r\n" + block).find("\r\n" + line + "\r\n") == std::string::npos) all = false;
            if (all) return block + "\r\n";
        }
        // The search runs before this check, so bytes already collected are looked at even with a
        // time-out of 0.
        if (Clock::now() >= until || !read_until(fd_, bytes_, until)) return std::string();
    }
}
