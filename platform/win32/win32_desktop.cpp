#include "platform/win32/win32_desktop.h"

#include "platform/box_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/dialog_controls.h"
#include "platform/win32/resource.h"

namespace {

const char kFormClass[] = "TelquorinForm";
// A form owned by another form (the settings window): a class of its own, so that a later start
// looking for the running program by kFormClass never finds it.
const char kOwnedFormClass[] = "TelquorinOwnedForm";
const char kApplicationClass[] = "TelquorinApplication";

// A sizeable frame with the small caption bar of a tool window and no system menu, so the
// caption bar has no close, minimise or maximise box.
constexpr DWORD kFormStyle = WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_TOOLWINDOW;

// Counts a change made by the program for as long as it runs.
class ProgramChange {
public:
    explicit ProgramChange(int& counter) : counter_(counter) { ++counter_; }
    ~ProgramChange() { --counter_; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

private:
    int& counter_;
};

std::string window_text(HWND hwnd) {
    int length = GetWindowTextLengthA(hwnd);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(hwnd, &text[0], length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

// Our colours are COLORREFs, or a system colour index with the top bit set.
COLORREF to_colorref(TColor c) {
    if (c & 0x80000000u) return GetSysColor(static_cast<int>(c & 0xFF));
    return static_cast<COLORREF>(c & 0x00FFFFFFu);
}

// Push buttons draw their caption in the system's text colour; a button with a colour of its
// own is drawn by us.
bool wants_owner_draw(const TControl& control) {
    return dynamic_cast<const TButton*>(&control) && control.Font().Color != clWindowText;
}

TForm* form_of(HWND hwnd) { return dynamic_cast<TForm*>(TWinControl::FindControl(to_handle(hwnd))); }

}  // namespace

namespace {
// Tells the application window that calls were posted from another thread.
constexpr UINT kRunPostedCalls = WM_APP + 124;
}  // namespace

Win32Desktop& win32_desktop() {
    static Win32Desktop instance;
    return instance;
}

Desktop& desktop() { return win32_desktop(); }

Win32Desktop::~Win32Desktop() {
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        posting_window_ = nullptr;
    }
    if (application_window_) DestroyWindow(application_window_);
    for (auto& entry : fonts_) DeleteObject(entry.second);
}

// ---------------------------------------------------------------- application

std::string Win32Desktop::ExeName() {
    // GetModuleFileNameA truncates silently when the buffer is too small, so grow it until the
    // name fits with room to spare.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
}

// https://learn.microsoft.com/windows/win32/api/winnls/nf-winnls-getuserdefaultuilanguage
bool Win32Desktop::UserPrefersGerman() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN; }

void Win32Desktop::RunMessageLoop() {
    MSG msg;
    while (!quit_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (DialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool Win32Desktop::DialogKey(MSG& msg) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    TForm* form = root ? form_of(root) : nullptr;
    if (!form) return false;
    // A dialog box leaves Ctrl+Tab to the focused control, which does nothing with it (only a
    // property sheet steps through its tabs so).
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
        const bool forward = GetKeyState(VK_SHIFT) >= 0;
        bool stepped = false;
        run_guarded([&] { stepped = select_next_tab(*form, forward); });
        if (stepped) return true;
    }
    // A control that had the focus and was disabled (the settings window's Test connection while
    // it runs) leaves the window without one. Keys then come to the active window as system keys,
    // which IsDialogMessage passes by: Escape would be lost until the focus came back.
    // https://learn.microsoft.com/windows/win32/inputdev/wm-syskeydown
    const bool alt = (msg.lParam & (1L << 29)) != 0;
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_ESCAPE && !alt && msg.hwnd == root && !GetFocus()) {
        run_guarded([&] { form->KeyPress('\x1b'); });
        return true;
    }
    // Tab and the arrow keys move between the form's controls as in a dialog box.
    return IsDialogMessageA(root, &msg) != FALSE;
}

void Win32Desktop::Terminate() {
    quit_ = true;
    PostQuitMessage(0);
}

namespace {

std::wstring from_ansi(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

// Counted in characters, not bytes, so that the cut never splits one; the wide call then
// shows the ellipsis whatever the ANSI code page holds.
int message_box(HWND owner, const std::string& caption, const std::string& text, UINT flags) {
    std::wstring shown = from_ansi(text);
    size_t cut = box_text_cut(shown.c_str(), shown.size());
    if (cut < shown.size()) shown = shown.substr(0, cut) + L'\x2026';
    return MessageBoxW(owner, shown.c_str(), from_ansi(caption).c_str(), flags | MB_SETFOREGROUND);
}

}  // namespace

void Win32Desktop::ShowErrorBox(const std::string& caption, const std::string& text) {
    message_box(ApplicationWindow() ? to_hwnd(ApplicationWindow()) : nullptr, caption, text, MB_OK | MB_ICONERROR);
}

// A program built for the GUI subsystem has no standard output that a console shows, so what
// was asked for on the command line comes in a box.
void Win32Desktop::ShowCommandLineText(const std::string& text) {
    message_box(nullptr, "Telquorin", text, MB_OK | MB_ICONINFORMATION);
}

// Measured in the font the button draws with, on the screen's device context.
// https://learn.microsoft.com/windows/win32/api/wingdi/nf-wingdi-gettextextentpoint32a
int Win32Desktop::TextWidth(const TFont& font, const std::string& text) {
    if (text.empty()) return 0;
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ old_font = SelectObject(dc, FontFor(font));
    SIZE size{0, 0};
    const BOOL measured = GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old_font);
    ReleaseDC(nullptr, dc);
    return measured ? static_cast<int>(size.cx) : 0;
}

bool Win32Desktop::AskYesNo(const std::string& caption, const std::string& text, bool yes_is_default) {
    return message_box(ApplicationWindow() ? to_hwnd(ApplicationWindow()) : nullptr, caption, text,
                       MB_YESNO | MB_ICONWARNING | (yes_is_default ? MB_DEFBUTTON1 : MB_DEFBUTTON2)) == IDYES;
}

WindowHandle Win32Desktop::ApplicationWindow() {
    // A hidden window that owns the forms: an owned window never has a taskbar button of its
    // own, so the button, where the shell shows one, belongs to this window and follows its
    // extended style.
    if (!application_window_) {
        RegisterClasses();
        application_window_ =
            CreateWindowExA(WS_EX_APPWINDOW, kApplicationClass, "Telquorin", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, instance_, nullptr);
        bool waiting;
        {
            std::lock_guard<std::mutex> lock(posted_mutex_);
            posting_window_ = application_window_;
            waiting = !posted_.empty();
        }
        if (waiting) PostMessageA(application_window_, kRunPostedCalls, 0, 0);
    }
    return to_handle(application_window_);
}

IconHandle Win32Desktop::ApplicationIcon() {
    if (!application_icon_) {
        RegisterClasses();
        application_icon_ = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_TELQUORIN));
        if (!application_icon_) application_icon_ = LoadIconA(nullptr, IDI_APPLICATION);
    }
    return reinterpret_cast<IconHandle>(application_icon_);
}

