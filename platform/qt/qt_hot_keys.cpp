// The key for the whole desktop and the selected text on Linux. On X11 the key is a passive grab
// on the root window, which the X server gives to one client per combination; the selected
// text is the PRIMARY selection, which any marking of text sets. On a Wayland session no
// program may grab keys: the desktop portal's GlobalShortcuts binds one where the desktop
// offers it, and elsewhere the desktop's own shortcut starts the program with
// --dial-selection. The selection is then the primary selection, read through data-control
// where the compositor offers it.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog_controls.h"
#include "platform/number_socket.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/portal_shortcuts.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/wayland_clipboard.h"

namespace {

// Qt's key and the Windows virtual-key code the framework speaks, with the X keysym that
// produces it: for the keys a combination may end in (platform/hot_key.h).
struct KeyName {
    int qt;
    unsigned vk;
    xcb_keysym_t keysym;
};
constexpr KeyName kKeys[] = {
    {Qt::Key_Space, 0x20, 0x0020},    {Qt::Key_PageUp, 0x21, 0xff55}, {Qt::Key_PageDown, 0x22, 0xff56},
    {Qt::Key_End, 0x23, 0xff57},      {Qt::Key_Home, 0x24, 0xff50},   {Qt::Key_Left, 0x25, 0xff51},
    {Qt::Key_Up, 0x26, 0xff52},       {Qt::Key_Right, 0x27, 0xff53},  {Qt::Key_Down, 0x28, 0xff54},
    {Qt::Key_Insert, 0x2D, 0xff63},   {Qt::Key_Delete, 0x2E, 0xffff}, {Qt::Key_Pause, 0x13, 0xff13},
};

unsigned vk_of_qt_key(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + static_cast<unsigned>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + static_cast<unsigned>(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + static_cast<unsigned>(key - Qt::Key_F1);
    for (const KeyName& k : kKeys)
        if (k.qt == key) return k.vk;
    return 0;
}

xcb_keysym_t keysym_of_vk(unsigned vk) {
    if (vk >= 'A' && vk <= 'Z') return 'a' + (vk - 'A');  // the unshifted letter
    if (vk >= '0' && vk <= '9') return vk;
    if (vk >= 0x70 && vk <= 0x87) return 0xffbe + (vk - 0x70);  // XK_F1 ...
    for (const KeyName& k : kKeys)
        if (k.vk == vk) return k.keysym;
    return 0;
}

// Qt tells the key itself apart from Shift's work: Shift+1 arrives as "!", with the key code of
// the key pressed only on some keyboards, so the native virtual key decides where Qt has one.
unsigned vk_of_event(const QKeyEvent& e) {
    unsigned vk = vk_of_qt_key(e.key());
    if (vk) return vk;
    const quint32 keysym = e.nativeVirtualKey();
    if (keysym >= 'a' && keysym <= 'z') return 'A' + (keysym - 'a');
    if (keysym >= 'A' && keysym <= 'Z') return keysym;
    if (keysym >= '0' && keysym <= '9') return keysym;
    return 0;
}

// The key field: shows the combination and takes the next one pressed in it. Backspace or
// Delete alone clear it; Tab still moves on.
class HotKeyField : public QLineEdit {
public:
    HotKeyField(QWidget* parent, THotKey& control) : QLineEdit(parent), control_(control) { setReadOnly(true); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const Qt::KeyboardModifiers mods = e->modifiers();
        const int key = e->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            QLineEdit::keyPressEvent(e);
            return;
        }
        e->accept();
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !(mods & ~Qt::KeypadModifier)) {
            run_guarded([this] { control_.UserPressed(HotKey{}); });
            return;
        }
        HotKey pressed;
        pressed.key = vk_of_event(*e);
        if (!pressed.key) return;  // a modifier alone, so far
        if (mods & Qt::ControlModifier) pressed.modifiers |= MOD_CONTROL;
        if (mods & Qt::AltModifier) pressed.modifiers |= MOD_ALT;
        if (mods & Qt::ShiftModifier) pressed.modifiers |= MOD_SHIFT;
        if (mods & Qt::MetaModifier) pressed.modifiers |= MOD_WIN;
        run_guarded([&] { control_.UserPressed(pressed); });
    }

private:
    THotKey& control_;
};

xcb_connection_t* x11_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool wayland_session() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name && *name;
}

