#include "platform/number_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Hand-overs read at once; past this the listener stops accepting, later starts wait in the
// kernel's queue, and their connect deadline sends them on their own way.
constexpr std::size_t kMaxHandOversAtOnce = 64;

bool fill_address(sockaddr_un& at, const std::string& path) {
    std::memset(&at, 0, sizeof at);
    at.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof at.sun_path) return false;
    std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point after_ms(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, remaining_ms(deadline));
        if (n == 1) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// A non-blocking connect with a deadline. A Unix socket whose listener's queue is full refuses
// at once with EAGAIN instead of waiting, so a full queue is tried again until the deadline.
int connect_to(const std::string& path, int timeout_ms) {
    sockaddr_un at;
    if (!fill_address(at, path)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const auto deadline = after_ms(timeout_ms);
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t len = sizeof error;
            if (wait_for(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
                error == 0)
                return fd;
            break;
        }
        if (errno != EAGAIN || remaining_ms(deadline) == 0) break;
        ::poll(nullptr, 0, std::min(20, remaining_ms(deadline)));
    }
    ::close(fd);
    return -1;
}

// A full queue is a listener too: only a refused connect shows a socket file left by a crash.
bool someone_listens(const sockaddr_un& at) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;
    int done = ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    const bool listens = done == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listens;
}

// The peer's user, as the kernel vouches for it (not what the peer says).
bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::getuid();
}

bool send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!wait_for(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// One byte of the peer's before the deadline, or -1 (nothing, the peer's end, an error).
int receive_byte(int fd, Clock::time_point deadline) {
    for (;;) {
        char byte = 0;
        ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n == 1) return static_cast<unsigned char>(byte);
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || !wait_for(fd, POLLIN, deadline)) return -1;
    }
}

bool send_byte(int fd, char byte) { return ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1; }

}  // namespace

// Checked with lstat: in a folder that everyone may write to (/tmp), another user could have
// put a link there first, pointing into a folder of theirs.
bool private_folder(const std::string& path) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

std::string user_runtime_dir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir && *dir) {
        // The folder must be the user's alone, or the mode of the socket would be all that guards it.
        struct stat st{};
        if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) return "";
        return dir;
    }
    // Sessions started without a login manager (a terminal over ssh, a container) have none.
    const std::string own = "/tmp/telquorin-" + std::to_string(::getuid());
    return private_folder(own) ? own : "";
}

std::string number_socket_path() {
    const std::string dir = user_runtime_dir();
    return dir.empty() ? "" : dir + "/telquorin.socket";
}

bool number_socket_send(const std::string& number, const NumberSocketDeadlines& deadlines) {
    if (number.size() > static_cast<std::size_t>(kNumberSocketMaxBytes)) return false;
    int fd = connect_to(number_socket_path(), deadlines.connect_ms);
    if (fd < 0) return false;
    const auto answer_by = after_ms(deadlines.answer_ms);
    bool taken = false;
    // Letting go is the step after which this start must not dial: only after the "1", and only
    // when the byte reached the running copy's side of the connection.
    if (same_user(fd) && send_all(fd, number + "\n", answer_by) && receive_byte(fd, answer_by) == '1' &&
        send_byte(fd, '1')) {
        // Only a plain "0" gives the number back; silence or the copy's end leave it with that copy.
        taken = receive_byte(fd, after_ms(deadlines.window_ms)) != '0';
    }
    ::close(fd);
    return taken;
}

