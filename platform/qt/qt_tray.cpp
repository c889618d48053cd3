// The notification icon: QSystemTrayIcon standing in for Shell_NotifyIcon. Mouse activity at the
// icon reaches the form's window procedure as the icon's callback message, with the Windows
// mouse message in LParam, so that the program's own tray logic decides what happens.
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstring>

#include "platform/forms.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_text.h"

namespace {

// The form's popup menu: the items a tray host that draws its own menus gets.
TPopupMenu* form_menu(WindowHandle wnd) {
    TWinControl* form = TWinControl::FindControl(wnd);
    if (!form) return nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* menu = dynamic_cast<TPopupMenu*>(form->Components(i))) return menu;
    return nullptr;
}

// Whether QSystemTrayIcon::showMessage hands notices to the desktop's notification service.
// Qt's tray icon on Linux is a StatusNotifierItem when a StatusNotifierHost was registered the
// first time Qt looked (QGenericUnixTheme::createPlatformSystemTrayIcon, which remembers the
// answer for the process); that icon's showMessage sends the text as the body of
// org.freedesktop.Notifications' Notify (QDBusTrayIcon::showMessage). Otherwise Qt draws a
// balloon of its own, whose label shows plain text. The same question, asked the same way, once.
bool notices_go_to_the_notification_service() {
    static const bool service = [] {
        QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus());
        return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
    }();
    return service;
}

}  // namespace

