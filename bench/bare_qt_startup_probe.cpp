// The yardstick: a bare Qt Widgets program with one window and a notification icon. With
// --with-text the window also holds one button with a caption, which costs what any text on
// screen costs (the font database, a font face).
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstring>

#include "startup_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Tool);
    window.setWindowTitle("Bare");
    window.setGeometry(100, 100, 420, 50);
    if (argc > 1 && std::strcmp(argv[1], "--with-text") == 0) {
        auto* button = new QPushButton("Dial", &window);
        button->setGeometry(2, 2, 92, 20);
    }
    window.show();
    QPixmap picture(22, 22);
    picture.fill(Qt::blue);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.setToolTip("Bare");
    icon.show();
    startup_probe::arm();
    return QApplication::exec();
}
