// The Linux program as its main() starts it, with the start-up probe armed.
#include "platform/qt/qt_desktop.h"
#include "startup_probe.h"

int main(int argc, char** argv) { return run_qt_program(argc, argv, &startup_probe::arm); }
