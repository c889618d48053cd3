// The Linux program as its main() starts it, with the start-up probe armed.
#include "app/entry.h"
#include "platform/qt/qt_program.h"
#include "startup_probe.h"

int main(int argc, char** argv) {
    return run_qt_program(argc, argv, {command_line_question, telquorin_main}, &startup_probe::arm);
}
