/*
 * Asks the desktop portal for one global shortcut and runs a callback when it is pressed. The work
 * is a chain of asynchronous D-Bus requests: Bind sends CreateSession, its answer arrives in
 * SessionCreated, and that sends BindShortcuts for the new session. Each request carries a fresh
 * token, from which the path of its answer is worked out beforehand. The session's path, kept once
 * it is known, is what later presses are matched against and what the destructor closes. The
 * answers and presses come in through the event loop, so nothing happens until it runs.
 */
#include "platform/qt/portal_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QRandomGenerator>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The same id goes out with BindShortcuts and comes back in Activated, where it is compared.
const QString kShortcutId = QStringLiteral("dial-selection");

using Shortcut = QPair<QString, QVariantMap>;  // a(sa{sv}): the id and its properties

// A random number keeps the paths of separate requests apart. Only letters and digits are used, as
// a D-Bus object path allows little else.
QString new_token() { return QStringLiteral("telquorin%1").arg(QRandomGenerator::global()->generate()); }

// The path of the Request object a call with `token` makes: the sender's unique name without
// its ":" and with "." as "_".
QString request_path(const QString& token) {
    // A unique name of ":1.42" becomes "1_42", so the path ends in "/request/1_42/" and the token.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// The keysym names the portal's shortcut format takes for the keys a combination may end in.
QString key_name(unsigned vk) {
    // Letters become lower case, the keysym of the unshifted key: 0x44 gives "d".
    if (vk >= 'A' && vk <= 'Z') return QString(QChar(static_cast<char>(vk - 'A' + 'a')));
    if (vk >= '0' && vk <= '9') return QString(QChar(static_cast<char>(vk)));
    // 0x70 gives F1 and 0x87 gives F24 (0x87 - 0x70 + 1 = 24).
    if (vk >= 0x70 && vk <= 0x87) return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    switch (vk) {
        case 0x20: return QStringLiteral("space");
        case 0x21: return QStringLiteral("Page_Up");
        case 0x22: return QStringLiteral("Page_Down");
        case 0x23: return QStringLiteral("End");
        case 0x24: return QStringLiteral("Home");
        case 0x25: return QStringLiteral("Left");
        case 0x26: return QStringLiteral("Up");
        case 0x27: return QStringLiteral("Right");
        case 0x28: return QStringLiteral("Down");
        case 0x2D: return QStringLiteral("Insert");
        case 0x2E: return QStringLiteral("Delete");
        case 0x13: return QStringLiteral("Pause");
    }
    // Empty means the key has no name here, and Trigger then returns an empty string too.
    return QString();
}

}  // namespace

bool PortalShortcuts::Offered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // The version's value is not used. That the property can be read at all shows the interface is
    // there; a missing portal, a missing interface or a timeout gives an error message instead of
    // a reply.
    get << kInterface << QStringLiteral("version");
    // A portal that is not running may be started by the bus: it gets a moment, not more.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalShortcuts::Trigger(const HotKey& key) {
    const QString name = key_name(key.key);
    // Tested before the modifiers are added, so that an unknown key never yields a bare "CTRL+".
    if (name.isEmpty()) return QString();
    QString trigger;
    if (key.modifiers & MOD_CONTROL) trigger += QStringLiteral("CTRL+");
    if (key.modifiers & MOD_ALT) trigger += QStringLiteral("ALT+");
    if (key.modifiers & MOD_SHIFT) trigger += QStringLiteral("SHIFT+");
    if (key.modifiers & MOD_WIN) trigger += QStringLiteral("LOGO+");
    return trigger + name;
}

std::unique_ptr<PortalShortcuts> PortalShortcuts::Bind(const HotKey& key, std::function<void()> pressed) {
    // QtDBus can only marshal the shortcut list, a(sa{sv}), once both types are registered.
    // SessionCreated relies on this.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    std::unique_ptr<PortalShortcuts> shortcuts(new PortalShortcuts);
    // Stored now because SessionCreated needs the key when the portal answers, long after Bind has
    // returned.
    shortcuts->key_ = key;
    shortcuts->pressed_ = std::move(pressed);
    QVariantMap options;
    const QString token = new_token();
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), new_token());
    if (!shortcuts->Call(QStringLiteral("CreateSession"), {options}, token, SLOT(SessionCreated(uint, QVariantMap))))
        return nullptr;
    // Connecting after CreateSession was sent loses no press, since the shortcut itself is
    // requested only in SessionCreated.
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"), shortcuts.get(),
                                          SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    return shortcuts;
}

PortalShortcuts::~PortalShortcuts() {
    // Without a session there is nothing to close. Otherwise the message is sent without waiting
    // for a reply.
    if (session_.isEmpty()) return;
    QDBusMessage close = QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                                        QStringLiteral("Close"));
    QDBusConnection::sessionBus().send(close);
}

// `token` must be the handle_token inside `args`, or the answer comes on a path nobody listens to.
// True means only that the message was sent; the portal's decision reaches `slot`.
bool PortalShortcuts::Call(const QString& method, const QList<QVariant>& args, const QString& token, const char* slot) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    bus.connect(kService, request_path(token), QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), this, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(args);
    return bus.send(call);
}

void PortalShortcuts::SessionCreated(uint response, const QVariantMap& results) {
    // Any value but 0 means the request was not granted. session_ then stays empty, so no shortcut
    // is requested and the destructor sends nothing.
    if (response != 0) return;
    // A string by the interface's description; some portals send an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    session_ = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                    : handle.toString();
    if (session_.isEmpty()) return;
    QVariantMap properties;
    properties.insert(QStringLiteral("description"), QStringLiteral("Dial the selected telephone number"));
    // Only a wish: the desktop may settle on another key, so Activated goes by the id and never by
    // the key.
    properties.insert(QStringLiteral("preferred_trigger"), Trigger(key_));
    QList<Shortcut> list{Shortcut(kShortcutId, properties)};
    QVariantMap options;
    const QString token = new_token();
    options.insert(QStringLiteral("handle_token"), token);
    // The path is wrapped as QDBusObjectPath so that it travels as D-Bus type "o"; a plain QString
    // would go out as "s" and not match the method's signature.
    Call(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(list), QString(), options}, token,
         SLOT(Bound(uint, QVariantMap)));
}

// A refusal is the user's answer in the desktop's own dialog: nothing more to tell them.
void PortalShortcuts::Bound(uint, const QVariantMap&) {}

void PortalShortcuts::Activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
    // The signal comes from the portal's common object and names its session, so both session and
    // id are compared. Calling an empty std::function would throw, hence the last test.
    if (session.path() == session_ && id == kShortcutId && pressed_) pressed_();
}
