// The Linux desktop on Qt 6 Widgets: one QWidget per form, QPushButton and QLineEdit for the
// controls, QSystemTrayIcon for the notification icon, QClipboard for the clipboard and
// QMessageBox for the error box. The framework's Windows-shaped services are mapped onto what
// an X11 or Wayland session offers; where there is no equivalent, the comment says what stands in.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/qt/qt_program.h"

class NumberSocketListener;
class PortalShortcuts;
class THotKey;
class WaylandClipboard;

class QSessionManager;

class QtDesktop : public QObject, public QAbstractNativeEventFilter, public Desktop {
public:
    // Needs a QApplication; `exe_name` is the executable's path as started.
    explicit QtDesktop(std::string exe_name);
    ~QtDesktop() override;

    // The window of a form or control, or null.
    QWidget* WidgetFor(WindowHandle h) const;
    // The tray icon added for (window, id), or null. For tests and the session code.
    QSystemTrayIcon* TrayIconFor(WindowHandle wnd, unsigned id) const;
    // The menu handed to tray hosts that draw menus themselves; null without an icon.
    QMenu* HostMenuFor(WindowHandle wnd, unsigned id) const;

    // The session is ending (logout, shutdown): asks the main form, as Windows does with
    // WM_QUERYENDSESSION, every time. False when the form refused.
    bool QueryEndSession();
    // The session ends now: asks first unless the query of this same session end was
    // accepted, then tells the form (WM_ENDSESSION), which ends the message loop. Refused,
    // the program goes on.
    void EndSession();
    // A new session end (SIGTERM): an answer given to an earlier one, whose logout another
    // program then cancelled, does not count for it.
    void NewSessionEnd();
    // Takes SIGTERM, SIGINT and SIGHUP as a session end from now on.
    void WatchTermSignal();

    // --- Desktop ---
    std::string ExeName() override { return exe_name_; }
    // The locale of the environment the program was started in, as POSIX programs take it.
    bool UserPrefersGerman() override;
    void RunMessageLoop() override;
    void Terminate() override;
    void ShowErrorBox(const std::string& caption, const std::string& text) override;
    void ShowCommandLineText(const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text, bool yes_is_default = true) override;
    WindowHandle ApplicationWindow() override { return kApplicationWindow; }
    IconHandle ApplicationIcon() override { return kApplicationIcon; }
    WindowHandle CreateWindowFor(TWinControl& control) override;
    void DestroyWindowFor(TWinControl& control) override;
    void ControlChanged(TControl& control, TProp what) override;
    void FrameSize(int& dx, int& dy) override;
    // Qt scales the widgets itself on a high-DPI screen, so the program's figures stay as at 96.
    int WindowDpi(WindowHandle) override { return 96; }
    int TextWidth(const TFont& font, const std::string& text) override;
    void SetFocus(WindowHandle wnd) override;
    WindowHandle FocusedWindow() override;
    // An XDG autostart entry (platform/autostart_entry.h).
    bool StartsWithDesktop() override;
    bool SetStartWithDesktop(bool on) override;
    std::string StartWithDesktopPlace() override;
    // QDesktopServices: the browser the desktop's settings name (xdg-open's choice).
    bool OpenUrl(const std::string& url) override;
    long GetWindowLong(WindowHandle wnd, int index) override;
    long SetWindowLong(WindowHandle wnd, int index, long value) override;
    bool SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int x, int y, int cx, int cy,
                      unsigned flags) override;
    bool SetForegroundWindow(WindowHandle wnd) override;
    TPoint CursorPos() override;
    int TrackPopupMenu(TPopupMenu& menu, int x, int y) override;
    void MenuChanged(TPopupMenu& menu) override;
    WindowHandle SetClipboardViewer(WindowHandle wnd) override;
    bool ChangeClipboardChain(WindowHandle wnd, WindowHandle next) override;
    std::intptr_t SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                              std::intptr_t l) override;
    bool CopyMarkedSecret() override;
    bool ReadCopiedText(std::string& text) override;
    bool PutTextOnClipboard(const std::string& text) override;
    // The clipboard in the Windows shape the reading above goes through: a text or picture
    // format's presence, open (once at a time), the text's bytes (NUL-terminated, valid until
    // the close), close.
    bool IsClipboardFormatAvailable(unsigned format);
    bool OpenClipboard(WindowHandle owner);
    ClipboardHandle GetClipboardData(unsigned format);
    const char* GlobalLock(ClipboardHandle h);
    void GlobalUnlock(ClipboardHandle h);
    bool CloseClipboard();
    bool ShellNotifyIcon(unsigned message, const NotifyIconData& data) override;
    bool ClipboardDependsOnDesktop() override;
    bool RegisterHotKey(WindowHandle wnd, int id, const HotKey& key) override;
    bool UnregisterHotKey(WindowHandle wnd, int id) override;
    bool HotKeysNeedDesktopShortcut() override;
    void ReadSelectedText(std::function<void(bool has_text, const std::string& text)> done) override;
    bool HandOverNumber(const std::string& number) override;
    bool ShowRunningCopy() override;
    bool HandOverDialSelection() override;
    bool AcceptNumbers(WindowHandle form) override;
    void ReplyMessage(std::intptr_t result) override;
    void PostCall(std::function<void()> fn) override;
    void CallLater(int delay_ms, std::function<void()> fn) override;

    // The program's own picture, at the sizes a panel or menu asks for.
    static QIcon ProgramIcon();

    // Called by the form windows.
    void FormGeometryChanged(TForm& form, QWidget& w);
    void FormCloseRequested(TForm& form);
    // Enter or Escape that no control of the form took.
    void FormKeyPressed(TForm& form, char key);

