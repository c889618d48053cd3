// The clipboard. X11 and Wayland have no viewer chain: every program that cares hears of every
// change by itself. So registering connects to QClipboard::dataChanged (and brings the one notice
// that Windows sends at registration, which Qt does not), leaving disconnects, and there is never
// a next viewer to pass notices to. On a Wayland session whose compositor offers data-control,
// the notices come from our own watcher of the compositor's selection instead, and the text is
// the one it read (platform/qt/wayland_clipboard.cpp).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/qt/qt_desktop.h"
#include "platform/qt/wayland_clipboard.h"

namespace {
constexpr ClipboardHandle kTextHandle = 1;

bool is_text_format(unsigned format) {
    return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT;
}

// On X11 a clipboard without an owner holds nothing. Asking the server is one round trip;
// asking Qt for the formats of such a clipboard also loads Qt's image plugins, to see whether
// one of the (no) formats is a picture, and that at every start with an empty clipboard.
bool x11_clipboard_has_no_owner() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    static constexpr char kName[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    bool none = owner && owner->owner == XCB_NONE;
    free(owner);
    free(atom);
    return none;
}

// Set once at start, before the desktop exists.
bool clipboard_depends_on_desktop = false;

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

bool choose_qt_platform_for_wayland() {
    if (!env_set("WAYLAND_DISPLAY")) return false;
    clipboard_depends_on_desktop = WaylandClipboard::Offered() == WaylandClipboard::Protocol::None;
    // XWayland announces itself in DISPLAY; without it Qt stays on Wayland.
    if (!env_set("QT_QPA_PLATFORM") && env_set("DISPLAY")) setenv("QT_QPA_PLATFORM", "xcb", 1);
    return clipboard_depends_on_desktop;
}

bool QtDesktop::ClipboardDependsOnDesktop() { return clipboard_depends_on_desktop; }

WindowHandle QtDesktop::SetClipboardViewer(WindowHandle wnd) {
    clipboard_viewer_ = wnd;
    // Qt's offscreen and minimal platforms (the tests') keep a clipboard of their own.
    const QString platform = QGuiApplication::platformName();
    if (!wayland_clipboard_ && !clipboard_connection_ && (platform == "wayland" || platform == "xcb"))
        wayland_clipboard_ = WaylandClipboard::Start([this] { ClipboardChanged(); });
    if (!wayland_clipboard_ && !clipboard_connection_)
        clipboard_connection_ = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                        [this] { ClipboardChanged(); });
    run_guarded([&] { deliver_message(wnd, WM_DRAWCLIPBOARD, 0, 0); });
    return 0;
}

bool QtDesktop::ChangeClipboardChain(WindowHandle wnd, WindowHandle) {
    if (wnd != clipboard_viewer_ || !wnd) return false;
    disconnect(clipboard_connection_);
    clipboard_connection_ = {};
    wayland_clipboard_.reset();
    clipboard_viewer_ = 0;
    return true;
}

// Only the clipboard proper counts, not the X11 primary selection that every text selection
// changes.
void QtDesktop::ClipboardChanged() {
    WindowHandle wnd = clipboard_viewer_;
    if (wnd) run_guarded([&] { deliver_message(wnd, WM_DRAWCLIPBOARD, 0, 0); });
}

// Password managers on Linux mark a secret with KDE's hint (KeePassXC sets it). A program that
// speaks Windows formats through Qt hands the exclusion format over as Qt's MIME type for a format
// it has no mapping for; it means the same.
bool QtDesktop::CopyMarkedSecret() {
    if (wayland_clipboard_) return wayland_clipboard_->Current().secret;
    if (x11_clipboard_has_no_owner()) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    return data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret" ||
           data->hasFormat(QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""));
}

bool QtDesktop::ReadCopiedText(std::string& text) {
    if (!IsClipboardFormatAvailable(CF_TEXT)) return false;
    if (!OpenClipboard(0)) return false;
    ClipboardHandle data = GetClipboardData(CF_TEXT);
    const char* bytes = data ? GlobalLock(data) : nullptr;
    text = bytes ? bytes : "";
    CloseClipboard();
    return true;
}

bool QtDesktop::PutTextOnClipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    return true;
}

// When the program that owned the clipboard quits, X11 leaves it empty and Qt reports a change:
// no text is then available, so nothing changes.
bool QtDesktop::IsClipboardFormatAvailable(unsigned format) {
    if (wayland_clipboard_) return is_text_format(format) && wayland_clipboard_->Current().has_text;
    if (x11_clipboard_has_no_owner()) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    if (is_text_format(format)) return data->hasText();
    if (format == CF_BITMAP) return data->hasImage();
    return false;
}

bool QtDesktop::OpenClipboard(WindowHandle) {
    if (clipboard_open_) return false;
    clipboard_open_ = true;
    return true;
}

ClipboardHandle QtDesktop::GetClipboardData(unsigned format) {
    if (!clipboard_open_ || !is_text_format(format)) return 0;
    if (wayland_clipboard_) {
        const WaylandClipboard::Content& now = wayland_clipboard_->Current();
        if (!now.has_text) return 0;
        clipboard_bytes_ = QString::fromUtf8(now.text).toLocal8Bit();
        return kTextHandle;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return 0;
    // The session's encoding stands where Windows would convert to the ANSI code page.
    clipboard_bytes_ = QGuiApplication::clipboard()->text().toLocal8Bit();
    return kTextHandle;
}

const char* QtDesktop::GlobalLock(ClipboardHandle h) {
    return h == kTextHandle && clipboard_open_ ? clipboard_bytes_.constData() : nullptr;
}

void QtDesktop::GlobalUnlock(ClipboardHandle) {}

bool QtDesktop::CloseClipboard() {
    if (!clipboard_open_) return false;
    clipboard_open_ = false;
    clipboard_bytes_.clear();
    return true;
}