void Win32Desktop::RegisterClasses() {
    if (classes_registered_) return;
    classes_registered_ = true;
    instance_ = GetModuleHandleA(nullptr);

    INITCOMMONCONTROLSEX common{sizeof common, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&common);

    HICON icon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_TELQUORIN));
    WNDCLASSEXA form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = &Win32Desktop::FormProc;
    form.hInstance = instance_;
    form.hIcon = icon;
    form.hIconSm = icon;
    form.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExA(&form);
    form.lpszClassName = kOwnedFormClass;
    RegisterClassExA(&form);

    WNDCLASSEXA app{};
    app.cbSize = sizeof app;
    app.lpfnWndProc = &Win32Desktop::ApplicationProc;
    app.hInstance = instance_;
    app.hIcon = icon;
    app.hIconSm = icon;
    app.lpszClassName = kApplicationClass;
    RegisterClassExA(&app);
}

LRESULT CALLBACK Win32Desktop::ApplicationProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kRunPostedCalls) {
        win32_desktop().RunPostedCalls();
        return 0;
    }
    if (msg == WM_TIMER) {
        win32_desktop().RunTimer(static_cast<UINT_PTR>(w));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, w, l);
}

// A worker thread may not make the window (it would belong to that thread), so it posts to the
// window only once the GUI thread has made it.
void Win32Desktop::PostCall(std::function<void()> fn) {
    HWND window;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        posted_.push_back(std::move(fn));
        window = posting_window_;
    }
    if (window) PostMessageA(window, kRunPostedCalls, 0, 0);
}

void Win32Desktop::RunPostedCalls() {
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(posted_mutex_);
        calls.swap(posted_);
    }
    for (auto& call : calls) run_guarded([&] { call(); });
}

void Win32Desktop::CallLater(int delay_ms, std::function<void()> fn) {
    HWND window = to_hwnd(ApplicationWindow());
    if (!window) return;
    UINT_PTR id = next_timer_++;
    timers_[id] = std::move(fn);
    if (!SetTimer(window, id, static_cast<UINT>(delay_ms < 0 ? 0 : delay_ms), nullptr)) timers_.erase(id);
}

void Win32Desktop::RunTimer(UINT_PTR id) {
    KillTimer(application_window_, id);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    std::function<void()> fn = std::move(it->second);
    timers_.erase(it);
    run_guarded([&] { fn(); });
}

// ---------------------------------------------------------------- windows

WindowHandle Win32Desktop::CreateWindowFor(TWinControl& control) {
    RegisterClasses();
    HWND hwnd = nullptr;
    if (auto* form = dynamic_cast<TForm*>(&control)) {
        hwnd = CreateFormWindow(*form);
    } else {
        hwnd = CreateChildWindow(control);
    }
    return to_handle(hwnd);
}

