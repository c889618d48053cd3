/*
 * Runs a shell script as a Linux process under Wine and talks to it through two files alone. The
 * script's output goes to one file, which each query reads anew and searches for lines. The other
 * is the stop file: its path is passed on the command line, and the destructor creates it. No
 * process handle is kept, so a script that dies early shows only as a line that does not come
 * before the timeout.
 */
#include "front_beside_wine.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/fingerprint.h"
#include "../test_support.h"

namespace {

// Returns only lines that already end in '\n'. A line still being written is held back, so a port
// of 5038 cannot be read as 50.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

}  // namespace

std::string linux_tools() {
    const char* dir = std::getenv("TELQUORIN_LINUX_TOOLS");
    return dir ? dir : "";
}

namespace {

// The Unix path of a Windows path, as Wine maps its drives; "" outside Wine.
std::string unix_path(const std::string& path) {
    using ToUnix = char*(CDECL*)(const char*);
    const auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) return std::string();
    char* converted = to_unix(path.c_str());
    if (!converted) return std::string();
    std::string out = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return out;
}

}  // namespace

// Wine starts a Linux program for CreateProcess, with the standard handles as its descriptors.
FrontBesideWine::FrontBesideWine(const std::string& output, const std::vector<std::string>& options)
    : output_(output), stop_(output + ".stop") {
    // The shell needs the Unix form of the path. Outside Wine it is empty, started_ stays false
    // and Listening() fails without waiting.
    const std::string stop = unix_path(stop_);
    if (stop.empty()) return;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The handle is inheritable so that the child can write through it, and shared so that the
    // file can be read meanwhile. CREATE_ALWAYS drops the lines of an earlier run.
    HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    std::string command = "/bin/sh \"" + std::string(TELQUORIN_SOURCE_DIR) + "/tests/wine/tls_front_beside.sh\" \"" +
                          linux_tools() + "\" \"" + stop + "\"";
    for (const std::string& o : options) command += " " + o;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    started_ = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (started_) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
}

FrontBesideWine::~FrontBesideWine() {
    if (started_) write_file(stop_, "");
}

bool FrontBesideWine::Listening(int& port, std::string& fingerprint) const {
    const std::string listening = "Listening on 127.0.0.1:";
    if (!started_ || !WaitForLine(listening, 20000)) return false;
    for (const std::string& line : lines_of(Output())) {
        // 32 bytes as two hex digits each with 31 separators make 95 characters, after the 12 of
        // the prefix.
        if (line.rfind("Fingerprint ", 0) == 0 && !parse_fingerprint(line.substr(12, 95), fingerprint)) return false;
        if (line.rfind(listening, 0) == 0) port = std::atoi(line.c_str() + listening.size());
    }
    return port > 0 && !fingerprint.empty();
}

bool FrontBesideWine::WaitForLine(const std::string& prefix, int timeout_ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The file is searched before the clock is looked at, so a timeout of 0, as HasLine() passes,
    // still gets one look.
    for (;;) {
        for (const std::string& line : lines_of(Output()))
            if (line.rfind(prefix, 0) == 0) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string FrontBesideWine::Output() const { return read_file(output_); }
