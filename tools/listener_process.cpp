/*
 * Runs loopback peers for tests: a spawned listener program, a port with a filled accept queue,
 * and a port just released. The child's standard output goes to a file in the work folder, and
 * that file is the only channel back: the constructor reads the port from it, and the waiting
 * methods poll it for line prefixes. A connection's bytes come from its own record file, read once
 * the closing line has been printed.
 */
#include "tools/listener_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// `found` tells a file that cannot be opened from an empty one; both return an empty string.
std::string read_all(const std::string& path, bool& found) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    found = f != nullptr;
    if (!f) return std::string();
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

}  // namespace

// The port stays zero in the bind, so the system picks one, and getsockname reads it back. After
// the close another process may take it.
int free_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len);
    ::close(fd);
    return ntohs(at.sin_port);
}

FullAcceptQueue::FullAcceptQueue() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&at), len);
    ::listen(fd_, 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
    // Connections never accepted fill the queue; then the system drops the next SYNs.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hang the
        // constructor.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&at), sizeof at);
        fillers_.push_back(c);
    }
    ::usleep(100000);
}

FullAcceptQueue::~FullAcceptQueue() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
}

std::string manager_listener_exe() { return TELQUORIN_MANAGER_LISTENER; }

std::string tls_front_exe() { return TELQUORIN_TLS_FRONT; }

ListenerProcess::ListenerProcess(const std::string& exe, const std::string& work_dir,
                                 const std::vector<std::string>& options)
    : work_dir_(work_dir), output_path_(work_dir + "/listener-output.txt") {
    std::vector<std::string> args{exe, "--port", "0", "--record", work_dir};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `args`, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC clears an earlier run's output, whose listening line would name an old port.
    posix_spawn_file_actions_addopen(&actions, 1, output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + exe);

    const std::string listening = "Listening on 127.0.0.1:";
    if (!WaitForLine(listening, 10000)) {
        // A constructor that throws gets no destructor call, so the child must be ended here.
        Stop();
        throw std::runtime_error(exe + " did not come up: " + Output());
    }
    std::string line = Lines(listening).front();
    port_ = std::stoi(line.substr(listening.size()));
}

ListenerProcess::~ListenerProcess() { Stop(); }

void ListenerProcess::Stop() {
    // Makes a second call harmless; kill with -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string ListenerProcess::Output() const {
    bool found = false;
    return read_all(output_path_, found);
}

std::vector<std::string> ListenerProcess::Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    std::istringstream in(Output());
    std::string line;
    // Only whole lines: the last one may still be being written.
    while (std::getline(in, line) && !in.eof())
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

bool ListenerProcess::WaitForLine(const std::string& prefix, int timeout_ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Looked at before the deadline, so even a timeout of 0 checks once.
        if (!Lines(prefix).empty()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string ListenerProcess::Received(int n, int timeout_ms) const {
    // The bracket keeps connection 1 from matching "[10] closed".
    if (!WaitForLine("[" + std::to_string(n) + "] closed", timeout_ms)) return "<missing>";
    bool found = false;
    std::string bytes = read_all(work_dir_ + "/connection-" + std::to_string(n) + ".bin", found);
    return found ? bytes : "<missing>";
}