HWND Win32Desktop::CreateFormWindow(TForm& form) {
    ProgramChange change(program_change_);
    HWND owner = to_hwnd(ApplicationWindow());
    const char* window_class = kFormClass;
    // Owned by its form's window, it stays above that window and goes with it.
    if (auto* owner_form = dynamic_cast<TForm*>(form.Owner())) {
        owner = to_hwnd(owner_form->Handle());
        window_class = kOwnedFormClass;
    }
    HWND hwnd = CreateWindowExA(kFormExStyle, window_class, form.Caption().c_str(), kFormStyle,
                                form.Left(), form.Top(), std::max(form.Width(), 0),
                                std::max(form.Height(), 0), owner, nullptr, instance_, nullptr);
    if (!hwnd) return nullptr;
    if (form.Visible()) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

HWND Win32Desktop::CreateChildWindow(TWinControl& control) {
    TWinControl* parent = control.Parent();
    HWND parent_hwnd = parent && parent->HandleAllocated() ? to_hwnd(parent->Handle()) : nullptr;
    if (!parent_hwnd) return nullptr;  // a control shows only on a form

    const char* window_class = "STATIC";
    DWORD style = WS_CHILD;
    DWORD ex_style = 0;
    if (dynamic_cast<TButton*>(&control)) {
        window_class = "BUTTON";
        style |= WS_TABSTOP | (wants_owner_draw(control) ? BS_OWNERDRAW : BS_PUSHBUTTON);
    } else if (dynamic_cast<TEdit*>(&control)) {
        window_class = "EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
        ex_style |= WS_EX_CLIENTEDGE;
    } else if (dynamic_cast<TCheckBox*>(&control)) {
        window_class = "BUTTON";
        style |= WS_TABSTOP | BS_AUTOCHECKBOX;
    } else if (dynamic_cast<TComboBox*>(&control)) {
        window_class = "COMBOBOX";
        style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    } else if (dynamic_cast<TGroupBox*>(&control)) {
        window_class = "BUTTON";
        style |= BS_GROUPBOX;
        // A group box paints only its frame and title. The form clips its children out of its
        // own painting (WS_CLIPCHILDREN), which would leave the box's inside unpainted; a
        // transparent child is not clipped out, so the form's background shows through.
        ex_style |= WS_EX_TRANSPARENT;
    } else if (dynamic_cast<TLabel*>(&control)) {
        style |= SS_LEFT | SS_NOPREFIX;
    } else if (dynamic_cast<TListView*>(&control)) {
        window_class = WC_LISTVIEWA;
        style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
        ex_style |= WS_EX_CLIENTEDGE;
    } else if (dynamic_cast<THotKey*>(&control)) {
        window_class = HOTKEY_CLASSA;
        style |= WS_TABSTOP;
        ex_style |= WS_EX_CLIENTEDGE;
    } else if (dynamic_cast<TTabControl*>(&control)) {
        // One row of tabs; past the width it would scroll, which the form's layout leaves no need for.
        window_class = WC_TABCONTROLA;
        style |= WS_TABSTOP | WS_CLIPSIBLINGS;
    }
    if (control.Visible()) style |= WS_VISIBLE;
    if (!control.Enabled()) style |= WS_DISABLED;

    static int next_id = 100;
    ProgramChange change(program_change_);
    HWND hwnd = CreateWindowExA(ex_style, window_class, control.Caption().c_str(), style,
                                control.Left(), control.Top(), std::max(control.Width(), 0),
                                WindowHeight(control), parent_hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_id++)), instance_,
                                nullptr);
    if (!hwnd) return nullptr;
    // An edit field stops at about 32 000 characters unless told otherwise; 0 lifts the limit
    // to the largest the control allows.
    if (dynamic_cast<TEdit*>(&control)) SendMessageA(hwnd, EM_SETLIMITTEXT, 0, 0);
    // A click anywhere in a row selects the row, not only on its first text.
    if (dynamic_cast<TListView*>(&control))
        SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    if (auto* field = dynamic_cast<THotKey*>(&control)) {
        SetUpHotKeyField(hwnd);
        ShowHotKey(*field, hwnd);
    }
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(control.Font())), FALSE);
    ApplyState(control, hwnd);

    AddHintTool(parent_hwnd, hwnd);
    SortByTabOrder(*parent, control, hwnd);
    return hwnd;
}

