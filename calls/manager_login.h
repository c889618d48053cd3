// What the dial and the account check share of talking to the manager: how an action of ours is
// tagged, and how the account logs in, with its secret (plain) or with a key made from a
// challenge the manager sets (md5), so that the secret itself never crosses the network.
#pragma once

#include <chrono>
#include <string>

// The `auth` setting: "md5" for the challenge login, anything else plain.
enum class ManagerAuth { Plain, Md5 };
ManagerAuth manager_auth_of(const std::string& auth_setting);

// The request for a challenge; `action_id` may be empty for none.
std::string challenge_block(const std::string& action_id);

// The login with the key of a challenge, `more` (whole header lines) before its empty line.
// `action` is the action's name as the caller writes it; `key_text` the key, or its mask in the log.
std::string md5_login_block(const char* action, const std::string& action_id, const std::string& user,
                            const std::string& key_text, const std::string& more = std::string());

// The key the manager expects for `challenge` and `secret`: the MD5 of the two, in hex.
std::string challenge_key(const std::string& challenge, const std::string& secret);
