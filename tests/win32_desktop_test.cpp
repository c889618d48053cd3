// The Win32 desktop with real windows: what the user sees and does reaches the framework, and
// the Windows services answer as the program expects. Runs under Windows or Wine, on a display.
#include "platform/win32/win32_api.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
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

// The clipboard's text as the program reads it.
std::string read_clipboard() {
    Desktop& d = desktop();
    if (!d.IsClipboardFormatAvailable(CF_TEXT)) return "<no text>";
    if (!d.OpenClipboard(0)) return "<not opened>";
    ClipboardHandle h = d.GetClipboardData(CF_TEXT);
    const char* p = d.GlobalLock(h);
    std::string text = p ? p : "<no data>";
    d.GlobalUnlock(h);
    d.CloseClipboard();
    return text;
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

TEST_F(Win32Form, IsASizeableToolWindowWithoutSystemMenuOwnedByTheHiddenApplicationWindow) {
    LONG style = GetWindowLongA(hwnd(), GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_SYSMENU);
    EXPECT_TRUE(GetWindowLongA(hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    HWND app = to_hwnd(desktop().ApplicationWindow());
    EXPECT_EQ(GetWindow(hwnd(), GW_OWNER), app);
    EXPECT_FALSE(IsWindowVisible(app));
    long ex = desktop().GetWindowLong(to_handle(app), GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_APPWINDOW);
    desktop().SetWindowLong(to_handle(app), GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindowLongA(app, GWL_EXSTYLE) & (WS_EX_APPWINDOW | WS_EX_TOOLWINDOW),
              WS_EX_TOOLWINDOW);
    desktop().SetWindowLong(to_handle(app), GWL_EXSTYLE, ex);
}

TEST_F(Win32Form, OuterAndClientSizesAreThoseOfTheRealWindow) {
    RECT outer;
    GetWindowRect(hwnd(), &outer);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_EQ(outer.right - outer.left, 300);
    EXPECT_EQ(outer.bottom - outer.top, 120);

    form.SetClientHeight(46);
    RECT client;
    GetClientRect(hwnd(), &client);
    EXPECT_EQ(client.bottom, 46);
    EXPECT_EQ(form.ClientHeight(), 46);
    EXPECT_EQ(client.right, form.ClientWidth());
}

TEST_F(Win32Form, ShowsHidesAndStaysOnTopWithoutMovingOrSizing) {
    form.SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(hwnd()));
    EXPECT_TRUE(desktop().SetWindowPos(form.Handle(), to_handle(HWND_TOPMOST), form.Left(), form.Top(),
                                       form.Width(), form.Height(),
                                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    EXPECT_TRUE(GetWindowLongA(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT outer;
    GetWindowRect(hwnd(), &outer);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.right - outer.left, 300);
    form.SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(hwnd()));
}

TEST_F(Win32Form, TheUserMovesAndSizesTheWindowButNotBelowItsMinimum) {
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

    ::SetWindowPos(hwnd(), nullptr, 90, 95, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    EXPECT_EQ(form.Left(), 90);
    EXPECT_EQ(form.Top(), 95);
    EXPECT_EQ(resizes, 1);  // moved, not resized
}

TEST_F(Win32Form, ControlsAreEditAndButtonWindowsAtTheirPlacesInTheClientArea) {
    auto* edit = add<TEdit>(96, 0, 121, 20, "0");
    auto* button = add<TButton>(2, 2, 92, 20, "Dial");
    form.Handle();
    EXPECT_EQ(class_of(hwnd_of(*edit)), "edit");
    EXPECT_EQ(class_of(hwnd_of(*button)), "button");
    EXPECT_EQ(GetParent(hwnd_of(*edit)), hwnd());

    RECT r = rect_in_parent(hwnd_of(*edit));
    EXPECT_EQ(r.left, 96);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 217);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(text_of(hwnd_of(*button)), "Dial");

    button->SetBounds(40, 24, 60, 20);  // a control placed after the window exists
    r = rect_in_parent(hwnd_of(*button));
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 24);
    EXPECT_EQ(r.right, 100);

    edit->SetWidth(-30);  // a window too narrow for its controls
    r = rect_in_parent(hwnd_of(*edit));
    EXPECT_EQ(r.right - r.left, 0);
}

TEST_F(Win32Form, TheNumberFieldTakesTextsBeyondTheEditControlsUsualLimit) {
    auto* edit = add<TEdit>(96, 0, 121, 20);
    HWND e = hwnd_of(*edit);
    edit->SetText(std::string(32767, '7'));
    EXPECT_EQ(GetWindowTextLengthA(e), 32767);

    // A paste by the user is where the usual limit of 32 767 characters would cut.
    std::string more(233, '8');
    SendMessageA(e, EM_SETSEL, 32767, 32767);
    SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(more.c_str()));
    EXPECT_EQ(GetWindowTextLengthA(e), 33000);
    EXPECT_TRUE(edit->Text() == std::string(32767, '7') + more) << edit->Text().size();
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

    LOGFONTA lf = font_of(hwnd_of(*plain));
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(lf.lfHeight, -11);  // character height, not cell height
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(GetWindowLongA(hwnd_of(*plain), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);

    plain->SetFontStyle(fsBold);
    EXPECT_EQ(font_of(hwnd_of(*plain)).lfWeight, FW_BOLD);
    plain->SetFontStyle(0);
    EXPECT_EQ(font_of(hwnd_of(*plain)).lfWeight, FW_NORMAL);

    lf = font_of(hwnd_of(*red));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfPitchAndFamily & 3, FIXED_PITCH);
    EXPECT_EQ(GetWindowLongA(hwnd_of(*red), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

    // The caption really is red on the screen.
    UpdateWindow(hwnd());
    RedrawWindow(hwnd_of(*red), nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE);
    HDC dc = GetDC(hwnd_of(*red));
    int red_pixels = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 92; ++x) red_pixels += GetPixel(dc, x, y) == RGB(255, 0, 0) ? 1 : 0;
    ReleaseDC(hwnd_of(*red), dc);
    EXPECT_GT(red_pixels, 10);
}

TEST_F(Win32Form, ClicksAndTypingReachTheControlsButTheProgramsOwnTextIsNoTyping) {
    auto* button = add<TButton>(2, 2, 92, 20, "Dial");
    auto* edit = add<TEdit>(96, 0, 121, 20);
    int clicks = 0, changes = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    edit->OnChange = [&](TObject*) { ++changes; };
    form.SetVisible(true);

    SendMessageA(hwnd_of(*button), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);

    edit->SetText("12");
    EXPECT_EQ(changes, 1);
    SendMessageA(hwnd_of(*edit), EM_SETSEL, 2, 2);
    SendMessageA(hwnd_of(*edit), WM_CHAR, '3', 0);
    EXPECT_EQ(edit->Text(), "123");
    EXPECT_EQ(changes, 2);
}

TEST_F(Win32Form, ACloseRequestAsksTheFormAndARefusalKeepsTheWindow) {
    int asked = 0;
    form.OnCloseQuery = [&](TObject*, bool& can_close) {
        ++asked;
        can_close = false;
    };
    form.SetVisible(true);
    SendMessageA(hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsWindow(hwnd()));
    EXPECT_TRUE(IsWindowVisible(hwnd()));
}

TEST_F(Win32Form, OtherMessagesRunThroughTheFormsWindowProcedureThenTheSystemsDefault) {
    bool allow = true;
    form.OnCloseQuery = [&](TObject*, bool& can_close) { can_close = allow; };
    Recorder hook(form);

    SendMessageA(hwnd(), WM_APP + 123, 1, WM_RBUTTONDOWN);
    ASSERT_EQ(hook.Count(WM_APP + 123), 1);
    for (const TMessage& m : hook.seen) {
        if (m.Msg != WM_APP + 123) continue;
        EXPECT_EQ(m.WParam, 1u);
        EXPECT_EQ(m.LParam, WM_RBUTTONDOWN);
    }

    EXPECT_EQ(SendMessageA(hwnd(), WM_QUERYENDSESSION, 0, 0), 1);
    allow = false;
    EXPECT_EQ(SendMessageA(hwnd(), WM_QUERYENDSESSION, 0, 0), 0);

    // Reading the caption is a message the form leaves to the system.
    EXPECT_EQ(text_of(hwnd()), "Telquorin v1.8");
    EXPECT_GE(hook.Count(WM_GETTEXT), 1);
}

TEST_F(Win32Form, ClipboardChangesReachTheViewerWhoseTextCanBeReadUntilItLeaves) {
    OtherWindow owner, other_viewer;
    HWND previous = SetClipboardViewer(other_viewer.hwnd);
    Recorder hook(form);

    WindowHandle next = desktop().SetClipboardViewer(form.Handle());
    EXPECT_EQ(next, to_handle(other_viewer.hwnd));
    pump();
    int notices = hook.Count(WM_DRAWCLIPBOARD);
    EXPECT_GE(notices, 1);  // the registration brings one

    const char text[] = "Tel. +49 (30) 1234-567";
    copy_to_clipboard(owner.hwnd, CF_TEXT, text, sizeof text);
    EXPECT_GT(hook.Count(WM_DRAWCLIPBOARD), notices);
    EXPECT_EQ(read_clipboard(), text);

    // Text offered only as Unicode is converted by the system.
    const wchar_t wide[] = L"0049 30 1234";
    copy_to_clipboard(owner.hwnd, CF_UNICODETEXT, wide, sizeof wide);
    EXPECT_EQ(read_clipboard(), "0049 30 1234");

    EXPECT_TRUE(desktop().ChangeClipboardChain(form.Handle(), next));
    notices = hook.Count(WM_DRAWCLIPBOARD);
    copy_to_clipboard(owner.hwnd, CF_TEXT, text, sizeof text);
    EXPECT_EQ(hook.Count(WM_DRAWCLIPBOARD), notices);

    ChangeClipboardChain(other_viewer.hwnd, previous);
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
    const char* p = desktop().GlobalLock(h);
    ASSERT_NE(p, nullptr);
    std::string text = p;  // as the program reads it
    desktop().GlobalUnlock(h);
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

TEST_F(Win32Form, TheNotificationIconIsAddedChangedAndRemoved) {
    NotifyIconData nid;
    nid.cbSize = sizeof nid;
    nid.hWnd = form.Handle();
    nid.uID = 1;
    nid.uFlags = NIF_MESSAGE;
    nid.uCallbackMessage = WM_APP + 123;
    EXPECT_EQ(sizeof nid, sizeof(void*) == 4 ? 488u : 504u);
    EXPECT_TRUE(desktop().ShellNotifyIcon(NIM_ADD, nid));
    nid.uFlags = NIF_ICON;
    nid.hIcon = desktop().ApplicationIcon();
    EXPECT_NE(nid.hIcon, 0u);
    EXPECT_TRUE(desktop().ShellNotifyIcon(NIM_MODIFY, nid));
    nid.uFlags = NIF_TIP;
    std::strcpy(nid.szTip, "Telquorin");
    EXPECT_TRUE(desktop().ShellNotifyIcon(NIM_MODIFY, nid));
    nid.uFlags = 0;
    EXPECT_TRUE(desktop().ShellNotifyIcon(NIM_DELETE, nid));
}

TEST_F(Win32Form, ThePopupMenuReturnsTheItemTheUserChose) {
    TPopupMenu menu(nullptr);
    for (const char* caption : {"ShowHide", "Dial", "Exit"}) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(caption);
        menu.Items.push_back(item);
    }
    form.SetVisible(true);
    desktop().SetForegroundWindow(form.Handle());
    // The user's keys wait in the queue until the menu's own loop reads them.
    auto keys = [](std::vector<WPARAM> vks) {
        HWND focus = GetFocus() ? GetFocus() : GetActiveWindow();
        for (WPARAM vk : vks) PostMessageA(focus, WM_KEYDOWN, vk, 0);
    };
    keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_EQ(desktop().TrackPopupMenu(menu, 50, 50), 2);
    keys({VK_ESCAPE});
    EXPECT_EQ(desktop().TrackPopupMenu(menu, 50, 50), -1);
}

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

// What a box showed, read by another thread while it is open; then closed with `button`.
struct BoxSeen {
    std::wstring text;
    bool has_icon = false;
    std::thread user;
    BoxSeen(LPCSTR icon, int button) {
        user = std::thread([this, icon, button] {
            for (int i = 0; i < 500; ++i) {
                HWND box = FindWindowA("#32770", "Telquorin");
                if (box) {
                    wchar_t t[2000] = {};
                    GetDlgItemTextW(box, 0xFFFF, t, 2000);
                    text = t;
                    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                        if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                            reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0)) == LoadIconA(nullptr, icon))
                            has_icon = true;
                    PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
                    return;
                }
                Sleep(10);
            }
        });
    }
    ~BoxSeen() {
        if (user.joinable()) user.join();
    }
};

