#include "calls/pbx_config.h"

#include <vector>

#include "calls/action_id.h"
#include "settings/settings_table.h"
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

// A value as manager.conf reads it: a ";" would start a comment there and cut the value short,
// and a line break would start a line of its own, another setting or a whole other account.
bool fits_a_conf_value(const std::string& value) {
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ';' || c == '[' || c == ']' || u < 0x20 || u == 0x7F) return false;
    }
    return !value.empty();
}

// A path on a comment line: the comment ends at the line's end, so a line break in a folder's
// name would start a line the PBX reads as settings. The other control bytes go too, being
// nothing an admin could read.
std::string in_a_comment(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

// The address the PBX should let in, as the system gave it: digits, hexadecimal letters, dots
// and colons; anything else is no address to print.
bool numeric_address(const std::string& address) {
    if (address.empty()) return false;
    for (char c : address)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':'))
            return false;
    return true;
}

std::string filter(const char* event, const char* header, const std::string& value) {
    return std::string("eventfilter(action(include),name(") + event + "),header(" + header +
           "),method(starts_with)) = " + value + "\n";
}

}  // namespace

std::string pbx_config_block(const s_cfg& cfg, const std::string& settings_file, const std::string& this_pc) {
    const Language language = language_of(cfg.language);
    const std::string file = in_a_comment(settings_file);
    std::string out = user_text(TextId::PbxConfigHead, language, {file}) + "\n";
    // A name the PBX could not read would make it refuse the whole file, every account in it.
    if (!manager_account_name(cfg.user)) return out + user_text(TextId::PbxConfigNoAccount, language, {file}) + "\n";
    out += "[" + cfg.user + "]\n";
    out += "secret = " + user_text(TextId::PbxConfigSecret, language) + "\n";
    // Asterisk applies an IPv4 rule to IPv4 peers only: without the second line every IPv6 peer
    // would be let in wherever the manager listens on IPv6.
    out += "deny = 0.0.0.0/0.0.0.0\n";
    out += "deny = ::/0\n";
    if (!numeric_address(this_pc)) {
        out += user_text(TextId::PbxConfigPermitUnknown, language) + "\n";
        out += ";permit = 192.168.0.23/255.255.255.255\n";
    } else if (this_pc.find(':') != std::string::npos) {
        out += "permit = " + this_pc + "/128\n";
    } else {
        out += "permit = " + this_pc + "/255.255.255.255\n";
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
    if (channels.empty()) out += user_text(TextId::PbxConfigNoPhones, language, {file}) + "\n";
    for (const std::string& c : channels) {
        out += filter("DialBegin", "DestChannel", c);
        out += filter("DialEnd", "DestChannel", c);
        out += filter("Newstate", "Channel", c);
        out += filter("Hangup", "Channel", c);
    }
    return out;
}
