// The manager script: login, originate, logoff.
#pragma once

#include <string>

#include "settings/settings.h"

// The manager account a dial logs in with, and the dial-plan context the number is dialled in.
struct ManagerAccount {
    std::string user;
    std::string context;
};

// The template, with the placeholders $USER, $SECRET, $CONTEXT, $TEL_FROM, $TEL_TO and
// $XTRA_LINES.
extern const char kDialScript[];

// The script with its placeholders filled: `profile` is the phone that rings first (an empty
// one when none is selected), `number` the number it is connected to, and `secret_text` stands
// in for the secret (the secret itself on the wire, a mask in the log).
std::string build_dial_script(const ManagerAccount& account, const Profile& profile, const std::string& number,
                              const std::string& secret_text);
