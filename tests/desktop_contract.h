// What every desktop promises the framework, written once and run against the headless, the Qt
// and the Win32 desktop. The headless desktop stands in for the real ones in every logic test;
// these cases keep it from drifting from them.
//
// Each test program instantiates the suite with a driver of its desktop:
//
//   class Driver {
//     Driver();  ~Driver();        // the desktop ready for one test; afterwards nothing left open
//     void Settle();               // lets queued window-system notices arrive
//     // What is shown:
//     Rect Outer(TForm&);          // a form's outer rectangle on the screen
//     Size Client(TForm&);         // a form's client area
//     Rect Placed(TWinControl&);   // a control in its parent's client area
//     std::string Text(TWinControl&);
//     bool Showing(TWinControl&);  // the window's own visibility, whatever its parent's
//     bool IsSizeableToolWindow(TForm&);  // small caption, no close/minimise/maximise box
//     bool IsTopmost(TForm&);
//     ShownFont Font(TWinControl&);
//     // The user:
//     void Click(TButton&);
//     void Toggle(TCheckBox&);                     // clicks the box
//     bool Checked(TCheckBox&);                    // the mark shown
//     bool Masked(TEdit&);                         // the field hides its characters
//     void Type(TEdit&, const std::string& keys);    // at the end of the text, key by key
//     void Paste(TEdit&, const std::string& text);   // at the end of the text, in one go
//     void PressEnter(TEdit&);                       // Enter in the field, as the user presses it
//     void UserSetBounds(TForm&, Rect outer);        // drags the frame or moves the window
//     void UserClose(TForm&);                        // the window manager's close request
//     void CopyText(const std::string& text);        // copies in another program
//     void CopyTextMarkedSecret(const std::string& text);  // as a password manager copies,
//                                                    // with the desktop's mark of a secret
//     // Boxes: the user reads the next one and closes it with `answer`; Seen() after the box.
//     void AnswerNextBox(BoxAnswer answer);
//     BoxSeen Seen();
//     // Menus: the user picks item `index` of the next menu (-1: closes it without a choice).
//     void ChooseInNextMenu(int index);
//     std::optional<std::vector<std::string>> MenuShown();  // the last menu's items, where known
//     // List views: what is shown, and the user's mouse and Enter on a row.
//     std::vector<std::string> Headers(TListView&);   // the column captions
//     std::vector<int> ColumnWidths(TListView&);
//     TListView::TRows ShownRows(TListView&);          // each row with one text per column
//     int SelectedRow(TListView&);                     // -1 for none
//     void ClickRow(TListView&, int row);
//     void DoubleClickRow(TListView&, int row);
//     void RightClickRow(TListView&, int row);         // the right button pressed and released
//     void PressEnter(TListView&);                     // Enter with the focus in the list
//     void PressEscape(TListView&);                    // and Escape
//     // Notification area:
//     bool HasNotificationArea();
//     std::optional<std::string> IconTip(WindowHandle wnd, unsigned id);  // where readable
//     bool DoubleClickIcon(WindowHandle wnd, unsigned id);  // false where it cannot be done
//     std::string ExpectedExeName();
//   };
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/text.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/dialog_controls.h"
#include "platform/forms.h"

namespace contract {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

struct Size {
    int width = 0, height = 0;
};

struct ShownFont {
    int height = 0;  // character height in pixels
    bool bold = false;
    bool fixed_pitch = false;
    bool red = false;  // the caption is drawn in pure red
};

enum class BoxAnswer { Ok, Yes, No };
enum class BoxIcon { None, Error, Warning };
enum class BoxButtons { Other, Ok, YesNo };

struct BoxSeen {
    int count = 0;  // boxes shown since AnswerNextBox
    std::string caption;
    std::string text;  // UTF-8
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Other;
};

const std::string kEllipsis = "\xE2\x80\xA6";
// HWND_TOPMOST, which <windows.h> turns into a macro of its own type.
constexpr WindowHandle kTopmost = static_cast<WindowHandle>(-1);

// Messages that reach a form's window procedure, in order; passed on to what was there.
struct MessageLog {
    std::vector<TMessage> messages;
    TForm* form = nullptr;
    TWndMethod old;
    void Hook(TForm& f) {
        form = &f;
        old = f.WindowProc;
        f.WindowProc = TWndMethod::Of<MessageLog, &MessageLog::Record>(this);
    }
    void Unhook() {
        if (form) form->WindowProc = old;
        form = nullptr;
    }
    ~MessageLog() { Unhook(); }
    void Record(TMessage& m) {
        messages.push_back(m);
        if (old) old(m);
    }
    int Count(unsigned msg) const {
        int n = 0;
        for (const TMessage& m : messages) n += m.Msg == msg;
        return n;
    }
    const TMessage* Last(unsigned msg) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->Msg == msg) return &*it;
        return nullptr;
    }
};

// The clipboard's text read the way the program reads it.
inline std::string read_clipboard_text() {
    std::string text;
    return desktop().ReadCopiedText(text) ? text : "<no text>";
}

template <class Driver>
class DesktopContract : public ::testing::Test {
protected:
    DesktopContract() {
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        form = new TForm(app.get());
        form->SetConstraints(100, 50);
    }
    ~DesktopContract() override { app.reset(); }

