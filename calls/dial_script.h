// The manager script: the login and the originate. The logoff follows once the call's outcome
// is known.
#pragma once

#include <string>

#include "calls/manager_login.h"
#include "settings/settings.h"

// The manager account a dial logs in with, and the dial-plan context the number is dialled in.
struct ManagerAccount {
    std::string user;
    std::string context;
    ManagerAuth auth = ManagerAuth::Plain;  // how it logs in
};

// The template, with the placeholders $ACTION_ID, $USER, $SECRET, $CONTEXT, $TEL_FROM, $TEL_TO
// and $XTRA_LINES.
extern const char kDialScript[];
// Sent after the outcome, or when a dial is cut short once logged in.
extern const char kLogoffScript[];

// The script with its placeholders filled: `profile` is the phone that rings first (an empty
// one when none is selected), `number` the number it is connected to, and `secret_text` stands
// in for the secret (the secret itself on the wire, a mask in the log), `action_id` tags the
// originate so that its outcome can be told from other calls'.
std::string build_dial_script(const ManagerAccount& account, const Profile& profile, const std::string& number,
                              const std::string& secret_text, const std::string& action_id);
// The script's login block (up to and with its empty line) and the rest, the originate block.
void split_dial_script(const std::string& script, std::string& login, std::string& originate);
// The script as the log shows it: the secret masked, and with the challenge login (md5) its two
// blocks in place of the plain login, the key masked too.
std::string logged_dial_script(const ManagerAccount& account, const Profile& profile, const std::string& number,
                               bool has_secret, const std::string& action_id);
