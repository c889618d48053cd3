// A real Asterisk for the tests: built by scripts/build_pbx.sh, started as a child process on a
// free port of 127.0.0.1 with the configuration in tests/pbx/config, written into a scratch
// folder, and shared by every test of one executable.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "test_support.h"

class PbxProcess {
public:
    // Starts `install_dir`/sbin/asterisk and waits until its manager answers and the PBX has
    // fully booted; throws std::runtime_error, with what the PBX printed, when it does not.
    // With `port`, its manager listens there (a PBX started again where the last one was).
    explicit PbxProcess(const std::string& install_dir, int port = 0);
    // Ends the PBX by its process id: SIGTERM, then SIGKILL when it has not ended in time.
    ~PbxProcess();
    PbxProcess(const PbxProcess&) = delete;
    PbxProcess& operator=(const PbxProcess&) = delete;

    int port() const { return port_; }
    // The manager's TLS port, and the SHA-256 fingerprint of its certificate ("AB:CD:...").
    int tls_port() const { return tls_port_; }
    const std::string& tls_fingerprint() const { return tls_fingerprint_; }
    // One line per call that reached the [dialled] context, as its dial plan writes them.
    std::string Calls() const;
    // Waits at most `timeout_ms` until Calls() holds `text`.
    bool WaitForCall(const std::string& text, int timeout_ms = 5000) const;
    // What the PBX printed and logged so far, for failure messages.
    std::string Output() const;
    // Appends `text` to the PBX's manager.conf and has the manager load it again, as an admin
    // does with "asterisk -rx 'manager reload'"; false when that command failed.
    bool AddToManagerConf(const std::string& text);

private:
    void Stop();

    TempDir dir_;
    std::string install_dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    int tls_port_ = 0;
    std::string tls_fingerprint_;
};

// The install folder the ./test stage names in TELQUORIN_PBX_DIR; empty without one.
std::string pbx_install_dir();

// The PBX the tests of this executable share: started with the first call, stopped after the
// last test. Null without TELQUORIN_PBX_DIR, or when the PBX did not start: then
// shared_pbx_error() tells why.
PbxProcess* shared_pbx();
const std::string& shared_pbx_error();

// In a test body or SetUp: skips the test on a machine without a built PBX.
#define SKIP_WITHOUT_PBX()                                                                      \
    do {                                                                                        \
        if (pbx_install_dir().empty())                                                          \
            GTEST_SKIP() << "TELQUORIN_PBX_DIR is not set: no real PBX (scripts/build_pbx.sh)"; \
        ASSERT_NE(shared_pbx(), nullptr) << shared_pbx_error();                                 \
    } while (0)

// One manager session on 127.0.0.1: sends `text` at once and returns every byte the manager
// sent until it closed the connection or `timeout_ms` passed.
std::string manager_exchange(int port, const std::string& text, int timeout_ms = 5000);

// A manager session held open while a test works, collecting the events it is sent.
class ManagerWatch {
public:
    // Logs in as the tests' own account, which sees every event.
    explicit ManagerWatch(int port);
    // Logs in as `user` with the login's `Events:` header `events`.
    ManagerWatch(int port, const std::string& user, const std::string& secret, const std::string& events);
    ~ManagerWatch();
    ManagerWatch(const ManagerWatch&) = delete;
    ManagerWatch& operator=(const ManagerWatch&) = delete;

    // Waits at most `timeout_ms` until a block holding every one of `lines` (whole lines, without
    // their CR LF) has arrived, and returns that block; empty when none came.
    std::string WaitForBlock(const std::vector<std::string>& lines, int timeout_ms = 5000);
    // Every block that arrived so far and within `timeout_ms` more, each with its CR LFs.
    std::vector<std::string> Blocks(int timeout_ms);

private:
    int fd_ = -1;
    std::string bytes_;
};
