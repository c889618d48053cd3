// The Linux program: the Qt desktop under the shared entry routine.
#include "platform/qt/qt_desktop.h"

int main(int argc, char** argv) { return run_qt_program(argc, argv); }