void Win32Desktop::SortByTabOrder(TWinControl& parent, TWinControl& fresh, HWND fresh_hwnd) {
    // Tab moves through child windows in their z-order, so the z-order follows the tab order.
    // The window just made is not known to the framework yet, hence `fresh`.
    std::vector<std::pair<TWinControl*, HWND>> order;
    for (TControl* c : parent.Controls()) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w == &fresh) {
            order.emplace_back(w, fresh_hwnd);
        } else if (w && w->HandleAllocated()) {
            order.emplace_back(w, to_hwnd(w->Handle()));
        }
    }
    // A group box's frame goes under everything, so it never covers the controls it surrounds.
    auto rank = [](TWinControl* w) {
        return dynamic_cast<TGroupBox*>(w) ? std::make_pair(1, 0) : std::make_pair(0, w->TabOrder());
    };
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return rank(a.first) < rank(b.first);
    });
    for (const auto& entry : order) {
        ::SetWindowPos(entry.second, HWND_BOTTOM, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void Win32Desktop::DestroyWindowFor(TWinControl& control) {
    if (!control.HandleAllocated()) return;
    HWND hwnd = to_hwnd(control.Handle());
    tooltips_.erase(hwnd);
    ProgramChange change(program_change_);
    DestroyWindow(hwnd);
}

void Win32Desktop::ControlChanged(TControl& control, TProp what) {
    auto* win = dynamic_cast<TWinControl*>(&control);
    if (!win || !win->HandleAllocated()) return;
    HWND hwnd = to_hwnd(win->Handle());
    ProgramChange change(program_change_);
    switch (what) {
        case TProp::Bounds:
            ApplyBounds(control, hwnd);
            break;
        case TProp::Visible:
            ShowWindow(hwnd, control.Visible() ? SW_SHOW : SW_HIDE);
            break;
        case TProp::Enabled:
            EnableWindow(hwnd, control.Enabled() ? TRUE : FALSE);
            break;
        case TProp::Caption:
            ApplyCaption(control, hwnd);
            break;
        case TProp::Font:
            ApplyFont(control, hwnd);
            break;
        case TProp::Hint:
            if (auto* form = dynamic_cast<TForm*>(&control)) UpdateHint(*form);
            break;
        case TProp::Parent: {
            TWinControl* parent = control.Parent();
            if (parent && parent->HandleAllocated()) ::SetParent(hwnd, to_hwnd(parent->Handle()));
            break;
        }
        case TProp::State:
            ApplyState(control, hwnd);
            break;
        case TProp::RowAdded:
            if (auto* rows = dynamic_cast<TListView*>(&control)) AddFirstRow(*rows, hwnd);
            break;
    }
}

void Win32Desktop::ApplyState(TControl& control, HWND hwnd) {
    if (auto* box = dynamic_cast<TCheckBox*>(&control)) {
        SendMessageA(hwnd, BM_SETCHECK, box->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    } else if (auto* list = dynamic_cast<TComboBox*>(&control)) {
        SendMessageA(hwnd, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : list->Items())
            SendMessageA(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        // The program's choice raises no CBN_SELCHANGE.
        SendMessageA(hwnd, CB_SETCURSEL, static_cast<WPARAM>(list->ItemIndex()), 0);
        ApplyBounds(control, hwnd);
    } else if (auto* strip = dynamic_cast<TTabControl*>(&control)) {
        SendMessageA(hwnd, TCM_DELETEALLITEMS, 0, 0);
        int i = 0;
        for (const std::string& tab : strip->Tabs()) {
            std::string text = tab;
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = &text[0];
            SendMessageA(hwnd, TCM_INSERTITEMA, static_cast<WPARAM>(i++), reinterpret_cast<LPARAM>(&item));
        }
        // The program's choice raises no TCN_SELCHANGE.
        SendMessageA(hwnd, TCM_SETCURSEL, static_cast<WPARAM>(strip->TabIndex()), 0);
    } else if (auto* rows = dynamic_cast<TListView*>(&control)) {
        ShowList(*rows, hwnd);
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        // Setting the character gives the field ES_PASSWORD, and 0 takes it away again.
        // https://learn.microsoft.com/windows/win32/controls/em-setpasswordchar
        SendMessageA(hwnd, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(edit->PasswordChar())), 0);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// The program's columns, rows and selection, shown anew; the notices this raises are the
// program's own (program_change_), not the user's.
void Win32Desktop::ShowList(const TListView& list, HWND hwnd) {
    SendMessageA(hwnd, WM_SETREDRAW, FALSE, 0);
    SendMessageA(hwnd, LVM_DELETEALLITEMS, 0, 0);
    HWND header = reinterpret_cast<HWND>(SendMessageA(hwnd, LVM_GETHEADER, 0, 0));
    for (int i = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0; i > 0; --i)
        SendMessageA(hwnd, LVM_DELETECOLUMN, static_cast<WPARAM>(i - 1), 0);
    const auto& columns = list.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(columns[i].Caption.c_str());
        column.cx = std::max(columns[i].Width, 0);
        column.iSubItem = static_cast<int>(i);
        SendMessageA(hwnd, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    const auto& rows = list.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(r);
            item.iSubItem = static_cast<int>(c);
            item.pszText = const_cast<char*>(c < rows[r].size() ? rows[r][c].c_str() : "");
            SendMessageA(hwnd, c == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, c == 0 ? 0 : r,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    if (list.ItemIndex() >= 0) {
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(list.ItemIndex()), reinterpret_cast<LPARAM>(&state));
        SendMessageA(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(list.ItemIndex()), FALSE);
    }
    SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The row TListView::AddFirstRow put on top, and the rows it took from the end; the others are
// not drawn anew.
void Win32Desktop::AddFirstRow(const TListView& list, HWND hwnd) {
    const auto& rows = list.Rows();
    if (rows.empty()) return ShowList(list, hwnd);
    const auto& columns = list.Columns();
    for (size_t c = 0; c < columns.size(); ++c) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = 0;
        item.iSubItem = static_cast<int>(c);
        item.pszText = const_cast<char*>(c < rows[0].size() ? rows[0][c].c_str() : "");
        SendMessageA(hwnd, c == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&item));
    }
    for (int n = static_cast<int>(SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0)); n > static_cast<int>(rows.size()); --n)
        SendMessageA(hwnd, LVM_DELETEITEM, static_cast<WPARAM>(n - 1), 0);
    // The list view moves the selection with its row itself; only a row that went takes it along.
    if (list.ItemIndex() >= 0) {
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(list.ItemIndex()), reinterpret_cast<LPARAM>(&state));
    }
}

namespace {
int selected_row(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}
}  // namespace

// A list view tells its parent what the user did: a row became selected, a double-click, Enter
// (where no dialog loop took it first).
// https://learn.microsoft.com/windows/win32/controls/bumper-list-view-control-reference-notifications
bool Win32Desktop::OnListNotify(const NMHDR& header) {
    auto* list = dynamic_cast<TListView*>(TWinControl::FindControl(to_handle(header.hwndFrom)));
    if (!list) return false;
    if (header.code == LVN_ITEMCHANGED) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        // A row that loses the selection is followed by the one that gains it; a click on no row
        // leaves the program's selection as it was.
        if (!program_change_ && (change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) &&
            !(change.uOldState & LVIS_SELECTED))
            run_guarded([&] { list->UserSelected(change.iItem); });
        return true;
    }
    if (header.code == NM_DBLCLK) {
        const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
        if (row >= 0) run_guarded([&] { list->UserOpened(row); });
        return true;
    }
    if (header.code == NM_RETURN) {
        const int row = selected_row(header.hwndFrom);
        if (row >= 0) run_guarded([&] { list->UserOpened(row); });
        return true;
    }
    return false;
}

// The right button on a row (the list view has selected it already), or the menu key or
// Shift+F10, whose position is -1, -1: the menu then opens at the selected row.
// https://learn.microsoft.com/windows/win32/menurc/wm-contextmenu
bool Win32Desktop::OnListContextMenu(HWND list_hwnd, LPARAM at) {
    auto* list = dynamic_cast<TListView*>(TWinControl::FindControl(to_handle(list_hwnd)));
    if (!list) return false;
    POINT pt{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    int row = -1;
    if (at == -1) {
        row = selected_row(list_hwnd);
        RECT r{};
        r.left = LVIR_LABEL;
        if (row >= 0 && SendMessageA(list_hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r))) {
            pt = POINT{r.left, r.bottom};
            ClientToScreen(list_hwnd, &pt);
        }
    } else {
        LVHITTESTINFO hit{};
        hit.pt = pt;
        ScreenToClient(list_hwnd, &hit.pt);
        row = static_cast<int>(SendMessageA(list_hwnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    }
    run_guarded([&] { list->UserContextMenu(row, pt.x, pt.y); });
    return true;
}

void Win32Desktop::ApplyBounds(TControl& control, HWND hwnd) {
    // The arrangement may compute a negative width for a window too narrow for its controls;
    // such a control is shown with no width at all.
    ::SetWindowPos(hwnd, nullptr, control.Left(), control.Top(), std::max(control.Width(), 0),
                   WindowHeight(control), SWP_NOZORDER | SWP_NOACTIVATE);
}

// A drop-down list's window height is that of the field and its opened list together; the
// field itself takes its height from the font.
// https://learn.microsoft.com/windows/win32/controls/about-combo-boxes
int Win32Desktop::WindowHeight(const TControl& control) {
    const int height = std::max(control.Height(), 0);
    if (auto* list = dynamic_cast<const TComboBox*>(&control))
        return height * (static_cast<int>(list->Items().size()) + 2);
    return height;
}

void Win32Desktop::ApplyCaption(TControl& control, HWND hwnd) {
    // A key field shows its combination, not a text.
    if (auto* field = dynamic_cast<THotKey*>(&control)) return ShowHotKey(*field, hwnd);
    SetWindowTextA(hwnd, control.Caption().c_str());
}

void Win32Desktop::ApplyFont(TControl& control, HWND hwnd) {
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(control.Font())), TRUE);
    if (dynamic_cast<TButton*>(&control)) {
        LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        LONG_PTR type = wants_owner_draw(control) ? BS_OWNERDRAW : BS_PUSHBUTTON;
        if ((style & BS_TYPEMASK) != type) {
            SendMessageA(hwnd, BM_SETSTYLE, static_cast<WPARAM>(type), TRUE);
        }
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

HFONT Win32Desktop::FontFor(const TFont& font) {
    auto key = std::make_tuple(font.Name, font.Height, static_cast<int>(font.Pitch), font.Style);
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    DWORD pitch = font.Pitch == TFontPitch::fpFixed      ? FIXED_PITCH
                  : font.Pitch == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                         : DEFAULT_PITCH;
    // A negative height asks for the character height rather than the cell height.
    HFONT handle = CreateFontA(-font.Height, 0, 0, 0, (font.Style & fsBold) ? FW_BOLD : FW_NORMAL,
                               (font.Style & fsItalic) ? TRUE : FALSE,
                               (font.Style & fsUnderline) ? TRUE : FALSE,
                               (font.Style & fsStrikeOut) ? TRUE : FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               pitch | FF_DONTCARE, font.Name.c_str());
    if (!handle) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts_[key] = handle;
    return handle;
}

void Win32Desktop::FrameSize(int& dx, int& dy) {
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    dx = r.right - r.left;
    dy = r.bottom - r.top;
}

// GetDpiForWindow came with Windows 10 version 1607; looked up, so that the program still
// starts where it is missing and then takes the system's DPI.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-getdpiforwindow
int Win32Desktop::WindowDpi(WindowHandle wnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (get_dpi_for_window && wnd) {
        UINT dpi = get_dpi_for_window(to_hwnd(wnd));
        if (dpi > 0) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

std::intptr_t Win32Desktop::DefWindowProc(WindowHandle wnd, unsigned msg, std::uintptr_t w,
                                          std::intptr_t l) {
    return DefWindowProcA(to_hwnd(wnd), msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
}

// ---------------------------------------------------------------- the hint

void Win32Desktop::AddHintTool(HWND form, HWND tool_window) {
    auto tip = tooltips_.find(form);
    if (tip == tooltips_.end()) return;
    TForm* f = form_of(form);
    std::string text = f ? f->Hint() : std::string();
    TOOLINFOA info{};
    // The size of the record that every version of the common controls understands.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = form;
    info.uId = reinterpret_cast<UINT_PTR>(tool_window);
    info.lpszText = &text[0];
    SendMessageA(tip->second, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void Win32Desktop::UpdateHint(TForm& form) {
    HWND hwnd = to_hwnd(form.Handle());
    auto tip = tooltips_.find(hwnd);
    if (tip == tooltips_.end()) {
        if (!form.ShowHint() || form.Hint().empty()) return;
        HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                       WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr,
                                       instance_, nullptr);
        if (!tooltip) return;
        tooltips_[hwnd] = tooltip;
        // The hint shows wherever the pointer rests on the window, its controls included.
        AddHintTool(hwnd, hwnd);
        for (TControl* c : form.Controls()) {
            auto* w = dynamic_cast<TWinControl*>(c);
            if (w && w->HandleAllocated()) AddHintTool(hwnd, to_hwnd(w->Handle()));
        }
        tip = tooltips_.find(hwnd);
    } else {
        std::string text = form.Hint();
        auto update = [&](HWND tool_window) {
            TOOLINFOA info{};
            info.cbSize = TTTOOLINFOA_V2_SIZE;
            info.hwnd = hwnd;
            info.uId = reinterpret_cast<UINT_PTR>(tool_window);
            info.lpszText = &text[0];
            SendMessageA(tip->second, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
        };
        update(hwnd);
        for (TControl* c : form.Controls()) {
            auto* w = dynamic_cast<TWinControl*>(c);
            if (w && w->HandleAllocated()) update(to_hwnd(w->Handle()));
        }
    }
    SendMessageA(tip->second, TTM_ACTIVATE, form.ShowHint() ? TRUE : FALSE, 0);
}

// ---------------------------------------------------------------- messages of the form

LRESULT CALLBACK Win32Desktop::FormProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    // Messages that come before the framework knows the window (creation) or after it has let
    // go of it (destruction) get the system's default handling.
    TForm* form = form_of(hwnd);
    if (!form) return DefWindowProcA(hwnd, msg, w, l);
    return win32_desktop().HandleFormMessage(*form, hwnd, msg, w, l);
}

LRESULT Win32Desktop::HandleFormMessage(TForm& form, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            info->ptMinTrackSize.x = form.MinWidth();
            info->ptMinTrackSize.y = form.MinHeight();
            return 0;
        }
        case WM_COMMAND:
            if (l) {
                OnCommand(reinterpret_cast<HWND>(l), HIWORD(w));
            } else if (LOWORD(w) == IDOK) {
                // Enter in a form without a default button: IsDialogMessage sends IDOK without a
                // control. It is meant for the field that has the focus, and what the field
                // leaves goes on to the form; Enter elsewhere is the form's.
                // https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-isdialogmessagea
                TWinControl* focused = TWinControl::FindControl(to_handle(GetFocus()));
                auto* list = dynamic_cast<TListView*>(focused);
                const int row = list ? selected_row(GetFocus()) : -1;
                if (auto* edit = dynamic_cast<TEdit*>(focused))
                    run_guarded([&] { edit->KeyPress('\r'); });
                else if (row >= 0)
                    run_guarded([&] { list->UserOpened(row); });
                else
                    run_guarded([&] { form.KeyPress('\r'); });
            } else if (LOWORD(w) == IDCANCEL) {
                // Escape, which IsDialogMessage sends the same way.
                run_guarded([&] { form.KeyPress('\x1b'); });
            }
            return 0;
        case WM_CONTEXTMENU:
            if (OnListContextMenu(reinterpret_cast<HWND>(w), l)) return 0;
            break;
        case WM_DRAWITEM:
            if (DrawOwnerDrawnButton(*reinterpret_cast<DRAWITEMSTRUCT*>(l))) return TRUE;
            break;
        case WM_NOTIFY: {
            if (l && OnListNotify(*reinterpret_cast<const NMHDR*>(l))) return 0;
            // A tab control tells its parent of the user's pick (a click, an arrow key on it).
            // https://learn.microsoft.com/windows/win32/controls/tcn-selchange
            const auto* header = reinterpret_cast<const NMHDR*>(l);
            auto* strip = header ? dynamic_cast<TTabControl*>(TWinControl::FindControl(to_handle(header->hwndFrom))) : nullptr;
            if (!strip) break;
            if (header->code == TCN_SELCHANGE) {
                const int chosen = static_cast<int>(SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0));
                run_guarded([&] { strip->UserSelected(chosen); });
            }
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            // A static text draws in the system's text colour unless its parent says otherwise
            // here; a label with a colour of its own (the settings window's refusals) gets it.
            // https://learn.microsoft.com/windows/win32/controls/wm-ctlcolorstatic
            TWinControl* label = TWinControl::FindControl(to_handle(reinterpret_cast<HWND>(l)));
            if (label && dynamic_cast<TLabel*>(label) && label->Font().Color != clWindowText) {
                auto dc = reinterpret_cast<HDC>(w);
                SetTextColor(dc, to_colorref(label->Font().Color));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        }
        case WM_SIZE:
        case WM_MOVE:
            if (!program_change_ && IsWindowVisible(hwnd)) OnUserMovedOrSized(form, hwnd);
            return 0;
        case WM_DPICHANGED: {
            // The window went to a screen of another DPI. The suggested rectangle keeps it
            // under the mouse while it is dragged across; the form then scales its controls.
            // https://learn.microsoft.com/windows/win32/hidpi/wm-dpichanged
            if (const auto* suggested = reinterpret_cast<const RECT*>(l)) {
                ProgramChange change(program_change_);
                ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                               suggested->right - suggested->left, suggested->bottom - suggested->top,
                               SWP_NOZORDER | SWP_NOACTIVATE);
            }
            OnUserMovedOrSized(form, hwnd);
            run_guarded([&] { deliver_message(to_handle(hwnd), WM_DPICHANGED, w, 0); });
            return 0;
        }
        case WM_CLOSE:
            // A close request asks the form; the window goes only when the program ends.
            run_guarded([&] { form.Close(); });
            return 0;
        default:
            break;
    }
    // Everything else runs through the form's window procedure, which a hook may have
    // replaced; what the form leaves alone ends in DefWindowProc (TForm::DefaultHandler).
    std::intptr_t result = 0;
    run_guarded([&] { result = deliver_message(to_handle(hwnd), msg, w, l); });
    return static_cast<LRESULT>(result);
}

void Win32Desktop::OnCommand(HWND control_hwnd, int code) {
    TWinControl* control = TWinControl::FindControl(to_handle(control_hwnd));
    if (auto* button = dynamic_cast<TButton*>(control)) {
        if (code == BN_CLICKED) run_guarded([&] { button->Click(); });
    } else if (auto* box = dynamic_cast<TCheckBox*>(control)) {
        // An automatic check box has changed its mark already; the program's own BM_SETCHECK
        // sends no BN_CLICKED.
        if (code == BN_CLICKED) {
            bool checked = SendMessageA(control_hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
            run_guarded([&] { box->UserSetChecked(checked); });
        }
    } else if (auto* list = dynamic_cast<TComboBox*>(control)) {
        if (code == CBN_SELCHANGE) {
            const int chosen = static_cast<int>(SendMessageA(control_hwnd, CB_GETCURSEL, 0, 0));
            run_guarded([&] { list->UserSelected(chosen); });
        }
    } else if (auto* field = dynamic_cast<THotKey*>(control)) {
        if (code == EN_CHANGE && !program_change_) HotKeyFieldChanged(*field, control_hwnd);
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
        // The program's own writes are known to the framework already.
        if (code == EN_CHANGE && !program_change_) {
            std::string text = window_text(control_hwnd);
            run_guarded([&] { edit->UserChangedText(text); });
        }
    }
}

void Win32Desktop::OnUserMovedOrSized(TForm& form, HWND hwnd) {
    RECT r;
    if (!GetWindowRect(hwnd, &r)) return;
    run_guarded([&] {
        form.BoundsChangedByDesktop(r.left, r.top, r.right - r.left, r.bottom - r.top);
    });
}

bool Win32Desktop::DrawOwnerDrawnButton(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) return false;
    TWinControl* control = TWinControl::FindControl(to_handle(item.hwndItem));
    if (!control) return false;
    RECT r = item.rcItem;
    UINT state = DFCS_BUTTONPUSH;
    if (item.itemState & ODS_SELECTED) state |= DFCS_PUSHED;
    if (item.itemState & ODS_DISABLED) state |= DFCS_INACTIVE;
    DrawFrameControl(item.hDC, &r, DFC_BUTTON, state);

    HGDIOBJ old_font = SelectObject(item.hDC, FontFor(control->Font()));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT)
                                                          : to_colorref(control->Font().Color));
    RECT text_rect = r;
    if (item.itemState & ODS_SELECTED) OffsetRect(&text_rect, 1, 1);
    DrawTextA(item.hDC, control->Caption().c_str(), static_cast<int>(control->Caption().size()),
              &text_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, old_font);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
    return true;
}

// ---------------------------------------------------------------- window services

void Win32Desktop::SetFocus(WindowHandle wnd) { ::SetFocus(to_hwnd(wnd)); }

WindowHandle Win32Desktop::FocusedWindow() { return to_handle(GetFocus()); }

// ---------------------------------------------------------------- starting with the desktop

namespace {

// https://learn.microsoft.com/windows/win32/setupapi/run-and-runonce-registry-keys
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunValue[] = "Telquorin";

// Quoted, so that a path with blanks is one program and not a program and its arguments.
std::string run_command(const std::string& exe) { return "\"" + exe + "\""; }

}  // namespace

bool Win32Desktop::StartsWithDesktop() {
    const std::string exe = ExeName();
    HKEY key = nullptr;
    if (exe.empty() || RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    std::string value;
    LONG result = RegQueryValueExA(key, kRunValue, nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && size < 65536) {
        value.assign(size, '\0');
        result = RegQueryValueExA(key, kRunValue, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &size);
        value.resize(result == ERROR_SUCCESS ? std::min<size_t>(size, value.size()) : 0);
        while (!value.empty() && value.back() == '\0') value.pop_back();
    }
    RegCloseKey(key);
    // Paths on Windows are the same in any case of their letters.
    return !value.empty() && lstrcmpiA(value.c_str(), run_command(exe).c_str()) == 0;
}

bool Win32Desktop::SetStartWithDesktop(bool on) {
    const std::string exe = ExeName();
    if (on) {
        if (exe.empty()) return false;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        const std::string command = run_command(exe);
        const LONG result = RegSetValueExA(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                           static_cast<DWORD>(command.size() + 1));
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }
    // Another copy's entry is its own.
    if (!StartsWithDesktop()) return true;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    const LONG result = RegDeleteValueA(key, kRunValue);
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::string Win32Desktop::StartWithDesktopPlace() {
    return std::string("HKEY_CURRENT_USER\\") + kRunKey + " (" + kRunValue + ")";
}

// The address in the ANSI code page, handed on as the wide call takes it.
// ShellExecute reports success as a value above 32
// (https://learn.microsoft.com/windows/win32/api/shellapi/nf-shellapi-shellexecutew).
bool Win32Desktop::OpenUrl(const std::string& url) {
    const std::wstring wide = from_ansi(url);
    if (wide.empty()) return false;
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

long Win32Desktop::GetWindowLong(WindowHandle wnd, int index) {
    return GetWindowLongA(to_hwnd(wnd), index);
}

long Win32Desktop::SetWindowLong(WindowHandle wnd, int index, long value) {
    return SetWindowLongA(to_hwnd(wnd), index, value);
}

bool Win32Desktop::SetWindowPos(WindowHandle wnd, WindowHandle insert_after, int x, int y, int cx,
                                int cy, unsigned flags) {
    return ::SetWindowPos(to_hwnd(wnd), to_hwnd(insert_after), x, y, cx, cy, flags) != FALSE;
}

bool Win32Desktop::SetForegroundWindow(WindowHandle wnd) {
    return ::SetForegroundWindow(to_hwnd(wnd)) != FALSE;
}

TPoint Win32Desktop::CursorPos() {
    POINT p{0, 0};
    GetCursorPos(&p);
    return TPoint{static_cast<int>(p.x), static_cast<int>(p.y)};
}

// ---------------------------------------------------------------- numbers handed over

// The form's own window class finds the running program: FindWindow sees only the windows of
// this user's desktop. The bytes cross as WM_COPYDATA, which the system copies for the receiver
// and which the form checks for size and content.
// https://learn.microsoft.com/windows/win32/dataxchg/wm-copydata
static_assert(sizeof(CopyDataStruct) == sizeof(COPYDATASTRUCT), "CopyDataStruct is COPYDATASTRUCT's shape");
static_assert(offsetof(CopyDataStruct, lpData) == offsetof(COPYDATASTRUCT, lpData), "CopyDataStruct is COPYDATASTRUCT's shape");

bool Win32Desktop::HandOverNumber(const std::string& number) {
    HWND running = FindWindowA(kFormClass, nullptr);
    if (!running) return false;
    COPYDATASTRUCT data;
    data.dwData = kNumberCopyData;
    data.cbData = static_cast<DWORD>(number.size());
    data.lpData = const_cast<char*>(number.data());
    // The running program answers (ReplyMessage) before any dial work, so only a hung or busy
    // one keeps this start waiting. A link must then be dialled once, by one of the two: a sent
    // message that its window had not yet taken when the wait ends is withdrawn by the system,
    // never delivered later, so this start may dial on its own; one that the window did take is
    // answered within the handler's first steps, and this start then ends.
    // https://devblogs.microsoft.com/oldnewthing/20110915-00/?p=9643
    DWORD_PTR result = 0;
    LRESULT sent = SendMessageTimeoutA(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                       SMTO_ABORTIFHUNG, 5000, &result);
    return sent != 0 && result != 0;
}

bool Win32Desktop::ShowRunningCopy() { return SendTag(kShowWindowCopyData); }

bool Win32Desktop::SendTag(std::uintptr_t tag) {
    HWND running = FindWindowA(kFormClass, nullptr);
    if (!running) return false;
    COPYDATASTRUCT data{};
    data.dwData = tag;
    DWORD_PTR result = 0;
    LRESULT sent = SendMessageTimeoutA(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                       SMTO_ABORTIFHUNG, 5000, &result);
    return sent != 0 && result != 0;
}

// The form's window, found by its class, is what later starts hand numbers to.
bool Win32Desktop::AcceptNumbers(WindowHandle form) { return form != 0; }

void Win32Desktop::ReplyMessage(std::intptr_t result) { ::ReplyMessage(static_cast<LRESULT>(result)); }
