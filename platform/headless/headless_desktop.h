// The in-memory desktop for tests: it keeps what a user would have seen (windows, error boxes,
// the notification icon, menus) and lets a test drive the program as a user would.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/dialog_controls.h"
#include "platform/headless/headless_keychain.h"

class HeadlessDesktop : public Desktop {
public:
    // Frame added to a form's client area: 4 pixels at each side and a 20-pixel caption bar
    // with a 4-pixel bottom edge. Fixed, so outer and client sizes are predictable and a
    // form's minimum outer size means something: 100 x 50 outside is 92 x 26 inside.
    static constexpr int kFrameWidth = 8;
    static constexpr int kFrameHeight = 24;
    static constexpr WindowHandle kApplicationWindow = 1;
    static constexpr IconHandle kApplicationIcon = 0xA11;

    // Forgets everything from an earlier run; the executable's path stays.
    void Reset();

    // --- driver ---
    std::string exe_name = "/opt/telquorin/telquorin";
    // Runs inside RunMessageLoop, as the user's actions; the loop returns when it returns.
    std::function<void()> loop_script;
    // Every box shown, with its text as shown (cut as the real desktops cut it).
    struct ErrorBox {
        std::string caption;
        std::string text;
        bool question = false;  // asked with Yes and No
        bool yes_is_default = false;  // a question whose default button (Enter) is Yes
    };
    std::vector<ErrorBox> error_boxes;
    bool answer_yes = false;  // the user's answer to every question box
    // What the program told a command-line user (usage, version), in order.
    std::vector<std::string> command_line_texts;
    std::function<std::tm()> local_now;  // the local time; the system's while empty
    // The desktop's language, as UserPrefersGerman tells it: German unless a test says otherwise,
    // the language a settings file without the key reads as.
    bool user_prefers_german = true;
    bool loop_ran = false;
    // Runs whenever a window is about to be created; a test may raise from it.
    std::function<void(TWinControl&)> on_create_window;
    bool terminated = false;

    // User input, run as the message loop runs handlers (exceptions become error boxes).
    void Click(TButton& b);
    // The field's whole text after the user's keys.
    void Type(TEdit& e, const std::string& text);
    // Enter in the field.
    void PressEnter(TEdit& e);
    void ChooseMenuItem(TMenuItem& item);
    // The user ticks or clears a check box.
    void Toggle(TCheckBox& box);
    // The user picks item `i` of a drop-down list.
    void Choose(TComboBox& box, int i);
    // The user clicks tab `i` of a tab strip; the focus stays where it was, as Qt keeps it.
    void ChooseTab(TTabControl& strip, int i);
    // Ctrl+Tab, or with `shift` Ctrl+Shift+Tab, wherever the focus is in the form.
    void PressCtrlTab(TForm& form, bool shift = false);
    // The user clicks row `i` of a list view (selects it), double-clicks it (opens it), or
    // presses the right button on it (selects it and asks for its context menu at the cursor).
    void ClickRow(TListView& list, int i);
    void DoubleClickRow(TListView& list, int i);
    void RightClickRow(TListView& list, int i);
    // A key pressed where the focus is: Enter ('\r') or Escape ('\x1b'), as the real desktops
    // report them (Enter in a field to the field, else to its form; Enter on a button presses it;
    // Enter in a list view opens its selected row, and goes to the form where none is).
    void PressKey(TForm& form, char key);
    // The user presses a combination in a key field ({} for the key that clears it).
    void PressKeys(THotKey& field, const HotKey& key);
    // The user resizes or moves the window.
    void UserSetBounds(TForm& f, int l, int t, int w, int h);
    // The user asks the window to close (a close box, Alt+F4).
    void UserClose(TForm& f);

    // What a window shows, as the real desktops show it: taken from the control when its window
    // is made and kept up to date from every change the framework forwards and every user action
    // above. A negative width or height shows as none. Forms are sizeable tool windows without
    // caption boxes, as on the real desktops; `topmost` once placed so (the program places
    // only the stacking: position and size go through the framework).
    struct ShownWindow {
        bool form = false;
        int left = 0, top = 0, width = 0, height = 0;  // a form's outer rectangle
        std::string text;
        bool visible = false;  // its own flag, whether or not its parent shows
        bool enabled = true;
        TFont font;
        bool topmost = false;
        bool checked = false;    // a check box's mark
        char password_char = 0;  // an edit field shows this in place of each character
        std::vector<std::string> items;  // a drop-down list's items, or a tab strip's tabs
        int item_index = -1;             // ... and the one it shows, -1 for none (a list view's row too)
        std::vector<TListColumn> columns;  // a list view's columns
        TListView::TRows rows;             // ... and its rows
        int list_shown_whole = 0;          // ... how often it was drawn anew whole
    };
    // The window's record, or null when there is no such window.
    const ShownWindow* Shown(WindowHandle wnd) const;
    // A window message sent by the system (the session-end query, a clipboard notice, ...).
    std::intptr_t Send(WindowHandle wnd, unsigned msg, std::uintptr_t w, std::intptr_t l);

