// The headless desktop keeps the promises of the real ones (desktop_contract.h): what it records
// as shown is what the Qt and Win32 desktops show.
#include "desktop_contract.h"

#include <stdexcept>

#include "platform/headless/headless_desktop.h"

namespace {

using namespace contract;

class HeadlessDriver {
public:
    HeadlessDriver() {
        headless().Reset();
        headless().exe_name = "/opt/telquorin/telquorin";
    }

    // Runs what other threads posted and the timers that are due, as a loop turn would.
    void Settle() { headless().RunPosted(); }

    Rect Outer(TForm& f) { return Placed(f); }
    Size Client(TForm& f) {
        Rect outer = Outer(f);
        return Size{outer.width - HeadlessDesktop::kFrameWidth, outer.height - HeadlessDesktop::kFrameHeight};
    }
    Rect Placed(TWinControl& c) {
        const auto& s = shown(c);
        return Rect{s.left, s.top, s.width, s.height};
    }
    std::string Text(TWinControl& c) { return shown(c).text; }
    bool Showing(TWinControl& c) { return shown(c).visible; }
    bool IsSizeableToolWindow(TForm& f) { return shown(f).form; }
    bool IsTopmost(TForm& f) { return shown(f).topmost; }
    ShownFont Font(TWinControl& c) {
        const TFont& f = shown(c).font;
        return ShownFont{f.Height, (f.Style & fsBold) != 0, f.Pitch == TFontPitch::fpFixed, f.Color == clRed};
    }

    void Click(TButton& b) { headless().Click(b); }
    void Toggle(TCheckBox& c) { headless().Toggle(c); }
    bool Checked(TCheckBox& c) { return shown(c).checked; }
    bool Masked(TEdit& e) { return shown(e).password_char != 0; }
    void Type(TEdit& e, const std::string& keys) {
        for (char key : keys) headless().Type(e, Text(e) + key);
    }
    void Paste(TEdit& e, const std::string& text) { headless().Type(e, Text(e) + text); }
    void PressEnter(TEdit& e) { headless().PressEnter(e); }
    void UserSetBounds(TForm& f, Rect r) { headless().UserSetBounds(f, r.left, r.top, r.width, r.height); }
    void UserClose(TForm& f) { headless().UserClose(f); }
    void CopyText(const std::string& text) { headless().CopyText(text); }
    void CopyTextMarkedSecret(const std::string& text) {
        headless().CopyTextWith(text, {{"ExcludeClipboardContentFromMonitorProcessing", ""}});
    }

    void AnswerNextBox(BoxAnswer answer) {
        headless().answer_yes = answer == BoxAnswer::Yes;
        boxes_before_ = headless().error_boxes.size();
    }
    BoxSeen Seen() {
        const auto& boxes = headless().error_boxes;
        BoxSeen seen;
        seen.count = static_cast<int>(boxes.size() - boxes_before_);
        if (boxes.empty()) return seen;
        const HeadlessDesktop::ErrorBox& box = boxes.back();
        seen.caption = box.caption;
        seen.text = box.text;
        seen.icon = box.question ? BoxIcon::Warning : BoxIcon::Error;
        seen.buttons = box.question ? BoxButtons::YesNo : BoxButtons::Ok;
        return seen;
    }

    std::vector<std::string> Headers(TListView& l) {
        std::vector<std::string> out;
        for (const TListColumn& c : shown(l).columns) out.push_back(c.Caption);
        return out;
    }
    std::vector<int> ColumnWidths(TListView& l) {
        std::vector<int> out;
        for (const TListColumn& c : shown(l).columns) out.push_back(c.Width);
        return out;
    }
    // As the real lists show them: a row has a cell in every column.
    TListView::TRows ShownRows(TListView& l) {
        TListView::TRows rows = shown(l).rows;
        for (auto& r : rows) r.resize(shown(l).columns.size());
        return rows;
    }
    int SelectedRow(TListView& l) { return shown(l).item_index; }
    void ClickRow(TListView& l, int row) { headless().ClickRow(l, row); }
    void DoubleClickRow(TListView& l, int row) { headless().DoubleClickRow(l, row); }
    void RightClickRow(TListView& l, int row) { headless().RightClickRow(l, row); }
    void PressEnter(TListView& l) { headless().PressKey(*form_of(l), '\r'); }
    void PressEscape(TListView& l) { headless().PressKey(*form_of(l), '\x1b'); }

    void ChooseInNextMenu(int index) { headless().menu_choice = index; }
    std::optional<std::vector<std::string>> MenuShown() {
        if (headless().menus_shown.empty()) return std::nullopt;
        return headless().menus_shown.back().captions;
    }

    bool HasNotificationArea() { return true; }
    std::optional<std::string> IconTip(WindowHandle wnd, unsigned id) {
        for (const auto& icon : headless().tray_icons)
            if (icon.wnd == wnd && icon.id == id) return icon.tip;
        return std::nullopt;
    }
    bool DoubleClickIcon(WindowHandle, unsigned) { return headless().TrayMouse(WM_LBUTTONDBLCLK); }

    std::string ExpectedExeName() { return "/opt/telquorin/telquorin"; }

private:
    static TForm* form_of(TWinControl& c) {
        for (TWinControl* p = &c; p; p = p->Parent())
            if (auto* f = dynamic_cast<TForm*>(p)) return f;
        throw std::runtime_error("the control stands on no form");
    }
    const HeadlessDesktop::ShownWindow& shown(TWinControl& c) {
        const HeadlessDesktop::ShownWindow* s = headless().Shown(c.Handle());
        if (!s) throw std::runtime_error("the control has no window");
        return *s;
    }
    size_t boxes_before_ = 0;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Headless, DesktopContract, HeadlessDriver);

// The Windows way the stand-in keeps behind its plain answers: a registered format has one
// number for its name, in the range Windows gives them, and shows only with the copy that
// carries it.
TEST(HeadlessClipboard, ARegisteredFormatKeepsItsNumberAndShowsOnlyWithTheCopyThatCarriesIt) {
    HeadlessDesktop& d = headless();
    const char* exclude_name = "ExcludeClipboardContentFromMonitorProcessing";
    const unsigned exclude = d.RegisterClipboardFormat(exclude_name);
    const unsigned other = d.RegisterClipboardFormat("TelquorinContractOtherFormat");
    EXPECT_GE(exclude, 0xC000u);
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(exclude, other);
    EXPECT_EQ(d.RegisterClipboardFormat(exclude_name), exclude);

    d.CopyText("030 1234");
    EXPECT_FALSE(d.IsClipboardFormatAvailable(exclude));
    d.CopyTextWith("PIN 4711", {{exclude_name, ""}});
    EXPECT_TRUE(d.IsClipboardFormatAvailable(exclude));
    EXPECT_FALSE(d.IsClipboardFormatAvailable(other));
    d.CopyText("030 5678");
    EXPECT_FALSE(d.IsClipboardFormatAvailable(exclude));
}
