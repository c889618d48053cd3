// The manager script: login, originate, logoff.
#pragma once

#include <string>

// The template, with the placeholders $USER, $SECRET, $CONTEXT, $TEL_FROM, $TEL_TO and
// $XTRA_LINES. Set before the main form exists and never changed.
extern std::string dial_script;

// The script with its placeholders filled; `secret_text` stands in for the secret.
std::string build_dial_script(const std::string& secret_text);
