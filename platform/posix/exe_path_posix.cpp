#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/exe_path.h"

namespace {

std::string current_dir() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string self_exe() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool is_executable_file(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::string exe_path_as_started(const char* argv0) {
    std::string a = argv0 ? argv0 : "";
    if (a.empty()) return self_exe();
    if (a[0] == '/') return a;
    if (a.find('/') != std::string::npos) return current_dir() + "/" + a;
    // Started by name through PATH: the first directory that holds it, as the shell found it.
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            if (dir.empty()) dir = current_dir();
            std::string candidate = dir + "/" + a;
            if (is_executable_file(candidate)) return candidate[0] == '/' ? candidate : current_dir() + "/" + candidate;
            start = end + 1;
        }
    }
    return self_exe();
}
