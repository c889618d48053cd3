// The Linux program as its main() starts it, with the start-up probe armed.
#include <QApplication>

#include "app/entry.h"
#include "platform/exe_path.h"
#include "platform/qt/qt_desktop.h"
#include "startup_probe.h"

int main(int argc, char** argv) {
    std::string exe = exe_path_as_started(argc > 0 ? argv[0] : nullptr);
    QApplication app(argc, argv);
    QApplication::setApplicationName("telquorin");
    QApplication::setDesktopFileName("telquorin");
    install_qt_desktop(std::make_unique<QtDesktop>(exe));
    qt_desktop().WatchTermSignal();
    startup_probe::arm();
    int result = telquorin_main();
    install_qt_desktop(nullptr);
    return result;
}