    Desktop& d() { return desktop(); }
    template <class T>
    T* add(int left, int top, int width, int height, const std::string& caption = "") {
        auto* c = new T(form);
        c->SetParent(form);
        c->SetBounds(left, top, width, height);
        c->SetCaption(caption);
        return c;
    }
    NotifyIconData icon_record(unsigned flags) {
        NotifyIconData nid;
        nid.cbSize = sizeof nid;
        nid.hWnd = form->Handle();
        nid.uID = 1;
        nid.uFlags = flags;
        nid.uCallbackMessage = WM_APP + 123;
        return nid;
    }

    Driver driver;  // first in, last out: the application's windows go before the desktop
    std::unique_ptr<TApplication> app;
    TForm* form = nullptr;
};

TYPED_TEST_SUITE_P(DesktopContract);

TYPED_TEST_P(DesktopContract, FormIsASizeableToolWindowShownOnlyWhenAsked) {
    TForm& fm = *this->form;
    auto& drv = this->driver;
    fm.SetBounds(30, 40, 320, 80);
    fm.SetCaption("Telquorin v1.8");
    fm.Handle();
    EXPECT_TRUE(drv.IsSizeableToolWindow(fm));
    EXPECT_EQ(drv.Text(fm), "Telquorin v1.8");
    EXPECT_EQ(drv.Outer(fm), (Rect{30, 40, 320, 80}));
    EXPECT_FALSE(drv.Showing(fm));
    fm.SetVisible(true);
    drv.Settle();
    EXPECT_TRUE(drv.Showing(fm));
    EXPECT_EQ(drv.Outer(fm), (Rect{30, 40, 320, 80}));
    fm.SetVisible(false);
    drv.Settle();
    EXPECT_FALSE(drv.Showing(fm));

    // The taskbar button belongs to the application window and follows its extended style.
    Desktop& d = this->d();
    WindowHandle app_window = d.ApplicationWindow();
    long ex = d.GetWindowLong(app_window, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_APPWINDOW);
    d.SetWindowLong(app_window, GWL_EXSTYLE, (ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    EXPECT_EQ(d.GetWindowLong(app_window, GWL_EXSTYLE) & (WS_EX_APPWINDOW | WS_EX_TOOLWINDOW),
              WS_EX_TOOLWINDOW);
    d.SetWindowLong(app_window, GWL_EXSTYLE, ex);
}

TYPED_TEST_P(DesktopContract, ControlsStandWhereTheFormPutsThem) {
    TForm& fm = *this->form;
    auto& drv = this->driver;
    fm.SetBounds(40, 30, 400, 120);
    auto* edit = this->template add<TEdit>(96, 0, 121, 20, "0");
    auto* button = this->template add<TButton>(2, 24, 92, 20, "ShowHide");
    fm.Handle();
    EXPECT_EQ(drv.Placed(*edit), (Rect{96, 0, 121, 20}));
    EXPECT_EQ(drv.Placed(*button), (Rect{2, 24, 92, 20}));
    EXPECT_EQ(drv.Text(*edit), "0");
    EXPECT_EQ(drv.Text(*button), "ShowHide");

    button->SetBounds(40, 24, 60, 20);  // moved once the window exists
    EXPECT_EQ(drv.Placed(*button), (Rect{40, 24, 60, 20}));
    // A window narrower than its controls gives the field a negative width: shown as nothing.
    edit->SetWidth(-14);
    EXPECT_EQ(drv.Placed(*edit).width, 0);
    button->SetCaption("Dial");
    EXPECT_EQ(drv.Text(*button), "Dial");
    button->SetVisible(false);
    EXPECT_FALSE(drv.Showing(*button));
    button->SetVisible(true);
    EXPECT_TRUE(drv.Showing(*button));

    // A control placed on a form that has its window gets its own with everything set before.
    auto* late = new TButton(&fm);
    late->SetCaption("Desk");
    late->SetBounds(96, 24, 40, 20);
    late->SetFontStyle(fsBold);
    late->SetParent(&fm);
    EXPECT_EQ(drv.Text(*late), "Desk");
    EXPECT_EQ(drv.Placed(*late), (Rect{96, 24, 40, 20}));
    EXPECT_TRUE(drv.Font(*late).bold);
}

TYPED_TEST_P(DesktopContract, FontsFollowTheControlsFont) {
    auto& drv = this->driver;
    auto* plain = this->template add<TButton>(2, 2, 92, 20, "Dial");
    auto* red = this->template add<TButton>(2, 24, 92, 20, "ShowHide");
    TFont red_fixed;
    red_fixed.Height = 12;
    red_fixed.Color = clRed;
    red_fixed.Pitch = TFontPitch::fpFixed;
    red->SetFont(red_fixed);
    this->form->SetBounds(40, 30, 300, 120);
    this->form->SetVisible(true);
    drv.Settle();

    ShownFont p = drv.Font(*plain);
    EXPECT_EQ(p.height, 11);
    EXPECT_FALSE(p.bold);
    EXPECT_FALSE(p.red);
    ShownFont r = drv.Font(*red);
    EXPECT_EQ(r.height, 12);
    EXPECT_TRUE(r.fixed_pitch);
    EXPECT_TRUE(r.red);
    EXPECT_FALSE(r.bold);

    plain->SetFontStyle(fsBold);
    EXPECT_TRUE(drv.Font(*plain).bold);
    plain->SetFontStyle(0);
    EXPECT_FALSE(drv.Font(*plain).bold);
}

// Buttons are sized from what their captions measure: nothing for no text, more for more of the
// same text, and never less in bold or in a larger font than in the plain one.
TYPED_TEST_P(DesktopContract, TextWidthFollowsTheTextAndTheFont) {
    Desktop& d = this->d();
    TFont plain;
    TFont bold;
    bold.Style = fsBold;
    TFont large;
    large.Height = 17;
    EXPECT_EQ(d.TextWidth(plain, ""), 0);
    const int one = d.TextWidth(plain, "W");
    const int three = d.TextWidth(plain, "WWW");
    EXPECT_GT(one, 0);
    EXPECT_NEAR(three, 3 * one, 3);  // kerning aside, three letters take three times one
    EXPECT_EQ(d.TextWidth(plain, "WWW"), three);
    EXPECT_GE(d.TextWidth(bold, "Mobile"), d.TextWidth(plain, "Mobile"));
    EXPECT_GT(d.TextWidth(large, "Mobile"), d.TextWidth(plain, "Mobile"));
    // A letter beyond ASCII in the platform's own bytes is one letter, not two.
    const int umlaut = d.TextWidth(plain, native_text("M\xC3\xA4x"));
    EXPECT_LT(umlaut, d.TextWidth(plain, "Maaax"));
}

// A copied run of digits can be far longer than an edit control's usual limit of 32 767
// characters; the number field must take all of it, from the program and from a paste.
TYPED_TEST_P(DesktopContract, NumberFieldTakesTextsPastTheUsualLimit) {
    auto& drv = this->driver;
    auto* edit = this->template add<TEdit>(96, 0, 121, 20);
    this->form->Handle();
    const std::string digits(40000, '7');
    edit->SetText(digits);
    EXPECT_EQ(drv.Text(*edit).size(), 40000u);
    const std::string more(233, '8');
    drv.Paste(*edit, more);
    EXPECT_TRUE(edit->Text() == digits + more) << edit->Text().size();
    EXPECT_EQ(drv.Text(*edit).size(), 40233u);
}

TYPED_TEST_P(DesktopContract, ClicksAndTypingReachTheControlsButTheProgramsOwnTextIsNoTyping) {
    auto& drv = this->driver;
    auto* button = this->template add<TButton>(2, 2, 92, 20, "Dial");
    auto* edit = this->template add<TEdit>(96, 0, 200, 20);
    int clicks = 0;
    std::vector<std::string> changes;
    button->OnClick = [&](TObject*) { ++clicks; };
    edit->OnChange = [&](TObject*) { changes.push_back(edit->Text()); };
    this->form->SetVisible(true);
    drv.Settle();

    drv.Click(*button);
    EXPECT_EQ(clicks, 1);

    // A text set by the program is shown, and the change event runs once, from the framework.
    edit->SetText("12");
    EXPECT_EQ(drv.Text(*edit), "12");
    EXPECT_EQ(changes, (std::vector<std::string>{"12"}));
    drv.Type(*edit, "3a");
    EXPECT_EQ(changes, (std::vector<std::string>{"12", "123", "123a"}));
    EXPECT_EQ(edit->Text(), "123a");
    EXPECT_EQ(drv.Text(*edit), "123a");
    edit->SetText("123a");
    EXPECT_EQ(changes.size(), 3u);
}

// The settings window's controls: texts shown, the program's own marks and masks shown without
// raising events, the user's tick reaching the program once.
TYPED_TEST_P(DesktopContract, DialogControlsShowTheirStateAndTheUsersTickReachesTheProgram) {
    auto& drv = this->driver;
    auto* group = this->template add<TGroupBox>(4, 4, 300, 120, "PBX");
    auto* label = this->template add<TLabel>(12, 24, 80, 20, "Port");
    auto* box = this->template add<TCheckBox>(12, 48, 160, 20, "Stay on top");
    auto* secret = this->template add<TEdit>(12, 72, 120, 20, "s3cret");
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    secret->SetPasswordChar('*');
    this->form->SetVisible(true);
    drv.Settle();

    EXPECT_EQ(drv.Text(*group), "PBX");
    EXPECT_EQ(drv.Text(*label), "Port");
    EXPECT_EQ(drv.Text(*box), "Stay on top");
    EXPECT_TRUE(drv.Checked(*box));
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(drv.Masked(*secret));
    EXPECT_EQ(secret->Text(), "s3cret");

    drv.Toggle(*box);
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(drv.Checked(*box));
    EXPECT_EQ(clicks, 1);
    drv.Toggle(*box);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 2);

    // Revealed, the same text shows; typing still reaches the field while masked.
    drv.Type(*secret, "x");
    EXPECT_EQ(secret->Text(), "s3cretx");
    secret->SetPasswordChar(0);
    EXPECT_FALSE(drv.Masked(*secret));
    EXPECT_EQ(drv.Text(*secret), "s3cretx");
    label->SetCaption("Port 5038");
    EXPECT_EQ(drv.Text(*label), "Port 5038");
}

// The recent calls' list: the columns and rows the program sets and its selection are shown
// without raising an event; the user's click selects, a double-click or Enter opens the row, and
// the right button asks for the row's menu, each reaching the program once.
TYPED_TEST_P(DesktopContract, AListViewShowsItsRowsAndReportsTheUsersSelectingAndOpening) {
    auto& drv = this->driver;
    auto* list = this->template add<TListView>(4, 4, 330, 130);
    list->SetColumns({{"Time", 80}, {"Number", 120}, {"Name", 90}});
    list->SetRows({{"09:05", "0301234567", "Anna"}, {"09:10", "201"}, {"09:12", "+4930", native_text("B\xC3\xBCro")}});
    std::vector<std::string> events;
    auto row = [&] { return std::to_string(list->ItemIndex()); };
    list->OnChange = [&](TObject*) { events.push_back("select " + row()); };
    list->OnDblClick = [&](TObject*) { events.push_back("open " + row()); };
    list->OnContextPopup = [&](TObject*, int, int) { events.push_back("menu " + row()); };
    list->SetItemIndex(1);
    this->form->SetBounds(40, 30, 360, 200);
    this->form->SetVisible(true);
    drv.Settle();

    EXPECT_EQ(drv.Headers(*list), (std::vector<std::string>{"Time", "Number", "Name"}));
    EXPECT_EQ(drv.ColumnWidths(*list), (std::vector<int>{80, 120, 90}));
    EXPECT_EQ(drv.ShownRows(*list), (TListView::TRows{{"09:05", "0301234567", "Anna"},
                                                      {"09:10", "201", ""},
                                                      {"09:12", "+4930", native_text("B\xC3\xBCro")}}));
    EXPECT_EQ(drv.SelectedRow(*list), 1);
    EXPECT_TRUE(events.empty());

    drv.ClickRow(*list, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"select 0"}));
    EXPECT_EQ(drv.SelectedRow(*list), 0);
    events.clear();
    drv.DoubleClickRow(*list, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"select 2", "open 2"}));
    events.clear();
    drv.ClickRow(*list, 1);
    drv.PressEnter(*list);
    EXPECT_EQ(events, (std::vector<std::string>{"select 1", "open 1"}));
    events.clear();
    drv.RightClickRow(*list, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"select 0", "menu 0"}));
    events.clear();
    // Escape is the form's, as in a dialog box.
    std::vector<char> form_keys;
    this->form->OnKeyPress = [&](TObject*, char& key) { form_keys.push_back(key); };
    drv.PressEscape(*list);
    EXPECT_EQ(form_keys, std::vector<char>{'\x1b'});
    EXPECT_TRUE(events.empty());

    // New rows keep the selection where it still is a row; the program's changes raise nothing.
    list->SetItemIndex(2);
    list->SetRows({{"10:00", "5"}, {"10:01", "6"}, {"10:02", "7"}, {"10:03", "8"}});
    EXPECT_EQ(drv.SelectedRow(*list), 2);
    EXPECT_EQ(drv.ShownRows(*list).size(), 4u);
    list->SetRows({{"11:00", "9"}});
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(drv.SelectedRow(*list), -1);
    EXPECT_EQ(drv.ShownRows(*list), (TListView::TRows{{"11:00", "9", ""}}));
    list->SetColumns({{"Time", 60}, {"Number", 100}});
    EXPECT_EQ(drv.Headers(*list), (std::vector<std::string>{"Time", "Number"}));
    EXPECT_EQ(drv.ColumnWidths(*list), (std::vector<int>{60, 100}));
    EXPECT_EQ(drv.ShownRows(*list), (TListView::TRows{{"11:00", "9"}}));
    EXPECT_TRUE(events.empty());
}

