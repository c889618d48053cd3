// The desktop a build runs on: headless (tests), Qt (Linux) or Win32. Exactly one backend
// library is linked into an executable and defines desktop(). The framework classes forward
// every visible change here; the Windows services keep their Windows shape and meaning.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/forms.h"
#include "platform/hot_key.h"
#include "platform/messages.h"

// The notification-icon record as the program fills it (the ANSI shape of NOTIFYICONDATA up to
// and including the balloon fields). Each desktop maps it to what it offers.
struct NotifyIconData {
    std::uint32_t cbSize = 0;
    WindowHandle hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    IconHandle hIcon = 0;
    char szTip[128] = {};
    std::uint32_t dwState = 0;
    std::uint32_t dwStateMask = 0;
    char szInfo[256] = {};
    std::uint32_t uTimeoutOrVersion = 0;
    char szInfoTitle[64] = {};
    std::uint32_t dwInfoFlags = 0;
};
// cbSize tells the shell which version of the record it gets; these are the sizes of that layout.
static_assert(sizeof(void*) != 4 || sizeof(NotifyIconData) == 488, "NOTIFYICONDATAA up to dwInfoFlags");
static_assert(sizeof(void*) != 8 || sizeof(NotifyIconData) == 504, "NOTIFYICONDATAA up to dwInfoFlags");

class Desktop {
public:
    virtual ~Desktop() = default;

    // --- application ---
    // Full path of the running executable as it was started (a link is not resolved).
    virtual std::string ExeName() = 0;
    // Runs until Terminate(); user input and notices arrive as calls on the framework classes.
    virtual void RunMessageLoop() = 0;
    virtual void Terminate() = 0;
    // Tells the user who started the program from a command line what was asked for there
    // (usage, the version): standard output where there is one, else a box with an OK button.
    virtual void ShowCommandLineText(const std::string& text) = 0;
    // A modal error box with an error icon and an OK button; returns when it is closed. The text
    // is shown as plain text, cut with "…" past kBoxTextChars characters or kBoxTextLines
    // lines (platform/box_text.h).
    virtual void ShowErrorBox(const std::string& caption, const std::string& text) = 0;
    // The same box with a warning icon and the buttons Yes and No; true for Yes. Closing it
    // otherwise counts as No. `yes_is_default`: Enter answers Yes, else No; a question whose yes
    // cannot be taken back on a whim (trusting a certificate) has No as its default.
    virtual bool AskYesNo(const std::string& caption, const std::string& text, bool yes_is_default = true) = 0;
    // The local time, broken down: what the event log stamps its lines with.
    virtual std::tm LocalNow() {
        std::time_t t = std::time(nullptr);
        std::tm out{};
#if defined(_WIN32)
        localtime_s(&out, &t);
#else
        localtime_r(&t, &out);
#endif
        return out;
    }
    // Whether the user's desktop speaks German: what a first start, without a settings file to
    // name the language, speaks and writes into the new file. False where it cannot tell.
    virtual bool UserPrefersGerman() = 0;
    // The window that carries the program's taskbar button (0 where there is none).
    virtual WindowHandle ApplicationWindow() = 0;
    virtual IconHandle ApplicationIcon() = 0;

    // --- windows and controls ---
    // Creates the window of a form (top level) or of a control (inside its parent's window).
    virtual WindowHandle CreateWindowFor(TWinControl& control) = 0;
    virtual void DestroyWindowFor(TWinControl& control) = 0;
    // Makes one property change of a control visible.
    virtual void ControlChanged(TControl& control, TProp what) = 0;
    // Width and height that the frame adds to a form's client area.
    virtual void FrameSize(int& dx, int& dy) = 0;
    // Pixels that `text` takes drawn in `font` on one line, as a button draws its caption; 0 for
    // an empty text (and where the desktop cannot measure, which then shows as a cut caption).
    virtual int TextWidth(const TFont& font, const std::string& text) = 0;
    // Gives the control's window the keyboard focus; the window that has it now, 0 for none of
    // ours.
    virtual void SetFocus(WindowHandle wnd) = 0;
    virtual WindowHandle FocusedWindow() = 0;
    // Dots per inch of the screen the window is on, as the window's pixel figures should be
    // scaled from 96; 96 where the desktop scales by itself or cannot tell.
    virtual int WindowDpi(WindowHandle wnd) = 0;
    // The system's own answer to a message that the form's handlers left alone (painting, the
    // frame, the cursor, ...); 0 where the desktop has none.
    virtual std::intptr_t DefWindowProc(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) {
        return 0;
    }

