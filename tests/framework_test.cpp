#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"

namespace {

class Framework : public ::testing::Test {
protected:
    void SetUp() override { headless().Reset(); }
};

struct Tracked : TComponent {
    Tracked(TComponent* owner, std::vector<int>& log, int id) : TComponent(owner), log_(log), id_(id) {}
    ~Tracked() override { log_.push_back(id_); }
    std::vector<int>& log_;
    int id_;
};

TEST_F(Framework, OwnerFreesItsComponentsNewestFirst) {
    std::vector<int> freed;
    {
        TComponent owner(nullptr);
        new Tracked(&owner, freed, 1);
        auto* second = new Tracked(&owner, freed, 2);
        new Tracked(second, freed, 3);
        new Tracked(&owner, freed, 4);
        delete second;  // frees its own child after itself and leaves the owner's list
        EXPECT_EQ(owner.ComponentCount(), 2);
    }
    EXPECT_EQ(freed, (std::vector<int>{2, 3, 4, 1}));
}

TEST_F(Framework, EditFiresChangeOnlyWhenTheTextChanges) {
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetText("123");
    edit->SetText("123");
    headless().Type(*edit, "123");
    headless().Type(*edit, "1234");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(edit->Text(), "1234");
}

TEST_F(Framework, FormKeepsItsMinimumSizeAndSizesTheClientAreaThroughTheFrame) {
    TForm form(nullptr);
    form.SetConstraints(100, 50);
    int resizes = 0;
    form.OnResize = [&](TObject*) { ++resizes; };
    form.SetBounds(0, 0, 10, 10);
    EXPECT_EQ(form.Width(), 100);
    EXPECT_EQ(form.Height(), 50);
    form.SetClientHeight(46);
    EXPECT_EQ(form.Height(), 46 + HeadlessDesktop::kFrameHeight);
    EXPECT_EQ(form.ClientHeight(), 46);
    form.SetClientHeight(20);  // would be 44 outside: the minimum holds
    EXPECT_EQ(form.Height(), 50);
    EXPECT_EQ(form.ClientWidth(), 100 - HeadlessDesktop::kFrameWidth);
    int before = resizes;
    form.SetHeight(50);  // no change, no event
    EXPECT_EQ(resizes, before);
    headless().UserSetBounds(form, 5, 5, 30, 30);
    EXPECT_EQ(form.Width(), 100);
    EXPECT_EQ(form.Height(), 50);
}

TEST_F(Framework, AControlPlacedOnAParentComesLastInItsTabOrder) {
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    auto* later = new TButton(&form);
    later->SetParent(&form);
    EXPECT_EQ(edit->TabOrder(), 0);
    EXPECT_EQ(button->TabOrder(), 1);
    EXPECT_EQ(later->TabOrder(), 2);
}

TEST_F(Framework, SettingTheClientHeightResizesTheFormAndRaisesOnResizeOnce) {
    TForm form(nullptr);
    form.SetConstraints(100, 50);
    form.SetBounds(0, 0, 200, 200);
    std::vector<int> heights;
    form.OnResize = [&](TObject*) { heights.push_back(form.Height()); };
    form.SetClientHeight(46);
    form.SetClientHeight(46);
    form.SetClientHeight(24);  // 48 outside, held at 50
    form.SetClientHeight(10);  // still 50: no change, no event
    EXPECT_EQ(heights, (std::vector<int>{70, 50}));
    EXPECT_EQ(form.ClientHeight(), 26);
}

TEST_F(Framework, FontStyleIsReplacedAsAWhole) {
    TForm form(nullptr);
    auto* b = new TButton(&form);
    b->SetFontStyle(fsBold | fsItalic);
    b->SetFontStyle(fsBold);
    EXPECT_EQ(b->Font().Style, static_cast<TFontStyles>(fsBold));
    b->SetFontStyle(0);
    EXPECT_EQ(b->Font().Style, 0u);
}

struct Hook {
    TForm* form;
    TWndMethod old;
    std::vector<unsigned> seen;
    void Proc(TMessage& m) {
        seen.push_back(m.Msg);
        old(m);
    }
};

struct Recorder : TForm {
    using TForm::TForm;
    std::vector<unsigned> dispatched;
    void Dispatch(TMessage& m) override {
        dispatched.push_back(m.Msg);
        m.Result = 42;
    }
};

TEST_F(Framework, HookedWindowProcPassesMessagesOnAndCanBeUndone) {
    Recorder form(nullptr);
    WindowHandle h = form.Handle();
    Hook hook{&form, form.WindowProc, {}};
    form.WindowProc = TWndMethod::Of<Hook, &Hook::Proc>(&hook);
    EXPECT_EQ(deliver_message(h, WM_DRAWCLIPBOARD, 0, 0), 42);
    EXPECT_EQ(hook.seen, std::vector<unsigned>{WM_DRAWCLIPBOARD});
    form.WindowProc = hook.old;
    EXPECT_EQ(form.WindowProc, (TWndMethod::Of<TForm, &TForm::WndProc>(&form)));
    deliver_message(h, WM_CHANGECBCHAIN, 0, 0);
    EXPECT_EQ(hook.seen.size(), 1u);
    EXPECT_EQ(form.dispatched, (std::vector<unsigned>{WM_DRAWCLIPBOARD, WM_CHANGECBCHAIN}));
}

TEST_F(Framework, GuardShowsFrameworkAndForeignExceptionsWithTheTitle) {
    TApplication app;
    app.SetTitle("Telquorin");
    run_guarded([] { throw Exception("Windows-Socket-Fehler"); });
    run_guarded([] { throw 5; });
    ASSERT_EQ(headless().error_boxes.size(), 2u);
    EXPECT_EQ(headless().error_boxes[0].caption, "Telquorin");
    EXPECT_EQ(headless().error_boxes[0].text, "Windows-Socket-Fehler");
    EXPECT_EQ(headless().error_boxes[1].text, "");
}

// A box shows at most 500 characters and 20 lines, so that its buttons stay on the screen
// whatever a peer sent; characters, not bytes, and a character is never split.
struct BoxTextRow {
    const char* name;
    std::string text;
    std::string shown;
};
void PrintTo(const BoxTextRow& r, std::ostream* os) { *os << r.name; }

class BoxText : public Framework, public ::testing::WithParamInterface<BoxTextRow> {};

TEST_P(BoxText, IsCutToFitTheScreen) {
    TApplication app;
    app.SetTitle("Telquorin");
    app.ShowException(Exception(GetParam().text));
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_EQ(headless().error_boxes[0].text, GetParam().shown);
}

const std::string ellipsis = "\xE2\x80\xA6";
std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + std::to_string(i);
    return s;
}
std::string umlauts(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\xC3\xA4";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BoxText,
    ::testing::ValuesIn(std::vector<BoxTextRow>{
        {"short_text_whole", "Authentication failed", "Authentication failed"},
        {"five_hundred_characters_whole", std::string(500, 'm'), std::string(500, 'm')},
        {"five_hundred_and_one_cut", std::string(501, 'm'), std::string(500, 'm') + ellipsis},
        {"a_megabyte_cut", std::string(1 << 20, '<'), std::string(500, '<') + ellipsis},
        {"twenty_lines_whole", lines(20), lines(20)},
        {"twenty_one_lines_cut", lines(21), lines(20) + ellipsis},
        {"characters_not_bytes", umlauts(600), umlauts(500) + ellipsis},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
