#include "calls/pbx_config.h"

#include <vector>

#include "calls/action_id.h"
#include "texts/catalogue.h"

std::string own_channel_prefix(const std::string& tel_from) {
    const std::size_t slash = tel_from.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == tel_from.size()) return std::string();
    // The resource ends at the next "/": what follows is a dial option or a URI, not the name.
    std::string name = tel_from.substr(0, tel_from.find('/', slash + 1));
    if (name.size() == slash + 1) return std::string();
    if (name.compare(0, slash + 1, "Local/") == 0 && name.find('@') == std::string::npos) name += "@default";
    return name + "-";
}

namespace {

// A value as manager.conf reads it: a ";" would start a comment there and cut the value short.
bool fits_a_conf_value(const std::string& value) {
    for (char c : value)
        if (c == ';' || c == '\r' || c == '\n' || c == '[' || c == ']') return false;
    return !value.empty();
}

std::string filter(const char* event, const char* header, const std::string& value) {
    return std::string("eventfilter(action(include),name(") + event + "),header(" + header +
           "),method(starts_with)) = " + value + "\n";
}

}  // namespace

std::string pbx_config_block(const s_cfg& cfg, const std::string& settings_file, const std::string& this_pc) {
    const Language language = language_of(cfg.language);
    std::string out = user_text(TextId::PbxConfigHead, language, {settings_file}) + "\n";
    out += "[" + cfg.user + "]\n";
    out += "secret = " + user_text(TextId::PbxConfigSecret, language, {settings_file}) + "\n";
    // Asterisk applies an IPv4 rule to IPv4 peers only: without the second line every IPv6 peer
    // would be let in wherever the manager listens on IPv6.
    out += "deny = 0.0.0.0/0.0.0.0\n";
    out += "deny = ::/0\n";
    if (this_pc.find(':') != std::string::npos) {
        out += "permit = " + this_pc + "/128\n";
    } else if (!this_pc.empty()) {
        out += "permit = " + this_pc + "/255.255.255.255\n";
    } else {
        out += user_text(TextId::PbxConfigPermitUnknown, language) + "\n";
        out += ";permit = 192.168.0.23/255.255.255.255\n";
    }
    out += "read = call\n";
    out += "write = originate\n";
    out += filter("OriginateResponse", "ActionID", action_id_prefix(cfg.user));
    std::vector<std::string> channels;
    for (const Profile& p : cfg.profiles) {
        const std::string prefix = own_channel_prefix(p.channel);
        if (!fits_a_conf_value(prefix)) continue;
        bool known = false;
        for (const std::string& c : channels) known = known || c == prefix;
        if (!known) channels.push_back(prefix);
    }
    if (channels.empty()) out += user_text(TextId::PbxConfigNoPhones, language, {settings_file}) + "\n";
    for (const std::string& c : channels) {
        out += filter("DialBegin", "DestChannel", c);
        out += filter("DialEnd", "DestChannel", c);
        out += filter("Newstate", "Channel", c);
        out += filter("Hangup", "Channel", c);
    }
    return out;
}
