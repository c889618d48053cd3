// The Linux program: the Qt desktop under the shared entry routine.
#include <QApplication>

#include "app/entry.h"
#include "platform/exe_path.h"
#include "platform/qt/qt_desktop.h"

int main(int argc, char** argv) {
    // Taken before Qt sees the arguments: the settings file lies beside the path as started.
    std::string exe = exe_path_as_started(argc > 0 ? argv[0] : nullptr);
    QApplication app(argc, argv);
    QApplication::setApplicationName("telquorin");
    QApplication::setDesktopFileName("telquorin");
    install_qt_desktop(std::make_unique<QtDesktop>(exe));
    qt_desktop().WatchTermSignal();
    int result = telquorin_main();
    install_qt_desktop(nullptr);  // its windows and icons go while Qt is still there
    return result;
}
