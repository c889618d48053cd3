/*
 * Drives the tray icon against a headless desktop that records what would go to the shell, then
 * reads back those calls, the icons on show, the balloons and the opened menus. One group builds
 * the tray over a bare form with a recording window procedure, so a test sees both what is sent
 * out and what is passed on. The other runs the whole program from its entry point, with the
 * test's steps played as a script while it runs. The recording desktop is shared state, so it has
 * to be fresh before a test builds its tray or starts the program.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/entry.h"
#include "app/main_form.h"
#include "common/text.h"
#include "log/event_log.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tray/tray_obj.h"

namespace {

// Handles run on from this one, so the icon on show tells which image was picked: 0x1C03 is index
// 2.
constexpr IconHandle kFirstImage = 0x1C01;
constexpr unsigned kRightDoubleClick = 0x0206;  // WM_RBUTTONDBLCLK

// A form whose window procedure records what reaches it and answers 77, with an image list of
// four pictures.
class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        headless().Reset();
        app.SetTitle("Telquorin");
        for (IconHandle i = 0; i < 4; ++i) images.Add(kFirstImage + i);
        // Must be in place before make_tray: the tray keeps the procedure it finds on the form,
        // and the tests compare that and the restored one with the recorder.
        form.WindowProc = recorder;
    }
    // The tray, reporting its clicks into `clicks`.
    void make_tray(TImageList* list) {
        tray = std::make_unique<TrayObj>(&form, list);
        // The handlers are set after construction, so they see only what happens at the icon
        // later. Each adds its own word, which lets a test check kind, number and order with one
        // comparison.
        tray->OnClick = [this] { clicks.push_back("click"); };
        tray->OnDblClick = [this] { clicks.push_back("double-click"); };
        tray->OnContextMenu = [this] { clicks.push_back("context menu"); };
    }

    // Static, because a TWndMethod pairs an object pointer with a plain function that gets the
    // object as its first argument. The message is copied before the result is set, so the entries
    // in `seen` do not carry the 77; a test finds that in what Perform returns.
    static void record(void* self, TMessage& m) {
        static_cast<Tray*>(self)->seen.push_back(m);
        m.Result = 77;
    }

    TApplication app;
    TForm form{nullptr};
    TImageList images{nullptr};
    std::vector<TMessage> seen;
    std::vector<std::string> clicks;
    const TWndMethod recorder{this, &Tray::record};
    // Declared last, so it is destroyed first, while the form whose procedure it puts back and the
    // vectors its handlers write to still exist.
    std::unique_ptr<TrayObj> tray;
};

TEST_F(Tray, ConstructionAddsTheIconAndHooks) {
    make_tray(&images);

    const auto& calls = headless().notify_calls;
    // Fatal on a wrong count, since the lines below index the calls. The add carries the callback
    // message alone; icon and tip follow in calls of their own, which is why hIcon is still 0 in
    // the first.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].message, NIM_ADD);
    EXPECT_EQ(calls[0].data.uFlags, NIF_MESSAGE);
    EXPECT_EQ(calls[0].data.uCallbackMessage, 32891u);
    EXPECT_EQ(calls[0].data.uID, 1u);
    EXPECT_EQ(calls[0].data.hWnd, form.Handle());
    EXPECT_EQ(calls[0].data.cbSize, sizeof(NotifyIconData));
    EXPECT_EQ(calls[0].data.hIcon, 0u);
    EXPECT_EQ(calls[1].message, NIM_MODIFY);
    EXPECT_EQ(calls[1].data.uFlags, NIF_ICON);
    EXPECT_EQ(calls[2].data.uFlags, NIF_TIP);

    ASSERT_EQ(headless().tray_icons.size(), 1u);
    // The form's list has four pictures, yet the icon starts as the application's; an image
    // appears once SetIcon names it.
    EXPECT_EQ(headless().tray_icons[0].icon, HeadlessDesktop::kApplicationIcon);
    EXPECT_EQ(headless().tray_icons[0].tip, "Telquorin");

    EXPECT_EQ(tray->old_wndproc, recorder);
    EXPECT_NE(form.WindowProc, recorder);
}

// With a null form the tray falls back on the application's main form, which here is the one
// CreateForm has just made. The icon must belong to that window too, or its notices would reach
// nobody.
TEST_F(Tray, WithoutAFormItHooksTheMainForm) {
    TForm* main = nullptr;
    app.CreateForm(main);
    TrayObj own(nullptr, nullptr);
    EXPECT_EQ(own.form, main);
    EXPECT_EQ(headless().tray_icons.at(0).wnd, main->Handle());
}

TEST_F(Tray, DestructionRestoresTheWindowProcedureAndRemovesTheIcon) {
    make_tray(&images);
    tray.reset();
    EXPECT_EQ(form.WindowProc, recorder);
    EXPECT_EQ(headless().notify_calls.back().message, NIM_DELETE);
    // The shell finds the icon to delete by window and id, so no other field is flagged as valid.
    EXPECT_EQ(headless().notify_calls.back().data.uFlags, 0u);
    EXPECT_TRUE(headless().tray_icons.empty());
}

TEST_F(Tray, EveryMessagePassesOnWithTheFormsResult) {
    make_tray(&images);
    EXPECT_EQ(form.Perform(0x1234, 5, 6), 77);
    // The tray's own notice, as the shell sends it: the icon's id 1 in WParam and the mouse
    // message in LParam. The tray acts on it but must not swallow it, so the form's 77 comes back
    // here as well.
    EXPECT_EQ(form.Perform(WM_TRAYNOTIFY, 1, WM_LBUTTONDBLCLK), 77);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Msg, 0x1234u);
    EXPECT_EQ(seen[0].WParam, 5u);
    EXPECT_EQ(seen[0].LParam, 6);
    EXPECT_EQ(seen[1].Msg, WM_TRAYNOTIFY);
    EXPECT_EQ(seen[1].LParam, WM_LBUTTONDBLCLK);
}

struct IconRow {
    const char* name;
    int index;
    int images;  // -1: no image list
    IconHandle shown;
};
// Without a printer GoogleTest shows a failing row as raw bytes.
void PrintTo(const IconRow& r, std::ostream* os) { *os << r.name; }

// Tray already derives from Test, so the parameter comes through WithParamInterface; TestWithParam
// would bring in a second Test base.
class TraySetIcon : public Tray, public ::testing::WithParamInterface<IconRow> {};

TEST_P(TraySetIcon, ShowsTheImageOrTheApplicationIcon) {
    TImageList list(nullptr);
    // For -1 the loop adds nothing and the tray gets a null list; for 0 it gets a list that exists
    // but is empty. Both must end at the application's icon.
    for (int i = 0; i < GetParam().images; ++i) list.Add(kFirstImage + static_cast<IconHandle>(i));
    make_tray(GetParam().images < 0 ? nullptr : &list);
    tray->SetIcon(GetParam().index);
    // Construction ends with a tip call, so a last call flagged NIF_ICON can only be the one
    // SetIcon made.
    EXPECT_EQ(headless().notify_calls.back().data.uFlags, NIF_ICON);
    EXPECT_EQ(headless().tray_icons.at(0).icon, GetParam().shown);
}

// A negative index means the application's icon, while one too high is held at the last image: 7
// and 4 with four images both give index 3, handle 0x1C04.
INSTANTIATE_TEST_SUITE_P(
    Indexes, TraySetIcon,
    ::testing::ValuesIn(std::vector<IconRow>{
        {"minus_one_is_the_application_icon", -1, 4, HeadlessDesktop::kApplicationIcon},
        {"any_negative_is_the_application_icon", -5, 4, HeadlessDesktop::kApplicationIcon},
        {"an_image_in_range", 2, 4, kFirstImage + 2},
        {"past_the_end_takes_the_last", 7, 4, kFirstImage + 3},
        {"one_past_the_end_takes_the_last", 4, 4, kFirstImage + 3},
        {"no_image_list", 0, -1, HeadlessDesktop::kApplicationIcon},
        {"an_empty_image_list", 0, 0, HeadlessDesktop::kApplicationIcon},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct TipRow {
    const char* name;
    const char* text;
    std::string tip;
};
void PrintTo(const TipRow& r, std::ostream* os) { *os << r.name; }

class TraySetTip : public Tray, public ::testing::WithParamInterface<TipRow> {};

// Kept at namespace scope because the rows hold bare pointers from c_str(), which must stay valid
// until the tests run.
const std::string k200(200, 'a');
const std::string k127(127, 'b');

TEST_P(TraySetTip, IsCutTo127Bytes) {
    make_tray(&images);
    tray->SetTip(GetParam().text);
    const NotifyIconData& sent = headless().notify_calls.back().data;
    EXPECT_EQ(sent.uFlags, NIF_TIP);
    // Index 127 is the byte after the longest tip and must be the terminator. Of 200 bytes the
    // first 127 are kept, and a null text is sent as an empty one.
    EXPECT_EQ(sent.szTip[127], '\0');
    EXPECT_EQ(headless().tray_icons.at(0).tip, GetParam().tip);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TraySetTip,
    ::testing::ValuesIn(std::vector<TipRow>{
        {"null_is_empty", nullptr, ""},
        {"empty", "", ""},
        {"short", "Telquorin", "Telquorin"},
        {"127_bytes_whole", k127.c_str(), k127},
        {"200_bytes_cut_to_127", k200.c_str(), std::string(127, 'a')},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct NoticeRow {
    const char* name;
    const char* title;
    const char* text;
    std::string shown_title, shown_text;
};
void PrintTo(const NoticeRow& r, std::ostream* os) { *os << r.name; }

class TrayShowNotice : public Tray, public ::testing::WithParamInterface<NoticeRow> {};

const std::string k300(300, 'n');
// Serves twice: as a text that just fits and as what is left of k300, which is made of the same
// letter.
const std::string k255(255, 'n');
const std::string k100(100, 't');

// The balloon fields are cut to what the record holds, and a notice shows once: the tip set
// after it does not bring it back.
TEST_P(TrayShowNotice, IsCutToTheRecordAndShownOnce) {
    make_tray(&images);
    EXPECT_TRUE(tray->ShowNotice(GetParam().title, GetParam().text, true));
    const NotifyIconData& sent = headless().notify_calls.back().data;
    EXPECT_EQ(sent.uFlags, NIF_INFO);
    ASSERT_EQ(headless().balloons.size(), 1u);
    EXPECT_EQ(headless().balloons[0].title, GetParam().shown_title);
    EXPECT_EQ(headless().balloons[0].text, GetParam().shown_text);
    // The third argument of ShowNotice, true here, is what makes it a warning.
    EXPECT_EQ(headless().balloons[0].info_flags, NIIF_WARNING);
    tray->SetTip("Telquorin");
    // Looks up the last call again, since `sent` refers to the notice's record and SetTip has
    // added a newer one. An empty info text in that newer record is what keeps the balloon from
    // coming back.
    EXPECT_EQ(headless().notify_calls.back().data.szInfo[0], '\0');
    EXPECT_EQ(headless().balloons.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrayShowNotice,
    ::testing::ValuesIn(std::vector<NoticeRow>{
        {"short", "Telquorin", "Not dialled", "Telquorin", "Not dialled"},
        {"null_is_empty", nullptr, nullptr, "", ""},
        {"255_bytes_whole", "Telquorin", k255.c_str(), "Telquorin", k255},
        {"long_ones_cut_to_63_and_255", k100.c_str(), k300.c_str(), std::string(63, 't'), k255},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// What the shell sends for one mouse message at the icon, and what the tray reports of it.
struct MouseNoticeRow {
    const char* name;
    unsigned mouse;
    std::vector<std::string> reported;
};
void PrintTo(const MouseNoticeRow& r, std::ostream* os) { *os << r.name; }

class TrayMouseNotice : public Tray, public ::testing::WithParamInterface<MouseNoticeRow> {};

// The tray reports a left press, a double-click and a right press; what they do is the
// program's (below).
TEST_P(TrayMouseNotice, LeftPressDoubleClickAndRightPressAreReported) {
    make_tray(&images);
    ASSERT_TRUE(headless().TrayMouse(GetParam().mouse));
    EXPECT_EQ(clicks, GetParam().reported);
    EXPECT_TRUE(headless().foreground_calls.empty());
    EXPECT_TRUE(headless().menus_shown.empty());
    ASSERT_EQ(seen.size(), 1u);  // the form still gets the notice
    EXPECT_EQ(seen[0].LParam, static_cast<std::intptr_t>(GetParam().mouse));
}

// Only the presses and the left double-click are reported. The releases stay silent, so a press
// and its release count as one click.
INSTANTIATE_TEST_SUITE_P(Messages, TrayMouseNotice,
                         ::testing::ValuesIn(std::vector<MouseNoticeRow>{
                             {"left_press", WM_LBUTTONDOWN, {"click"}},
                             {"double_click", WM_LBUTTONDBLCLK, {"double-click"}},
                             {"right_press", WM_RBUTTONDOWN, {"context menu"}},
                             {"left_release", WM_LBUTTONUP, {}},
                             {"right_release", WM_RBUTTONUP, {}},
                             {"right_double_click", kRightDoubleClick, {}},
                             {"middle_press", WM_MBUTTONDOWN, {}},
                             {"move", WM_MOUSEMOVE, {}},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// What the user does at the icon, as the mouse messages the shell sends for it: a double-click
// is a press, a release, the double-click and a release (Qt reports a single click before its
// double-click the same way).
struct MouseRow {
    const char* name;
    std::vector<unsigned> mouse;
    bool visible_before;
    bool visible_after;
    bool menu_opens;
};
void PrintTo(const MouseRow& r, std::ostream* os) { *os << r.name; }

const std::vector<unsigned> kClick{WM_LBUTTONDOWN, WM_LBUTTONUP};
// The tray reports a click for the first message and a double-click for the third, so the program
// hears both. It may toggle on just one of them, or a hidden window would be shown and hidden
// again at once.
const std::vector<unsigned> kDoubleClick{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};

const std::vector<MouseRow> mouse_rows{
    {"click_shows", kClick, false, true, false},
    {"click_hides", kClick, true, false, false},
    {"double_click_shows", kDoubleClick, false, true, false},
    {"double_click_hides", kDoubleClick, true, false, false},
    {"right_press_opens_the_menu", {WM_RBUTTONDOWN}, false, false, true},
    {"right_click", {WM_RBUTTONDOWN, WM_RBUTTONUP}, true, true, true},
    {"right_double_click", {kRightDoubleClick}, false, false, false},
    {"middle_press", {WM_MBUTTONDOWN}, false, false, false},
    {"move", {WM_MOUSEMOVE}, false, false, false},
};

TEST_F(Tray, AClickWithoutAHandlerOnlyPassesOn) {
    // Built without make_tray, so no handler is set. The notices must still reach the form, and
    // nothing may be called in the handlers' place.
    tray = std::make_unique<TrayObj>(&form, &images);
    headless().TrayMouse(WM_RBUTTONDOWN);
    headless().TrayMouse(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(headless().foreground_calls.empty());
    EXPECT_TRUE(headless().menus_shown.empty());
    EXPECT_EQ(seen.size(), 2u);
}

// The whole program with its tray icon.
class TrayProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
        headless().cursor = {640, 1000};
        // Set up, so the first run's window and settings stay out of the way.
        write_file(ini, "[Zorvek]\nasterisk_host=127.0.0.1\n");
    }
    // The script is stored first because telquorin_main returns only when the program has ended.
    // Checks on Form1 belong inside the script; checks after run() see what the program leaves
    // behind, such as the log or an empty icon list.
    void run(const std::function<void()>& during) {
        headless().loop_script = during;
        telquorin_main();
    }

    // Comes before the two paths, which are built from it, as members are initialised in the order
    // of declaration.
    TempDir dir;
    std::string ini = dir / "telquorin.INI";
    std::string log = dir / "t.log";
    FixedClock clock{2026, 12, 15, 8, 30};
};

// The taskbar button belongs to the application's window, which the start turns into a tool
// window; whether the form shows is the settings' choice, not the message loop's.
TEST_F(TrayProgram, TheStartHidesTheTaskbarButtonAndLeavesShowingToTheSettings) {
    // The extra bit 0x8 must survive: the start swaps one style for the other and leaves the rest
    // of the window's styles alone.
    headless().ex_styles[HeadlessDesktop::kApplicationWindow] = WS_EX_APPWINDOW | 0x8;
    run([] {
        EXPECT_EQ(headless().ex_styles[HeadlessDesktop::kApplicationWindow], WS_EX_TOOLWINDOW | 0x8);
        EXPECT_FALSE(Application->ShowMainForm);
    });
}

class TrayProgramMouse : public TrayProgram, public ::testing::WithParamInterface<MouseRow> {};

TEST_P(TrayProgramMouse, AClickOrDoubleClickTogglesOnceAndRightPressOpensTheMenu) {
    run([] {
        const MouseRow& row = GetParam();
        Form1->SetVisible(row.visible_before);
        // A failed ASSERT inside the script leaves only the lambda, not the test.
        for (unsigned mouse : row.mouse) ASSERT_TRUE(headless().TrayMouse(mouse));
        EXPECT_EQ(Form1->Visible(), row.visible_after);
        if (row.menu_opens) {
            // Windows closes a popup menu on a click elsewhere only when its owner is the
            // foreground window, so opening the menu has to bring the form forward.
            EXPECT_EQ(headless().foreground_calls, std::vector<WindowHandle>{Form1->Handle()});
            ASSERT_EQ(headless().menus_shown.size(), 1u);
            EXPECT_EQ(headless().menus_shown[0].captions, (std::vector<std::string>{"ShowHide", "Dial", native_text("Letzte Anrufe\xE2\x80\xA6"),
                                                                           native_text("Einstellungen\xE2\x80\xA6"), "Exit"}));
            ASSERT_EQ(headless().menus_shown.size(), 1u);
            EXPECT_EQ(headless().menus_shown[0].x, 640);
            EXPECT_EQ(headless().menus_shown[0].y, 1000);
        } else {
            EXPECT_TRUE(headless().foreground_calls.empty());
            EXPECT_TRUE(headless().menus_shown.empty());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Messages, TrayProgramMouse, ::testing::ValuesIn(mouse_rows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(TrayProgram, TheIconCarriesTheTitleAndTheWindowStaysHidden) {
    run([] {
        ASSERT_EQ(headless().tray_icons.size(), 1u);
        EXPECT_EQ(headless().tray_icons[0].tip, "Telquorin");
        EXPECT_EQ(headless().tray_icons[0].icon, HeadlessDesktop::kApplicationIcon);
        EXPECT_EQ(headless().tray_icons[0].wnd, Form1->Handle());
        EXPECT_FALSE(Form1->Visible());
    });
    EXPECT_TRUE(headless().tray_icons.empty());
}

TEST_F(TrayProgram, TheMenuCarriesTheConfiguredLabelsAndShowHideToggles) {
    write_file(ini, "[Zorvek]\nasterisk_host=127.0.0.1\nlanguage=english\n[english]\nshowhide=Hide\ndial=Call\nexit=Quit\n"
                    "recent=Calls\n");
    run([] {
        // Choices count from 0 in the order of the captions, so 0 is show/hide. The window starts
        // hidden; the first choice shows it and the second hides it again.
        headless().menu_choice = 0;
        headless().TrayMouse(WM_RBUTTONDOWN);
        ASSERT_EQ(headless().menus_shown.size(), 1u);
        EXPECT_EQ(headless().menus_shown[0].captions, (std::vector<std::string>{"Hide", "Call", "Calls", native_text("Settings\xE2\x80\xA6"), "Quit"}));
        EXPECT_EQ(headless().foreground_calls, std::vector<WindowHandle>{Form1->Handle()});
        EXPECT_TRUE(Form1->Visible());
        headless().menu_choice = 0;
        headless().TrayMouse(WM_RBUTTONDOWN);
        EXPECT_FALSE(Form1->Visible());
    });
}

// The menu's dial item says what a choice of it dials, and cannot be chosen without a number.
struct DialItemRow {
    const char* name;
    std::string settings;  // more lines of [Zorvek] and what follows
    // Runs inside the program, before the menu is opened, since the typing needs Form1.
    std::function<void()> user;
    std::string caption;
    bool enabled;
};
void PrintTo(const DialItemRow& r, std::ostream* os) { *os << r.name; }
class TrayDialItem : public TrayProgram, public ::testing::WithParamInterface<DialItemRow> {};

TEST_P(TrayDialItem, NamesTheNumberAndIsGreyedWithout) {
    write_file(ini, "[Zorvek]\nasterisk_host=127.0.0.1\n" + GetParam().settings);
    run([] {
        GetParam().user();
        headless().TrayMouse(WM_RBUTTONDOWN);
        ASSERT_EQ(headless().menus_shown.size(), 1u);
        EXPECT_EQ(headless().menus_shown[0].captions.at(1), native_text(GetParam().caption.c_str()));
        EXPECT_EQ(headless().menus_shown[0].enabled.at(1), GetParam().enabled);
        EXPECT_TRUE(headless().menus_shown[0].enabled.at(0));
    });
}

// Words and blanks are dropped on the way to the menu: this text becomes 0301234567. The typed
// number below has its plus replaced by the configured prefix 00, giving 004930123.
const auto copy_number = [] { headless().CopyText("Tel. 030 1234567"); };
const auto type_number = [] { headless().Type(*Form1->Edit1, "+49 30 123"); };
const auto type_then_clear = [] {
    headless().Type(*Form1->Edit1, "030 123");
    headless().Type(*Form1->Edit1, "");
};

// English puts the label before the number, German the number before the verb, with a small first
// letter even where the configured label has a capital. Without a number the bare label stands
// there, greyed.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TrayDialItem,
    ::testing::ValuesIn(std::vector<DialItemRow>{
        {"no_number_greyed", "language=english\n", [] {}, "Dial", false},
        {"copied_number", "language=english\n", copy_number, "Dial 0301234567", true},
        {"typed_number_as_dialled", "language=english\ninternational_prefix=00\n", type_number,
         "Dial 004930123", true},
        {"typed_then_cleared_greyed", "language=english\n", type_then_clear, "Dial", false},
        {"german", "language=german\n", copy_number, "0301234567 w\xC3\xA4hlen", true},
        {"german_without_number", "language=german\n", [] {}, "Dial", false},
        {"german_label", "language=german\n[german]\ndial=" + native_text("W\xC3\xA4hlen") + "\n", copy_number,
         "0301234567 w\xC3\xA4hlen", true},
        {"own_label", "language=english\n[english]\ndial=Call\n", copy_number, "Call 0301234567", true},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TrayProgram, ExitRunsTheCloseHandlerAndEndsTheProgram) {
    write_file(ini, "[Zorvek]\nasterisk_host=127.0.0.1\nsave_settings=1\ndebug=1\nlogfile=" + log + "\n");
    run([] {
        // Exit is the fifth item, so its index is 4.
        headless().menu_choice = 4;
        headless().TrayMouse(WM_RBUTTONDOWN);
        EXPECT_TRUE(headless().terminated);
    });
    // Read after run(), when the closing line has been written as well. The settings name no port,
    // so the 5038 is the program's default.
    EXPECT_EQ(log_messages(log), "ProgStart\n0 valid TELS found in INI\n127.0.0.1 5038\nProgShutdown\n");
    // The settings written above have no such section, so finding it shows that closing saved
    // them.
    EXPECT_NE(read_file(ini).find("[WINDOWPOS]"), std::string::npos);
    EXPECT_TRUE(headless().tray_icons.empty());
}

}  // namespace
