// The Linux program: the Qt desktop under the shared entry routine.
#include "app/entry.h"
#include "platform/qt/qt_program.h"

int main(int argc, char** argv) { return run_qt_program(argc, argv, {command_line_question, telquorin_main}); }
