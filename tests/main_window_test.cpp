#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "app/program.h"
#include "common/text.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings.h"
#include "test_support.h"

namespace {

// Starts the program's form on the headless desktop from a settings file (none for "").
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { fresh_program(dir / "telquorin"); }

    void start(const std::string& ini) {
        if (!ini.empty()) write_file(dir / "telquorin.INI", ini);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
    }

    TempDir dir;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

std::string profiles(const std::vector<std::string>& labels) {
    std::string ini;
    for (size_t i = 0; i < labels.size(); ++i) {
        std::string n = std::to_string(i + 1);
        ini += "[TEL" + n + "]\ntel_buttonlabel=" + labels[i] + "\ntel_nr=20" + n + "\ntel_from=SIP/20" + n + "\n";
    }
    return ini;
}

const std::string horizontal = "[Zorvek]\nhorizontal_layout=1\n";
// Client width 542; the stored height is far more than either arrangement needs.
const std::string wide = "[WINDOWPOS]\nleft=200\ntop=100\nwidth=550\nheight=300\n";
const std::string mobile_desk = profiles({"Mobile", "Desk"});  // buttons 60 and 40 wide

std::string bounds(const TControl* c) {
    return std::to_string(c->Left()) + "," + std::to_string(c->Top()) + "," + std::to_string(c->Width()) +
           "," + std::to_string(c->Height());
}

std::string profile_bounds() {
    std::string out;
    for (int i = 0; i < Form1->TelCount(); ++i) out += (i ? " " : "") + bounds(Form1->tel_buttons[i]);
    return out;
}

// 'B' for a button showing bold alone, 'n' for normal weight, '?' for any other style.
std::string styles() {
    std::string out;
    for (int i = 0; i < Form1->TelCount(); ++i) {
        TFontStyles s = Form1->tel_buttons[i]->Font().Style;
        out += s == fsBold ? 'B' : s == 0 ? 'n' : '?';
    }
    return out;
}

// ---------------------------------------------------------------- arrangement

struct LayoutRow {
    const char* name;
    std::string ini;
    std::string button2, edit1, button1, profile_buttons;
    int outer_height;
};
void PrintTo(const LayoutRow& r, std::ostream* os) { *os << r.name; }

class Arrangement : public MainWindow, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(Arrangement, PlacesEveryControlAndFitsTheHeight) {
    start(GetParam().ini);
    EXPECT_EQ(bounds(Form1->Button2), GetParam().button2);
    EXPECT_EQ(bounds(Form1->Edit1), GetParam().edit1);
    EXPECT_EQ(bounds(Form1->Button1), GetParam().button1);
    EXPECT_EQ(profile_bounds(), GetParam().profile_buttons);
    EXPECT_EQ(Form1->Height(), GetParam().outer_height);
}

// The headless frame adds 24 to the height: the vertical client height 46 is 70 outside, and
// the horizontal 24 would be 48, which the minimum height holds at 50. The headless desktop
// draws 7 pixels per bold character at 96 DPI, and a profile button has 16 more: "Mobile" 58,
// "Desk" 44. The field stands in the first row at the dial button's top and height.
INSTANTIATE_TEST_SUITE_P(
    Windows, Arrangement,
    ::testing::ValuesIn(std::vector<LayoutRow>{
        // Width 300 outside is 292 inside.
        {"defaults_without_settings_file", "", "2,2,92,20", "96,2,186,20", "2,24,92,20", "", 70},
        {"vertical_no_profile", wide, "2,2,92,20", "96,2,436,20", "2,24,92,20", "", 70},
        {"vertical_two_profiles", wide + mobile_desk, "2,2,92,20", "96,2,436,20", "2,24,92,20",
         "96,24,58,20 156,24,44,20", 70},
        {"horizontal_no_profile", wide + horizontal, "2,2,92,20", "96,2,352,20", "450,2,92,20", "", 50},
        {"horizontal_two_profiles", wide + horizontal + mobile_desk, "2,2,92,20", "96,2,246,20",
         "344,2,92,20", "436,2,58,20 496,2,44,20", 50},
        // One row takes the width it needs: a field of 80 beside the buttons, the last button
        // 2 pixels before the client's right edge (316, 324 outside).
        {"horizontal_at_minimum_width", "[WINDOWPOS]\nwidth=100\n" + horizontal + profiles({"Desk"}),
         "2,2,92,20", "96,2,80,20", "178,2,92,20", "270,2,44,20", 50},
        {"horizontal_at_default_width_no_profile", horizontal, "2,2,92,20", "96,2,102,20", "200,2,92,20", "", 50},
        {"horizontal_at_default_width_one_profile", horizontal + profiles({"Desk"}), "2,2,92,20", "96,2,80,20",
         "178,2,92,20", "270,2,44,20", 50},
        {"horizontal_at_default_width_two_profiles", horizontal + mobile_desk, "2,2,92,20", "96,2,80,20",
         "178,2,92,20", "270,2,58,20 330,2,44,20", 50},
        {"vertical_buttons_run_past_the_edge",
         "[WINDOWPOS]\nwidth=300\n" + profiles({"Switchboard1", "Switchboard2", "Switchboard3"}),
         "2,2,92,20", "96,2,186,20", "2,24,92,20", "96,24,100,20 198,24,100,20 300,24,100,20", 70},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// On a 144-DPI screen every figure of the arrangement is half as large again: rows 30 high,
// gaps 3, the field's edge at 144, the buttons' font 17 pixels high (10 per bold character in
// the headless desktop) and a profile button's margin 24. The stored outer size
// is in the screen's pixels, as on every screen (820 outside is 812 inside).
const std::string wide_at_144 = "[WINDOWPOS]\nleft=200\ntop=100\nwidth=820\nheight=300\n";

class ArrangementAt144 : public MainWindow, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(ArrangementAt144, ScalesEveryFigureAndTheFonts) {
    headless().dpi = 144;
    start(GetParam().ini);
    EXPECT_EQ(bounds(Form1->Button2), GetParam().button2);
    EXPECT_EQ(bounds(Form1->Edit1), GetParam().edit1);
    EXPECT_EQ(bounds(Form1->Button1), GetParam().button1);
    EXPECT_EQ(profile_bounds(), GetParam().profile_buttons);
    EXPECT_EQ(Form1->Height(), GetParam().outer_height);
    // 11 pixels at 96, the buttons' font for all; what the window shows, not only what the form holds.
    EXPECT_EQ(headless().Shown(Form1->Button1->Handle())->font.Height, 17);
    EXPECT_EQ(headless().Shown(Form1->Button1->Handle())->font.Pitch, TFontPitch::fpDefault);
    EXPECT_EQ(headless().Shown(Form1->Button1->Handle())->font.Color, clRed);
    for (TWinControl* c : {static_cast<TWinControl*>(Form1->Button2), static_cast<TWinControl*>(Form1->Edit1)})
        EXPECT_EQ(headless().Shown(c->Handle())->font.Height, 17);
    for (int i = 0; i < Form1->TelCount(); ++i) EXPECT_EQ(Form1->tel_buttons[i]->Font().Height, 17);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ArrangementAt144,
    ::testing::ValuesIn(std::vector<LayoutRow>{
        {"vertical_two_profiles", wide_at_144 + mobile_desk, "3,3,138,30", "144,3,653,30", "3,36,138,30",
         "144,36,84,30 231,36,64,30", 93},
        {"horizontal_two_profiles", wide_at_144 + horizontal + mobile_desk, "3,3,138,30", "144,3,373,30",
         "520,3,138,30", "658,3,84,30 745,3,64,30", 60},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The show/hide and dial buttons are as wide as their captions measure in their own fonts, with
// a profile button's margin, where that is more than the designed column: a German window's
// "Zeigen/Verbergen" is whole, at 96 DPI and at 150 per cent, and the field moves right for it.
struct CaptionRow {
    const char* name;
    std::string ini;
    int dpi;
    int field_left;
};
void PrintTo(const CaptionRow& r, std::ostream* os) { *os << r.name; }

class ButtonCaptions : public MainWindow, public ::testing::WithParamInterface<CaptionRow> {};

TEST_P(ButtonCaptions, AreWholeInTheirButtons) {
    headless().dpi = GetParam().dpi;
    start(wide + GetParam().ini);
    const int margin = (profile_button_margin * GetParam().dpi + 48) / 96;
    for (TButton* b : {Form1->Button1, Form1->Button2})
        EXPECT_LE(headless().TextWidth(b->Font(), b->Caption()) + margin, b->Width()) << b->Caption();
    EXPECT_EQ(Form1->Edit1->Left(), GetParam().field_left);
    EXPECT_GT(Form1->Edit1->Width(), 0);
}

const std::string german_labels = "[Zorvek]\nlanguage=german\n[german]\nshowhide=Zeigen/Verbergen\ndial=W\xC3\xA4hlen\n";

INSTANTIATE_TEST_SUITE_P(
    Labels, ButtonCaptions,
    ::testing::ValuesIn(std::vector<CaptionRow>{
        // The designed column holds the English words.
        {"english_at_96_dpi", "", 96, 96},
        {"english_at_150_per_cent", "", 144, 144},
        // 16 characters of 6 pixels, the margin and the gap.
        {"german_at_96_dpi", german_labels, 96, 116},
        {"german_at_150_per_cent", german_labels, 144, 174},
        {"german_in_one_row", german_labels + "horizontal_layout=1\n", 96, 116},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Dragged to a 144-DPI screen the window takes the size the system suggests and arranges itself
// as if it had started there; back on the first screen it is exactly as before, and what the
// settings file would keep is always the size on the screen.
TEST_F(MainWindow, FollowsAMoveToAScreenOfAnotherDpiAndBack) {
    start(wide + horizontal + mobile_desk);
    auto snapshot = [] {
        return bounds(Form1) + " " + bounds(Form1->Button2) + " " + bounds(Form1->Edit1) + " " +
               bounds(Form1->Button1) + " " + profile_bounds() + " " +
               std::to_string(Form1->Button1->Font().Height) + " " + std::to_string(Form1->Edit1->Font().Height);
    };
    const std::string at_96 = snapshot();
    Form1->ProfileButtonClick(Form1->tel_buttons[1]);

    headless().MoveToScreenWithDpi(*Form1, 144);
    EXPECT_EQ(Form1->Dpi(), 144);
    // 825 outside is 817 inside: the field takes what the scaled buttons leave.
    EXPECT_EQ(snapshot(), "200,100,825,60 3,3,138,30 144,3,378,30 525,3,138,30 663,3,84,30 750,3,64,30 17 17");
    EXPECT_EQ(Form1->tel_buttons[1]->Font().Style, fsBold);  // the selection stays
    const WindowPlace stored = Form1->StoreWindowPos();
    EXPECT_EQ(stored.width, 825);
    EXPECT_EQ(stored.width, headless().Shown(Form1->Handle())->width);

    headless().MoveToScreenWithDpi(*Form1, 96);
    EXPECT_EQ(snapshot(), at_96);
    EXPECT_EQ(Form1->tel_buttons[1]->Font().Style, fsBold);
}

struct ResizeRow {
    const char* name;
    std::string layout;
    bool buttons_follow;  // whether Button1 and the profile buttons move with the right edge
};
void PrintTo(const ResizeRow& r, std::ostream* os) { *os << r.name; }

class Resize : public MainWindow, public ::testing::WithParamInterface<ResizeRow> {};

// Widening or narrowing the window changes the field's width and, in one row, the left edges
// of the buttons right of it; nothing else, and the height goes back to what the rows need.
TEST_P(Resize, ChangesOnlyTheFieldWidthAndTheLeftEdges) {
    start(wide + GetParam().layout + mobile_desk);
    auto snapshot = [] {
        std::vector<std::array<int, 4>> all;
        for (TControl* c : {static_cast<TControl*>(Form1->Button2), static_cast<TControl*>(Form1->Edit1),
                            static_cast<TControl*>(Form1->Button1), static_cast<TControl*>(Form1->tel_buttons[0]),
                            static_cast<TControl*>(Form1->tel_buttons[1])})
            all.push_back({c->Left(), c->Top(), c->Width(), c->Height()});
        return all;
    };
    const int height = Form1->Height();
    for (int delta : {100, -150}) {
        SCOPED_TRACE(delta);
        auto before = snapshot();
        headless().UserSetBounds(*Form1, 200, 100, Form1->Width() + delta, 300);
        auto after = snapshot();
        const int shift = GetParam().buttons_follow ? delta : 0;
        before[1][2] += delta;  // the field's width
        for (size_t i : {size_t(2), size_t(3), size_t(4)}) before[i][0] += shift;
        EXPECT_EQ(after, before);
        EXPECT_EQ(Form1->Height(), height);
    }
}

INSTANTIATE_TEST_SUITE_P(Arrangements, Resize,
                         ::testing::ValuesIn(std::vector<ResizeRow>{
                             {"horizontal", horizontal, true},
                             {"vertical", "", false},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- geometry, visibility, top

TEST_F(MainWindow, StoresTheOuterRectangleAsItIsNow) {
    start(wide);
    headless().UserSetBounds(*Form1, 310, 120, 640, 90);
    const WindowPlace stored = Form1->StoreWindowPos();
    EXPECT_EQ(stored.left, 310);
    EXPECT_EQ(stored.top, 120);
    EXPECT_EQ(stored.width, 640);
    EXPECT_EQ(stored.height, 70);  // the arrangement's height, not the one asked for
}

TEST_F(MainWindow, StartsHiddenUnlessAskedAndTheButtonHidesIt) {
    start(wide + "[Zorvek]\nasterisk_host=10.0.0.5\n");
    EXPECT_FALSE(Form1->Visible());
    program.reset();
    app.reset();

    fresh_program(dir / "telquorin");
    start(wide + "[Zorvek]\nasterisk_host=10.0.0.5\nvisible_on_start=1\n");
    ASSERT_TRUE(Form1->Visible());
    headless().Click(*Form1->Button1);
    EXPECT_FALSE(Form1->Visible());
    Form1->Button1Click(Form1->Button1);
    EXPECT_TRUE(Form1->Visible());
}

TEST_F(MainWindow, StayOnTopPlacesTheArrangedWindowOnce) {
    start(wide + "[Zorvek]\nstay_on_top=1\nvisible_on_start=1\n");
    ASSERT_EQ(headless().window_pos_calls.size(), 1u);
    const auto& call = headless().window_pos_calls[0];
    EXPECT_EQ(call.wnd, Form1->Handle());
    EXPECT_EQ(call.insert_after, HWND_TOPMOST);
    EXPECT_EQ(std::vector<int>({call.x, call.y, call.cx, call.cy}), std::vector<int>({200, 100, 550, 70}));
    EXPECT_EQ(call.flags, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    Form1->SetVisible(false);
    Form1->SetVisible(true);
    EXPECT_EQ(headless().window_pos_calls.size(), 1u);
}

// ---------------------------------------------------------------- profile buttons

// A profile button is as wide as its label drawn in bold plus a margin, measured by the
// desktop (the headless one draws 7 pixels per bold character): "WWW" is not cut short by a
// count of bytes, and "B\xC3\xBCro", 5 bytes in UTF-8, is 4 characters wide.
TEST_F(MainWindow, OneButtonPerProfileAsWideAsItsLabelMeasures) {
    // The middle label is 5 bytes in UTF-8 (Linux), 4 in the ANSI code page (Windows).
    const std::vector<std::string> captions = {"Desk", native_text("B\xC3\xBCro"), "Switchboard1"};
    start(profiles(captions));
    ASSERT_EQ(Form1->TelCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TButton* b = Form1->tel_buttons[i];
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Owner(), Form1);
        EXPECT_EQ(b->Parent(), Form1);
        EXPECT_EQ(b->Caption(), captions[i]);
        EXPECT_TRUE(b->Visible());
        EXPECT_TRUE(b->Enabled());
        EXPECT_EQ(b->Height(), 20);
    }
    EXPECT_EQ(Form1->tel_buttons[0]->Width(), 44);
    EXPECT_EQ(Form1->tel_buttons[1]->Width(), 44);
    EXPECT_EQ(Form1->tel_buttons[2]->Width(), 100);
    EXPECT_EQ(styles(), "Bnn");
    EXPECT_EQ(Form1->tel_selected, 1);
}

struct MeasuredRow {
    const char* name;
    std::string label;
    int width;
};
void PrintTo(const MeasuredRow& r, std::ostream* os) { *os << r.name; }
class MeasuredProfileButton : public MainWindow, public ::testing::WithParamInterface<MeasuredRow> {};

// Whatever the label, the button's width is what its bold caption takes plus the margin, so the
// caption is never cut and never floats in a button twice its size.
TEST_P(MeasuredProfileButton, IsTheBoldLabelsWidthPlusTheMargin) {
    const std::string label = native_text(GetParam().label.c_str());
    start(profiles({label}));
    ASSERT_EQ(Form1->TelCount(), 1);
    TFont bold;
    bold.Style = fsBold;
    EXPECT_EQ(Form1->tel_buttons[0]->Width(), desktop().TextWidth(bold, label) + profile_button_margin);
    EXPECT_EQ(Form1->tel_buttons[0]->Width(), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Labels, MeasuredProfileButton,
                         ::testing::ValuesIn(std::vector<MeasuredRow>{
                             {"wide_letters", "WWW", 37},
                             {"umlaut_counts_once", "WLAN-M\xC3\xA4x", 72},
                             {"one_letter", "A", 23},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainWindow, NoProfileNoButtonAndNothingSelected) {
    start(profiles({""}));
    EXPECT_EQ(Form1->TelCount(), 0);
    EXPECT_EQ(Form1->tel_selected, 0);
    EXPECT_EQ(Form1->tel_buttons[0], nullptr);
    EXPECT_EQ(Form1->Controls().size(), 3u);  // the field and the two fixed buttons
}

TEST_F(MainWindow, FirstButtonIsTheFirstAcceptedProfile) {
    start("[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\n"  // no channel: not accepted
          "[TEL2]\ntel_buttonlabel=Mobile\ntel_nr=202\ntel_from=SIP/202\n"
          "[TEL3]\ntel_buttonlabel=Fax\ntel_nr=203\ntel_from=SIP/203\n");
    ASSERT_EQ(Form1->TelCount(), 2);
    EXPECT_EQ(Form1->tel_buttons[0]->Caption(), "Mobile");
    headless().Click(*Form1->tel_buttons[1]);
    headless().Click(*Form1->tel_buttons[0]);
    EXPECT_EQ(Form1->tel_selected, 1);
    EXPECT_EQ(styles(), "Bn");
}

struct ClickRow {
    const char* name;
    int profiles;
    std::vector<int> clicks;  // positions, counted from 1
    std::string styles;
    int selected;
};
void PrintTo(const ClickRow& r, std::ostream* os) { *os << r.name; }

class ProfileClicks : public MainWindow, public ::testing::WithParamInterface<ClickRow> {};

TEST_P(ProfileClicks, OnlyTheClickedButtonShowsBold) {
    const std::vector<std::string> labels = {"Desk", "Mobile", "Lab"};
    start(profiles(std::vector<std::string>(labels.begin(), labels.begin() + GetParam().profiles)));
    ASSERT_EQ(Form1->TelCount(), GetParam().profiles);
    for (int position : GetParam().clicks) headless().Click(*Form1->tel_buttons[position - 1]);
    EXPECT_EQ(styles(), GetParam().styles);
    EXPECT_EQ(Form1->tel_selected, GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ProfileClicks,
    ::testing::ValuesIn(std::vector<ClickRow>{
        {"one_profile_bold_from_start", 1, {}, "B", 1},
        {"one_profile_clicked_stays_bold", 1, {1}, "B", 1},
        {"third_of_three", 3, {3}, "nnB", 3},
        {"third_then_first", 3, {3, 1}, "Bnn", 1},
        {"selected_one_clicked_again", 3, {2, 2}, "nBn", 2},
        {"first_while_selected", 3, {1}, "Bnn", 1},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
