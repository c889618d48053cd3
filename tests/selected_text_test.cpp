// The key for the selected text on the headless desktop: what the program registers, what a
// press does with the selection, what the user is told when the key or the selection cannot
// work, and the desktop's own shortcut (--dial-selection) handed to the running copy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/program.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings_table.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

// The parsed form of the "Ctrl+Alt+D" in the settings below; the tests press it and mark it as
// taken, so it has to change together with those lines.
const HotKey kCtrlAltD{MOD_CONTROL | MOD_ALT, 'D'};

// The listener runs before any settings are written, because Ini puts its port into the file. A
// test calls Start with its extra settings, then selects text, presses the key and looks at the
// field, the notices and what the listener received.
class SelectedText : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(), std::vector<std::string>{});
    }
    void TearDown() override {
        // Program was built with a reference to the application, so it has to go first.
        program.reset();
        app.reset();
    }
    // `more` lands inside [Zorvek], ahead of [TEL1], so each setting in it must end with a newline
    // or it would run into what follows. The three prefix settings turn +49 30 1234567 into
    // 0301234567: the country code goes and the national 0 takes its place.
    std::string Ini(const std::string& more) const {
        return "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nasterisk_port=" + std::to_string(listener->port()) +
               "\ninternational_prefix=00\ncountry_code=49\nnational_prefix=0\nnumber_pick=phone\n" + more +
               "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n";
    }
    void Start(const std::string& more) {
        // The file has to exist before Program is built, since the key is already registered, or
        // refused, when Start returns.
        write_file(dir / "telquorin.INI", Ini(more));
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
    }
    // The Exten line of the first dial, or "" when nothing was dialled.
    std::string Dialled(int wait_ms = 2000) {
        std::string bytes = listener->Received(1, wait_ms);
        std::size_t at = bytes.find("Exten: ");
        // The 7 is the length of "Exten: ". With "Exten: 0301234567\r\n" at position 0 the line
        // end is at 17, and 17 - 0 - 7 leaves the ten digits.
        return at == std::string::npos ? "" : bytes.substr(at + 7, bytes.find("\r\n", at) - at - 7);
    }
    void WaitForTheDial() {
        EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 20000));
    }
    // The key pressed, and the selection's answer taken, as the window's loop would.
    void Press() {
        ASSERT_TRUE(headless().PressHotKey(kCtrlAltD));
        // The selection arrives as posted work, so without this the field would still hold its old
        // text when the test looks.
        headless().RunPosted();
    }
    // Oldest first, so back() is the latest notice.
    std::vector<std::string> Notices() const {
        std::vector<std::string> out;
        for (const auto& b : headless().balloons) out.push_back(b.text);
        return out;
    }

    TempDir dir;
    std::unique_ptr<ListenerProcess> listener;
    std::unique_ptr<TApplication> app;
    // Declared last and so destroyed first: members go in reverse order, the program before the
    // application, and the listener and its folder after both.
    std::unique_ptr<Program> program;
};

// One value of hotkey_action and whether it should lead to a dial. `name` becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct ActionRow {
    const char* name;
    std::string settings;
    bool dials;
};
// GoogleTest finds this overload by the parameter's type and prints the row's name in place of its
// raw bytes.
void PrintTo(const ActionRow& r, std::ostream* os) { *os << r.name; }
class SelectionKey : public SelectedText, public ::testing::WithParamInterface<ActionRow> {};

// The selection is taken as a copy is: the number picked out of the text, shown as it is dialled.
TEST_P(SelectionKey, TakesTheSelectionsNumberAndShowsTheWindow) {
    // The window starts hidden, so the Visible check further down proves that the press showed it.
    Start("visible_on_start=0\n" + GetParam().settings);
    ASSERT_EQ(headless().hot_keys.size(), 1u);
    EXPECT_EQ(headless().hot_keys[0].wnd, Form1->Handle());
    // Two numbers, to make the choice matter: with number_pick=phone the first is taken and the
    // one after "Fax" is left.
    headless().Select("Call me: +49 (30) 1234567, Fax +49 30 7654321");
    Press();
    EXPECT_EQ(Form1->Edit1->Text(), "0301234567");
    EXPECT_TRUE(Form1->Visible());
    WaitForTheDial();
    // A dial gets up to 5 seconds to arrive; where none is expected, 300 ms of silence is enough
    // and keeps the row quick.
    EXPECT_EQ(Dialled(GetParam().dials ? 5000 : 300), GetParam().dials ? "0301234567" : "");
    // Only the fill row is held to having no notice; a row that dials may leave some.
    EXPECT_TRUE(headless().balloons.empty() || GetParam().dials);
}

