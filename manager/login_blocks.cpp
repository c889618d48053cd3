#include "manager/login_blocks.h"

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
