// The manager script: login, originate, logoff.
#pragma once

#include <string>

extern std::string dial_script;

// The script with its placeholders filled; `secret_text` stands in for the secret.
std::string build_dial_script(const std::string& secret_text);
