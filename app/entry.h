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
// True when the arguments ask only for usage, the version or the manager account block for the
// settings of the executable `exe_name`; `answer` is then the text.
bool command_line_question(const std::string& exe_name, const std::vector<std::string>& args, std::string& answer);

// The manager account block for the settings file at `ini_path`, with this computer's address
// as the PBX sees it when it can be told (a name is looked up, nothing is sent).
std::string pbx_config_text(const std::string& ini_path);
// This computer's address as the PBX at `host` sees it, or "" when it cannot be told. A host name
// is looked up only with `look_up_names`: the lookup may take as long as the resolver does.
std::string this_pc_address(const std::string& host, int port, bool look_up_names);
