// A key for the whole desktop on a Wayland session, through the desktop portal's
// GlobalShortcuts interface (org.freedesktop.portal.GlobalShortcuts, over the session bus):
// the program names the shortcut it would like, the desktop asks the user (and may let them
// choose another key) and tells the program each time it is pressed. KDE Plasma and Hyprland
// offer it; GNOME and sway's portals do not.
// https://flatpak.github.io/xdg-desktop-portal/docs/doc-org.freedesktop.portal.GlobalShortcuts.html
#pragma once

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "platform/hot_key.h"

class PortalShortcuts : public QObject {
    Q_OBJECT
public:
    // Whether the session bus has a desktop portal with GlobalShortcuts; a short round trip.
    static bool Offered();

    // Opens a portal session and asks for `key`; `pressed` runs on the GUI thread each time the
    // desktop reports it. Null when the request could not even be sent. The desktop's answer
    // comes later: a user who declines gets no key, as they chose.
    static std::unique_ptr<PortalShortcuts> Bind(const HotKey& key, std::function<void()> pressed);

    // Closes the portal session, and with it the shortcut.
    ~PortalShortcuts() override;

    // The key as the portal's shortcut format writes it: "CTRL+ALT+d".
    static QString Trigger(const HotKey& key);

private slots:
    void SessionCreated(uint response, const QVariantMap& results);
    void Bound(uint response, const QVariantMap& results);
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);

private:
    PortalShortcuts() = default;
    // A request's answer arrives as Response on an object whose path the caller can tell in
    // advance from its own bus name and the token; listening starts before the call.
    bool Call(const QString& method, const QList<QVariant>& args, const QString& token, const char* slot);

    HotKey key_;
    std::function<void()> pressed_;
    QString session_;  // the session's object path, once created
};
