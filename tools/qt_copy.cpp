// Copies a text through Qt's clipboard, as a password manager built on Qt does: beside the text
// it can offer KDE's password hint. On X11 xclip offers one type at a time, so the tests use
// this to copy a marked password.
//
//   telquorin-qt-copy [--hint VALUE] TEXT
//
// Stays until another copy replaces its own (or it is ended): on X11 the owner serves the copy.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QByteArray hint;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--hint") == 0) {
        hint = argv[i + 1];
        i += 2;
    }
    if (i + 1 != argc) {
        std::fprintf(stderr, "usage: %s [--hint VALUE] TEXT\n", argv[0]);
        return 2;
    }
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(argv[i]));
    if (!hint.isEmpty()) data->setData("x-kde-passwordManagerHint", hint);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (!clipboard->ownsClipboard()) QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}