    // Topmost placements, foreground requests, menus shown.
    struct WindowPosCall {
        WindowHandle wnd, insert_after;
        int x, y, cx, cy;
        unsigned flags;
    };
    std::vector<WindowPosCall> window_pos_calls;
    std::vector<WindowHandle> foreground_calls;
    TPoint cursor{0, 0};
    struct MenuShown {
        std::vector<std::string> captions;
        int x, y;
        std::vector<bool> enabled;  // per item: false where it shows greyed
    };
    std::vector<MenuShown> menus_shown;
    int menu_choice = -1;  // what the user picks in the next menu, -1 for none
    std::map<WindowHandle, long> ex_styles;

    // Notification icon calls, as made.
    struct NotifyCall {
        unsigned message;
        NotifyIconData data;
    };
    std::vector<NotifyCall> notify_calls;
    // The icons in the notification area, as the shell keeps them from those calls. It accepts
    // only a record whose cbSize is the size of ours.
    struct TrayIcon {
        WindowHandle wnd = 0;
        unsigned id = 0;
        unsigned callback_message = 0;  // 0 until given with NIF_MESSAGE
        IconHandle icon = 0;
        std::string tip;
    };
    std::vector<TrayIcon> tray_icons;
    // The notices shown at an icon (NIF_INFO), in order.
    struct Balloon {
        std::string title;
        std::string text;
        unsigned info_flags = 0;  // NIIF_INFO, NIIF_WARNING
    };
    std::vector<Balloon> balloons;
    // The user does something with the mouse at the (first) icon, such as WM_LBUTTONDBLCLK: the
    // shell sends the icon's callback message with the icon's id and the mouse message in LParam.
    // False when there is no icon or it has no callback message.
    bool TrayMouse(unsigned mouse_message);
    // The user clicks the notice shown last (NIN_BALLOONUSERCLICK); false when none was shown.
    bool ClickNotice();

    // --- clipboard ---
    // Another program puts something on the clipboard, replacing what was there; the viewer chain
    // is then told, as Windows does. Text that is not offered as CF_TEXT is converted on request,
    // the way Windows synthesises text formats: the ANSI code page is Windows-1252, the OEM code
    // page 437, and a character that a code page lacks becomes "?".
    void CopyText(const std::string& ansi);            // CF_TEXT
    void CopyOemText(const std::string& oem);          // CF_OEMTEXT only
    void CopyUnicodeText(const std::u16string& text);  // CF_UNICODETEXT only
    void CopyPicture();                                // CF_BITMAP only: no text at all
    // CF_TEXT offered for rendering on request, which then fails: its handle is null.
    void CopyTextThatCannotBeRendered();
    // Text together with registered formats (by name, each with its bytes), as a password
    // manager copies a secret.
    void CopyTextWith(const std::string& ansi, const std::map<std::string, std::string>& registered);
    // The DPI of the screen the program's windows stand on; a change is told to every form as
    // Windows tells it (WM_DPICHANGED with the window's rectangle scaled by the same factor).
    int dpi = 96;
    void MoveToScreenWithDpi(TForm& f, int new_dpi);
    // Another window opens the clipboard and keeps it open: OpenClipboard fails for everyone else
    // until ReleaseClipboard. A change made meanwhile counts as that window's.
    void HoldClipboardOpen(WindowHandle by);
    void ReleaseClipboard();
    int clipboard_open_calls = 0;  // OpenClipboard calls by the program, granted or refused
    int clipboard_locks = 0;       // GlobalLock calls not yet undone by GlobalUnlock
    bool ClipboardOpen() const { return clipboard_holder_ != 0 || clipboard_open_by_program_; }

    // --- other programs' clipboard viewers ---
    // A window of another program that joins the viewer chain (SetClipboardViewer, so it becomes
    // the head) and behaves as a viewer must: it records every message it gets, passes each change
    // notice on to its next viewer, and on a chain notice either takes the leaving window's
    // follower as its next viewer or passes the notice on.
    struct Notice {
        unsigned msg;
        std::uintptr_t w;
        std::intptr_t l;
    };
    WindowHandle AddViewer();
    // The viewer leaves the chain (ChangeClipboardChain with its next viewer); it keeps its record.
    void RemoveViewer(WindowHandle viewer);
    const std::vector<Notice>& NoticesOf(WindowHandle viewer) { return viewers_[viewer].notices; }
    // How many change notices (WM_DRAWCLIPBOARD) the viewer got.
    int ChangeNoticesOf(WindowHandle viewer);
    WindowHandle NextViewerOf(WindowHandle viewer) { return viewers_[viewer].next; }
    // The first window of the chain, which the system tells of a change (0: no viewer).
    WindowHandle ClipboardViewerHead() const { return viewer_head_; }

