#include "calls/action_id.h"

#include <cstdio>

std::string action_id_prefix(const std::string& user) {
    static const char hex[] = "0123456789ABCDEF";
    std::string prefix = "telquorin-";
    for (unsigned char c : user) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (plain) {
            prefix += static_cast<char>(c);
        } else {
            prefix += '%';
            prefix += hex[c >> 4];
            prefix += hex[c & 15];
        }
    }
    return prefix + "-";
}

std::string make_action_id(const std::string& user, const std::string& what) { return action_id_prefix(user) + what; }

std::string action_serial(std::chrono::system_clock::time_point started, unsigned count) {
    char serial[48];
    std::snprintf(serial, sizeof serial, "%llx-%u", static_cast<unsigned long long>(started.time_since_epoch().count()),
                  count);
    return serial;
}
