// Loopback peers for tests and benchmarks: the manager listener run as a child process on a
// free port of 127.0.0.1 (what it prints goes to a file, each connection's bytes to a file of
// their own, all in a folder the caller gives), a free port, and a port that never answers.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A port of 127.0.0.1 that was free a moment ago: nothing listens on it, until the caller (or
// a server it starts) binds it.
int free_loopback_port();

// A port of 127.0.0.1 whose accept queue is full: a connect to it is never answered.
class FullAcceptQueue {
public:
    FullAcceptQueue();
    ~FullAcceptQueue();
    FullAcceptQueue(const FullAcceptQueue&) = delete;
    FullAcceptQueue& operator=(const FullAcceptQueue&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

class ListenerProcess {
public:
    // Starts `exe` with `options` and waits until it listens; throws std::runtime_error when it
    // does not come up.
    ListenerProcess(const std::string& exe, const std::string& work_dir,
                    const std::vector<std::string>& options = {});
    // Ends the listener (this process's child, by its id) and waits for it.
    ~ListenerProcess();
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    int port() const { return port_; }
    // Everything the listener has printed so far.
    std::string Output() const;
    // The printed lines that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const;
    // Waits at most `timeout_ms` until a printed line starts with `prefix`.
    bool WaitForLine(const std::string& prefix, int timeout_ms = 5000) const;
    // The bytes received on connection `n` (counted from 1), after waiting for it to close;
    // "<missing>" when there was no such connection.
    std::string Received(int n, int timeout_ms = 5000) const;

private:
    void Stop();

    std::string work_dir_;
    std::string output_path_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The path of the listener executable built beside the program.
std::string manager_listener_exe();
// The path of the TLS front built beside it (tools/tls_front.cpp), which a ListenerProcess runs
// as well.
std::string tls_front_exe();
