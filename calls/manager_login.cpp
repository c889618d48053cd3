#include "calls/manager_login.h"

#include <cstdio>

#include "common/md5.h"

ManagerAuth manager_auth_of(const std::string& auth_setting) {
    return auth_setting == "md5" ? ManagerAuth::Md5 : ManagerAuth::Plain;
}

static std::string id_line(const std::string& action_id) {
    return action_id.empty() ? std::string() : "ActionID: " + action_id + "\r\n";
}

std::string challenge_block(const std::string& action_id) {
    return "Action: Challenge\r\n" + id_line(action_id) + "AuthType: MD5\r\n\r\n";
}

std::string md5_login_block(const char* action, const std::string& action_id, const std::string& user,
                            const std::string& key_text, const std::string& more) {
    return std::string("Action: ") + action + "\r\n" + id_line(action_id) + "AuthType: MD5\r\nUsername: " + user +
           "\r\nKey: " + key_text + "\r\n" + more + "\r\n";
}

// The manager takes the digest of the challenge as it sent it and the secret as manager.conf
// holds it, byte for byte.
std::string challenge_key(const std::string& challenge, const std::string& secret) {
    return md5_hex(challenge + secret);
}
