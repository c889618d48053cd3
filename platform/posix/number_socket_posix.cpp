#include "platform/number_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

bool fill_address(sockaddr_un& at, const std::string& path) {
    std::memset(&at, 0, sizeof at);
    at.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof at.sun_path) return false;
    std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int connect_to(const std::string& path) {
    sockaddr_un at;
    if (!fill_address(at, path)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The peer's user, as the kernel vouches for it (not what the peer says).
bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::getuid();
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::string number_socket_path() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir) return "";
    // The folder must be the user's alone, or the mode of the socket would be all that guards it.
    struct stat st{};
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) return "";
    return std::string(dir) + "/telquorin.socket";
}

int number_socket_listen() {
    const std::string path = number_socket_path();
    sockaddr_un at;
    if (!fill_address(at, path)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The file is made 0600 from the start: no moment in which another user could connect.
        mode_t old_mask = ::umask(077);
        int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::umask(old_mask);
        if (bound == 0 && ::chmod(path.c_str(), 0600) == 0 && ::listen(fd, 4) == 0) return fd;
        if (bound == 0 || errno != EADDRINUSE || attempt > 0) break;
        // A program that still listens keeps its socket; only a dead one's file is replaced.
        int probe = connect_to(path);
        if (probe >= 0) {
            ::close(probe);
            break;
        }
        ::unlink(path.c_str());
    }
    ::close(fd);
    return -1;
}

bool number_socket_send(const std::string& number, int timeout_ms) {
    const std::string path = number_socket_path();
    int fd = connect_to(path);
    if (fd < 0) return false;
    bool taken = false;
    char answer = 0;
    pollfd p{fd, POLLIN, 0};
    if (same_user(fd) && number.size() <= static_cast<std::size_t>(kNumberSocketMaxBytes) &&
        ::send(fd, number.data(), number.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(number.size()) &&
        ::shutdown(fd, SHUT_WR) == 0 && ::poll(&p, 1, timeout_ms) == 1 && ::recv(fd, &answer, 1, 0) == 1) {
        taken = answer == '1';
    }
    ::close(fd);
    return taken;
}

int number_socket_accept(int listen_fd, std::string& bytes, int timeout_ms) {
    bytes.clear();
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    if (!same_user(fd)) {
        ::close(fd);
        return -1;
    }
    // The sender writes at once; a peer that does not is dropped after the deadline, so the
    // window waits for it no longer than that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[kNumberSocketMaxBytes + 1];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(deadline)) != 1) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return fd;  // the sender's end: all of it is here
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kNumberSocketMaxBytes)) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    bytes.clear();
    ::close(fd);
    return -1;
}

void number_socket_answer(int connection, bool taken) {
    if (connection < 0) return;
    const char answer = taken ? '1' : '0';
    (void)!::send(connection, &answer, 1, MSG_NOSIGNAL);
    ::close(connection);
}

void number_socket_close(int listen_fd) {
    if (listen_fd < 0) return;
    ::close(listen_fd);
    ::unlink(number_socket_path().c_str());
}
