// Numbers from links reaching the running program on the headless desktop: a later start is the
// entry routine run again while the first one's loop runs, as a click on a link would start it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/program.h"
#include "common/text.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "telquorin_version.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

class LinkHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(),
                                                     std::vector<std::string>{});
    }
    // Settings with a plus rule, so a dialled link shows that the rules applied.
    void Settings(const std::string& more = "") {
        write_file(dir / "telquorin.INI",
                   "[Zorvek]\n" + more + "asterisk_host=127.0.0.1\nasterisk_port=" +
                       std::to_string(listener->port()) +
                       "\ninternational_prefix=00\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n");
    }
    // The Exten line of the first dial, or "" when nothing was dialled.
    std::string dialled() {
        std::string bytes = listener->Received(1, 2000);
        std::size_t at = bytes.find("Exten: ");
        return at == std::string::npos ? "" : bytes.substr(at + 7, bytes.find("\r\n", at) - at - 7);
    }
    // Runs the program plainly; `later` runs inside its message loop, then the program closes.
    void RunWith(std::function<void()> later, const std::vector<std::string>& args = {}) {
        headless().loop_script = [this, later] {
            later();
            ASSERT_NE(Form1, nullptr) << "the running program must keep running";
            // A dial runs beside the loop; the program is closed once it is over.
            EXPECT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 20000));
            field = Form1->Edit1->Text();
            visible = Form1->Visible();
            run_guarded([] { Form1->Close(); });
        };
        EXPECT_EQ(telquorin_main(args), 0);
    }

    TempDir dir;
    std::unique_ptr<ListenerProcess> listener;
    std::string field;
    bool visible = false;
};

TEST_F(LinkHandOver, ASecondStartHandsTheNumberOverAndEndsAndTheRunningOneDials) {
    Settings();
    RunWith([] {
        TForm1* running = Form1;
        EXPECT_EQ(telquorin_main({"tel:+49-30-1234567"}), 0);
        EXPECT_EQ(Form1, running);
    });
    EXPECT_EQ(field, "+49301234567");  // as given: the rules apply to the dial
    EXPECT_TRUE(visible);
    EXPECT_EQ(dialled(), "0049301234567");
    // The other start was answered before the dial began.
    EXPECT_EQ(headless().replies, std::vector<std::intptr_t>{1});
    EXPECT_TRUE(headless().error_boxes.empty());
}

TEST_F(LinkHandOver, FillOnlyPutsTheNumberInTheFieldAndShowsTheWindow) {
    Settings("link_action=fill\n");
    RunWith([] { EXPECT_EQ(telquorin_main({"--dial", "030 1234567"}), 0); });
    EXPECT_EQ(field, "0301234567");
    EXPECT_TRUE(visible);
    EXPECT_EQ(dialled(), "");
}

TEST_F(LinkHandOver, WithNoRunningProgramTheStartDialsOnceItsWindowIsUp) {
    Settings();
    RunWith([] {}, {"sip:201@pbx.example"});
    EXPECT_EQ(field, "201");
    EXPECT_EQ(dialled(), "201");
    EXPECT_EQ(headless().number_taker, WindowHandle{0}) << "the closed form no longer takes numbers";
}

// What the user reads in one language.
struct WordsRow {
    const char* name;
    std::string settings;  // more lines of [Zorvek]: the language
    std::string text;      // how the box or the notice begins
};
void PrintTo(const WordsRow& r, std::ostream* os) { *os << r.name; }
class TextThatIsNoNumber : public LinkHandOver, public ::testing::WithParamInterface<WordsRow> {};

