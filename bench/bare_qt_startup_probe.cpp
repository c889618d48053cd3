// The yardstick: a bare Qt Widgets program with one window and a notification icon.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include "startup_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Tool);
    window.setWindowTitle("Bare");
    window.setGeometry(100, 100, 420, 50);
    window.show();
    QPixmap picture(22, 22);
    picture.fill(Qt::blue);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.setToolTip("Bare");
    icon.show();
    startup_probe::arm();
    return QApplication::exec();
}
