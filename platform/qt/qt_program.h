// The Linux program's start on Qt, for main() to call without knowing Qt.
#pragma once

#include "platform/program_entry.h"

// Qt, the Qt desktop and then `program`. `started` runs right before the program (the start-up
// benchmark arms its probe there), so the program and its benchmark take the same path.
int run_qt_program(int argc, char** argv, const ProgramEntry& program, void (*started)() = nullptr);
