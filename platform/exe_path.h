// The running executable's full path as it was started: a relative start is made absolute
// against the working directory, but a symbolic link is not followed, so a program started
// through a link finds its settings beside the link.
#pragma once

#include <string>

std::string exe_path_as_started(const char* argv0);