// The X modifier bits of the framework's, and the lock keys whose state must not matter: a
// grab is for one exact set of modifiers, so each combination of CapsLock (Lock) and NumLock
// (Mod2 on every keyboard map in use) is grabbed as well.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kLockBits = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

uint16_t x11_modifiers(unsigned mods) {
    uint16_t m = 0;
    if (mods & MOD_SHIFT) m |= XCB_MOD_MASK_SHIFT;
    if (mods & MOD_CONTROL) m |= XCB_MOD_MASK_CONTROL;
    if (mods & MOD_ALT) m |= XCB_MOD_MASK_1;
    if (mods & MOD_WIN) m |= XCB_MOD_MASK_4;
    return m;
}

// The first key code whose map holds `keysym`, or 0.
xcb_keycode_t keycode_of(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < per && !found; ++j)
            if (syms[i * per + j] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    std::free(map);
    return found;
}

xcb_window_t root_of(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// What became of a fetch of the PRIMARY selection.
enum class PrimaryFetch { Text, NoText, NoAnswer };

// The fetch gives up a little after the caller's own deadline, so that an answer it gets never
// comes after the caller told the user none came.
constexpr int kPrimaryFetchMs = kSelectionReadMs + 250;
// A telephone number is a few dozen bytes: a longer text is cut here, and one the owner would
// hand over in pieces (INCR, for large texts) counts as none.
constexpr uint32_t kPrimaryMaxBytes = 64 * 1024;

xcb_atom_t intern_atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The next event, waiting until `deadline` at most; null when it passed or the connection broke.
xcb_generic_event_t* event_before(xcb_connection_t* c, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) return event;
        if (xcb_connection_has_error(c)) return nullptr;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

// Asks the selection's owner for its text as UTF-8 on a connection of its own, so that an owner
// that never answers holds up this thread only, and that only until the deadline.
PrimaryFetch fetch_primary_on(xcb_connection_t* c, int screen_number, std::string& text) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return PrimaryFetch::NoText;
    const xcb_window_t root = screens.data->root;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    if (!owned) return PrimaryFetch::NoText;  // nothing is marked anywhere
    const xcb_atom_t utf8 = intern_atom(c, "UTF8_STRING");
    const xcb_atom_t target = intern_atom(c, "TELQUORIN_SELECTION");
    const xcb_atom_t incr = intern_atom(c, "INCR");
    if (utf8 == XCB_ATOM_NONE || target == XCB_ATOM_NONE) return PrimaryFetch::NoText;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(c, window, XCB_ATOM_PRIMARY, utf8, target, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPrimaryFetchMs);
    while (xcb_generic_event_t* event = event_before(c, deadline)) {
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
            std::free(event);
            continue;
        }
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        const bool converted = notify->requestor == window && notify->property != XCB_ATOM_NONE;
        const bool ours = notify->requestor == window;
        std::free(event);
        if (!ours) continue;
        if (!converted) return PrimaryFetch::NoText;  // the owner has no text to give
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, target, XCB_GET_PROPERTY_TYPE_ANY, 0, kPrimaryMaxBytes / 4), nullptr);
        PrimaryFetch result = PrimaryFetch::NoText;
        if (reply && reply->type != incr && reply->format == 8) {
            const char* bytes = static_cast<const char*>(xcb_get_property_value(reply));
            text.assign(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            result = PrimaryFetch::Text;
        }
        std::free(reply);
        return result;
    }
    return xcb_connection_has_error(c) ? PrimaryFetch::NoText : PrimaryFetch::NoAnswer;
}

PrimaryFetch fetch_primary_selection(std::string& text) {
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    PrimaryFetch result = PrimaryFetch::NoText;
    if (!xcb_connection_has_error(c)) result = fetch_primary_on(c, screen_number, text);
    xcb_disconnect(c);
    return result;
}

}  // namespace

QWidget* make_hot_key_field(QWidget* parent, THotKey& control) { return new HotKeyField(parent, control); }

bool QtDesktop::PortalOffered() {
    if (portal_offered_ < 0) portal_offered_ = PortalShortcuts::Offered() ? 1 : 0;
    return portal_offered_ == 1;
}

bool QtDesktop::HotKeysNeedDesktopShortcut() { return wayland_session() && !PortalOffered(); }

