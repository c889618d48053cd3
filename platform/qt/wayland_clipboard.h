// The clipboard of a Wayland session, watched through the compositor's data-control protocol.
// A Wayland compositor tells an ordinary program of clipboard changes only while one of its
// windows has the keyboard focus, so a program that sits in the notification area would never
// hear of a copy. Clipboard managers get every change through data-control instead:
// ext-data-control-v1 (wayland-protocols) or its forerunner zwlr-data-control-unstable-v1
// (wlroots); KDE Plasma and the wlroots compositors (sway and others) offer them, GNOME does not.
//
// The watcher has its own connection to the compositor, whatever platform Qt itself runs on, and
// reads each new clipboard content through a pipe on the GUI thread without waiting for it.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class WaylandClipboard : public QObject {
public:
    enum class Protocol { None, Ext, Wlr };

    // What the clipboard holds, once read: text, or a password manager's secret (then nothing
    // else was read), or neither (empty, a picture, files, a text too long or not delivered).
    struct Content {
        bool secret = false;
        bool has_text = false;
        QByteArray text;
    };

    // Which data-control protocol the compositor of this session offers; None without a Wayland
    // session (WAYLAND_DISPLAY unset or not answering) or when it offers neither. A short
    // round trip; used before Qt chooses its platform.
    static Protocol Offered();

    // Connects and starts watching; null when Offered() would say None. `changed` runs on the
    // GUI thread each time a new content has been read (the first one shortly after start).
    static std::unique_ptr<WaylandClipboard> Start(std::function<void()> changed);

    ~WaylandClipboard() override;

    const Content& Current() const { return current_; }

    // The primary selection's text (what marking text anywhere sets), read now: waits for its
    // owner at most kReadTimeoutMs. False when nothing is marked, the selection holds no text,
    // is marked as a password, is too long or was not delivered in time.
    bool ReadPrimaryText(QByteArray& text);

    // The longest text taken; a longer one counts as no text, so a huge copy neither stalls nor
    // floods the program (a telephone number is a few dozen bytes).
    static constexpr int kMaxText = 1 << 20;
    // How long the program that owns the clipboard may take to hand over its content.
    static constexpr int kReadTimeoutMs = 2000;

    class Impl;

private:
    explicit WaylandClipboard(std::unique_ptr<Impl> impl);
    friend class Impl;

    std::unique_ptr<Impl> impl_;
    Content current_;
};
