#include "dial/dial_script.h"

std::string dial_script;

std::string build_dial_script(const std::string&) { return dial_script; }