// A second form owned by the main one (the settings window) shows beside it, and closing it
// neither ends the program nor hides the main form.
TYPED_TEST_P(DesktopContract, AFormOwnedByTheMainFormClosesOnItsOwn) {
    auto& drv = this->driver;
    TForm* main = nullptr;
    this->app->CreateForm(main);
    main->SetBounds(40, 30, 300, 120);
    auto* second = new TForm(main);
    second->SetConstraints(100, 50);
    second->SetBounds(60, 60, 320, 200);
    second->SetCaption("Telquorin settings");
    auto* ok = new TButton(second);
    ok->SetParent(second);
    ok->SetBounds(10, 10, 80, 24);
    ok->SetCaption("Save");
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    main->SetVisible(true);
    second->SetVisible(true);
    drv.Settle();
    EXPECT_TRUE(drv.Showing(*second));
    EXPECT_EQ(drv.Text(*second), "Telquorin settings");
    drv.Click(*ok);
    EXPECT_EQ(clicks, 1);

    drv.UserClose(*second);
    drv.Settle();
    EXPECT_FALSE(drv.Showing(*second));
    EXPECT_TRUE(drv.Showing(*main));
    EXPECT_FALSE(this->app->Terminated());
    delete second;
    drv.Settle();
    EXPECT_TRUE(drv.Showing(*main));
    EXPECT_FALSE(this->app->Terminated());
}

