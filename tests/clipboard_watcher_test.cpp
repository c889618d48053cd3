/*
 * Runs the whole program on the headless desktop as one member of a simulated clipboard viewer
 * chain and checks three things: the number it takes from a copy, the notices it passes on, and
 * how the links change when a viewer leaves. Each test hands its steps to run(), which makes them
 * the script of the message loop and then starts the program, so they act on a form that has
 * already joined the chain. Notice counts keep adding up, so the tests compare them with a
 * snapshot taken just before the step under test.
 */
#include <gtest/gtest.h>

#include "app/entry.h"
#include "app/program.h"
#include "capture/clipboard_watcher.h"
#include "capture/number_field.h"
#include "log/event_log.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"

namespace {

// The program runs with the viewers of three other programs that joined the chain before it:
// the chain is the form, then C, B, A.
class ClipboardWatcher : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
        write_file(dir / "telquorin.INI", "[Zorvek]\ndebug=1\nlogfile=" + log + "\n");
        // A new viewer goes to the front, so the order of these calls fixes the chain: a ends up
        // last, and c is what the form finds as its next viewer when it joins.
        a = headless().AddViewer();
        b = headless().AddViewer();
        c = headless().AddViewer();
    }

    // Starts the program and runs `during` in its message loop; the program then ends.
    void run(const std::function<void()>& during) {
        headless().loop_script = [&] {
            // Hooked here because Form1 must exist first; changes made while the program starts
            // are therefore not counted.
            count_field_changes();
            during();
        };
        telquorin_main();
    }
    // Counts the runs of the field's change handler from now on.
    void count_field_changes() {
        field_changes = 0;
        // The wrapper calls the handler it replaces, so the program still reacts to the change. A
        // second call during the same run would wrap the wrapper and count each change twice.
        TNotifyEvent handler = Form1->Edit1->OnChange;
        Form1->Edit1->OnChange = [this, handler](TObject* s) {
            ++field_changes;
            handler(s);
        };
    }
    // Index 0 is the end of the chain and index 2 the viewer right behind the form.
    std::vector<int> change_notices() const {
        return {headless().ChangeNoticesOf(a), headless().ChangeNoticesOf(b), headless().ChangeNoticesOf(c)};
    }

    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order, and this one
    // uses it.
    std::string log = dir / "t.log";
    FixedClock clock{2026, 12, 15, 8, 30};
    WindowHandle a = 0, b = 0, c = 0;
    int field_changes = 0;
};

// on_the_clipboard runs before the program starts; field is expected both in Edit1 and in tel_to.
struct StartRow {
    const char* name;
    std::function<void()> on_the_clipboard;
    std::string field;
};
// Without this, GoogleTest would print the bytes of the row in its messages.
void PrintTo(const StartRow& r, std::ostream* os) { *os << r.name; }

class ClipboardAtStart : public ClipboardWatcher, public ::testing::WithParamInterface<StartRow> {};

TEST_P(ClipboardAtStart, JoiningTheChainReadsWhatIsThere) {
    GetParam().on_the_clipboard();
    // Taken after the copy, which itself notifies the three viewers; what is compared later is the
    // program's doing alone.
    std::vector<int> before = change_notices();
    run([&] {
        EXPECT_EQ(Form1->Edit1->Text(), GetParam().field);
        EXPECT_EQ(Form1->tel_to, GetParam().field);
        EXPECT_EQ(RunningProgram->Clipboard.NextViewer(), c);
        EXPECT_EQ(headless().ClipboardViewerHead(), Form1->Handle());
    });
    // The registration's notice arrives before the next viewer is known and goes no further.
    EXPECT_EQ(change_notices(), before);
}

