// The Win32 desktop with real windows: the promises every desktop keeps (desktop_contract.h),
// and what only this one does. Runs under Windows or Wine, on a display.
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_desktop.h"

#include "app/program.h"
#include "app/settings_form.h"
#include "platform/dialog_controls.h"
#include "platform/keychain.h"
#include "desktop_contract.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs whatever is waiting in this thread's message queue.
void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::string text_of(HWND hwnd) {
    char buf[256] = {};
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

std::string class_of(HWND hwnd) {
    char buf[64] = {};
    GetClassNameA(hwnd, buf, sizeof buf);
    std::string s = buf;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A control's rectangle in its parent's client coordinates.
RECT rect_in_parent(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LOGFONTA font_of(HWND hwnd) {
    LOGFONTA lf{};
    auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    GetObjectA(font, sizeof lf, &lf);
    return lf;
}

HWND hwnd_of(TWinControl& c) { return to_hwnd(c.Handle()); }

// Records every message that reaches a form's window procedure, then passes it on.
struct Recorder {
    explicit Recorder(TForm& f) : form(f), old(f.WindowProc) {
        form.WindowProc = TWndMethod::Of<Recorder, &Recorder::Record>(this);
    }
    ~Recorder() { form.WindowProc = old; }
    void Record(TMessage& m) {
        seen.push_back(m);
        old(m);
    }
    int Count(unsigned msg) const {
        int n = 0;
        for (const TMessage& m : seen) n += m.Msg == msg ? 1 : 0;
        return n;
    }
    TForm& form;
    TWndMethod old;
    std::vector<TMessage> seen;
};

// A plain window of our own, as another program on the desktop would have.
class OtherWindow {
public:
    OtherWindow() {
        hwnd = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    ~OtherWindow() { DestroyWindow(hwnd); }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    HWND hwnd;
};

// Puts `bytes` (with their terminating zero) on the clipboard in `format`, as a copy in
// another program does.
void copy_to_clipboard(HWND owner, unsigned format, const void* bytes, size_t size) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(mem), bytes, size);
    GlobalUnlock(mem);
    SetClipboardData(format, mem);
    CloseClipboard();
    pump();
}

// Text together with a registered format (an empty block), in one change, as a password
// manager copies a secret.
void copy_with_mark(HWND owner, const std::string& text, const std::string& format) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
    SetClipboardData(CF_TEXT, mem);
    HGLOBAL mark = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memset(GlobalLock(mark), 0, 4);
    GlobalUnlock(mark);
    SetClipboardData(RegisterClipboardFormatA(format.c_str()), mark);
    CloseClipboard();
    pump();
}

class Win32Form : public ::testing::Test {
protected:
    Win32Form() {
        form.SetConstraints(100, 50);
        form.SetBounds(40, 30, 300, 120);
        form.SetCaption("Telquorin v1.8");
    }
    HWND hwnd() { return hwnd_of(form); }
    template <class T>
    T* add(int left, int top, int width, int height, const std::string& caption = "") {
        auto* c = new T(&form);
        c->SetParent(&form);
        c->SetBounds(left, top, width, height);
        c->SetCaption(caption);
        return c;
    }

    TForm form{nullptr};
};

// An owned window has no taskbar button of its own: the button is the application window's.
TEST_F(Win32Form, IsOwnedByTheHiddenApplicationWindowWhoseStyleIsReal) {
    HWND app = to_hwnd(desktop().ApplicationWindow());
    EXPECT_EQ(GetWindow(hwnd(), GW_OWNER), app);
    EXPECT_FALSE(IsWindowVisible(app));
    long ex = desktop().GetWindowLong(to_handle(app), GWL_EXSTYLE);
    desktop().SetWindowLong(to_handle(app), GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindowLongA(app, GWL_EXSTYLE) & (WS_EX_APPWINDOW | WS_EX_TOOLWINDOW),
              WS_EX_TOOLWINDOW);
    desktop().SetWindowLong(to_handle(app), GWL_EXSTYLE, ex);
}

TEST_F(Win32Form, TheUserCannotSizeTheWindowBelowItsMinimum) {
    int resizes = 0;
    form.OnResize = [&](TObject*) { ++resizes; };
    form.SetVisible(true);
    pump();
    resizes = 0;

    // What the window manager does when the user drags the frame.
    ::SetWindowPos(hwnd(), nullptr, 70, 80, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(form.Left(), 70);
    EXPECT_EQ(form.Top(), 80);
    EXPECT_EQ(form.Width(), 100);
    EXPECT_EQ(form.Height(), 50);
    EXPECT_EQ(resizes, 1);
}

TEST_F(Win32Form, ControlsAreEditAndButtonWindowsOfTheForm) {
    auto* edit = add<TEdit>(96, 0, 121, 20, "0");
    auto* button = add<TButton>(2, 2, 92, 20, "Dial");
    form.Handle();
    EXPECT_EQ(class_of(hwnd_of(*edit)), "edit");
    EXPECT_EQ(class_of(hwnd_of(*button)), "button");
    EXPECT_EQ(GetParent(hwnd_of(*edit)), hwnd());
}

// The key field is the common controls' hot-key control: it shows the combination the program
// sets, and a key the user presses there reaches the framework as the file writes it.
TEST_F(Win32Form, TheKeyFieldShowsItsCombinationAndTakesTheOnePressed) {
    auto* field = add<THotKey>(2, 2, 140, 20, "Ctrl+Alt+K");
    form.Handle();
    HWND h = hwnd_of(*field);
    EXPECT_EQ(class_of(h), "msctls_hotkey32");
    EXPECT_EQ(LOWORD(SendMessageA(h, HKM_GETHOTKEY, 0, 0)), MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT));
    int changes = 0;
    field->OnChange = [&](TObject*) { ++changes; };
    // What the control does when the user presses Shift+F9 in it: it shows it and tells its parent.
    SendMessageA(h, HKM_SETHOTKEY, MAKEWORD(VK_F9, HOTKEYF_SHIFT), 0);
    SendMessageA(hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), EN_CHANGE), reinterpret_cast<LPARAM>(h));
    EXPECT_EQ(field->Caption(), "Shift+F9");
    EXPECT_EQ(changes, 1);
}