INSTANTIATE_TEST_SUITE_P(Actions, SelectionKey,
                         ::testing::ValuesIn(std::vector<ActionRow>{
                             {"dial_by_default", "hotkey=Ctrl+Alt+D\n", true},
                             {"dial", "hotkey=ctrl+alt+d\nhotkey_action=dial\n", true},
                             {"fill", "hotkey=Ctrl+Alt+D\nhotkey_action=fill\n", false},
                             {"anything_else_dials", "hotkey=Ctrl+Alt+D\nhotkey_action=call\n", true},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// `selected` tells no selection at all from a selection whose text is empty; `text` is used only
// when it is true.
struct NoNumberRow {
    const char* name;
    bool selected;
    std::string text;
};
void PrintTo(const NoNumberRow& r, std::ostream* os) { *os << r.name; }
class SelectionWithoutNumber : public SelectedText, public ::testing::WithParamInterface<NoNumberRow> {};

TEST_P(SelectionWithoutNumber, GivesANoticeAndKeepsTheField) {
    Start("hotkey=Ctrl+Alt+D\n");
    // A known number in the field beforehand, so that a press which cleared or replaced it would
    // show.
    Form1->ShowNumber("201", true);
    if (GetParam().selected) headless().Select(GetParam().text);
    Press();
    EXPECT_EQ(Form1->Edit1->Text(), "201");
    ASSERT_EQ(Notices().size(), 1u);
    // rfind with position 0 matches only at the start, so the result 0 means the notice begins
    // with this sentence; what follows it is left open.
    EXPECT_EQ(Notices()[0].rfind("The selected text holds no telephone number, so nothing was dialled.", 0), 0u)
        << Notices()[0];
    EXPECT_EQ(Dialled(300), "");
}

INSTANTIATE_TEST_SUITE_P(Selections, SelectionWithoutNumber,
                         ::testing::ValuesIn(std::vector<NoNumberRow>{
                             {"nothing_selected", false, ""},
                             {"an_empty_selection", true, ""},
                             {"words_only", true, "see you tomorrow"},
                             {"too_few_digits", true, "room 12"},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// A missing setting, an empty one and a letter without Ctrl, Alt or Win all register nothing, and
// none of them raises a notice.
TEST_F(SelectedText, NoKeyIsRegisteredWithoutTheSettingOrWithOneThatNamesNone) {
    for (const char* settings : {"", "hotkey=\n", "hotkey=D\n"}) {
        SCOPED_TRACE(settings);
        Start(settings);
        EXPECT_TRUE(headless().hot_keys.empty());
        EXPECT_TRUE(headless().balloons.empty());
        // Start replaces the application before the program, so the old program has to be gone
        // before the next round or it would outlive the application it refers to.
        program.reset();
        app.reset();
        fresh_program(dir / "telquorin");
    }
}

// `notice` is the part of the text that depends on the reason. The second row stops at "(hotkey in
// " because the path after it changes with the temporary folder; the test checks that path
// separately.
struct RefusalRow {
    const char* name;
    bool needs_desktop_shortcut;
    std::string notice;
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }
class KeyRefused : public SelectedText, public ::testing::WithParamInterface<RefusalRow> {};

// The file keeps the key: another program may let go of it by the next start.
TEST_P(KeyRefused, IsToldInPlainWordsAndTheSettingStays) {
    // Both switches are set before Start, because the program tries to register the key while it
    // is being built.
    headless().hot_keys_taken = {kCtrlAltD};
    headless().keys_need_desktop_shortcut = GetParam().needs_desktop_shortcut;
    Start("hotkey=Ctrl+Alt+D\n");
    EXPECT_TRUE(headless().hot_keys.empty());
    ASSERT_EQ(Notices().size(), 1u);
    const std::string ini = dir / "telquorin.INI";
    EXPECT_NE(Notices()[0].find(GetParam().notice), std::string::npos) << Notices()[0];
    EXPECT_NE(Notices()[0].find("hotkey in " + ini), std::string::npos) << Notices()[0];
    // Closing takes the program through its exit, after which both the settings in memory and the
    // file must still name the refused key.
    run_guarded([] { Form1->Close(); });
    EXPECT_EQ(RunningProgram->cfg.hotkey, "Ctrl+Alt+D");
    EXPECT_EQ(load_settings(ini).hotkey, "Ctrl+Alt+D");
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, KeyRefused,
    ::testing::ValuesIn(std::vector<RefusalRow>{
        {"taken_by_another_program", false,
         "The key Ctrl+Alt+D for dialling the selected text could not be set up: another program uses it."},
        {"no_keys_for_programs", true,
         "This desktop gives no program a key of its own, so Ctrl+Alt+D (hotkey in "},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The key pressed in the settings window is the key that works once saved; the old one is let go.
TEST_F(SelectedText, ANewKeySavedInTheWindowReplacesTheOldOne) {
    Start("hotkey=Ctrl+Alt+D\n");
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    THotKey* field = w.FieldOf("hotkey")->hotkey;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Caption(), "Ctrl+Alt+D");
    // 0x78 is the virtual-key code of F9 (F1 is 0x70); the caption check below confirms the pair
    // reads as Shift+F9.
    const HotKey f9{MOD_SHIFT, 0x78};
    headless().PressKeys(*field, f9);
    EXPECT_EQ(field->Caption(), "Shift+F9");
    headless().Click(*w.SaveButton);
    ASSERT_TRUE(headless().error_boxes.empty()) << headless().error_boxes[0].text;
    EXPECT_EQ(load_settings(dir / "telquorin.INI").hotkey, "Shift+F9");
    // Exactly one key after saving: the new one was added and the old one released, without a
    // restart.
    ASSERT_EQ(headless().hot_keys.size(), 1u);
    EXPECT_EQ(headless().hot_keys[0].key, f9);
    EXPECT_FALSE(headless().PressHotKey(kCtrlAltD));
}

TEST_F(SelectedText, TheWindowClearsTheKeyAndRefusesOneThatNamesNone) {
    // Two letters name no key, so nothing is registered, yet the text is kept for the user to see
    // and correct.
    Start("hotkey=Ctrl+Alt+Q+Z\n");
    EXPECT_TRUE(headless().hot_keys.empty());
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    THotKey* field = w.FieldOf("hotkey")->hotkey;
    EXPECT_EQ(field->Caption(), "Ctrl+Alt+Q+Z") << "the file's value shows as it stands";
    EXPECT_NE(w.ProblemsLabel->Caption().find("(hotkey): Ctrl, Alt or Win with a letter"), std::string::npos)
        << w.ProblemsLabel->Caption();
    // An empty HotKey clears the field, and the complaint goes with it; saving then writes an
    // empty setting.
    headless().PressKeys(*field, HotKey{});
    EXPECT_EQ(field->Caption(), "");
    EXPECT_EQ(w.ProblemsLabel->Caption(), "");
    headless().Click(*w.SaveButton);
    EXPECT_EQ(load_settings(dir / "telquorin.INI").hotkey, "");
    EXPECT_TRUE(headless().hot_keys.empty());
}

TEST_F(SelectedText, TheKeyIsLetGoAtExit) {
    Start("hotkey=Ctrl+Alt+D\n");
    ASSERT_EQ(headless().hot_keys.size(), 1u);
    run_guarded([] { Form1->Close(); });
    // Checked while the Program object still exists, so it is closing the window that releases the
    // key, not the destructor.
    EXPECT_TRUE(headless().hot_keys.empty());
}

TEST_F(SelectedText, ASelectionDuringADialIsNotDialled) {
    Start("hotkey=Ctrl+Alt+D\n");
    headless().Select("030 1234567");
    Press();
    // The second press proves something only while the first dial is still running.
    ASSERT_TRUE(RunningProgram->Dialing());
    headless().Select("040 7654321");
    Press();
    EXPECT_EQ(Form1->Edit1->Text(), "0301234567");
    ASSERT_FALSE(Notices().empty());
    EXPECT_EQ(Notices().back().rfind("The selected number 0407654321 came while a dial was running", 0), 0u)
        << Notices().back();
    WaitForTheDial();
    EXPECT_EQ(Dialled(), "0301234567");
}

// The selection's owner is another program: one that is slow or never hands the text over must
// not hold the window, and the key must not wait for it beyond its deadline.
class SlowSelectionOwner : public SelectedText {
protected:
    // The base SetUp comes first because Start needs the listener's port. Reads are held before
    // any press, so each one stays open until a test answers it, and debug=1 with a logfile gives
    // the deadline test its log line.
    void SetUp() override {
        SelectedText::SetUp();
        headless().holds_selection_reads = true;
        headless().Select("030 1234567");
        Start("hotkey=Ctrl+Alt+D\ndebug=1\nlogfile=" + log() + "\n");
        Form1->ShowNumber("201", true);
    }
    std::string log() const { return dir / "Telquorin.log"; }
};

TEST_F(SlowSelectionOwner, ThatNeverAnswersIsGivenUpAtTheDeadlineAndTold) {
    Press();
    EXPECT_EQ(headless().SelectionReadsHeld(), 1u);
    EXPECT_TRUE(Notices().empty()) << "the window waits for nothing meanwhile";
    // Runs the deadline at once, so the test need not sit through the second.
    headless().FireTimers();
    EXPECT_EQ(Form1->Edit1->Text(), "201");
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].rfind("The program that holds the selected text did not hand it over within a second", 0),
              0u)
        << Notices()[0];
    EXPECT_NE(log_messages(log()).find("Selection: its owner did not hand it over within 1000 ms"), std::string::npos)
        << log_messages(log());
    // An answer after the deadline is the press's no longer.
    headless().AnswerSelectionReads();
    // Delivers the late answer; without it the checks below would pass with the answer still
    // waiting.
    headless().RunPosted();
    EXPECT_EQ(Form1->Edit1->Text(), "201");
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Dialled(300), "");
}

TEST_F(SlowSelectionOwner, ThatAnswersInTimeIsDialledOnceHoweverOftenTheKeyWasPressed) {
    Press();
    Press();
    EXPECT_EQ(headless().SelectionReadsHeld(), 1u) << "a second press while the read runs asks nothing more";
    headless().AnswerSelectionReads();
    headless().RunPosted();
    EXPECT_EQ(Form1->Edit1->Text(), "0301234567");
    // The deadline fires after the answer was taken, and must neither raise a notice nor touch the
    // dial under way.
    headless().FireTimers();
    EXPECT_TRUE(Notices().empty()) << "the deadline of a read that was answered passes unheard";
    WaitForTheDial();
    EXPECT_EQ(Dialled(), "0301234567");
}

// The desktop's own shortcut starts the program again with --dial-selection.
class DialSelectionStart : public SelectedText {
protected:
    // Runs the whole program through telquorin_main, so Start and the fixture's own `program` stay
    // unused. The script is set beforehand because telquorin_main returns only after the script
    // has closed the window; `later` runs first, inside that loop.
    void RunWith(std::function<void()> later, const std::vector<std::string>& args = {}) {
        headless().loop_script = [this, later] {
            later();
            ASSERT_NE(Form1, nullptr);
            headless().RunPosted();  // the selection's answer
            EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 20000));
            field = Form1->Edit1->Text();
            run_guarded([] { Form1->Close(); });
        };
        EXPECT_EQ(telquorin_main(args), 0);
    }
    // The field's text, copied before the window closes so that it can be checked after
    // telquorin_main has returned.
    std::string field;
};

TEST_F(DialSelectionStart, ASecondStartHandsItToTheRunningOne) {
    write_file(dir / "telquorin.INI", Ini(""));
    headless().Select("+49 30 1234567");
    // The second start is nested in the first one's loop: it must return 0 by itself and leave
    // Form1 the same window, while the first copy takes the selection and dials it.
    RunWith([] {
        TForm1* running = Form1;
        EXPECT_EQ(telquorin_main({"--dial-selection"}), 0);
        EXPECT_EQ(Form1, running);
    });
    EXPECT_EQ(field, "0301234567");
    EXPECT_EQ(Dialled(), "0301234567");
    EXPECT_EQ(headless().replies, std::vector<std::intptr_t>{1});
}

TEST_F(DialSelectionStart, WithNoRunningProgramTheStartDialsOnceItsWindowIsUp) {
    write_file(dir / "telquorin.INI", Ini("hotkey_action=fill\n"));
    headless().Select("+49 30 1234567");
    // Nothing happens in the loop script, so the filled field can come only from the start's own
    // argument.
    RunWith([] {}, {"--dial-selection"});
    EXPECT_EQ(field, "0301234567");
    EXPECT_EQ(Dialled(300), "") << "fill only fills the field";
}

}  // namespace