// Only digits survive: "Tel. +49 (30) 1234-567" gives 49, 30, 1234 and 567, joined to 49301234567,
// without the plus. The row names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Contents, ClipboardAtStart,
    ::testing::ValuesIn(std::vector<StartRow>{
        {"digits_become_the_number", [] { headless().CopyText("Tel. +49 (30) 1234-567"); }, "49301234567"},
        {"nothing_leaves_no_number", [] {}, ""},
        {"a_picture_leaves_no_number", [] { headless().CopyPicture(); }, ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The last two fields tell apart the ways a number can stay 42: text read but without digits (new
// clip_text, 1 open), an attempt that failed (old clip_text, 1 open), and a copy not touched at
// all (old clip_text, 0 opens).
struct CopyRow {
    const char* name;
    std::function<void()> copy;
    std::string field;      // Edit1 and the number afterwards
    std::string clip_text;  // the program's copy of the clipboard text afterwards
    int open_calls;         // how often the program tried to open the clipboard
};
void PrintTo(const CopyRow& r, std::ostream* os) { *os << r.name; }

class ClipboardChange : public ClipboardWatcher, public ::testing::WithParamInterface<CopyRow> {};

// Starting from the number 42 taken from "start 42".
TEST_P(ClipboardChange, TakesTheDigitsOfTheNewText) {
    run([&] {
        // Gives the rows a number to keep, so that "42" afterwards means left alone and not merely
        // empty.
        headless().CopyText("start 42");
        std::vector<int> before = change_notices();
        int opens = headless().clipboard_open_calls;
        GetParam().copy();
        EXPECT_EQ(Form1->Edit1->Text(), GetParam().field);
        EXPECT_EQ(Form1->tel_to, GetParam().field);
        EXPECT_EQ(RunningProgram->Clipboard.Text(), GetParam().clip_text);
        EXPECT_EQ(headless().clipboard_open_calls - opens, GetParam().open_calls);
        // Holds for the rows that yield no text too: a null handle must still end with the
        // clipboard closed and no lock left.
        EXPECT_FALSE(headless().ClipboardOpen());
        EXPECT_EQ(headless().clipboard_locks, 0);
        // Every notice is passed on, whatever it brought.
        EXPECT_EQ(change_notices(), (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 1}));
    });
}

// Two numbers in one text are not separated: 0301234 and 0305678 become 03012340305678. In the
// converted rows ü ends as byte FC, and the telephone sign, which has no such byte, as a question
// mark.
INSTANTIATE_TEST_SUITE_P(
    Contents, ClipboardChange,
    ::testing::ValuesIn(std::vector<CopyRow>{
        {"text_with_digits", [] { headless().CopyText("030 1234, Fax 030 5678"); }, "03012340305678",
         "030 1234, Fax 030 5678", 1},
        {"text_without_digits", [] { headless().CopyText("Hallo"); }, "42", "Hallo", 1},
        {"a_picture_is_not_opened", [] { headless().CopyPicture(); }, "42", "start 42", 0},
        {"unicode_only_is_converted", [] { headless().CopyUnicodeText(u"B\u00fcro \u260e 030 1234"); }, "0301234",
         "B\xFCro ? 030 1234", 1},
        {"oem_only_is_converted", [] { headless().CopyOemText("M\x81ller 0815"); }, "0815", "M\xFCller 0815", 1},
        {"a_null_handle_reads_empty", [] { headless().CopyTextThatCannotBeRendered(); }, "42", "", 1},
        // A password manager's copy: the program leaves it alone without even opening it.
        {"a_secret_marked_for_monitors_is_not_read",
         [] {
             // The history format is the same as in the next row, so the exclusion format alone
             // makes the difference.
             headless().CopyTextWith("PIN 4711", {{"ExcludeClipboardContentFromMonitorProcessing", ""},
                                                  {"CanIncludeInClipboardHistory", std::string(4, '\0')}});
         },
         "42", "start 42", 0},
        // Kept out of the clipboard history only: monitors are not asked to leave it alone.
        {"a_copy_kept_out_of_the_history_alone_is_read",
         [] { headless().CopyTextWith("030 1234", {{"CanIncludeInClipboardHistory", std::string(4, '\0')}}); },
         "0301234", "030 1234", 1},
        {"held_open_by_another_window_is_skipped",
         [] {
             // Held before the copy because the notice arrives during CopyText. The clipboard must
             // still be open afterwards: the program may not close what it failed to open. The
             // release brings no second attempt, so 999 is never taken.
             headless().HoldClipboardOpen(0x7777);
             headless().CopyText("999");
             EXPECT_TRUE(headless().ClipboardOpen());
             headless().ReleaseClipboard();
         },
         "42", "start 42", 1},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ClipboardWatcher, TheSameTextTwiceLeavesTheFieldAlone) {
    run([&] {
        headless().CopyText("Tel. 030 1234");
        EXPECT_EQ(field_changes, 1);
        headless().CopyText("Tel. 030 1234");
        EXPECT_EQ(field_changes, 1);
        EXPECT_EQ(Form1->Edit1->Text(), "0301234");
        // Once the user has typed, the same copy puts the number back.
        headless().Type(*Form1->Edit1, "12a3");
        // The clipboard text equals the previous one, so comparing texts of copies would not be
        // enough; what counts is what the field holds now.
        headless().CopyText("Tel. 030 1234");
        EXPECT_EQ(Form1->Edit1->Text(), "0301234");
        // One change for the first copy, none for the second, one for the typing as a whole and
        // one for the number put back.
        EXPECT_EQ(field_changes, 3);
    });
}

TEST_F(ClipboardWatcher, TheViewerRightBehindLeaving) {
    run([&] {
        // c is the form's own next viewer, so the form itself has to link to b; otherwise b and a
        // would be cut off.
        headless().RemoveViewer(c);
        EXPECT_EQ(RunningProgram->Clipboard.NextViewer(), b);
        std::vector<int> before = change_notices();
        headless().CopyText("1");
        EXPECT_EQ(change_notices(), (std::vector<int>{before[0] + 1, before[1] + 1, before[2]}));
    });
}

TEST_F(ClipboardWatcher, AnotherViewerLeavingIsPassedOn) {
    run([&] {
        // b is not the form's next viewer, so the form keeps its link and hands the message on
        // unchanged, for c to link to a.
        headless().RemoveViewer(b);
        EXPECT_EQ(RunningProgram->Clipboard.NextViewer(), c);
        // Ends the script here on failure, since back() on an empty list is undefined.
        ASSERT_FALSE(headless().NoticesOf(c).empty());
        const HeadlessDesktop::Notice& passed = headless().NoticesOf(c).back();
        EXPECT_EQ(passed.msg, WM_CHANGECBCHAIN);
        EXPECT_EQ(passed.w, b);
        EXPECT_EQ(passed.l, static_cast<std::intptr_t>(a));
        EXPECT_EQ(headless().NextViewerOf(c), a);

        headless().RemoveViewer(a);  // the last one: its predecessor is left without a follower
        EXPECT_EQ(headless().NextViewerOf(c), 0u);
        std::vector<int> before = change_notices();
        headless().CopyText("1");
        EXPECT_EQ(change_notices(), (std::vector<int>{before[0], before[1], before[2] + 1}));
        EXPECT_EQ(Form1->Edit1->Text(), "1");
    });
}

TEST_F(ClipboardWatcher, AViewerInFrontLeavingChangesNothingBehind) {
    run([&] {
        WindowHandle front = headless().AddViewer();
        headless().RemoveViewer(front);
        EXPECT_EQ(headless().ClipboardViewerHead(), Form1->Handle());
        EXPECT_EQ(RunningProgram->Clipboard.NextViewer(), c);
        // a is last in the chain, so one more notice there shows that the copy passed through the
        // form, c and b.
        int notices = headless().ChangeNoticesOf(a);
        headless().CopyText("7");
        EXPECT_EQ(Form1->Edit1->Text(), "7");
        EXPECT_EQ(headless().ChangeNoticesOf(a), notices + 1);
    });
}

TEST_F(ClipboardWatcher, AfterTheCloseOnlyTheOthersGetNotices) {
    run([&] {
        headless().CopyText("5");
        run_guarded([] { Form1->Close(); });
        // Closing takes the form out of the chain, which makes c the head again. The 5 copied
        // before would turn into 6 if the form still heard of copies.
        EXPECT_EQ(headless().ClipboardViewerHead(), c);
        std::vector<int> before = change_notices();
        headless().CopyText("6");
        EXPECT_EQ(Form1->Edit1->Text(), "5");
        EXPECT_EQ(Form1->tel_to, "5");
        EXPECT_EQ(change_notices(), (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 1}));
    });
}

// A cancelled shutdown has run the close handler: the program runs on, outside the chain.
TEST_F(ClipboardWatcher, ACancelledSessionEndLeavesTheProgramOutsideTheChain) {
    run([&] {
        // The argument cancels the session end after the program has been asked.
        EXPECT_FALSE(headless().EndSession(true));
        EXPECT_FALSE(headless().terminated);
        EXPECT_EQ(headless().ClipboardViewerHead(), c);
        int notices = headless().ChangeNoticesOf(a);
        headless().CopyText("6");
        EXPECT_EQ(Form1->Edit1->Text(), "");
        EXPECT_EQ(headless().ChangeNoticesOf(a), notices + 1);
    });
    // Read after run(), so it covers the program's real end as well: ProgShutdown stands there
    // once, although the cancelled shutdown came first.
    EXPECT_EQ(log_messages(log), "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

TEST_F(ClipboardWatcher, TheSessionEndClosesTheProgram) {
    run([&] { EXPECT_TRUE(headless().EndSession()); });
    EXPECT_TRUE(headless().terminated);
    EXPECT_EQ(headless().ClipboardViewerHead(), c);
    EXPECT_EQ(log_messages(log), "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

}  // namespace