// The system gives a combination to one registration at a time.
TEST_F(Win32Form, AKeyIsRegisteredOnceUntilItIsLetGo) {
    TForm other(nullptr);
    const HotKey key{MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'Q'};
    ASSERT_TRUE(desktop().RegisterHotKey(form.Handle(), 1, key));
    EXPECT_FALSE(desktop().RegisterHotKey(other.Handle(), 1, key));
    EXPECT_TRUE(desktop().UnregisterHotKey(form.Handle(), 1));
    EXPECT_FALSE(desktop().UnregisterHotKey(form.Handle(), 1));
    EXPECT_TRUE(desktop().RegisterHotKey(other.Handle(), 1, key));
    EXPECT_TRUE(desktop().UnregisterHotKey(other.Handle(), 1));
}

TEST_F(Win32Form, TabMovesThroughTheControlsInTheirTabOrderAndLaterOnesComeLast) {
    // Made in another order than the tab order, as a design may list them.
    auto* dial = add<TButton>(2, 2, 92, 20, "Dial");
    auto* edit = add<TEdit>(96, 0, 121, 20);
    auto* showhide = add<TButton>(2, 24, 92, 20, "ShowHide");
    edit->SetTabOrder(0);
    showhide->SetTabOrder(1);
    dial->SetTabOrder(2);
    form.SetVisible(true);
    auto* profile = add<TButton>(96, 24, 60, 20, "Desk");

    std::vector<HWND> order;
    HWND h = GetNextDlgTabItem(hwnd(), nullptr, FALSE);
    for (int i = 0; i < 4 && h; ++i) {
        order.push_back(h);
        h = GetNextDlgTabItem(hwnd(), h, FALSE);
    }
    EXPECT_EQ(order, (std::vector<HWND>{hwnd_of(*edit), hwnd_of(*showhide), hwnd_of(*dial),
                                        hwnd_of(*profile)}));
}