// Enter in the number field dials; it reaches the field's key handler and adds no text.
TYPED_TEST_P(DesktopContract, EnterInAFieldReachesItsKeyHandlerAndLeavesTheText) {
    auto& drv = this->driver;
    this->template add<TButton>(2, 2, 92, 20, "Dial");
    auto* edit = this->template add<TEdit>(96, 0, 200, 20, "0301");
    std::vector<char> keys;
    edit->OnKeyPress = [&](TObject*, char& key) { keys.push_back(key); };
    this->form->SetBounds(40, 30, 320, 80);
    this->form->SetVisible(true);
    drv.Settle();

    drv.PressEnter(*edit);
    drv.Settle();
    EXPECT_EQ(keys, std::vector<char>{'\r'});
    EXPECT_EQ(edit->Text(), "0301");
    EXPECT_EQ(drv.Text(*edit), "0301");
}

TYPED_TEST_P(DesktopContract, TheUserMovesAndSizesTheWindow) {
    TForm& fm = *this->form;
    auto& drv = this->driver;
    fm.SetBounds(10, 10, 300, 80);
    int resizes = 0;
    fm.OnResize = [&](TObject*) { ++resizes; };
    fm.SetVisible(true);
    drv.Settle();
    resizes = 0;

    drv.UserSetBounds(fm, Rect{50, 60, 420, 90});
    drv.Settle();
    EXPECT_EQ((Rect{fm.Left(), fm.Top(), fm.Width(), fm.Height()}), (Rect{50, 60, 420, 90}));
    EXPECT_EQ(drv.Outer(fm), (Rect{50, 60, 420, 90}));
    EXPECT_EQ(fm.ClientWidth(), drv.Client(fm).width);
    EXPECT_EQ(fm.ClientHeight(), drv.Client(fm).height);
    EXPECT_EQ(resizes, 1);

    drv.UserSetBounds(fm, Rect{70, 80, 420, 90});
    drv.Settle();
    EXPECT_EQ(fm.Left(), 70);
    EXPECT_EQ(fm.Top(), 80);
    EXPECT_EQ(resizes, 1);  // moved, not resized

    // The program sizes the client area through the frame.
    fm.SetClientHeight(46);
    drv.Settle();
    EXPECT_EQ(drv.Client(fm).height, 46);
    EXPECT_EQ(fm.ClientHeight(), 46);
    EXPECT_EQ(fm.ClientWidth(), drv.Client(fm).width);
}