    // --- session end ---
    // Windows ends the user's session: every form is asked (WM_QUERYENDSESSION) and then told the
    // outcome (WM_ENDSESSION, wParam 1 when the session ends). With `another_program_refuses` the
    // shutdown is cancelled after the forms agreed. True when the session ended.
    bool EndSession(bool another_program_refuses = false);

    // --- numbers handed over between starts ---
    // The form that takes numbers from later starts (AcceptNumbers), 0 while none does. A later
    // start is the entry routine run again from the loop script: its HandOverNumber sends this
    // form WM_COPYDATA, as the system would.
    WindowHandle number_taker = 0;
    bool can_accept_numbers = true;  // false: AcceptNumbers fails, as without a runtime folder
    std::vector<std::intptr_t> replies;  // ReplyMessage calls, in order

    // --- the key for the whole desktop, and the selection ---
    // The keys registered now, as the system keeps them: one per (window, id).
    struct HotKeyRegistration {
        WindowHandle wnd = 0;
        int id = 0;
        HotKey key;
    };
    std::vector<HotKeyRegistration> hot_keys;
    // Combinations another program holds: RegisterHotKey refuses them.
    std::vector<HotKey> hot_keys_taken;
    // No program may take keys here (a Wayland desktop without the shortcuts portal).
    bool keys_need_desktop_shortcut = false;
    // The user presses `key`: the window that registered it gets WM_HOTKEY; false when none did.
    bool PressHotKey(const HotKey& key);
    // The text selected in another window; none while `has_selection` is false.
    std::string selection;
    bool has_selection = false;
    void Select(const std::string& text) {
        selection = text;
        has_selection = true;
    }
    // A read of the selection is answered through the posted calls, as the real desktops answer
    // from their own loop. While `holds_selection_reads` is true, reads are held unanswered, as
    // by an owner that is slow or never answers, until AnswerSelectionReads posts their answers
    // with the selection as it is then.
    bool holds_selection_reads = false;
    void AnswerSelectionReads();
    std::size_t SelectionReadsHeld() const { return held_selection_reads_.size(); }

    // --- work handed to the GUI thread ---
    // The test's thread is the GUI thread: posted calls and due timers run only when the test
    // pumps. Runs what is posted (waiting at most `wait_ms` for the first call when nothing is
    // queued) and the timers that are due; true when anything ran.
    bool RunPosted(int wait_ms = 0);
    // Pumps until `done` holds or `timeout_ms` has passed; true when it holds.
    bool PumpUntil(const std::function<bool()>& done, int timeout_ms);
    // Runs every timer now, due or not, as if their time had passed.
    void FireTimers();
    std::size_t PendingTimers() const { return timers_.size(); }

    // --- keyboard focus ---
    // The window that has it, 0 for none. A click, typing or a tick gives the control the focus,
    // as it does on the real desktops; a control that has it and is disabled passes it on to
    // the next enabled control of its form in tab order, as Qt does.
    WindowHandle focus = 0;

    // --- starting with the desktop ---
    bool starts_with_desktop = false;       // the entry exists and names this program
    bool start_with_desktop_fails = false;  // the system refuses to change it
    std::string start_with_desktop_place = "/home/user/.config/autostart/telquorin.desktop";
    // Every address handed to the browser, in order; `open_url_fails` has the desktop refuse them.
    std::vector<std::string> opened_urls;
    bool open_url_fails = false;

    // --- the system's keychain (none unless a test gives the desktop one) ---
    HeadlessKeychain keychain;

