// The Win32 desktop: our framework's forms and controls as real windows, and the Windows
// services by their real calls.
#pragma once

#include "platform/win32/win32_api.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

class THotKey;
class TListView;

class Win32Desktop : public Desktop {
public:
    Win32Desktop() = default;
    ~Win32Desktop() override;
    Win32Desktop(const Win32Desktop&) = delete;
    Win32Desktop& operator=(const Win32Desktop&) = delete;

    // --- application ---
    std::string ExeName() override;
    // The user's display language, whatever the formats of dates and numbers are set to.
    bool UserPrefersGerman() override;
    void RunMessageLoop() override;
    // A key that a form's window takes as a dialog box does (Tab, the arrow keys, Enter, Escape)
    // or that steps through its tabs (Ctrl+Tab, Ctrl+Shift+Tab): true when it was handled so,
    // and must not be dispatched as well.
    bool DialogKey(MSG& msg);
    void Terminate() override;
    void ShowErrorBox(const std::string& caption, const std::string& text) override;
    void ShowCommandLineText(const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text, bool yes_is_default = true) override;
    WindowHandle ApplicationWindow() override;
    IconHandle ApplicationIcon() override;

    // --- windows and controls ---
    WindowHandle CreateWindowFor(TWinControl& control) override;
    void DestroyWindowFor(TWinControl& control) override;
    void ControlChanged(TControl& control, TProp what) override;
    void FrameSize(int& dx, int& dy) override;
    int WindowDpi(WindowHandle wnd) override;
    int TextWidth(const TFont& font, const std::string& text) override;
    void SetFocus(WindowHandle wnd) override;
    WindowHandle FocusedWindow() override;
    // The current user's Run key, value "Telquorin": the executable's quoted path.
    bool StartsWithDesktop() override;
    bool SetStartWithDesktop(bool on) override;
    std::string StartWithDesktopPlace() override;
    // ShellExecuteW "open": the browser set as the default for http and https.
    bool OpenUrl(const std::string& url) override;
    std::intptr_t DefWindowProc(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                std::intptr_t l) override;

    // --- Windows services ---
    long GetWindowLong(WindowHandle wnd, int index) override;
    long SetWindowLong(WindowHandle wnd, int index, long value) override;
    bool SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int x, int y, int cx, int cy,
                      unsigned flags) override;
    bool SetForegroundWindow(WindowHandle wnd) override;
    TPoint CursorPos() override;
    int TrackPopupMenu(TPopupMenu& menu, int x, int y) override;

    WindowHandle SetClipboardViewer(WindowHandle wnd) override;
    bool ChangeClipboardChain(WindowHandle wnd, WindowHandle next) override;
    std::intptr_t SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                              std::intptr_t l) override;
    bool CopyMarkedSecret() override;
    bool ReadCopiedText(std::string& text) override;
    bool PutTextOnClipboard(const std::string& text) override;
    // The real clipboard calls behind the two answers above. GlobalLock gives the block's
    // NUL-terminated bytes, or null; valid until GlobalUnlock.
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
    void ReadSelectedText(std::function<void(bool has_text, const std::string& text)> done) override;
    bool ClipboardChangeIsTransient() override { return transient_copies_ > 0; }
    bool HandOverNumber(const std::string& number) override;
    bool ShowRunningCopy() override;
    bool HandOverDialSelection() override;
    bool AcceptNumbers(WindowHandle form) override;
    void ReplyMessage(std::intptr_t result) override;
    void PostCall(std::function<void()> fn) override;
    void CallLater(int delay_ms, std::function<void()> fn) override;

private:
    static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
    static LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
    LRESULT HandleFormMessage(TForm& form, HWND hwnd, UINT msg, WPARAM w, LPARAM l);
    void OnCommand(HWND control, int code);
    // A list view's notice (WM_NOTIFY) or its context menu request; false for other windows'.
    bool OnListNotify(const NMHDR& header);
    bool OnListContextMenu(HWND list_hwnd, LPARAM at);
    void ShowList(const TListView& list, HWND hwnd);
    void AddFirstRow(const TListView& list, HWND hwnd);
    void OnUserMovedOrSized(TForm& form, HWND hwnd);
    bool DrawOwnerDrawnButton(const DRAWITEMSTRUCT& item);

    void RegisterClasses();
    HWND CreateFormWindow(TForm& form);
    // A check box's mark, an edit field's password character.
    void ApplyState(TControl& control, HWND hwnd);
    HWND CreateChildWindow(TWinControl& control);
    void ApplyBounds(TControl& control, HWND hwnd);
    static int WindowHeight(const TControl& control);
    void ApplyFont(TControl& control, HWND hwnd);
    void ApplyCaption(TControl& control, HWND hwnd);
    void SortByTabOrder(TWinControl& parent, TWinControl& fresh, HWND fresh_hwnd);
    void UpdateHint(TForm& form);
    // The key field (platform/win32/win32_hot_keys.cpp): its rules, the combination it shows,
    // and the user's change.
    void SetUpHotKeyField(HWND hwnd);
    void ShowHotKey(THotKey& field, HWND hwnd);
    void HotKeyFieldChanged(THotKey& field, HWND hwnd);
    // Sends the running program WM_COPYDATA with `tag` and no bytes; true once it took it.
    bool SendTag(std::uintptr_t tag);
    void AddHintTool(HWND form, HWND tool_window);
    HFONT FontFor(const TFont& font);

    HINSTANCE instance_ = nullptr;
    bool classes_registered_ = false;
    HWND application_window_ = nullptr;
    HICON application_icon_ = nullptr;
    bool quit_ = false;
    // Set while the program itself moves, sizes, shows or writes into a window, so that the
    // notices this causes are not taken for the user's doing.
    int program_change_ = 0;
    std::map<std::tuple<std::string, int, int, unsigned>, HFONT> fonts_;
    std::map<HWND, HWND> tooltips_;  // form window -> its hint window
    // Calls posted from other threads, run when the application window gets kRunPostedCalls.
    // The window is made on the GUI thread; until then posted calls wait in the queue.
    void RunPostedCalls();
    void RunTimer(UINT_PTR id);
    std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    HWND posting_window_ = nullptr;  // under posted_mutex_
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR next_timer_ = 1;
    // The selection taken by a simulated copy, waiting for it with the window's messages running.
    bool CopySelectedText(std::string& text);
    // While the selection's transient copy and its putting back are told (CopySelectedText).
    int transient_copies_ = 0;
    bool reading_selection_ = false;
    // A locked clipboard block's text, terminated, when the block lacked its NUL.
    std::string unterminated_text_;
};

Win32Desktop& win32_desktop();