TYPED_TEST_P(DesktopContract, ACloseRequestAsksTheMainFormAndARefusalKeepsTheWindow) {
    auto& drv = this->driver;
    TForm* main = nullptr;
    this->app->CreateForm(main);  // the main fm, so an accepted close ends the program
    int asked = 0;
    bool allow = false;
    main->OnCloseQuery = [&](TObject*, bool& can_close) {
        ++asked;
        can_close = allow;
    };
    main->SetBounds(40, 30, 300, 120);
    main->SetVisible(true);
    drv.Settle();
    drv.UserClose(*main);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(drv.Showing(*main));
    EXPECT_TRUE(main->Visible());
    EXPECT_FALSE(this->app->Terminated());
    allow = true;
    drv.UserClose(*main);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(drv.Showing(*main));
    EXPECT_FALSE(main->Visible());
    EXPECT_TRUE(this->app->Terminated());
}

TYPED_TEST_P(DesktopContract, MessagesRunThroughTheFormsWindowProcedureAndItsHooks) {
    TForm& fm = *this->form;
    Desktop& d = this->d();
    bool allow = true;
    fm.OnCloseQuery = [&](TObject*, bool& can_close) { can_close = allow; };
    WindowHandle h = fm.Handle();
    MessageLog log;
    log.Hook(fm);

    d.SendMessage(h, WM_APP + 123, 1, WM_RBUTTONDOWN);
    ASSERT_EQ(log.Count(WM_APP + 123), 1);
    EXPECT_EQ(log.Last(WM_APP + 123)->WParam, 1u);
    EXPECT_EQ(log.Last(WM_APP + 123)->LParam, WM_RBUTTONDOWN);

    // The session-end query is answered by the close query.
    EXPECT_EQ(d.SendMessage(h, WM_QUERYENDSESSION, 0, 0), 1);
    allow = false;
    EXPECT_EQ(d.SendMessage(h, WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_EQ(log.Count(WM_QUERYENDSESSION), 2);

    log.Unhook();
    EXPECT_EQ(fm.WindowProc, (TWndMethod::Of<TForm, &TForm::WndProc>(&fm)));
    d.SendMessage(h, WM_APP + 123, 1, WM_RBUTTONDOWN);
    EXPECT_EQ(log.Count(WM_APP + 123), 1);
}

TYPED_TEST_P(DesktopContract, StaysOnTopWithoutMovingOrSizing) {
    TForm& fm = *this->form;
    auto& drv = this->driver;
    fm.SetBounds(10, 20, 300, 80);
    fm.SetVisible(true);
    drv.Settle();
    EXPECT_TRUE(this->d().SetWindowPos(fm.Handle(), kTopmost, 10, 20, 300, 80,
                                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    drv.Settle();
    EXPECT_TRUE(drv.IsTopmost(fm));
    EXPECT_TRUE(drv.IsSizeableToolWindow(fm));
    EXPECT_TRUE(drv.Showing(fm));
    EXPECT_EQ(drv.Outer(fm), (Rect{10, 20, 300, 80}));
}

// A manager's message comes off the network: markup in it must show as the text it is, and a
// long one must not push the box's buttons off the screen.
TYPED_TEST_P(DesktopContract, BoxesShowTheirTextPlainAndCutUnderTheTitle) {
    auto& drv = this->driver;
    Desktop& d = this->d();
    auto* button = this->template add<TButton>(2, 2, 92, 20, "Dial");
    button->OnClick = [](TObject*) { throw Exception("Connection refused"); };
    this->form->SetBounds(40, 30, 300, 120);
    this->form->SetVisible(true);
    drv.Settle();

    drv.AnswerNextBox(BoxAnswer::Ok);
    drv.Click(*button);
    BoxSeen seen = drv.Seen();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.caption, "Telquorin");
    EXPECT_EQ(seen.text, "Connection refused");
    EXPECT_EQ(seen.icon, BoxIcon::Error);
    EXPECT_EQ(seen.buttons, BoxButtons::Ok);

    // Closing a box while no window of the program shows must not end the program.
    this->form->SetVisible(false);
    drv.Settle();
    const std::string markup = "<h1>Update</h1><a href='http://example.invalid'>click</a>";
    drv.AnswerNextBox(BoxAnswer::Ok);
    d.ShowErrorBox("Telquorin", markup);
    seen = drv.Seen();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, markup);
    EXPECT_FALSE(this->app->Terminated());

    drv.AnswerNextBox(BoxAnswer::Ok);
    d.ShowErrorBox("Telquorin", std::string(1 << 20, 'x'));
    EXPECT_EQ(drv.Seen().text, std::string(500, 'x') + kEllipsis);

    std::string lines;
    for (int i = 1; i <= 21; ++i) lines += (i > 1 ? "\n" : "") + std::to_string(i);
    drv.AnswerNextBox(BoxAnswer::Ok);
    d.ShowErrorBox("Telquorin", lines);
    EXPECT_EQ(drv.Seen().text, lines.substr(0, lines.rfind('\n')) + kEllipsis);

    const std::string question = "Unable to write to x.INI\n\nQuit without saving the settings?";
    for (BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
        drv.AnswerNextBox(answer);
        bool yes = d.AskYesNo("Telquorin", question);
        seen = drv.Seen();
        EXPECT_EQ(yes, answer == BoxAnswer::Yes);
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.caption, "Telquorin");
        EXPECT_EQ(seen.text, question);
        EXPECT_EQ(seen.icon, BoxIcon::Warning);
        EXPECT_EQ(seen.buttons, BoxButtons::YesNo);
    }
}

TYPED_TEST_P(DesktopContract, ClipboardViewerHearsOfRegistrationAndEveryChangeUntilItLeaves) {
    auto& drv = this->driver;
    Desktop& d = this->d();
    WindowHandle h = this->form->Handle();
    MessageLog log;
    log.Hook(*this->form);
    drv.CopyText("before");

    WindowHandle next = d.SetClipboardViewer(h);
    drv.Settle();
    int notices = log.Count(WM_DRAWCLIPBOARD);
    EXPECT_GE(notices, 1);  // the registration brings one
    EXPECT_EQ(read_clipboard_text(), "before");

    drv.CopyText("Tel. +49 (30) 1234-567");
    EXPECT_GT(log.Count(WM_DRAWCLIPBOARD), notices);
    EXPECT_EQ(read_clipboard_text(), "Tel. +49 (30) 1234-567");

    EXPECT_TRUE(d.ChangeClipboardChain(h, next));
    notices = log.Count(WM_DRAWCLIPBOARD);
    drv.CopyText("030 1234");
    EXPECT_EQ(log.Count(WM_DRAWCLIPBOARD), notices);
    EXPECT_EQ(read_clipboard_text(), "030 1234");
}

// How a password manager's copy is told apart: by the desktop's mark beside the text, which
// stands only with that copy.
TYPED_TEST_P(DesktopContract, ACopyIsMarkedSecretOnlyWhileTheCopyThatCarriesTheMarkStands) {
    auto& drv = this->driver;
    Desktop& d = this->d();
    drv.CopyText("030 1234");
    EXPECT_FALSE(d.CopyMarkedSecret());
    drv.CopyTextMarkedSecret("PIN 4711");
    EXPECT_TRUE(d.CopyMarkedSecret());
    EXPECT_EQ(read_clipboard_text(), "PIN 4711");
    drv.CopyText("030 5678");
    EXPECT_FALSE(d.CopyMarkedSecret());
}

TYPED_TEST_P(DesktopContract, NotificationIconIsAddedChangedAndRemoved) {
    auto& drv = this->driver;
    Desktop& d = this->d();
    TForm& fm = *this->form;
    // Where no notification area exists, the icon is refused (and the window must stay
    // reachable some other way).
    const bool area = drv.HasNotificationArea();
    NotifyIconData nid = this->icon_record(NIF_MESSAGE);
    EXPECT_EQ(sizeof nid, sizeof(void*) == 4 ? 488u : 504u);
    EXPECT_EQ(d.ShellNotifyIcon(NIM_ADD, nid), area);
    nid.uFlags = NIF_ICON;
    nid.hIcon = d.ApplicationIcon();
    EXPECT_NE(nid.hIcon, 0u);
    EXPECT_EQ(d.ShellNotifyIcon(NIM_MODIFY, nid), area);
    nid.uFlags = NIF_TIP;
    std::strcpy(nid.szTip, "Telquorin");
    EXPECT_EQ(d.ShellNotifyIcon(NIM_MODIFY, nid), area);
    if (auto tip = drv.IconTip(fm.Handle(), 1)) {
        EXPECT_EQ(*tip, "Telquorin");
    }

    // A double click on the icon reaches the form as the callback message.
    MessageLog log;
    log.Hook(fm);
    if (drv.DoubleClickIcon(fm.Handle(), 1)) {
        ASSERT_EQ(log.Count(WM_APP + 123), 1);
        EXPECT_EQ(log.Last(WM_APP + 123)->WParam, 1u);
        EXPECT_EQ(log.Last(WM_APP + 123)->LParam, WM_LBUTTONDBLCLK);
    }
    log.Unhook();

    nid.uFlags = 0;
    EXPECT_TRUE(d.ShellNotifyIcon(NIM_DELETE, nid));
    EXPECT_FALSE(drv.IconTip(fm.Handle(), 1).has_value());
    EXPECT_FALSE(d.ShellNotifyIcon(NIM_DELETE, nid));  // nothing left to remove
}

TYPED_TEST_P(DesktopContract, PopupMenuRunsTheItemTheUserChose) {
    auto& drv = this->driver;
    Desktop& d = this->d();
    TPopupMenu menu(nullptr);
    std::vector<std::string> clicked;
    for (const char* caption : {"ShowHide", "Dial", "Exit"}) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(caption);
        item->OnClick = [&clicked, caption](TObject*) { clicked.push_back(caption); };
        menu.Items.push_back(item);
    }
    this->form->SetBounds(40, 30, 300, 120);
    this->form->SetVisible(true);
    d.SetForegroundWindow(this->form->Handle());
    drv.Settle();

    drv.ChooseInNextMenu(2);
    EXPECT_EQ(d.TrackPopupMenu(menu, 50, 50), 2);
    if (auto shown = drv.MenuShown()) {
        EXPECT_EQ(*shown, (std::vector<std::string>{"ShowHide", "Dial", "Exit"}));
    }
    drv.ChooseInNextMenu(1);
    menu.Popup(50, 50);
    EXPECT_EQ(clicked, (std::vector<std::string>{"Dial"}));
    drv.ChooseInNextMenu(-1);
    EXPECT_EQ(d.TrackPopupMenu(menu, 50, 50), -1);
    EXPECT_EQ(clicked.size(), 1u);
}