// On Wayland the portal's desktop asks the user itself, and may bind another key than the one
// asked for; one key at a time is all the program needs.
bool QtDesktop::RegisterHotKey(WindowHandle wnd, int id, const HotKey& key) {
    if (wayland_session()) {
        if (!key || !PortalOffered() || portal_shortcuts_) return false;
        portal_shortcuts_ = PortalShortcuts::Bind(key, [this, wnd, id] {
            PostCall([wnd, id] { deliver_message(wnd, WM_HOTKEY, static_cast<std::uintptr_t>(id), 0); });
        });
        if (!portal_shortcuts_) return false;
        portal_wnd_ = wnd;
        portal_id_ = id;
        return true;
    }
    xcb_connection_t* c = x11_connection();
    if (!c || !key) return false;
    for (const GrabbedKey& g : grabbed_keys_)
        if (g.wnd == wnd && g.id == id) return false;
    const xcb_keycode_t keycode = keycode_of(c, keysym_of_vk(key.key));
    if (!keycode) return false;  // the keyboard has no such key
    const uint16_t mods = x11_modifiers(key.modifiers);
    const xcb_window_t root = root_of(c);
    // Another client's grab of the same combination fails with BadAccess.
    std::vector<uint16_t> grabbed;
    for (uint16_t lock : kLockVariants) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, mods | lock, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::free(error);
            for (uint16_t done : grabbed) xcb_ungrab_key(c, keycode, root, mods | done);
            xcb_flush(c);
            return false;
        }
        grabbed.push_back(lock);
    }
    grabbed_keys_.push_back({wnd, id, keycode, mods});
    return true;
}

bool QtDesktop::UnregisterHotKey(WindowHandle wnd, int id) {
    if (portal_shortcuts_ && portal_wnd_ == wnd && portal_id_ == id) {
        portal_shortcuts_.reset();
        return true;
    }
    for (auto it = grabbed_keys_.begin(); it != grabbed_keys_.end(); ++it) {
        if (it->wnd != wnd || it->id != id) continue;
        if (xcb_connection_t* c = x11_connection()) {
            for (uint16_t lock : kLockVariants) xcb_ungrab_key(c, it->keycode, root_of(c), it->modifiers | lock);
            xcb_flush(c);
        }
        grabbed_keys_.erase(it);
        return true;
    }
    return false;
}

// Called from the native event filter. The window hears of the key from the event loop, not
// from inside the filter, as of any other message.
bool QtDesktop::HotKeyEvent(void* message) {
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* press = static_cast<xcb_key_press_event_t*>(message);
    for (const GrabbedKey& g : grabbed_keys_) {
        if (g.keycode != press->detail || (press->state & ~kLockBits & 0xff) != g.modifiers) continue;
        const WindowHandle wnd = g.wnd;
        const int id = g.id;
        PostCall([wnd, id] { deliver_message(wnd, WM_HOTKEY, static_cast<std::uintptr_t>(id), 0); });
        return true;
    }
    return false;
}

// The text a user marked last, anywhere: what a middle click would paste. On X11 it is fetched
// beside the window: Qt's own clipboard would wait on the GUI thread for an owner that may never
// answer.
void QtDesktop::ReadSelectedText(std::function<void(bool has_text, const std::string& text)> done) {
    if (wayland_clipboard_) {
        QByteArray bytes;
        const bool has_text = wayland_clipboard_->ReadPrimaryText(bytes);
        const std::string text = has_text ? bytes.toStdString() : std::string();
        PostCall([done = std::move(done), has_text, text] { done(has_text, text); });
        return;
    }
    if (!x11_connection()) {
        PostCall([done = std::move(done)] { done(false, std::string()); });
        return;
    }
    std::thread([this, done = std::move(done)] {
        std::string text;
        switch (fetch_primary_selection(text)) {
        case PrimaryFetch::Text:
            PostCall([done, text] { done(true, text); });
            break;
        case PrimaryFetch::NoText:
            PostCall([done] { done(false, std::string()); });
            break;
        case PrimaryFetch::NoAnswer:
            break;  // the caller's own deadline has told the user by now
        }
    }).detach();
}

// The line "selection" on the socket: no number, since only a plus and digits make one.
bool QtDesktop::HandOverDialSelection() { return number_socket_send(kDialSelectionRequest); }