private:
    static constexpr WindowHandle kApplicationWindow = 1;
    static constexpr IconHandle kApplicationIcon = 1;

    struct TrayIcon {
        // Declared before the icon, which refers to it, so that it goes last.
        std::unique_ptr<QMenu> host_menu;
        std::unique_ptr<QSystemTrayIcon> icon;
        unsigned callback = 0;
        bool has_callback = false;
    };
    struct Window {
        QPointer<QWidget> widget;
        TWinControl* control = nullptr;
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    void FrameExtentsChanged(WId window);
    // A press of a grabbed key (platform/qt/qt_hot_keys.cpp): true when it was one.
    bool HotKeyEvent(void* message);
    void ApplyForm(TForm& form, QWidget& w, TProp what);
    void ApplyControl(TControl& control, QWidget& w, TProp what);
    void ApplyFormBounds(TForm& form, QWidget& w);
    // A form that asked for a notification icon may hide only while a tray shows that icon.
    bool CanHide(WindowHandle wnd) const;
    void KeepReachable();
    void TrayActivated(WindowHandle wnd, unsigned id, int reason);
    void FillHostMenu(WindowHandle wnd, QMenu& menu);
    void ClipboardChanged();
    void CommitDataRequested(QSessionManager& manager);
    void NumberArrived(int connection, const std::string& number);  // platform/qt/qt_links.cpp
    void StopAcceptingNumbers();

    std::string exe_name_;
    QIcon program_icon_;  // loaded once: the window and every icon update share it
    WindowHandle next_handle_ = 0x100;
    std::map<WindowHandle, Window> windows_;
    std::map<WindowHandle, long> ex_styles_;
    int applying_ = 0;  // >0 while we move or size a window ourselves
    QMargins frame_;    // the window manager's frame, once a form has been shown in one
    unsigned frame_extents_atom_ = 0;  // X11's _NET_FRAME_EXTENTS; 0 elsewhere

    std::map<std::pair<WindowHandle, unsigned>, std::unique_ptr<TrayIcon>> tray_icons_;

    WindowHandle clipboard_viewer_ = 0;
    QMetaObject::Connection clipboard_connection_;
    // On a Wayland session whose compositor offers data-control: every change, read by us.
    std::unique_ptr<WaylandClipboard> wayland_clipboard_;
    QByteArray clipboard_bytes_;
    bool clipboard_open_ = false;

    bool session_query_accepted_ = false;
    bool terminating_ = false;
    bool loop_running_ = false;

    // The keys grabbed on X11's root window, each with every lock-key variant of its modifiers.
    struct GrabbedKey {
        WindowHandle wnd = 0;
        int id = 0;
        unsigned char keycode = 0;
        uint16_t modifiers = 0;  // X11's modifier bits
    };
    std::vector<GrabbedKey> grabbed_keys_;
    // On a Wayland session whose desktop portal offers GlobalShortcuts: the one key bound there.
    std::unique_ptr<PortalShortcuts> portal_shortcuts_;
    WindowHandle portal_wnd_ = 0;
    int portal_id_ = 0;
    int portal_offered_ = -1;  // asked once: -1 not yet, else 0 or 1
    bool PortalOffered();

    std::unique_ptr<NumberSocketListener> number_listener_;  // where later starts hand numbers to
    WindowHandle number_taker_ = 0;
    int number_connection_ = -1;    // the hand-over being handled, until answered
};

// The key field's widget (platform/qt/qt_hot_keys.cpp).
QWidget* make_hot_key_field(QWidget* parent, THotKey& control);

// The running Qt desktop.
QtDesktop& qt_desktop();
// Installs the desktop that desktop() returns from now on; main() calls it once after
// constructing the QApplication, tests once per test binary.
void install_qt_desktop(std::unique_ptr<QtDesktop> d);


// On a Wayland session: Qt's platform for this start, chosen before QApplication exists. Where
// the compositor offers no data-control, a program on Wayland hears of clipboard changes only
// while it has the focus, and XWayland (Qt's xcb) is the better chance; where it does, our own
// connection watches the clipboard on either platform, and XWayland keeps what a Wayland window
// cannot have (its saved position, its place off the task bar). A platform the user chose with
// QT_QPA_PLATFORM is kept. True when the clipboard can be watched only as the desktop allows.
bool choose_qt_platform_for_wayland();