// The picture of packaging/telquorin.svg, rendered at build time at the sizes that panels and
// window frames ask for and built into the program (cmake/program_icon.cmake), so that no SVG
// library or icon-engine plugin has to load at start.
QIcon QtDesktop::ProgramIcon() {
    // The resource lives in a static library: without this, the linker would drop it.
    Q_INIT_RESOURCE(program_icon);
    QIcon icon;
    for (const QFileInfo& png : QDir(QStringLiteral(":/icon")).entryInfoList(QDir::Files)) {
        // Told the format, the reader uses Qt's own PNG decoder at once. Left to guess (as
        // QIcon::addFile does), it first loads every image-format plugin to ask each whether it
        // reads the file: three libraries more at every start, some 300 KiB of memory.
        QImageReader reader(png.filePath(), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

QSystemTrayIcon* QtDesktop::TrayIconFor(WindowHandle wnd, unsigned id) const {
    auto it = tray_icons_.find({wnd, id});
    return it == tray_icons_.end() ? nullptr : it->second->icon.get();
}

QMenu* QtDesktop::HostMenuFor(WindowHandle wnd, unsigned id) const {
    auto it = tray_icons_.find({wnd, id});
    return it == tray_icons_.end() ? nullptr : it->second->host_menu.get();
}

// Adding succeeds only where a notification area exists now. The icon is kept either way:
// where Qt can dock it later (a panel that starts after us), it appears then.
bool QtDesktop::ShellNotifyIcon(unsigned message, const NotifyIconData& data) {
    auto key = std::make_pair(data.hWnd, data.uID);
    auto it = tray_icons_.find(key);
    if (message == NIM_DELETE) {
        if (it == tray_icons_.end()) return false;
        it->second->icon->hide();
        tray_icons_.erase(it);
        return true;
    }
    if (message == NIM_ADD) {
        if (it != tray_icons_.end()) return false;
        auto record = std::make_unique<TrayIcon>();
        record->host_menu = std::make_unique<QMenu>();
        record->icon = std::make_unique<QSystemTrayIcon>();
        notices_go_to_the_notification_service();  // asked when Qt asks
        record->icon->setContextMenu(record->host_menu.get());
        WindowHandle wnd = data.hWnd;
        unsigned id = data.uID;
        connect(record->icon.get(), &QSystemTrayIcon::activated, record->icon.get(),
                [this, wnd, id](QSystemTrayIcon::ActivationReason reason) { TrayActivated(wnd, id, reason); });
        // A click on the notice comes as the shell tells it on Windows.
        connect(record->icon.get(), &QSystemTrayIcon::messageClicked, record->icon.get(), [this, wnd, id] {
            auto found = tray_icons_.find({wnd, id});
            if (found == tray_icons_.end() || !found->second->has_callback) return;
            const unsigned callback = found->second->callback;
            run_guarded([&] { deliver_message(wnd, callback, id, NIN_BALLOONUSERCLICK); });
        });
        QMenu* menu = record->host_menu.get();
        connect(menu, &QMenu::aboutToShow, menu, [this, wnd, menu] { FillHostMenu(wnd, *menu); });
        it = tray_icons_.emplace(key, std::move(record)).first;
    } else if (message != NIM_MODIFY || it == tray_icons_.end()) {
        return false;
    }
    TrayIcon& t = *it->second;
    if (data.uFlags & NIF_MESSAGE) {
        t.callback = data.uCallbackMessage;
        t.has_callback = true;
    }
    if (data.uFlags & NIF_TIP)
        t.icon->setToolTip(to_qstring(std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip))));
    if ((data.uFlags & NIF_ICON) && data.hIcon) {
        // Every icon handle of ours stands for the program's one picture.
        t.icon->setIcon(program_icon_);
        t.icon->show();  // Qt refuses to show an icon without a picture
    }
    if (data.uFlags & NIF_INFO) {
        // A caller's name is in the text: markup in it would be drawn by a notification service.
        // The title is the program's, and the service shows a summary as plain text anyway.
        const QString text = to_qstring(std::string(data.szInfo, strnlen(data.szInfo, sizeof data.szInfo)));
        t.icon->showMessage(to_qstring(std::string(data.szInfoTitle, strnlen(data.szInfoTitle, sizeof data.szInfoTitle))),
                            notices_go_to_the_notification_service() ? notification_body(text) : text,
                            data.dwInfoFlags == NIIF_WARNING ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtDesktop::TrayActivated(WindowHandle wnd, unsigned id, int reason) {
    auto it = tray_icons_.find({wnd, id});
    if (it == tray_icons_.end() || !it->second->has_callback) return;
    TrayIcon& t = *it->second;
    std::intptr_t mouse = 0;
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        mouse = WM_LBUTTONDBLCLK;
        break;
    case QSystemTrayIcon::Trigger:
        // A single click; Qt also reports one before every double-click.
        mouse = WM_LBUTTONDOWN;
        break;
    case QSystemTrayIcon::Context:
        // An XEmbed tray makes Qt pop the context menu on its own before telling us; the
        // program opens its menu itself on the right-button press.
        if (t.host_menu->isVisible()) t.host_menu->hide();
        mouse = WM_RBUTTONDOWN;
        break;
    case QSystemTrayIcon::MiddleClick:
        mouse = WM_MBUTTONDOWN;
        break;
    default:
        return;
    }
    unsigned callback = t.callback;
    run_guarded([&] { deliver_message(wnd, callback, id, mouse); });
}

void QtDesktop::FillHostMenu(WindowHandle wnd, QMenu& menu) {
    menu.clear();
    TPopupMenu* source = form_menu(wnd);
    if (!source) return;
    for (size_t i = 0; i < source->Items.size(); ++i) {
        QAction* a = menu.addAction(to_qstring(source->Items[i]->Caption()));
        a->setEnabled(source->Items[i]->Enabled);
        connect(a, &QAction::triggered, a, [wnd, i] {
            run_guarded([&] {
                TPopupMenu* m = form_menu(wnd);
                if (m && i < m->Items.size() && m->Items[i]->Enabled) m->Items[i]->Click();
            });
        });
    }
}

// A host that draws the menu itself (StatusNotifierItem) may show it or act on its items
// without asking for it afresh, so the copy follows every change.
void QtDesktop::MenuChanged(TPopupMenu& menu) {
    for (const auto& entry : tray_icons_)
        if (form_menu(entry.first.first) == &menu) FillHostMenu(entry.first.first, *entry.second->host_menu);
}

// Showing a window is always possible; hiding one that has asked for a notification icon only
// while a notification area exists, or the user could never get it back.
bool QtDesktop::CanHide(WindowHandle wnd) const {
    for (const auto& entry : tray_icons_)
        if (entry.first.first == wnd) return QSystemTrayIcon::isSystemTrayAvailable();
    return true;
}

void QtDesktop::KeepReachable() {
    for (const auto& entry : tray_icons_) {
        WindowHandle wnd = entry.first.first;
        FillHostMenu(wnd, *entry.second->host_menu);
        auto* form = dynamic_cast<TForm*>(TWinControl::FindControl(wnd));
        if (form && !form->Visible() && !CanHide(wnd)) run_guarded([form] { form->SetVisible(true); });
    }
}
