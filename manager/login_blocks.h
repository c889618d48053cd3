// The manager's login actions as text: the request for a challenge, and the login with the key
// made from it (AuthType MD5), so that the secret itself never crosses the network.
#pragma once

#include <string>

// The request for a challenge; `action_id` may be empty for none.
std::string challenge_block(const std::string& action_id);

// The login with the key of a challenge, `more` (whole header lines) before its empty line.
// `action` is the action's name as the caller writes it; `key_text` the key, or its mask in the log.
std::string md5_login_block(const char* action, const std::string& action_id, const std::string& user,
                            const std::string& key_text, const std::string& more = std::string());
