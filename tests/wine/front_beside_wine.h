// The manager listener behind the TLS front, run beside Wine for a Windows test program: both are
// POSIX tools of the Linux build (the folder TELQUORIN_LINUX_TOOLS names), which
// tls_front_beside.sh starts as a Linux process. Apart from the tests themselves, which must not
// see <windows.h> beside the program's own names for the window messages.
#pragma once

#include <string>
#include <vector>

// The folder of the Linux build's tools; "" when the run names none.
std::string linux_tools();

class FrontBesideWine {
public:
    // Starts the script with the front's `options`; what it prints goes to the file `output`.
    FrontBesideWine(const std::string& output, const std::vector<std::string>& options);
    // Makes the file beside `output` whose coming ends the front and the listener.
    ~FrontBesideWine();
    FrontBesideWine(const FrontBesideWine&) = delete;
    FrontBesideWine& operator=(const FrontBesideWine&) = delete;

    // Waits until the front listens: its port and its certificate's fingerprint (32 bytes);
    // false when it does not come up.
    bool Listening(int& port, std::string& fingerprint) const;
    // Waits at most `timeout_ms` until a printed line starts with `prefix`.
    bool WaitForLine(const std::string& prefix, int timeout_ms = 5000) const;
    bool HasLine(const std::string& prefix) const { return WaitForLine(prefix, 0); }
    std::string Output() const;

private:
    std::string output_;
    std::string stop_;
    bool started_ = false;
};