TEST_F(Win32Form, ControlsShowTheirFontAndAColouredCaptionIsDrawnByUs) {
    auto* plain = add<TButton>(2, 2, 92, 20, "Dial");
    auto* red = add<TButton>(2, 24, 92, 20, "ShowHide");
    TFont red_fixed;
    red_fixed.Height = 12;
    red_fixed.Color = clRed;
    red_fixed.Pitch = TFontPitch::fpFixed;
    red->SetFont(red_fixed);
    form.SetVisible(true);

    EXPECT_STREQ(font_of(hwnd_of(*plain)).lfFaceName, "MS Sans Serif");
    EXPECT_EQ(GetWindowLongA(hwnd_of(*plain), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(hwnd_of(*red), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
}

TEST_F(Win32Form, ReadingTheCaptionIsAMessageTheFormLeavesToTheSystem) {
    Recorder hook(form);
    EXPECT_EQ(text_of(hwnd()), "Telquorin v1.8");
    EXPECT_GE(hook.Count(WM_GETTEXT), 1);
}

TEST_F(Win32Form, ARegistrationReturnsTheViewerBeforeAndUnicodeTextIsConverted) {
    OtherWindow owner, other_viewer;
    HWND previous = SetClipboardViewer(other_viewer.hwnd);
    WindowHandle next = desktop().SetClipboardViewer(form.Handle());
    EXPECT_EQ(next, to_handle(other_viewer.hwnd));
    pump();

    // Text offered only as Unicode is converted by the system.
    const wchar_t wide[] = L"0049 30 1234";
    copy_to_clipboard(owner.hwnd, CF_UNICODETEXT, wide, sizeof wide);
    EXPECT_EQ(contract::read_clipboard_text(), "0049 30 1234");

    EXPECT_TRUE(desktop().ChangeClipboardChain(form.Handle(), next));
    ChangeClipboardChain(other_viewer.hwnd, previous);
}

// What the program puts on the clipboard is pasted elsewhere with Windows' CR LF, once per line.
TEST_F(Win32Form, TextPutOnTheClipboardReadsBackWithCrLf) {
    ASSERT_TRUE(desktop().PutTextOnClipboard("[desk201]\nread = call\r\nwrite = originate\n"));
    EXPECT_EQ(contract::read_clipboard_text(), "[desk201]\r\nread = call\r\nwrite = originate\r\n");
}

// The real calls behind the desktop's answer to "is this copy a secret?": a registered format has
// one number for its name, in the range Windows gives them, and shows only with the copy that
// carries it.
TEST_F(Win32Form, ARegisteredFormatKeepsItsNumberAndShowsOnlyWithTheCopyThatCarriesIt) {
    OtherWindow owner;
    Win32Desktop& d = win32_desktop();
    const char* exclude_name = "ExcludeClipboardContentFromMonitorProcessing";
    const unsigned exclude = d.RegisterClipboardFormat(exclude_name);
    const unsigned other = d.RegisterClipboardFormat("TelquorinContractOtherFormat");
    EXPECT_GE(exclude, 0xC000u);
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(exclude, other);
    EXPECT_EQ(d.RegisterClipboardFormat(exclude_name), exclude);

    copy_to_clipboard(owner.hwnd, CF_TEXT, "030 1234", 9);
    EXPECT_FALSE(d.IsClipboardFormatAvailable(exclude));
    copy_with_mark(owner.hwnd, "PIN 4711", exclude_name);
    EXPECT_TRUE(d.IsClipboardFormatAvailable(exclude));
    EXPECT_FALSE(d.IsClipboardFormatAvailable(other));
    copy_to_clipboard(owner.hwnd, CF_TEXT, "030 5678", 9);
    EXPECT_FALSE(d.IsClipboardFormatAvailable(exclude));
}

// The text in a clipboard block ends at its first NUL, but nothing makes the program that put
// it there write one. Windows hands such a block out as it is; Wine's SetClipboardData writes a
// NUL over its last byte, so the blocks here go straight to the desktop's GlobalLock.
struct ClipboardBlockRow {
    const char* name;
    std::string block;
    std::string text;
};

void PrintTo(const ClipboardBlockRow& row, std::ostream* os) { *os << row.name; }

class ClipboardBlock : public ::testing::TestWithParam<ClipboardBlockRow> {};

// A moveable block holding exactly `bytes`, cut down from a longer block of digits, so that
// reading on past its end finds more digits rather than a lucky NUL.
HGLOBAL block_of(const std::string& bytes) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4096);
    if (!mem) return nullptr;
    std::memset(GlobalLock(mem), '7', 4096);
    GlobalUnlock(mem);
    HGLOBAL cut = GlobalReAlloc(mem, bytes.size(), GMEM_MOVEABLE);
    if (!cut) {
        GlobalFree(mem);
        return nullptr;
    }
    std::memcpy(GlobalLock(cut), bytes.data(), bytes.size());
    GlobalUnlock(cut);
    return cut;
}

TEST_P(ClipboardBlock, TextIsReadUpToItsNulOrTheBlocksEnd) {
    const ClipboardBlockRow& row = GetParam();
    HGLOBAL mem = block_of(row.block);
    ASSERT_NE(mem, nullptr);
    ASSERT_EQ(GlobalSize(mem), row.block.size());
    auto h = reinterpret_cast<ClipboardHandle>(mem);
    const char* p = win32_desktop().GlobalLock(h);
    ASSERT_NE(p, nullptr);
    std::string text = p;  // as the program reads it
    win32_desktop().GlobalUnlock(h);
    EXPECT_EQ(text, row.text);
    GlobalFree(mem);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ClipboardBlock,
    ::testing::ValuesIn(std::vector<ClipboardBlockRow>{
        {"text_ends_at_its_nul", std::string("0301\0" "5678", 9), "0301"},
        {"text_without_nul_ends_with_the_block", "03012345", "03012345"},
        {"one_digit_without_nul", "7", "7"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Win32Form, TheFormsHintShowsOverTheWindowAndEachOfItsControls) {
    add<TEdit>(96, 0, 121, 20);
    form.Handle();
    add<TButton>(2, 2, 92, 20, "Dial");  // placed after the hint window exists
    form.SetShowHint(true);
    form.SetHint("Copy a number, then dial");
    add<TButton>(2, 24, 92, 20, "ShowHide");
    form.SetHint("Copy a telephone number, then dial");

    HWND tip = nullptr;
    while ((tip = FindWindowExA(nullptr, tip, TOOLTIPS_CLASSA, nullptr)))
        if (GetWindow(tip, GW_OWNER) == hwnd()) break;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 4);
    for (HWND tool : {hwnd(), GetWindow(hwnd(), GW_CHILD)}) {
        char text[80] = {};
        TOOLINFOA info{};
        info.cbSize = TTTOOLINFOA_V2_SIZE;
        info.hwnd = hwnd();
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = text;
        SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(text, "Copy a telephone number, then dial");
    }
}

TEST(Win32Desktop, ExeNameIsTheFullPathOfTheRunningProgram) {
    std::string name = desktop().ExeName();
    ASSERT_GT(name.size(), 3u);
    EXPECT_EQ(name.substr(1, 2), ":\\");
    EXPECT_EQ(name.substr(name.size() - 4), ".exe");
}

// ---------------------------------------------------------------- the contract's driver

using namespace contract;

std::string utf8_of(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

class Win32Driver {
public:
    ~Win32Driver() {
        if (box_reader_.joinable()) box_reader_.join();
        pump();  // an accepted close request leaves WM_QUIT behind, which would end the next box
    }

    void Settle() { pump(); }

    Rect Outer(TForm& f) {
        RECT r;
        GetWindowRect(hwnd_of(f), &r);
        return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    Size Client(TForm& f) {
        RECT r;
        GetClientRect(hwnd_of(f), &r);
        return Size{r.right, r.bottom};
    }
    Rect Placed(TWinControl& c) {
        RECT r = rect_in_parent(hwnd_of(c));
        return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    std::string Text(TWinControl& c) {
        HWND h = hwnd_of(c);
        std::string text(static_cast<size_t>(GetWindowTextLengthA(h)) + 1, '\0');
        text.resize(static_cast<size_t>(GetWindowTextA(h, &text[0], static_cast<int>(text.size()))));
        return text;
    }
    bool Showing(TWinControl& c) { return GetWindowLongA(hwnd_of(c), GWL_STYLE) & WS_VISIBLE; }
    // A sizeable frame with the small caption bar of a tool window and no system menu, so the
    // caption bar has no close, minimise or maximise box.
    bool IsSizeableToolWindow(TForm& f) {
        LONG style = GetWindowLongA(hwnd_of(f), GWL_STYLE);
        return (style & WS_CAPTION) == WS_CAPTION && (style & WS_THICKFRAME) && !(style & WS_SYSMENU) &&
               (GetWindowLongA(hwnd_of(f), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    }
    bool IsTopmost(TForm& f) { return GetWindowLongA(hwnd_of(f), GWL_EXSTYLE) & WS_EX_TOPMOST; }
    ShownFont Font(TWinControl& c) {
        HWND h = hwnd_of(c);
        LOGFONTA lf = font_of(h);
        ShownFont shown;
        shown.height = -lf.lfHeight;  // the character height asked for, not the cell height
        shown.bold = lf.lfWeight >= FW_BOLD;
        shown.fixed_pitch = (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
        // Whether the caption really is red on the screen.
        UpdateWindow(GetParent(h));
        RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE);
        RECT r;
        GetClientRect(h, &r);
        HDC dc = GetDC(h);
        int red_pixels = 0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x) red_pixels += GetPixel(dc, x, y) == RGB(255, 0, 0) ? 1 : 0;
        ReleaseDC(h, dc);
        shown.red = red_pixels > 10;
        return shown;
    }

    void Click(TButton& b) { SendMessageA(hwnd_of(b), BM_CLICK, 0, 0); }
    void Toggle(TCheckBox& c) { SendMessageA(hwnd_of(c), BM_CLICK, 0, 0); }
    bool Checked(TCheckBox& c) { return SendMessageA(hwnd_of(c), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Masked(TEdit& e) { return SendMessageA(hwnd_of(e), EM_GETPASSWORDCHAR, 0, 0) != 0; }
    void Type(TEdit& e, const std::string& keys) {
        HWND h = hwnd_of(e);
        for (char key : keys) {
            int end = GetWindowTextLengthA(h);
            SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(end), end);
            SendMessageA(h, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(key)), 0);
        }
    }
    // The key as the program's message loop meets it: IsDialogMessage sees Enter first.
    void PressEnter(TEdit& e) {
        HWND h = hwnd_of(e);
        SetFocus(h);
        MSG msg{};
        msg.hwnd = h;
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        if (!IsDialogMessageA(GetAncestor(h, GA_ROOT), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    std::vector<std::string> Headers(TListView& l) {
        std::vector<std::string> out;
        HWND h = hwnd_of(l);
        HWND header = reinterpret_cast<HWND>(SendMessageA(h, LVM_GETHEADER, 0, 0));
        const int count = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT;
            column.pszText = text;
            column.cchTextMax = sizeof text;
            SendMessageA(h, LVM_GETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
            out.push_back(text);
        }
        return out;
    }
    std::vector<int> ColumnWidths(TListView& l) {
        std::vector<int> out;
        for (size_t i = 0; i < Headers(l).size(); ++i)
            out.push_back(static_cast<int>(SendMessageA(hwnd_of(l), LVM_GETCOLUMNWIDTH, i, 0)));
        return out;
    }
    TListView::TRows ShownRows(TListView& l) {
        HWND h = hwnd_of(l);
        const size_t columns = Headers(l).size();
        TListView::TRows rows(static_cast<size_t>(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0)));
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < columns; ++c) {
                char text[256] = {};
                LVITEMA item{};
                item.iSubItem = static_cast<int>(c);
                item.pszText = text;
                item.cchTextMax = sizeof text;
                SendMessageA(h, LVM_GETITEMTEXTA, r, reinterpret_cast<LPARAM>(&item));
                rows[r].push_back(text);
            }
        return rows;
    }
    int SelectedRow(TListView& l) {
        return static_cast<int>(SendMessageA(hwnd_of(l), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    // A press on a row makes the list view wait for the release (or a drag) before it goes on:
    // the release is queued first, as the mouse would deliver it.
    void ClickRow(TListView& l, int row) { Press(l, row, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON); }
    void DoubleClickRow(TListView& l, int row) {
        ClickRow(l, row);
        SendMessageA(hwnd_of(l), WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(l, row));
        SendMessageA(hwnd_of(l), WM_LBUTTONUP, 0, RowPoint(l, row));
        pump();
    }
    // The list view asks for its menu when the right button comes up again; a release that its
    // wait for a drag took comes once more, as a second release does nothing.
    void RightClickRow(TListView& l, int row) {
        Press(l, row, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
        SendMessageA(hwnd_of(l), WM_RBUTTONUP, 0, RowPoint(l, row));
        pump();
    }
    void PressEnter(TListView& l) { PressKeyIn(l, VK_RETURN); }
    void PressEscape(TListView& l) { PressKeyIn(l, VK_ESCAPE); }
    // The key as the program's message loop meets it: IsDialogMessage sees it first.
    void PressKeyIn(TListView& l, WPARAM key) {
        HWND h = hwnd_of(l);
        SetFocus(h);
        MSG msg{};
        msg.hwnd = h;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        if (!IsDialogMessageA(GetAncestor(h, GA_ROOT), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    void Paste(TEdit& e, const std::string& text) {
        HWND h = hwnd_of(e);
        int end = GetWindowTextLengthA(h);
        SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(end), end);
        SendMessageA(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // What the window manager does when the user drags the frame.
    void UserSetBounds(TForm& f, Rect r) {
        ::SetWindowPos(hwnd_of(f), nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void UserClose(TForm& f) { SendMessageA(hwnd_of(f), WM_CLOSE, 0, 0); }
    void CopyText(const std::string& text) { copy_to_clipboard(owner_.hwnd, CF_TEXT, text.c_str(), text.size() + 1); }
    void CopyTextMarkedSecret(const std::string& text) {
        copy_with_mark(owner_.hwnd, text, "ExcludeClipboardContentFromMonitorProcessing");
    }

    // The box is modal: another thread reads it while it is open and presses the button.
    void AnswerNextBox(BoxAnswer answer) {
        if (box_reader_.joinable()) box_reader_.join();
        seen_ = BoxSeen{};
        int button = answer == BoxAnswer::Yes ? IDYES : answer == BoxAnswer::No ? IDNO : IDOK;
        box_reader_ = std::thread([this, button] {
            for (int i = 0; i < 500; ++i) {
                HWND box = FindWindowA("#32770", "Telquorin");
                if (box && IsWindowVisible(box)) {
                    Read(box);
                    PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
                    return;
                }
                Sleep(10);
            }
        });
    }
    BoxSeen Seen() {
        if (box_reader_.joinable()) box_reader_.join();
        return seen_;
    }

    // The user's keys wait in the queue until the menu's own loop reads them.
    void ChooseInNextMenu(int index) {
        HWND focus = GetFocus() ? GetFocus() : GetActiveWindow();
        if (index < 0) {
            PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        for (int i = 0; i <= index; ++i) PostMessageA(focus, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(focus, WM_KEYDOWN, VK_RETURN, 0);
    }
    std::optional<std::vector<std::string>> MenuShown() { return std::nullopt; }

    bool HasNotificationArea() { return true; }
    // The shell keeps the icon to itself, and a click on it cannot be made from here.
    std::optional<std::string> IconTip(WindowHandle, unsigned) { return std::nullopt; }
    bool DoubleClickIcon(WindowHandle, unsigned) { return false; }

    std::string ExpectedExeName() {
        std::string path(32768, '\0');
        path.resize(GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size())));
        return path;
    }

private:
    static HWND hwnd_of(TWinControl& c) {
        HWND h = to_hwnd(c.Handle());
        if (!h) throw std::runtime_error("the control has no window");
        return h;
    }
    void Read(HWND box) {
        ++seen_.count;
        wchar_t caption[256] = {};
        GetWindowTextW(box, caption, 256);
        seen_.caption = utf8_of(caption);
        std::wstring text(4000, L'\0');
        text.resize(GetDlgItemTextW(box, 0xFFFF, &text[0], static_cast<int>(text.size())));
        seen_.text = utf8_of(text);
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
            auto icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
            if (icon && icon == LoadIconA(nullptr, IDI_ERROR)) seen_.icon = BoxIcon::Error;
            if (icon && icon == LoadIconA(nullptr, IDI_WARNING)) seen_.icon = BoxIcon::Warning;
        }
        // Every button is in the box; those the box does not offer are hidden.
        auto offered = [box](int id) {
            HWND b = GetDlgItem(box, id);
            return b && (GetWindowLongA(b, GWL_STYLE) & WS_VISIBLE);
        };
        if (offered(IDOK) && !offered(IDYES) && !offered(IDNO)) seen_.buttons = BoxButtons::Ok;
        if (!offered(IDOK) && offered(IDYES) && offered(IDNO)) seen_.buttons = BoxButtons::YesNo;
    }

    static LPARAM RowPoint(TListView& l, int row) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageA(hwnd_of(l), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        return MAKELPARAM(r.left + 8, (r.top + r.bottom) / 2);
    }
    void Press(TListView& l, int row, UINT down, UINT up, WPARAM button) {
        HWND h = hwnd_of(l);
        const LPARAM at = RowPoint(l, row);
        PostMessageA(h, up, 0, at);
        SendMessageA(h, down, button, at);
        pump();
    }

    OtherWindow owner_;  // the program that copies
    std::thread box_reader_;
    BoxSeen seen_;
};

// ---------------------------------------------------------------- the main window's DPI

// The program declares itself per-monitor DPI aware in its manifest; this test program has no
// manifest and says so at run time, before its first window.
bool make_process_dpi_aware() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    auto set_context = reinterpret_cast<SetContextFn>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!set_context) return SetProcessDPIAware() != FALSE;
    return set_context(reinterpret_cast<HANDLE>(-4)) ||  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
           set_context(reinterpret_cast<HANDLE>(-3)) ||  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
           GetLastError() == ERROR_ACCESS_DENIED;        // set before
}

bool overlap(const RECT& a, const RECT& b) {
    RECT both;
    return IntersectRect(&both, &a, &b) != FALSE;
}

// The program's main form on this desktop, started from a settings file with two profiles in
// two rows; the file goes again once read.
class Win32MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(make_process_dpi_aware());
        std::string ini = settings_file_name(desktop().ExeName());
        FILE* f = std::fopen(ini.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("[WINDOWPOS]\r\nleft=40\r\ntop=30\r\nwidth=600\r\nheight=200\r\n"
                   "[Zorvek]\r\nvisible_on_start=1\r\n"
                   "[TEL1]\r\ntel_buttonlabel=Mobile\r\ntel_nr=201\r\ntel_from=SIP/201\r\n"
                   "[TEL2]\r\ntel_buttonlabel=Desk\r\ntel_nr=202\r\ntel_from=SIP/202\r\n", f);
        std::fclose(f);
        app_ex_style = GetWindowLongA(to_hwnd(desktop().ApplicationWindow()), GWL_EXSTYLE);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        std::remove(ini.c_str());
        pump();
    }
    // The form takes the taskbar button from the application window, which outlives it: the
    // other tests of this program expect the window as it was.
    void TearDown() override {
        app.reset();
        SetWindowLongA(to_hwnd(desktop().ApplicationWindow()), GWL_EXSTYLE, app_ex_style);
        pump();
    }
    LONG app_ex_style = 0;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
    OtherWindow other;  // the program that copies
};

// The program's own window on the screen's DPI, which is 96 in the usual run and 144 in the run
// that sets TELQUORIN_EXPECT_DPI=144 with Wine's LogPixels at 144: every figure of the
// arrangement and every font is scaled from its 96-DPI value, the controls stay apart and
// inside the window, and the show/hide caption is still drawn red.
TEST_F(Win32MainWindow, ArrangesItselfAtTheScreensDpi) {
    HWND window = hwnd_of(*Form1);
    const int dpi = desktop().WindowDpi(to_handle(window));
    if (const char* expected = std::getenv("TELQUORIN_EXPECT_DPI")) {
        ASSERT_EQ(dpi, std::atoi(expected));
    }
    EXPECT_EQ(Form1->Dpi(), dpi);
    auto S = [dpi](int v) { return MulDiv(v, dpi, 96); };

    auto place = [](TWinControl* c) { return rect_in_parent(hwnd_of(*c)); };
    const RECT dial = place(Form1->Button2), field = place(Form1->Edit1), showhide = place(Form1->Button1);
    const RECT mobile = place(Form1->tel_buttons[0]), desk = place(Form1->tel_buttons[1]);
    auto xywh = [](const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
               std::to_string(r.bottom - r.top);
    };
    auto expect = [](int x, int y, int w, int h) {
        return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
    };
    RECT client;
    GetClientRect(window, &client);
    // Two rows: dial and the field, then show/hide and the profile buttons under the field. A
    // profile button is as wide as its bold label measures in the screen's font, plus the margin.
    TFont bold;
    bold.Height = S(11);
    bold.Style = fsBold;
    const int mobile_width = desktop().TextWidth(bold, "Mobile") + S(16);
    const int desk_width = desktop().TextWidth(bold, "Desk") + S(16);
    EXPECT_GT(mobile_width, desk_width);
    EXPECT_EQ(xywh(dial), expect(S(2), S(2), S(96) - S(4), S(20)));
    EXPECT_EQ(xywh(field), expect(S(96), S(2), client.right - S(10) - S(96), S(20)));
    EXPECT_EQ(xywh(showhide), expect(S(2), S(20) + S(4), S(96) - S(4), S(20)));
    EXPECT_EQ(xywh(mobile), expect(S(96), S(20) + S(4), mobile_width, S(20)));
    EXPECT_EQ(xywh(desk), expect(S(96) + mobile_width + S(2), S(20) + S(4), desk_width, S(20)));
    EXPECT_EQ(client.bottom, S(20) + S(4) + S(20) + S(2));

    const std::vector<RECT> all{dial, field, showhide, mobile, desk};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(all[i].left >= 0 && all[i].top >= 0 && all[i].right <= client.right &&
                    all[i].bottom <= client.bottom)
            << "control " << i << " leaves the window";
        for (size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(overlap(all[i], all[j])) << i << " and " << j;
    }

    // Every button, ShowHide too, in the buttons' font; ShowHide's in red.
    for (TWinControl* c : {static_cast<TWinControl*>(Form1->Button1), static_cast<TWinControl*>(Form1->Button2),
                           static_cast<TWinControl*>(Form1->Edit1), static_cast<TWinControl*>(Form1->tel_buttons[0])})
        EXPECT_EQ(-font_of(hwnd_of(*c)).lfHeight, S(11));
    Win32Driver driver;
    ShownFont red = driver.Font(*Form1->Button1);
    EXPECT_TRUE(red.red);
    EXPECT_FALSE(red.fixed_pitch);

    // What the settings file would keep is what the window measures on the screen.
    RECT outer;
    GetWindowRect(window, &outer);
    const WindowPlace stored = Form1->StoreWindowPos();
    EXPECT_EQ(stored.width, outer.right - outer.left);
    EXPECT_EQ(stored.height, outer.bottom - outer.top);
}

// The settings window on the screen's DPI (96, and 144 in the high-DPI run), in either language:
// every caption, measured by GDI in its control's font, fits its control with the room its frame,
// box or arrow takes, and the window fits a 1280 x 800 screen at 150 per cent.
TEST_F(Win32MainWindow, TheSettingsWindowShowsEveryCaptionWhole) {
    const int dpi = desktop().WindowDpi(Form1->Handle());
    const std::string ini = settings_file_name(desktop().ExeName());  // removed after the start
    for (Language language : {Language::English, Language::German}) {
        auto* w = new TSettingsForm(Form1, ini, language);  // the main window frees it
        w->SetVisible(true);
        pump();
        EXPECT_EQ(w->Dpi(), dpi);
        int measured = 0;
        for (TControl* c : w->Controls()) {
            auto* control = dynamic_cast<TWinControl*>(c);
            if (!control || dynamic_cast<TGroupBox*>(control)) continue;
            HWND h = hwnd_of(*control);
            RECT r;
            GetClientRect(h, &r);
            HDC dc = GetDC(h);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)));
            auto width_of = [dc](const std::string& text) {
                SIZE size{0, 0};
                GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
                return static_cast<int>(size.cx);
            };
            const std::string caption = control->Caption();
            if (dynamic_cast<TLabel*>(control)) {
                // A label wraps at its width: the lines its words take fit its height, and no
                // word is wider than it.
                RECT need{0, 0, r.right, 0};
                DrawTextA(dc, caption.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
                EXPECT_LE(need.right, r.right) << caption;
                EXPECT_LE(need.bottom, r.bottom) << caption;
            } else if (dynamic_cast<TButton*>(control)) {
                EXPECT_LE(width_of(caption) + 4 * GetSystemMetrics(SM_CXEDGE), r.right) << caption;
            } else if (dynamic_cast<TCheckBox*>(control)) {
                EXPECT_LE(width_of(caption) + GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE), r.right)
                    << caption;
            } else if (auto* list = dynamic_cast<TComboBox*>(control)) {
                EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
                for (const std::string& item : list->Items())
                    EXPECT_LE(width_of(item) + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE),
                              r.right)
                        << item;
            } else if (auto* strip = dynamic_cast<TTabControl*>(control)) {
                // The tabs size themselves to their words: every one within the strip, whole.
                for (int i = 0; i < static_cast<int>(strip->Tabs().size()); ++i) {
                    RECT tab{};
                    EXPECT_TRUE(SendMessageA(h, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab)));
                    EXPECT_LE(width_of(strip->Tabs()[static_cast<size_t>(i)]), tab.right - tab.left) << i;
                    EXPECT_LE(tab.right, r.right) << i;
                    EXPECT_LE(tab.bottom, r.bottom) << i;
                }
            } else {
                SelectObject(dc, old);
                ReleaseDC(h, dc);
                continue;
            }
            ++measured;
            SelectObject(dc, old);
            ReleaseDC(h, dc);
        }
        EXPECT_GT(measured, 40);
        RECT outer;
        GetWindowRect(hwnd_of(*w), &outer);
        EXPECT_LE((outer.right - outer.left) * 144, 1280 * dpi);
        EXPECT_LE((outer.bottom - outer.top) * 144, 800 * dpi);
        w->SetVisible(false);
        delete w;
        pump();
    }
}

// Escape anywhere in a form, and Enter where no field takes it, come to the form as a dialog
// box's IDCANCEL and IDOK; Enter in a field goes to the field first.
TEST_F(Win32Form, EnterAndEscapeReachTheFormWhereNoControlTookThem) {
    auto* edit = add<TEdit>(2, 2, 100, 20);
    auto* box = add<TCheckBox>(2, 24, 100, 20, "Tick");
    std::string keys;
    form.OnKeyPress = [&](TObject*, char& k) { keys += k == '\r' ? "Enter " : k == '\x1b' ? "Escape " : "? "; };
    int field_keys = 0;
    edit->OnKeyPress = [&](TObject*, char&) { ++field_keys; };
    form.SetVisible(true);
    pump();
    auto press = [&](TWinControl& at, WPARAM key) {
        SetFocus(hwnd_of(at));
        MSG msg{hwnd_of(at), WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(IsDialogMessageA(hwnd(), &msg));
        pump();
    };
    press(*edit, VK_RETURN);
    press(*edit, VK_ESCAPE);
    press(*box, VK_RETURN);
    EXPECT_EQ(keys, "Enter Escape Enter ");
    EXPECT_EQ(field_keys, 1);
}

// A focused button that is disabled (Test connection while it runs) leaves the form without a
// focus, and Windows sends the keys to the form itself as system keys: Escape still closes it,
// and Alt+Escape stays the system's.
TEST_F(Win32Form, EscapeReachesTheFormWhoseFocusedButtonWasDisabled) {
    auto* button = add<TButton>(2, 2, 100, 24, "Test");
    std::string keys;
    form.OnKeyPress = [&](TObject*, char& k) { keys += k == '\x1b' ? "Escape " : "? "; };
    form.SetVisible(true);
    pump();
    SetFocus(hwnd_of(*button));
    button->SetEnabled(false);
    pump();
    EXPECT_EQ(GetFocus(), nullptr);
    MSG escape{hwnd(), WM_SYSKEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_TRUE(win32_desktop().DialogKey(escape));
    MSG alt_escape{hwnd(), WM_SYSKEYDOWN, VK_ESCAPE, 1 | (1L << 29), 0, {0, 0}};
    win32_desktop().DialogKey(alt_escape);
    pump();
    EXPECT_EQ(keys, "Escape ");
}

TEST_F(Win32Form, ADropDownListIsAComboBoxThatReportsOnlyTheUsersChoice) {
    auto* list = add<TComboBox>(2, 2, 120, 21);
    list->SetItems({"german", "english"});
    list->SetItemIndex(1);
    int changes = 0;
    list->OnChange = [&](TObject*) { ++changes; };
    form.SetVisible(true);
    pump();
    HWND h = hwnd_of(*list);
    EXPECT_EQ(class_of(h), "combobox");
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageA(h, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 1);
    list->SetItemIndex(0);
    EXPECT_EQ(SendMessageA(h, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(changes, 0);
    // The user moves to the next item with the list closed.
    SetFocus(h);
    SendMessageA(h, WM_KEYDOWN, VK_DOWN, 0);
    pump();
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
}

// A tab strip is a tab control of one row: the program's pick is shown and raises no event; the
// user's, with an arrow key on the strip or with Ctrl+Tab and Ctrl+Shift+Tab wherever the focus
// is in the form (which a dialog box leaves alone), is reported.
TEST_F(Win32Form, ATabStripIsATabControlThatReportsTheUsersPick) {
    auto* edit = add<TEdit>(2, 30, 100, 20);
    auto* strip = add<TTabControl>(2, 2, 200, 26);
    strip->SetTabs({"Connection", "Program", "Calls"});
    strip->SetTabIndex(0);
    std::vector<int> picks;
    strip->OnChange = [&](TObject*) { picks.push_back(strip->TabIndex()); };
    form.SetVisible(true);
    pump();
    HWND h = hwnd_of(*strip);
    EXPECT_EQ(class_of(h), "systabcontrol32");
    EXPECT_EQ(SendMessageA(h, TCM_GETITEMCOUNT, 0, 0), 3);
    strip->SetTabIndex(1);
    EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(picks.empty());

    SetFocus(h);
    SendMessageA(h, WM_KEYDOWN, VK_RIGHT, 0);
    pump();
    EXPECT_EQ(picks, std::vector<int>{2});

    // The keys as the message loop gets them, with Ctrl (and Shift) held.
    auto ctrl_tab = [&](bool shift) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG msg{hwnd_of(*edit), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
        EXPECT_TRUE(win32_desktop().DialogKey(msg));
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        pump();
    };
    SetFocus(hwnd_of(*edit));
    ctrl_tab(false);
    ctrl_tab(true);
    EXPECT_EQ(picks, (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(SendMessageA(h, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetFocus(), hwnd_of(*edit));
}

// The current user's Run key holds the quoted path while the program is to start with the
// desktop, and nothing once it is not; another program's value there is left alone.
TEST(Win32Desktop, StartWithTheDesktopIsTheRunKeysQuotedPath) {
    const char* run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    auto value = [run]() -> std::optional<std::string> {
        char buf[1024] = {};
        DWORD size = sizeof buf;
        if (RegGetValueA(HKEY_CURRENT_USER, run, "Telquorin", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return std::string(buf);
    };
    const std::optional<std::string> before = value();
    ASSERT_TRUE(desktop().SetStartWithDesktop(true));
    EXPECT_EQ(value(), "\"" + desktop().ExeName() + "\"");
    EXPECT_TRUE(desktop().StartsWithDesktop());
    ASSERT_TRUE(desktop().SetStartWithDesktop(false));
    EXPECT_EQ(value(), std::nullopt);
    EXPECT_FALSE(desktop().StartsWithDesktop());

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, run, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
    const char other[] = "\"C:\\Other\\Telquorin.exe\"";
    RegSetValueExA(key, "Telquorin", 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other);
    EXPECT_FALSE(desktop().StartsWithDesktop());
    EXPECT_TRUE(desktop().SetStartWithDesktop(false));
    EXPECT_EQ(value(), std::string(other));
    if (before) RegSetValueExA(key, "Telquorin", 0, REG_SZ, reinterpret_cast<const BYTE*>(before->c_str()),
                               static_cast<DWORD>(before->size() + 1));
    else RegDeleteValueA(key, "Telquorin");
    RegCloseKey(key);
    EXPECT_EQ(desktop().StartWithDesktopPlace(), "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run (Telquorin)");
}

// What Windows sends when the window is dragged onto a screen of another DPI.
TEST_F(Win32MainWindow, TakesTheSuggestedRectangleAndScalesOnAMoveToAnotherDpi) {
    HWND window = hwnd_of(*Form1);
    const int dpi = Form1->Dpi();
    const int other_dpi = dpi == 144 ? 96 : 144;
    RECT suggested{60, 50, 60 + 700, 50 + 300};
    SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(other_dpi, other_dpi), reinterpret_cast<LPARAM>(&suggested));
    pump();
    EXPECT_EQ(Form1->Dpi(), other_dpi);
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 60);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(outer.right - outer.left, 700);
    EXPECT_EQ(Form1->Left(), 60);
    EXPECT_EQ(Form1->Width(), 700);
    auto S = [other_dpi](int v) { return MulDiv(v, other_dpi, 96); };
    const RECT field = rect_in_parent(hwnd_of(*Form1->Edit1));
    EXPECT_EQ(field.left, S(96));
    EXPECT_EQ(field.bottom - field.top, S(20));
    EXPECT_EQ(-font_of(hwnd_of(*Form1->Button1)).lfHeight, S(11));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, S(20) + S(4) + S(20) + S(2));  // the height follows the rows again
}

// A password manager's copy carries the exclusion format: the number stays as it was.
TEST_F(Win32MainWindow, ACopiedPasswordLeavesTheNumberAlone) {
    copy_to_clipboard(other.hwnd, CF_TEXT, "Tel. 030 1234", sizeof "Tel. 030 1234");
    EXPECT_EQ(Form1->Edit1->Text(), "0301234");
    copy_with_mark(other.hwnd, "PIN 4711", "ExcludeClipboardContentFromMonitorProcessing");
    EXPECT_EQ(Form1->Edit1->Text(), "0301234");
    EXPECT_EQ(text_of(hwnd_of(*Form1->Edit1)), "0301234");
    EXPECT_EQ(RunningProgram->Clipboard.Text(), "Tel. 030 1234");  // the PIN was never read
    copy_to_clipboard(other.hwnd, CF_TEXT, "Fax 030 5678", sizeof "Fax 030 5678");
    EXPECT_EQ(Form1->Edit1->Text(), "0305678");
}

// The Credential Manager keeps a secret under the entry's name, gives it back through the
// message loop byte for byte (the ANSI code page's letters too), replaces it, and forgets it.
TEST(Win32Keychain, KeepsGivesBackAndRemovesTheSecret) {
    desktop().ApplicationWindow();  // the window that posted calls run through
    Keychain& k = keychain();
    EXPECT_TRUE(k.Exists());
    const KeychainEntry entry{"Telquorin", "dialer@127.0.0.1:5038"};
    // Every answer comes through the message loop, after the call has returned.
    const auto answered = [&](std::optional<KeychainAnswer>& answer) {
        EXPECT_FALSE(answer) << "answered before the call returned";
        for (int i = 0; i < 500 && !answer; ++i) {
            pump();
            Sleep(10);
        }
        return answer.value_or(KeychainAnswer::Failed);
    };
    const auto read = [&](std::string& secret) {
        std::optional<KeychainAnswer> answer;
        k.Read(entry, [&](KeychainAnswer a, const std::string& s) {
            answer = a;
            secret = s;
        });
        return answered(answer);
    };
    const auto store = [&](const std::string& secret) {
        std::optional<KeychainAnswer> answer;
        k.Store(entry, secret, [&](KeychainAnswer a) { answer = a; });
        return answered(answer);
    };
    const auto remove = [&] {
        std::optional<KeychainAnswer> answer;
        k.Remove(entry, [&](KeychainAnswer a) { answer = a; });
        return answered(answer);
    };
    std::string secret;
    remove();
    EXPECT_EQ(read(secret), KeychainAnswer::NoEntry);
    EXPECT_EQ(store("s3cr%t \xFC"), KeychainAnswer::Done);
    EXPECT_EQ(read(secret), KeychainAnswer::Done);
    EXPECT_EQ(secret, "s3cr%t \xFC");
    EXPECT_EQ(store("other"), KeychainAnswer::Done);
    EXPECT_EQ(read(secret), KeychainAnswer::Done);
    EXPECT_EQ(secret, "other");
    EXPECT_EQ(remove(), KeychainAnswer::Done);
    EXPECT_EQ(read(secret), KeychainAnswer::NoEntry);
    EXPECT_EQ(secret, "");
    EXPECT_EQ(remove(), KeychainAnswer::Done);
}

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, DesktopContract, Win32Driver);