// No program runs yet, but the box speaks the language of the settings file.
TEST_P(TextThatIsNoNumber, IsRefusedWithABoxAndNothingStarts) {
    Settings(GetParam().settings);
    EXPECT_EQ(telquorin_main({"tel:call-me"}), 0);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_NE(headless().error_boxes[0].text.find(GetParam().text), std::string::npos) << headless().error_boxes[0].text;
    EXPECT_FALSE(headless().loop_ran);
    EXPECT_EQ(dialled(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TextThatIsNoNumber,
    ::testing::ValuesIn(std::vector<WordsRow>{
        {"english", "language=english\n", "\"tel:call-me\" is not a telephone number"},
        {"german", "language=german\n", "\"tel:call-me\" ist keine Telefonnummer"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

class LinkDuringADial : public LinkHandOver, public ::testing::WithParamInterface<WordsRow> {};

TEST_P(LinkDuringADial, IsRefusedWithANoticeAndNotDialled) {
    Settings(GetParam().settings);
    RunWith([] {
        headless().Type(*Form1->Edit1, "201");
        headless().Click(*Form1->Button2);
        // The dial runs beside the window, which takes the next start's number meanwhile.
        EXPECT_TRUE(RunningProgram->Dialing());
        EXPECT_TRUE(headless().HandOverNumber("202"));
    });
    EXPECT_EQ(field, "201");
    EXPECT_EQ(dialled(), "201");
    EXPECT_EQ(listener->Received(2, 500), "<missing>");
    ASSERT_GE(headless().balloons.size(), 1u);  // the call's own notices follow
    EXPECT_EQ(headless().balloons[0].title, "Telquorin");
    EXPECT_EQ(headless().balloons[0].info_flags, NIIF_WARNING);
    EXPECT_NE(headless().balloons[0].text.find(GetParam().text), std::string::npos) << headless().balloons[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LinkDuringADial,
    ::testing::ValuesIn(std::vector<WordsRow>{
        {"english", "language=english\n", "The number 202 from a link came while a dial was running"},
        {"german", "language=german\n",
         native_text("Die Nummer 202 aus einem Link kam, w\xC3\xA4hrend ein Anruf lief, und wurde nicht gew\xC3\xA4hlt.")},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A plain second start finds the running program: its window comes forward and this start ends,
// so there is one icon and one program. A hidden window is shown, a shown one stays.
struct PlainStartRow {
    const char* name;
    bool shown_before;
};
void PrintTo(const PlainStartRow& r, std::ostream* os) { *os << r.name; }
class PlainSecondStart : public LinkHandOver, public ::testing::WithParamInterface<PlainStartRow> {};

TEST_P(PlainSecondStart, ShowsTheRunningWindowAndEnds) {
    Settings();
    RunWith([] {
        TForm1* running = Form1;
        Form1->SetVisible(GetParam().shown_before);
        headless().foreground_calls.clear();
        EXPECT_EQ(telquorin_main({}), 0);
        EXPECT_EQ(Form1, running);
        EXPECT_EQ(headless().tray_icons.size(), 1u);
        EXPECT_EQ(headless().foreground_calls, std::vector<WindowHandle>{Form1->Handle()});
    });
    EXPECT_TRUE(visible);
    EXPECT_EQ(field, "");
    EXPECT_EQ(dialled(), "");
    EXPECT_TRUE(headless().error_boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, PlainSecondStart,
                         ::testing::ValuesIn(std::vector<PlainStartRow>{{"hidden", false}, {"shown", true}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LinkHandOver, APlainStartWithNoRunningProgramStartsAsUsual) {
    Settings();
    RunWith([] { EXPECT_EQ(headless().number_taker, Form1->Handle()); });
    EXPECT_TRUE(headless().error_boxes.empty());
}

// Asked on the command line for usage or the version, the program answers there and ends: no
// window, no icon, no box saying the argument is no telephone number.
struct CommandLineRow {
    const char* name;
    std::vector<std::string> args;
    std::string begins;
};
void PrintTo(const CommandLineRow& r, std::ostream* os) { *os << r.name; }
class CommandLineQuestion : public LinkHandOver, public ::testing::WithParamInterface<CommandLineRow> {};

TEST_P(CommandLineQuestion, IsAnsweredAndTheProgramEnds) {
    Settings();
    EXPECT_EQ(telquorin_main(GetParam().args), 0);
    ASSERT_EQ(headless().command_line_texts.size(), 1u);
    EXPECT_EQ(headless().command_line_texts[0].rfind(GetParam().begins, 0), 0u) << headless().command_line_texts[0];
    EXPECT_FALSE(headless().loop_ran);
    EXPECT_TRUE(headless().tray_icons.empty());
    EXPECT_TRUE(headless().error_boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineQuestion,
    ::testing::ValuesIn(std::vector<CommandLineRow>{
        {"help", {"--help"}, "Usage: telquorin [--dial NUMBER | LINK | NUMBER | --dial-selection]\n"},
        {"short_help", {"-h"}, "Usage: telquorin"},
        {"version", {"--version"}, "Telquorin " + std::to_string(TELQUORIN_VERSION_MAJOR) + "." +
                                       std::to_string(TELQUORIN_VERSION_MINOR) + "\n"},
        // The file names no language, so it is German.
        {"pbx_config", {"--pbx-config"}, "; Das Manager-Konto von Telquorin"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Only a tagged plus-and-digits number crosses; anything else is turned down and changes nothing.
// What comes tagged as a number and is none was meant to be dialled: the log and a notice say
// why it was not.
struct CopyRow {
    const char* name;
    std::uintptr_t tag;
    std::string bytes;
    bool null_data;
    std::string shown;  // as the notice quotes what came; "" where nothing is told
};
void PrintTo(const CopyRow& r, std::ostream* os) { *os << r.name; }
class ForeignCopyData : public LinkHandOver, public ::testing::WithParamInterface<CopyRow> {};

TEST_P(ForeignCopyData, IsTurnedDown) {
    Settings("language=english\ndebug=1\nlogfile=" + (dir / "t.log") + "\n");
    std::intptr_t result = -1;
    RunWith([&] {
        CopyDataStruct data;
        data.dwData = GetParam().tag;
        data.cbData = static_cast<std::uint32_t>(GetParam().bytes.size());
        data.lpData = GetParam().null_data ? nullptr : GetParam().bytes.data();
        result = headless().Send(Form1->Handle(), WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&data));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(field, "");
    EXPECT_TRUE(headless().replies.empty());
    EXPECT_EQ(dialled(), "");
    const std::string log = read_file(dir / "t.log");
    if (GetParam().tag != kNumberCopyData) {
        EXPECT_TRUE(headless().balloons.empty());
        EXPECT_EQ(log.find("Link refused"), std::string::npos) << log;
        return;
    }
    ASSERT_EQ(headless().balloons.size(), 1u);
    EXPECT_EQ(headless().balloons[0].info_flags, NIIF_WARNING);
    EXPECT_EQ(headless().balloons[0].text,
              "Another start handed over \"" + GetParam().shown +
                  "\": no telephone number (a + and at most 32 digits), so nothing was dialled. Check the link "
                  "that started it.");
    EXPECT_NE(log.find("Link refused: not a plus and at most 32 digits: " + GetParam().shown + "\r\n"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, ForeignCopyData, ::testing::ValuesIn(std::vector<CopyRow>{
    {"OtherTag", 1, "201", false, ""},
    {"ScriptLines", kNumberCopyData, "201\r\nAction: Originate\r\n", false, "201??Action: Originate??"},
    {"Separators", kNumberCopyData, "030-1234567", false, "030-1234567"},
    {"Empty", kNumberCopyData, "", false, ""},
    {"Overlong", kNumberCopyData, std::string(40, '1'), false, std::string(40, '1')},
    {"OneDigitMoreThanTheFieldTakes", kNumberCopyData, std::string(33, '1'), false, std::string(33, '1')},
    {"NullData", kNumberCopyData, "201", true, ""},
}), [](const auto& row) { return std::string(row.param.name); });

}  // namespace
