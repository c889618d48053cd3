#include "platform/autostart_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/file_system.h"

std::string autostart_entry_file(const char* config_home, const char* home) {
    std::string base;
    if (config_home && config_home[0] == '/') base = config_home;
    else if (home && home[0] == '/') base = std::string(home) + "/.config";
    else return std::string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/autostart/telquorin.desktop";
}

namespace {

// What starts a program whose path holds a "%". The format has it written "%%", but GLib (2.74,
// Debian 12's) looks for the Exec line's first word as a file before it reads "%%" as "%", finds
// no file with "%%" in its name, and drops the whole entry: a desktop that starts programs
// through GLib (GNOME's session) would never start this one. With env in front, the first word
// is a file that exists, and the path is an argument, which gets its "%" back at the start.
constexpr char kEnv[] = "/usr/bin/env";

}  // namespace

// The Exec line as freedesktop.org's desktop entry format wants it: the path in double quotes,
// with the double quote, the backquote, the dollar sign and the backslash escaped by a backslash.
// (freedesktop.org, Desktop Entry format: "The Exec key", its quoting rules.)
std::string desktop_entry_exec(const std::string& exe) {
    if (exe.empty() || exe.find_first_of("\r\n") != std::string::npos) return std::string();
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The value is a string first: its backslashes are escapes of their own, and % starts a
    // field code.
    std::string value = exe.find('%') == std::string::npos ? "" : std::string(kEnv) + " ";
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}

std::string desktop_entry_program(const std::string& exec) {
    // The string escapes first (\s \n \t \r \\), then the field codes' %%.
    std::string s;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == '\\' && i + 1 < exec.size()) {
            char e = exec[++i];
            s += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            s += '%';
            ++i;
        } else {
            s += c;
        }
    }
    // The first word, or the second after env.
    size_t i = 0;
    std::string program;
    for (int word = 0; word < 2; ++word) {
        while (i < s.size() && s[i] == ' ') ++i;
        program.clear();
        if (i < s.size() && s[i] == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                program += s[i];
            }
            if (i >= s.size()) return std::string();  // no closing quote
            ++i;
        } else {
            for (; i < s.size() && s[i] != ' '; ++i) program += s[i];
        }
        if (program != kEnv || s.find_first_not_of(' ', i) == std::string::npos) break;
    }
    return program;
}

std::string autostart_entry_text(const std::string& exe) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Telquorin\n"
           "Comment=Dial copied telephone numbers through the PBX\n"
           "Exec=" + desktop_entry_exec(exe) + "\n"
           "Icon=telquorin\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_entry_starts(const std::string& entry, const std::string& exe) {
    std::istringstream lines(entry);
    std::string line, group, exec, type = "Application";
    bool hidden = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            group = line;
            continue;
        }
        if (group != "[Desktop Entry]") continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Exec") exec = value;
        else if (key == "Hidden") hidden = value == "true";
        else if (key == "Type") type = value;
    }
    return !hidden && type == "Application" && !exe.empty() && desktop_entry_program(exec) == exe;
}

namespace {

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Each missing folder on the way, as XDG asks for new configuration folders: its owner's alone.
bool make_folders(const std::string& dir) {
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool autostart_entry_present(const std::string& file, const std::string& exe) {
    std::string entry;
    return !file.empty() && read_whole(file, entry) && autostart_entry_starts(entry, exe);
}

bool write_autostart_entry(const std::string& file, const std::string& exe) {
    if (file.empty() || desktop_entry_exec(exe).empty()) return false;
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0 || !make_folders(file.substr(0, slash))) return false;
    return replace_file_content(file, autostart_entry_text(exe));
}

bool remove_autostart_entry(const std::string& file, const std::string& exe) {
    if (file.empty() || !autostart_entry_present(file, exe)) return true;
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}