// The form's side of a hand-over: it records what arrives and answers as told.
struct NumberTaker {
    TForm* form = nullptr;
    TWndMethod old;
    std::vector<std::string> numbers;
    std::vector<std::uintptr_t> tags;
    std::intptr_t answer = 1;
    bool reply_early = false;  // answers with ReplyMessage, then returns the opposite

    explicit NumberTaker(TForm& f) : form(&f), old(f.WindowProc) {
        f.WindowProc = TWndMethod::Of<NumberTaker, &NumberTaker::Take>(this);
    }
    ~NumberTaker() { Unhook(); }
    void Unhook() {
        if (form) form->WindowProc = old;
        form = nullptr;
    }
    void Take(TMessage& m) {
        if (m.Msg != WM_COPYDATA) return old(m);
        const auto* data = reinterpret_cast<const CopyDataStruct*>(m.LParam);
        tags.push_back(data->dwData);
        numbers.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
        m.Result = answer;
        if (reply_early) {
            desktop().ReplyMessage(answer);
            m.Result = !answer;
        }
    }
};

TYPED_TEST_P(DesktopContract, ANumberHandedOverReachesTheAcceptingFormAsCopyDataAndItsAnswerGoesBack) {
#ifndef _WIN32
    // The Linux desktop listens in the user's runtime folder, which must be the user's alone.
    char runtime[] = "/tmp/telquorin-runtime.XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const char* was = getenv("XDG_RUNTIME_DIR");
    const std::string old_runtime = was ? was : "";
    setenv("XDG_RUNTIME_DIR", runtime, 1);
#endif
    Desktop& d = this->d();
    NumberTaker taker(*this->form);
    ASSERT_TRUE(d.AcceptNumbers(this->form->Handle()));
    // The sender is another program, which waits for the answer: here a thread, while this one
    // goes on handling the window's messages.
    auto hand_over = [&](const std::string& number) {
        std::atomic<bool> done{false};
        bool taken = false;
        std::thread sender([&] {
            taken = d.HandOverNumber(number);
            done = true;
        });
        // Until the sender is done, however late a busy machine starts its thread: the hand-over
        // has a deadline of its own, so this ends.
        while (!done) {
            this->driver.Settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sender.join();
        return taken;
    };

    EXPECT_TRUE(hand_over("+4930123456"));
    EXPECT_EQ(taker.numbers, std::vector<std::string>{"+4930123456"});
    EXPECT_EQ(taker.tags, std::vector<std::uintptr_t>{kNumberCopyData});
    taker.answer = 0;
    EXPECT_FALSE(hand_over("201"));
    taker.answer = 1;
    taker.reply_early = true;
    EXPECT_TRUE(hand_over("202"));
    EXPECT_EQ(taker.numbers, (std::vector<std::string>{"+4930123456", "201", "202"}));
    taker.Unhook();
    this->app.reset();  // the windows go, and with them what listens
    EXPECT_FALSE(hand_over("203"));
#ifndef _WIN32
    if (old_runtime.empty()) unsetenv("XDG_RUNTIME_DIR"); else setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
    rmdir(runtime);
#endif
}

// --- work handed to the GUI thread (the manager connection's reports, the caption's return) ---

// What a worker posts runs on the GUI thread, in the order posted, only when the loop turns; a
// timer runs once, not before its delay.
TYPED_TEST_P(DesktopContract, CallsPostedFromAnotherThreadRunHereInOrderAndTimersAfterTheirDelay) {
    using Clock = std::chrono::steady_clock;
    auto& drv = this->driver;
    Desktop& d = this->d();
    this->form->Handle();  // the program's windows exist before anything is posted
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<int> ran;
    bool elsewhere = false;
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            d.PostCall([&, i] {
                ran.push_back(i);
                elsewhere = elsewhere || std::this_thread::get_id() != gui;
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "posted calls wait for the loop";
    for (auto end = Clock::now() + std::chrono::seconds(5); ran.size() < 3 && Clock::now() < end;) drv.Settle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(elsewhere);

    int fired = 0;
    const Clock::time_point start = Clock::now();
    d.CallLater(200, [&] { ++fired; });
    drv.Settle();
    if (Clock::now() - start < std::chrono::milliseconds(150)) {
        EXPECT_EQ(fired, 0);
    }
    for (auto end = start + std::chrono::seconds(5); fired == 0 && Clock::now() < end;) drv.Settle();
    EXPECT_EQ(fired, 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    for (auto end = Clock::now() + std::chrono::milliseconds(300); Clock::now() < end;) drv.Settle();
    EXPECT_EQ(fired, 1);
}

// A list that grows by a row on top shows just that: the rows below move down, those past the
// limit go, and the selection stays on its row (or goes with it).
TYPED_TEST_P(DesktopContract, AListViewTakesARowOnTopAndDropsItsLastOnes) {
    auto& drv = this->driver;
    auto* list = this->template add<TListView>(4, 4, 330, 130);
    list->SetColumns({{"Time", 80}, {"Number", 120}});
    list->SetRows({{"09:05", "1"}, {"09:10", "2"}});
    list->SetItemIndex(0);
    this->form->SetBounds(40, 30, 360, 200);
    this->form->SetVisible(true);
    drv.Settle();

    list->AddFirstRow({"09:20", "3"}, 3);
    EXPECT_EQ(drv.ShownRows(*list), (TListView::TRows{{"09:20", "3"}, {"09:05", "1"}, {"09:10", "2"}}));
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(drv.SelectedRow(*list), 1);
    list->AddFirstRow({"09:30", "4"}, 3);
    EXPECT_EQ(drv.ShownRows(*list), (TListView::TRows{{"09:30", "4"}, {"09:20", "3"}, {"09:05", "1"}}));
    EXPECT_EQ(drv.SelectedRow(*list), 2);
    list->AddFirstRow({"09:40", "5"}, 3);
    EXPECT_EQ(drv.ShownRows(*list), (TListView::TRows{{"09:40", "5"}, {"09:30", "4"}, {"09:20", "3"}}));
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(drv.SelectedRow(*list), -1);
}

TYPED_TEST_P(DesktopContract, ExecutablePathIsThatOfTheRunningProgram) {
    EXPECT_EQ(this->app->ExeName(), this->driver.ExpectedExeName());
    EXPECT_EQ(this->d().ExeName(), this->app->ExeName());
}

REGISTER_TYPED_TEST_SUITE_P(DesktopContract, FormIsASizeableToolWindowShownOnlyWhenAsked,
                            DialogControlsShowTheirStateAndTheUsersTickReachesTheProgram,
                            AListViewShowsItsRowsAndReportsTheUsersSelectingAndOpening,
                            AListViewTakesARowOnTopAndDropsItsLastOnes,
                            AFormOwnedByTheMainFormClosesOnItsOwn,
                            ControlsStandWhereTheFormPutsThem, FontsFollowTheControlsFont,
                            TextWidthFollowsTheTextAndTheFont,
                            NumberFieldTakesTextsPastTheUsualLimit,
                            ClicksAndTypingReachTheControlsButTheProgramsOwnTextIsNoTyping,
                            EnterInAFieldReachesItsKeyHandlerAndLeavesTheText,
                            TheUserMovesAndSizesTheWindow,
                            ACloseRequestAsksTheMainFormAndARefusalKeepsTheWindow,
                            MessagesRunThroughTheFormsWindowProcedureAndItsHooks,
                            StaysOnTopWithoutMovingOrSizing,
                            BoxesShowTheirTextPlainAndCutUnderTheTitle,
                            ClipboardViewerHearsOfRegistrationAndEveryChangeUntilItLeaves,
                            ACopyIsMarkedSecretOnlyWhileTheCopyThatCarriesTheMarkStands,
                            NotificationIconIsAddedChangedAndRemoved,
                            PopupMenuRunsTheItemTheUserChose,
                            ANumberHandedOverReachesTheAcceptingFormAsCopyDataAndItsAnswerGoesBack,
                            CallsPostedFromAnotherThreadRunHereInOrderAndTimersAfterTheirDelay,
                            ExecutablePathIsThatOfTheRunningProgram);

}  // namespace contract