TEST(Win32Desktop, TheErrorBoxShowsTheTextUnderTheCaptionWithAnErrorIcon) {
    // The box is modal: someone else reads it and presses OK.
    BoxSeen seen(IDI_ERROR, IDOK);
    desktop().ShowErrorBox("Telquorin", "Keine Adresse angegeben");
    seen.user.join();
    EXPECT_EQ(seen.text, L"Keine Adresse angegeben");
    EXPECT_TRUE(seen.has_icon);
}

// A peer's megabyte-long message must not make a box taller than the screen.
TEST(Win32Desktop, ALongTextIsCutWithAnEllipsis) {
    {
        BoxSeen seen(IDI_ERROR, IDOK);
        desktop().ShowErrorBox("Telquorin", std::string(1 << 20, 'x'));
        seen.user.join();
        EXPECT_EQ(seen.text, std::wstring(500, L'x') + L'\x2026');
    }
    for (int button : {IDYES, IDNO}) {
        BoxSeen seen(IDI_WARNING, button);
        bool yes = desktop().AskYesNo("Telquorin", "Unable to write to C:\\x.INI\n\nQuit without saving the settings?");
        seen.user.join();
        EXPECT_EQ(yes, button == IDYES);
        EXPECT_TRUE(seen.has_icon);
        EXPECT_EQ(seen.text, L"Unable to write to C:\\x.INI\n\nQuit without saving the settings?");
    }
}

TEST(Win32Desktop, ExeNameIsTheFullPathOfTheRunningProgram) {
    std::string name = desktop().ExeName();
    ASSERT_GT(name.size(), 3u);
    EXPECT_EQ(name.substr(1, 2), ":\\");
    EXPECT_EQ(name.substr(name.size() - 4), ".exe");
}

}  // namespace
