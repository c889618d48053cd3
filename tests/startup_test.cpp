/*
 * Runs the whole program through telquorin_main() on the headless desktop and checks what a run
 * leaves behind: log lines, error boxes, balloons, window calls and files. The fixture hands each
 * test a folder of its own, a reset desktop and a fixed clock. A test then prepares its files and
 * hangs a script into the desktop's message loop before it starts the program. Form1 is gone once
 * the run is over, so whatever is asked of the form belongs in that script, while the log is read
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "app/entry.h"
#include "app/program.h"
#include "common/text.h"
#include "log/event_log.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings.h"
#include "test_support.h"

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        // Has to follow fresh_program(), whose reset drops a clock set before.
        use_clock(clock);
    }

    // zorvek_extra continues the [Zorvek] section, so each of its keys must end in a newline; rest
    // opens a section of its own, as three_profiles does with [TEL1]. The logfile key sends the
    // log to where log() looks for it.
    void settings(const std::string& zorvek_extra, const std::string& rest = "") {
        write_file(dir / "telquorin.INI", "[Zorvek]\ndebug=1\nlogfile=" + log() + "\n" + zorvek_extra + rest);
    }
    std::string log() const { return dir / "Telquorin.log"; }

    // Starts the program; the user asks it to close as soon as the message loop runs.
    int run_and_close() {
        // Form1 is built inside telquorin_main(), so closing it has to wait for the loop. This
        // replaces a loop_script set earlier; tests with a script of their own therefore call
        // telquorin_main() directly.
        headless().loop_script = [] {
            run_guarded([] { Form1->Close(); });
        };
        return telquorin_main();
    }

    TempDir dir;
    // use_clock() keeps a reference to this, so it must outlast the run.
    FixedClock clock{2026, 12, 15, 8, 30};
};

const std::string three_profiles =
    "[TEL1]\ntel_buttonlabel=A\ntel_nr=1\ntel_from=SIP/1\n"
    "[TEL2]\ntel_buttonlabel=B\ntel_nr=2\ntel_from=SIP/2\n"
    "[TEL3]\ntel_buttonlabel=C\ntel_nr=3\ntel_from=SIP/3\n";

TEST_F(Startup, LogsThreeLinesInOrderThenShutdown) {
    settings("asterisk_host=10.0.0.5\n", three_profiles);
    EXPECT_EQ(run_and_close(), 0);
    // 5038 stands in no key here: it is the port taken when the file has neither asterisk_port nor
    // tls.
    EXPECT_EQ(log_messages(log()),
              "ProgStart\n"
              "3 valid TELS found in INI\n"
              "10.0.0.5 5038\n"
              "ProgShutdown\n");
    EXPECT_TRUE(headless().error_boxes.empty());
}

// The line is address, blank, port. Without asterisk_host the address is empty but the blank
// stays, which gives " 5038".
TEST_F(Startup, EmptyManagerAddressLeadsTheLineWithABlank) {
    settings("");
    run_and_close();
    EXPECT_EQ(log_messages(log()), "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

TEST_F(Startup, WithoutSettingsFileNothingIsLogged) {
    // Undone when the test body ends, before the fixture deletes the folder; Windows does not
    // remove a process's current directory.
    ChangeDir in(dir.path());  // where the default log file would land
    EXPECT_EQ(run_and_close(), 0);
    EXPECT_FALSE(file_exists(dir / "Telquorin.log"));
    EXPECT_TRUE(headless().error_boxes.empty());
}

// A write killed at an earlier exit left its hidden copy, with the secret in it, beside the file.
TEST_F(Startup, RemovesTheCopyAKilledSettingsWriteLeft) {
    settings("secret=s3cret\n");
    write_file(dir / ".telquorin.INI.Ab12Cd", "[Zorvek]\nsecret=s3cret\n");
    run_and_close();
    EXPECT_FALSE(file_exists(dir / ".telquorin.INI.Ab12Cd"));
    // The settings file's name is contained in the leftover's, so the clean-up must not take it
    // along.
    EXPECT_TRUE(file_exists(dir / "telquorin.INI"));
}

// A secret in a settings file that other users may read is told once at start, in the log and
// at the icon, with the command that mends it; the program leaves the file's mode as its owner
// set it, also when it writes the file at exit. Windows files have no such modes: nothing is told.
struct ReadableRow {
    const char* name;
    std::filesystem::perms mode;
    std::string zorvek;  // what the [Zorvek] section holds besides the address and the log
    std::string folder;  // the program's folder under the test's, "" for that one itself
    const char* notice;  // the notice up to the command; null when nothing is told
};
void PrintTo(const ReadableRow& r, std::ostream* os) { *os << r.name; }

// Startup is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ReadableSecret : public Startup, public ::testing::WithParamInterface<ReadableRow> {};

TEST_P(ReadableSecret, IsToldOnceAndTheModeIsLeftAlone) {
    const ReadableRow& row = GetParam();
    const std::string folder = row.folder.empty() ? dir.path() : dir / row.folder;
    std::filesystem::create_directories(folder);
    // SetUp() placed the executable in the test's own folder, while a row may name one below it.
    // The second reset drops the clock too, so both steps are repeated.
    fresh_program(folder + "/telquorin");
    use_clock(clock);
    const std::string ini = folder + "/telquorin.INI";
    write_file(ini, "[Zorvek]\nasterisk_host=10.0.0.5\ndebug=1\nsave_settings=1\nlogfile=" + log() + "\n" + row.zorvek);
    std::filesystem::permissions(ini, row.mode);
    // Read back instead of taken from the row: Windows keeps little more of a mode than a
    // read-only flag, so the two can differ there.
    const std::filesystem::perms before = std::filesystem::status(ini).permissions();

    EXPECT_EQ(run_and_close(), 0);
#if defined(_WIN32)
    const bool told = false;
#else
    const bool told = row.notice != nullptr;
#endif
    const std::string command = "chmod 600 " + (row.folder.find(' ') != std::string::npos ? "'" + ini + "'" : ini);
    // The log line is English in the German row as well; only the balloon follows the language.
    // The notice stands between the profile count and the address line.
    EXPECT_EQ(log_messages(log()), "ProgStart\n0 valid TELS found in INI\n" +
                                       (told ? "INI readable by other users, holds the secret: " + command + "\n"
                                             : std::string()) +
                                       "10.0.0.5 5038\nProgShutdown\n");
    if (told) {
        // ASSERT, because the checks below index the first balloon; the exact count also proves
        // that the notice is not repeated.
        ASSERT_EQ(headless().balloons.size(), 1u);
        EXPECT_EQ(headless().balloons[0].title, "Telquorin");
        EXPECT_EQ(headless().balloons[0].text, native_text(row.notice) + command);
        EXPECT_EQ(headless().balloons[0].info_flags, static_cast<unsigned>(NIIF_WARNING));
    } else {
        EXPECT_TRUE(headless().balloons.empty());
    }
    // The exit wrote the window's place into the file, which kept its mode.
    EXPECT_NE(read_file(ini).find("[WINDOWPOS]"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(ini).permissions(), before);
}

using P = std::filesystem::perms;
const P kOwner = P::owner_read | P::owner_write;
const char kEnglishNotice[] = "Other users of this computer can read the settings file, and it holds the secret: ";
// The escapes are the UTF-8 bytes of ö and ä. Each ends where it should because the letters after
// them, n and l, are no hex digits.
const char kGermanNotice[] = "Andere Benutzer dieses Rechners k\xC3\xB6nnen die Einstellungsdatei lesen, und sie "
                             "enth\xC3\xA4lt das Passwort (secret): ";

// Either read bit, the group's or the others', is enough for a notice; write bits alone are not,
// and "secret=" with nothing behind it counts as no secret. The german row leaves the language key
// out, so it also pins German as the default.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReadableSecret,
    ::testing::ValuesIn(std::vector<ReadableRow>{
        {"everyone_may_read", kOwner | P::group_read | P::others_read, "language=english\nsecret=s3cret\n", "",
         kEnglishNotice},
        {"the_group_may_read", kOwner | P::group_read, "language=english\nsecret=s3cret\n", "", kEnglishNotice},
        {"others_but_not_the_group_may_read", kOwner | P::others_read, "language=english\nsecret=s3cret\n", "",
         kEnglishNotice},
        {"german", kOwner | P::group_read | P::others_read, "secret=s3cret\n", "", kGermanNotice},
        {"a_folder_with_a_blank_is_quoted", kOwner | P::others_read, "language=english\nsecret=s3cret\n",
         "my phones", kEnglishNotice},
        {"the_owner_alone_may_read", kOwner, "language=english\nsecret=s3cret\n", "", nullptr},
        {"others_may_write_but_not_read", kOwner | P::group_write | P::others_write,
         "language=english\nsecret=s3cret\n", "", nullptr},
        {"no_secret_in_a_readable_file", kOwner | P::group_read | P::others_read, "language=english\nsecret=\n", "",
         nullptr},
    }));

TEST_F(Startup, BuildsTheFormAsDesigned) {
    settings("");
    headless().loop_script = [] {
        EXPECT_EQ(Form1->Caption(), "Telquorin v1.8");
        EXPECT_TRUE(Form1->ShowHint());
        EXPECT_FALSE(Form1->Hint().empty());
        EXPECT_LT(Form1->Hint().size(), 256u);
        EXPECT_EQ(Form1->Hint().find('\n'), std::string::npos);
        EXPECT_EQ(Form1->Edit1->Text(), "");
        EXPECT_EQ(Form1->Edit1->Left(), 96);
        EXPECT_EQ(RunningProgram->cfg.asterisk_port, 5038);
        EXPECT_EQ(Form1->Button2->Caption(), "Dial");
        EXPECT_EQ(Form1->Button1->Caption(), "ShowHide");
        EXPECT_EQ(Form1->TrayMenu3->Caption(), "Exit");
        EXPECT_EQ(Application->Title(), "Telquorin");
        Form1->Close();
    };
    EXPECT_EQ(telquorin_main(), 0);
    // Without this check a loop that never started would skip all the expectations in the script
    // and the test would still pass.
    EXPECT_TRUE(headless().loop_ran);
    EXPECT_EQ(Form1, nullptr);  // freed at the end of the run
}

TEST_F(Startup, StayOnTopPlacesTheWindowOnceWithoutMovingIt) {
    settings("stay_on_top=1\n");
    run_and_close();
    // One entry and no more: a repeated placement would show up here as a second call.
    ASSERT_EQ(headless().window_pos_calls.size(), 1u);
    EXPECT_EQ(headless().window_pos_calls[0].insert_after, HWND_TOPMOST);
    EXPECT_EQ(headless().window_pos_calls[0].flags, 19u);
}

TEST_F(Startup, FailedConstructionShowsTheErrorAndExitsWithZero) {
    // Thrown while the window is being made, so the loop script, which would use Form1, is never
    // reached. The hook must be set after SetUp(), whose reset comes first.
    headless().on_create_window = [](TWinControl&) { throw Exception("Fenster fehlt"); };
    EXPECT_EQ(run_and_close(), 0);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_EQ(headless().error_boxes[0].caption, "Telquorin");
    EXPECT_EQ(headless().error_boxes[0].text, "Fenster fehlt");
    EXPECT_EQ(Form1, nullptr);
    EXPECT_FALSE(headless().loop_ran);
}

TEST_F(Startup, ForeignExceptionShowsAnEmptyBox) {
    headless().on_create_window = [](TWinControl&) { throw std::runtime_error("not ours"); };
    EXPECT_EQ(run_and_close(), 0);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    // The box still appears, but what(), here "not ours", is not passed on to the user.
    EXPECT_EQ(headless().error_boxes[0].text, "");
}

TEST_F(Startup, HandlerExceptionIsShownAndTheProgramCarriesOn) {
    settings("");
    headless().loop_script = [] {
        Form1->Button2->OnClick = [](TObject*) { throw Exception("Keine Adresse angegeben"); };
        headless().Click(*Form1->Button2);
        // Checked while the loop still runs: the box is already there when Click() returns, and
        // the exception has not left the click.
        EXPECT_EQ(headless().error_boxes.size(), 1u);
        run_guarded([] { Form1->Close(); });
    };
    EXPECT_EQ(telquorin_main(), 0);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_EQ(headless().error_boxes[0].caption, "Telquorin");
    EXPECT_EQ(headless().error_boxes[0].text, "Keine Adresse angegeben");
    // The shutdown line shows that the run went on to its ordinary end after the error.
    EXPECT_NE(log_messages(log()).find("ProgShutdown"), std::string::npos);
}

TEST_F(Startup, SessionEndQueryRunsTheCloseHandler) {
    settings("");
    headless().loop_script = [] {
        // An answer of 1 lets the session end; Windows then sends WM_ENDSESSION to say whether it
        // really does.
        EXPECT_EQ(headless().Send(Form1->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
        EXPECT_FALSE(headless().terminated);  // the shutdown may still be cancelled
        // The first parameter, 1, means that the session is ending; 0 would mean the shutdown was
        // called off.
        headless().Send(Form1->Handle(), WM_ENDSESSION, 1, 0);
        EXPECT_TRUE(headless().terminated);
    };
    EXPECT_EQ(telquorin_main(), 0);
    EXPECT_EQ(log_messages(log()), "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

TEST_F(Startup, ASecondCopyStartsToo) {
    settings("");
    EXPECT_EQ(run_and_close(), 0);
    // The fixed clock is not set again: log_messages() takes the time stamps off, so the second
    // run's time does not matter. The log is appended to, hence four lines from each run.
    fresh_program(dir / "telquorin");
    EXPECT_EQ(run_and_close(), 0);
    EXPECT_EQ(log_messages(log()),
              "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n"
              "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

}  // namespace
