#include "platform/headless/headless_desktop.h"

#include "platform/forms.h"

HeadlessDesktop& headless() {
    static HeadlessDesktop instance;
    return instance;
}

Desktop& desktop() { return headless(); }

void HeadlessDesktop::Reset() {
    std::string exe = exe_name;
    *this = HeadlessDesktop();
    exe_name = exe;
}

void HeadlessDesktop::RunMessageLoop() {
    loop_ran = true;
    if (loop_script && !terminated) loop_script();
}

void HeadlessDesktop::ShowErrorBox(const std::string& caption, const std::string& text) {
    error_boxes.push_back({caption, text});
}

void HeadlessDesktop::Click(TButton& b) {
    run_guarded([&] { b.Click(); });
}

void HeadlessDesktop::Type(TEdit& e, const std::string& text) {
    run_guarded([&] { e.UserChangedText(text); });
}

void HeadlessDesktop::ChooseMenuItem(TMenuItem& item) {
    run_guarded([&] { item.Click(); });
}

void HeadlessDesktop::UserSetBounds(TForm& f, int l, int t, int w, int h) {
    // Reported as asked, even below the minimum size: the form itself keeps that.
    run_guarded([&] { f.BoundsChangedByDesktop(l, t, w, h); });
}

std::intptr_t HeadlessDesktop::Send(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                    std::intptr_t l) {
    std::intptr_t result = 0;
    run_guarded([&] { result = deliver_message(wnd, msg, w, l); });
    return result;
}

WindowHandle HeadlessDesktop::CreateWindowFor(TWinControl& control) {
    if (on_create_window) on_create_window(control);
    WindowHandle h = next_handle_++;
    windows_[h] = &control;
    return h;
}

void HeadlessDesktop::DestroyWindowFor(TWinControl& control) {
    windows_.erase(control.Handle());
}

long HeadlessDesktop::GetWindowLong(WindowHandle wnd, int index) {
    if (index != GWL_EXSTYLE) return 0;
    if (wnd == kApplicationWindow && !ex_styles.count(wnd)) return WS_EX_APPWINDOW;
    return ex_styles[wnd];
}

long HeadlessDesktop::SetWindowLong(WindowHandle wnd, int index, long value) {
    long old = GetWindowLong(wnd, index);
    if (index == GWL_EXSTYLE) ex_styles[wnd] = value;
    return old;
}

bool HeadlessDesktop::SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int x, int y,
                                   int cx, int cy, unsigned flags) {
    window_pos_calls.push_back({wnd, insert_after, x, y, cx, cy, flags});
    return true;
}

bool HeadlessDesktop::SetForegroundWindow(WindowHandle wnd) {
    foreground_calls.push_back(wnd);
    return true;
}

int HeadlessDesktop::TrackPopupMenu(TPopupMenu& menu, int x, int y) {
    MenuShown shown{{}, x, y};
    for (TMenuItem* item : menu.Items) shown.captions.push_back(item->Caption());
    menus_shown.push_back(shown);
    int choice = menu_choice;
    menu_choice = -1;
    return choice;
}

// The clipboard: no viewer chain and no text yet.
WindowHandle HeadlessDesktop::SetClipboardViewer(WindowHandle) { return 0; }
bool HeadlessDesktop::ChangeClipboardChain(WindowHandle, WindowHandle) { return true; }
std::intptr_t HeadlessDesktop::SendMessage(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                           std::intptr_t l) {
    return deliver_message(wnd, msg, w, l);
}
bool HeadlessDesktop::IsClipboardFormatAvailable(unsigned) { return false; }
bool HeadlessDesktop::OpenClipboard(WindowHandle) { return false; }
ClipboardHandle HeadlessDesktop::GetClipboardData(unsigned) { return 0; }
const char* HeadlessDesktop::GlobalLock(ClipboardHandle) { return nullptr; }
void HeadlessDesktop::GlobalUnlock(ClipboardHandle) {}
bool HeadlessDesktop::CloseClipboard() { return true; }

bool HeadlessDesktop::ShellNotifyIcon(unsigned message, const NotifyIconData& data) {
    notify_calls.push_back({message, data});
    return true;
}