bool NumberSocketListener::Start(Taken taken, const NumberSocketDeadlines& deadlines) {
    if (listen_fd_ >= 0) return false;
    const std::string path = number_socket_path();
    sockaddr_un at;
    if (!fill_address(at, path)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool listening = false;
    for (int attempt = 0; attempt < 2 && !listening; ++attempt) {
        // The file is made 0600 from the start: no moment in which another user could connect.
        mode_t old_mask = ::umask(077);
        int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::umask(old_mask);
        if (bound == 0 && ::chmod(path.c_str(), 0600) == 0 && ::listen(fd, 16) == 0) {
            listening = true;
            break;
        }
        if (bound == 0 || errno != EADDRINUSE || attempt > 0) break;
        // A program that still listens keeps its socket; only a dead one's file is replaced.
        if (someone_listens(at)) break;
        ::unlink(path.c_str());
    }
    if (!listening || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    listen_fd_ = fd;
    deadlines_ = deadlines;
    taken_ = std::move(taken);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void NumberSocketListener::Stop() {
    if (listen_fd_ < 0) return;
    char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(number_socket_path().c_str());
}

// Every hand-over in progress is polled at once, each with its own deadline: one that says
// nothing is dropped at its deadline without delaying the others.
void NumberSocketListener::Run() {
    struct HandOver {
        int fd;
        Clock::time_point deadline;
        std::string bytes;
        bool held;  // "1" sent: waiting for the later start to let go
    };
    std::vector<HandOver> hand_overs;
    std::vector<pollfd> polled;
    for (;;) {
        polled.assign({pollfd{wake_[0], POLLIN, 0}});
        const bool accepting = hand_overs.size() < kMaxHandOversAtOnce;
        if (accepting) polled.push_back(pollfd{listen_fd_, POLLIN, 0});
        int timeout = -1;
        for (const HandOver& h : hand_overs) {
            polled.push_back(pollfd{h.fd, POLLIN, 0});
            int left = remaining_ms(h.deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
        if (polled[0].revents) break;

        std::size_t i = accepting ? 2 : 1;
        for (HandOver& h : hand_overs) {
            const short revents = polled[i++].revents;
            if (!revents) continue;
            char buf[kNumberSocketMaxBytes + 2];
            ssize_t n = ::recv(h.fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            bool keep = false;
            if (n > 0 && h.held) {
                // The later start let go: the number is ours, and only ours, to dial.
                if (n == 1 && buf[0] == '1') {
                    taken_(h.fd, std::move(h.bytes));
                    h.fd = -1;
                    continue;
                }
            } else if (n > 0) {
                h.bytes.append(buf, static_cast<std::size_t>(n));
                const std::size_t end = h.bytes.find('\n');
                if (end == std::string::npos) {
                    keep = h.bytes.size() <= static_cast<std::size_t>(kNumberSocketMaxBytes);
                } else if (end + 1 == h.bytes.size() && send_byte(h.fd, '1')) {
                    // Answered at once; the number is held until the later start lets go.
                    h.bytes.resize(end);
                    h.held = true;
                    h.deadline = after_ms(deadlines_.let_go_ms);
                    keep = true;
                }
            }
            if (!keep) {
                ::close(h.fd);
                h.fd = -1;
            }
        }
        // Past its deadline only when nothing came first: a stopped program that wakes reads
        // what arrived meanwhile before it gives up on anyone.
        const auto now = Clock::now();
        for (HandOver& h : hand_overs) {
            if (h.fd >= 0 && h.deadline <= now) {
                ::close(h.fd);
                h.fd = -1;
            }
        }
        hand_overs.erase(std::remove_if(hand_overs.begin(), hand_overs.end(), [](const HandOver& h) { return h.fd < 0; }),
                         hand_overs.end());

        if (accepting && polled[1].revents) {
            while (hand_overs.size() < kMaxHandOversAtOnce) {
                int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                if (!same_user(fd)) {
                    ::close(fd);
                    continue;
                }
                hand_overs.push_back(HandOver{fd, after_ms(deadlines_.send_ms), {}, false});
            }
        }
    }
    for (HandOver& h : hand_overs) ::close(h.fd);
}

void number_socket_answer(int connection, bool taken) {
    if (connection < 0) return;
    send_byte(connection, taken ? '1' : '0');
    ::close(connection);
}
