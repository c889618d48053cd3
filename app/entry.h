// The program's entry routine, shared by every desktop's main().
#pragma once

#include <string>
#include <vector>

// Runs the program with the command line's arguments after the program's name; returns 0 in
// every case.
int telquorin_main(const std::vector<std::string>& args = {});

// What --version and --help print.
std::string version_text();
std::string usage_text();
// True when the arguments ask only for usage or the version; `answer` is then the text.
bool command_line_question(const std::vector<std::string>& args, std::string& answer);