    // --- Windows services (same contract as the Win32 calls of the same name) ---
    virtual long GetWindowLong(WindowHandle wnd, int index) = 0;
    virtual long SetWindowLong(WindowHandle wnd, int index, long value) = 0;
    virtual bool SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int x, int y, int cx,
                              int cy, unsigned flags) = 0;
    virtual bool SetForegroundWindow(WindowHandle wnd) = 0;
    virtual TPoint CursorPos() = 0;
    // Shows the menu at screen coordinates and returns the chosen item's index, or -1.
    virtual int TrackPopupMenu(TPopupMenu& menu, int x, int y) = 0;
    // An item of `menu` changed its caption or whether it can be chosen. Desktops that hand a
    // copy of the menu to others (a tray host that draws it) update the copy; others read the
    // menu afresh whenever it opens.
    virtual void MenuChanged(TPopupMenu& /*menu*/) {}

    virtual WindowHandle SetClipboardViewer(WindowHandle wnd) = 0;
    virtual bool ChangeClipboardChain(WindowHandle wnd, WindowHandle next) = 0;
    virtual std::intptr_t SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                      std::intptr_t l) = 0;
    // Whether the copy now on the clipboard asks clipboard monitors to leave it alone, as a
    // password manager marks a secret it copies. Asked before the text is read, so that such a
    // copy is never read.
    virtual bool CopyMarkedSecret() = 0;
    // The copied text in the platform's text bytes (the ANSI code page on Windows, UTF-8
    // elsewhere); false when there is no text (a picture, files, an empty clipboard) or another
    // window holds the clipboard now. A text its owner fails to hand over reads as empty.
    virtual bool ReadCopiedText(std::string& text) = 0;
    // Puts `text` (the platform's text bytes, lines ending in LF) on the clipboard for the user
    // to paste elsewhere; false when the clipboard could not be had. The program's own watcher
    // hears of it like any other copy.
    virtual bool PutTextOnClipboard(const std::string& text) = 0;

    virtual bool ShellNotifyIcon(unsigned message, const NotifyIconData& data) = 0;

    // Whether the desktop decides if the program hears of a copy at all (a Wayland compositor
    // that lets no program watch the clipboard): the user is told once at start.
    virtual bool ClipboardDependsOnDesktop() { return false; }

    // --- a key for the whole desktop, and the text selected anywhere ---
    // Sends `wnd` WM_HOTKEY with `id` in WParam whenever `key` is pressed, whatever window has
    // the focus, as RegisterHotKey does; one registration per (wnd, id). False when the desktop
    // refuses: another program holds the combination, or no program may take keys here.
    virtual bool RegisterHotKey(WindowHandle wnd, int id, const HotKey& key) = 0;
    // Ends a registration; false when there was none.
    virtual bool UnregisterHotKey(WindowHandle wnd, int id) = 0;
    // Whether a key reaches the program here only through a shortcut the user sets in the
    // desktop's own settings to start the program with --dial-selection: RegisterHotKey then
    // refuses every key.
    virtual bool HotKeysNeedDesktopShortcut() { return false; }
    // Asks for the text selected now in whatever window (in the platform's text bytes). The
    // selection's owner is asked and may take its time or never answer, so nothing here waits:
    // `done` runs on the GUI thread, always after the call has returned, with true and the text,
    // or false when nothing is selected, the selection holds no text or its owner did not hand
    // it over within about a second. A desktop may also never call it: the caller keeps its
    // own deadline (kSelectionReadMs).
    virtual void ReadSelectedText(std::function<void(bool has_text, const std::string& text)> done) = 0;
    // Whether the clipboard's change being told now is one the desktop makes itself for a moment
    // (to take the selection where the only way is a copy): the clipboard watcher leaves it alone.
    virtual bool ClipboardChangeIsTransient() { return false; }

    // --- numbers handed from one start of the program to another (links, "--dial") ---
    // Hands `number` to the running program of the same user, which gets it at its main form
    // as WM_COPYDATA tagged kNumberCopyData; true once that program took it. False when none
    // runs, or it did not answer in time: the caller then starts as usual and dials, so false
    // also promises that the other program will not dial this number.
    virtual bool HandOverNumber(const std::string& number) = 0;
    // Asks the running program of the same user to show its window (WM_COPYDATA tagged
    // kShowWindowCopyData, no bytes); true once it did. False when none runs or it did not
    // answer in time: the caller then starts as usual.
    virtual bool ShowRunningCopy() = 0;
    // Asks the running program of the same user to dial the selected text, as its key would
    // (WM_COPYDATA tagged kDialSelectionCopyData, no bytes); true once it took the request.
    // False when none runs or it did not answer in time.
    virtual bool HandOverDialSelection() = 0;
    // Lets later starts hand numbers to `form`; false when this desktop cannot offer that now
    // (no runtime folder, another copy already listening), which costs only the hand-over.
    virtual bool AcceptNumbers(WindowHandle form) = 0;
    // Answers the message being handled now (ReplyMessage), so that its sender goes on while
    // the handler still works; a later return value is then ignored.
    virtual void ReplyMessage(std::intptr_t result) = 0;

    // --- starting with the user's desktop ---
    // Whether the user's desktop starts this program when the user logs in: its entry there
    // exists and names this executable.
    virtual bool StartsWithDesktop() = 0;
    // Makes or removes that entry; false when the system refused (nothing is then changed). An
    // entry that names another program is replaced when `on`, and left alone otherwise.
    virtual bool SetStartWithDesktop(bool on) = 0;
    // Where the entry is kept, as a user would look for it: a file, or a registry value.
    virtual std::string StartWithDesktopPlace() = 0;

    // --- the user's browser ---
    // Hands `url` (an http or https address, in the platform's text bytes) to the desktop, which
    // opens it in the user's browser; false when the desktop refused or has no program for it.
    virtual bool OpenUrl(const std::string& url) = 0;

    // --- work handed to the GUI thread (network waits run elsewhere and report back here) ---
    // Runs `fn` on the GUI thread from the message loop, after the calls posted before it.
    // Safe from any thread. Calls still queued when the program ends are dropped, not run.
    virtual void PostCall(std::function<void()> fn) = 0;
    // Runs `fn` once on the GUI thread after `delay_ms` or a little later; called on the GUI
    // thread. The program ends without waiting for it.
    virtual void CallLater(int delay_ms, std::function<void()> fn) = 0;
};

// WM_COPYDATA's tag for a number handed over by another start ("TQLN").
constexpr std::uintptr_t kNumberCopyData = 0x54514C4E;
// WM_COPYDATA's tag for a later start without a number, which wants the window shown ("TQLW").
constexpr std::uintptr_t kShowWindowCopyData = 0x54514C57;

// How long the selection's owner has to hand the text over before the key gives up on it.
constexpr int kSelectionReadMs = 1000;

// WM_COPYDATA's tag for a later start with --dial-selection ("TQLS").
constexpr std::uintptr_t kDialSelectionCopyData = 0x54514C53;

// The linked desktop.
Desktop& desktop();

// Hands a message to the form or control whose window is `wnd` (through its WindowProc) and
// returns the result; 0 when no such window exists. Desktops call this for window messages.
std::intptr_t deliver_message(WindowHandle wnd, unsigned msg, std::uintptr_t w, std::intptr_t l);

// Runs an event handler the way the message loop does: an exception that leaves it is shown in
// the application's error box and the program carries on. Desktops wrap user input in it.
void run_guarded(void (*fn)(void*), void* data);
template <class F>
void run_guarded(F&& f) {
    run_guarded([](void* d) { (*static_cast<F*>(d))(); }, &f);
}