    // --- Desktop ---
    std::string ExeName() override { return exe_name; }
    void SetFocus(WindowHandle wnd) override;
    WindowHandle FocusedWindow() override { return focus; }
    bool StartsWithDesktop() override { return starts_with_desktop; }
    bool SetStartWithDesktop(bool on) override;
    std::string StartWithDesktopPlace() override { return start_with_desktop_place; }
    bool OpenUrl(const std::string& url) override {
        if (open_url_fails) return false;
        opened_urls.push_back(url);
        return true;
    }
    bool UserPrefersGerman() override { return user_prefers_german; }
    void RunMessageLoop() override;
    void Terminate() override { terminated = true; }
    void ShowErrorBox(const std::string& caption, const std::string& text) override;
    void ShowCommandLineText(const std::string& text) override { command_line_texts.push_back(text); }
    bool AskYesNo(const std::string& caption, const std::string& text, bool yes_is_default = true) override;
    std::tm LocalNow() override { return local_now ? local_now() : Desktop::LocalNow(); }
    WindowHandle ApplicationWindow() override { return kApplicationWindow; }
    IconHandle ApplicationIcon() override { return kApplicationIcon; }
    WindowHandle CreateWindowFor(TWinControl& control) override;
    void DestroyWindowFor(TWinControl& control) override;
    void ControlChanged(TControl& control, TProp what) override;
    void FrameSize(int& dx, int& dy) override {
        dx = kFrameWidth;
        dy = kFrameHeight;
    }
    int WindowDpi(WindowHandle) override { return dpi; }
    // A fixed rule in place of a real font: half the font's height per character (rounded up),
    // one pixel more in bold, so that widths follow the characters and the font as drawn ones do.
    int TextWidth(const TFont& font, const std::string& text) override;
    long GetWindowLong(WindowHandle wnd, int index) override;
    long SetWindowLong(WindowHandle wnd, int index, long value) override;
    bool SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int x, int y, int cx, int cy,
                      unsigned flags) override;
    bool SetForegroundWindow(WindowHandle wnd) override;
    TPoint CursorPos() override { return cursor; }
    int TrackPopupMenu(TPopupMenu& menu, int x, int y) override;
    WindowHandle SetClipboardViewer(WindowHandle wnd) override;
    bool ChangeClipboardChain(WindowHandle wnd, WindowHandle next) override;
    std::intptr_t SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                              std::intptr_t l) override;
    bool CopyMarkedSecret() override;
    bool ReadCopiedText(std::string& text) override;
    bool PutTextOnClipboard(const std::string& text) override;
    // The clipboard as Windows shows it to a program, behind the two answers above: a format's
    // number by name (0xC000 and up, the same for every call with that name, 0 for no name),
    // open, read a format, lock and unlock its bytes (NUL-terminated, valid until the unlock),
    // close.
    unsigned RegisterClipboardFormat(const char* name);
    bool IsClipboardFormatAvailable(unsigned format);
    bool OpenClipboard(WindowHandle owner);
    ClipboardHandle GetClipboardData(unsigned format);
    const char* GlobalLock(ClipboardHandle h);
    void GlobalUnlock(ClipboardHandle h);
    bool CloseClipboard();
    bool ShellNotifyIcon(unsigned message, const NotifyIconData& data) override;
    bool RegisterHotKey(WindowHandle wnd, int id, const HotKey& key) override;
    bool UnregisterHotKey(WindowHandle wnd, int id) override;
    bool HotKeysNeedDesktopShortcut() override { return keys_need_desktop_shortcut; }
    void ReadSelectedText(std::function<void(bool has_text, const std::string& text)> done) override;
    bool HandOverNumber(const std::string& number) override;
    bool ShowRunningCopy() override;
    bool HandOverDialSelection() override;
    bool AcceptNumbers(WindowHandle form) override;
    void ReplyMessage(std::intptr_t result) override { replies.push_back(result); }
    void PostCall(std::function<void()> fn) override;
    void CallLater(int delay_ms, std::function<void()> fn) override;

private:
    struct ClipboardFormat {
        std::string data;  // as its owner gave it, without the terminating NUL
        bool rendered = true;
    };
    struct Viewer {
        WindowHandle next = 0;
        std::vector<Notice> notices;
    };
    void ClipboardChanged(std::map<unsigned, ClipboardFormat> formats);
    ClipboardHandle HandOut(std::string bytes);
    static void Show(ShownWindow& shown, const TControl& control, TProp what);
    void PassFocusOn(TWinControl& from);
    std::intptr_t ViewerProc(WindowHandle wnd, unsigned msg, std::uintptr_t w, std::intptr_t l);

    WindowHandle next_handle_ = 0x100;
    std::map<WindowHandle, TWinControl*> windows_;
    std::map<WindowHandle, ShownWindow> shown_;
    std::map<unsigned, ClipboardFormat> clipboard_;
    std::vector<std::string> registered_formats_;  // the name of format 0xC000 + index
    // Memory handed out by GetClipboardData; the system frees it when the content changes.
    std::map<ClipboardHandle, std::string> clipboard_blocks_;
    ClipboardHandle next_block_ = 0xC100;
    WindowHandle clipboard_holder_ = 0;
    bool clipboard_open_by_program_ = false;
    WindowHandle viewer_head_ = 0;
    std::map<WindowHandle, Viewer> viewers_;
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> fn;
    };
    std::vector<Timer> timers_;
    std::vector<std::function<void(bool, const std::string&)>> held_selection_reads_;  // ReadSelectedText
};

// The desktop of a headless build, for the driver's use.
HeadlessDesktop& headless();
