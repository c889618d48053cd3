// The in-memory desktop for tests: it keeps what a user would have seen (windows, error boxes,
// the notification icon, menus) and lets a test drive the program as a user would.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"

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
    struct ErrorBox {
        std::string caption;
        std::string text;
    };
    std::vector<ErrorBox> error_boxes;
    bool loop_ran = false;
    // Runs whenever a window is about to be created; a test may raise from it.
    std::function<void(TWinControl&)> on_create_window;
    bool terminated = false;

    // User input, run as the message loop runs handlers (exceptions become error boxes).
    void Click(TButton& b);
    void Type(TEdit& e, const std::string& text);
    void ChooseMenuItem(TMenuItem& item);
    // The user resizes or moves the window.
    void UserSetBounds(TForm& f, int l, int t, int w, int h);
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

    // --- Desktop ---
    std::string ExeName() override { return exe_name; }
    void RunMessageLoop() override;
    void Terminate() override { terminated = true; }
    void ShowErrorBox(const std::string& caption, const std::string& text) override;
    WindowHandle ApplicationWindow() override { return kApplicationWindow; }
    IconHandle ApplicationIcon() override { return kApplicationIcon; }
    WindowHandle CreateWindowFor(TWinControl& control) override;
    void DestroyWindowFor(TWinControl& control) override;
    void ControlChanged(TControl&, TProp) override {}
    void FrameSize(int& dx, int& dy) override {
        dx = kFrameWidth;
        dy = kFrameHeight;
    }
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
    bool IsClipboardFormatAvailable(unsigned format) override;
    bool OpenClipboard(WindowHandle owner) override;
    ClipboardHandle GetClipboardData(unsigned format) override;
    const char* GlobalLock(ClipboardHandle h) override;
    void GlobalUnlock(ClipboardHandle h) override;
    bool CloseClipboard() override;
    bool ShellNotifyIcon(unsigned message, const NotifyIconData& data) override;

private:
    WindowHandle next_handle_ = 0x100;
    std::map<WindowHandle, TWinControl*> windows_;
};

// The desktop of a headless build, for the driver's use.
HeadlessDesktop& headless();
