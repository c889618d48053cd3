/*
 * Checks what the program writes back to its INI file when it exits. The first suite calls
 * write_settings directly with loaded settings and a given window geometry, and compares the file
 * byte for byte. The others run telquorin_main on the headless desktop, where loop_script plays
 * the user: it moves the window, tampers with the file and closes the form. They cover a normal
 * exit, a second run without changes, a deleted file and a write that the file system refuses.
 * Form1 and headless() are global, so fresh_program comes before each start of the program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/entry.h"
#include "app/main_form.h"
#include "capture/number_field.h"
#include "log/event_log.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings.h"
#include "settings/write_settings.h"
#include "texts/catalogue.h"
#include "test_support.h"

namespace {

// Left comes before top here, while the INI text lists top first: {300, 40, 250, 90} goes with
// top=40 and left=300.
struct Geometry {
    int left, top, width, height;
};

// `before` is both the file that is loaded and the one written to. `after` is compared whole, so
// line ends, key order and untouched spellings count too.
struct ExitRow {
    const char* name;
    std::string before;
    Geometry window;  // where the window stands at exit
    std::string after;
};
// GoogleTest finds this by argument type and prints the row's name in its messages instead of the
// struct's bytes.
void PrintTo(const ExitRow& r, std::ostream* os) { *os << r.name; }

// The settings as the program loaded them at start, the window's geometry as it is at exit.
class WriteSettings : public ::testing::TestWithParam<ExitRow> {
protected:
    // Only the geometry is replaced after loading. The other settings keep their loaded values, so
    // a change to one of those keys in `after` comes from how loading understood the text or
    // filled in a default.
    void SetUp() override {
        write_file(ini, GetParam().before);
        cfg = load_settings(ini);
        const Geometry& g = GetParam().window;
        cfg.left = g.left;
        cfg.top = g.top;
        cfg.width = g.width;
        cfg.height = g.height;
    }
    // Declared before `ini`, whose initializer uses it.
    TempDir dir;
    std::string ini = dir / "telquorin.INI";
    s_cfg cfg;
};

// The file is read again after the call, so a row whose `after` equals its `before` shows that no
// byte changed.
TEST_P(WriteSettings, WritesOnlyTheKeysThatDiffer) {
    write_settings(ini, cfg);
    EXPECT_EQ(read_file(ini), GetParam().after);
}

const char kAllEqual[] =
    "[WINDOWPOS]\r\ntop=40\r\nleft=300\r\nwidth=250\r\nheight=90\r\n"
    "[Zorvek]\r\nsave_settings=1\r\ndebug=1\r\nlanguage=english\r\nlogfile=calls.log\r\n";

// The first row has no save_settings key, and its top=1 stays although the window stands at 40.
// Numbers are compared by value, so top=0x28 is left alone for 40, while left=10 becomes 300.
// debug=7 is rewritten as 1, but debug=yes stays. A width of 79 is replaced by the window's 100,
// not by the 80 it loads as. In the last row the file has no final line break: one is put before
// the new section, and the new last line again ends without one.
INSTANTIATE_TEST_SUITE_P(
    Keys, WriteSettings,
    ::testing::ValuesIn(std::vector<ExitRow>{
        {"save_settings_0_leaves_the_file_untouched", "[WINDOWPOS]\r\ntop=1\r\n", {300, 40, 250, 90},
         "[WINDOWPOS]\r\ntop=1\r\n"},
        {"all_eight_equal_write_nothing", kAllEqual, {300, 40, 250, 90}, kAllEqual},
        // Values that only read as equal (0x28 is 40, +250 is 250) show that they were not rewritten.
        {"geometry_written_where_it_differs",
         "[WINDOWPOS]\ntop=0x28\nleft=10\nwidth=+250\nheight=80\n"
         "[Zorvek]\nsave_settings=1\nlanguage=german\nlogfile=Telquorin.log\n",
         {300, 40, 250, 90},
         "[WINDOWPOS]\ntop=0x28\nleft=300\nwidth=+250\nheight=90\n"
         "[Zorvek]\nsave_settings=1\nlanguage=german\nlogfile=Telquorin.log\n"},
        {"a_negative_left_is_written_with_its_sign",
         "[WINDOWPOS]\ntop=40\nleft=0\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\nlanguage=german\nlogfile=x\n",
         {-1200, 40, 250, 90},
         "[WINDOWPOS]\ntop=40\nleft=-1200\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\nlanguage=german\nlogfile=x\n"},
        {"save_settings_2_and_debug_7_become_1",
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=2\ndebug=7\nlanguage=german\nlogfile=x\n",
         {300, 40, 250, 90},
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\ndebug=1\nlanguage=german\nlogfile=x\n"},
        {"debug_0_is_never_written",
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\ndebug=yes\nlanguage=german\nlogfile=x\n",
         {300, 40, 250, 90},
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\ndebug=yes\nlanguage=german\nlogfile=x\n"},
        {"language_and_logfile_absent_are_added_to_their_section",
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\n\n[TEL1]\ntel_nr=1\n",
         {300, 40, 250, 90},
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\nlanguage=german\n"
         "logfile=Telquorin.log\n\n[TEL1]\ntel_nr=1\n"},
        {"language_German_becomes_english_and_an_empty_logfile_stays",
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\nlanguage=German\nlogfile=\n",
         {300, 40, 250, 90},
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=250\nheight=90\n[Zorvek]\nsave_settings=1\nlanguage=english\nlogfile=\n"},
        {"width_79_loads_as_80_and_the_real_width_is_written",
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=79\nheight=90\n[Zorvek]\nsave_settings=1\nlanguage=german\nlogfile=x\n",
         {300, 40, 100, 90},
         "[WINDOWPOS]\ntop=40\nleft=300\nwidth=100\nheight=90\n[Zorvek]\nsave_settings=1\nlanguage=german\nlogfile=x\n"},
        // Top and left 0 equal the comparison default and are not added; height 80, the loading
        // default, is.
        {"a_missing_section_is_added_at_the_end",
         "; dialler\r\n[Zorvek]\r\nsave_settings=1\r\nlanguage=german\r\nlogfile=x\r\n[Extra]\r\nmine=kept",
         {0, 0, 100, 80},
         "; dialler\r\n[Zorvek]\r\nsave_settings=1\r\nlanguage=german\r\nlogfile=x\r\n[Extra]\r\nmine=kept\r\n"
         "[WINDOWPOS]\r\nwidth=100\r\nheight=80"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The whole program: the window's geometry at the close request reaches the file.
class SettingsAtExit : public ::testing::Test {
protected:
    // The program's path differs from `ini` only by the extension, which is how the program comes
    // to use the file that the tests write.
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
    }

    // Starts the program, runs `during` in its message loop, then asks it to close.
    void run(const std::function<void()>& during) {
        // The lambda holds `during` by reference. That is sound because telquorin_main runs the
        // loop, and with it the script, before run() returns.
        headless().loop_script = [&] {
            during();
            close();
        };
        telquorin_main();
    }
    void close() {
        // Taken before Close(), so the expected text is built from the geometry the form really
        // has at the request, not from the one a test asked for.
        at_close = {Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()};
        run_guarded([] { Form1->Close(); });
    }
    // The section as written from scratch with the geometry at the close.
    std::string windowpos(const std::string& eol = "\r\n") const {
        // The line end is a parameter because an existing file keeps its own: "\n" where the
        // settings were written so, "\r\n" for a file created from nothing.
        return "[WINDOWPOS]" + eol + "top=" + std::to_string(at_close.top) + eol + "left=" +
               std::to_string(at_close.left) + eol + "width=" + std::to_string(at_close.width) + eol +
               "height=" + std::to_string(at_close.height) + eol;
    }

    TempDir dir;
    std::string ini = dir / "telquorin.INI";
    std::string log = dir / "t.log";
    FixedClock clock{2026, 12, 15, 8, 30};
    Geometry at_close{};
};

TEST_F(SettingsAtExit, TheWindowIsStoredWhereTheUserLeftIt) {
    write_file(ini, "[WINDOWPOS]\r\ntop=1\r\nleft=2\r\nwidth=300\r\nheight=80\r\n[Zorvek]\r\nsave_settings=1\r\n"
                    "language=german\r\nlogfile=x\r\n");
    // Left, top and width are held to the literal numbers below. The height is taken from the form
    // instead, so the test does not depend on the form keeping the 90 asked for.
    run([] { headless().UserSetBounds(*Form1, 300, 40, 250, 90); });
    EXPECT_EQ(at_close.left, 300);
    EXPECT_EQ(at_close.top, 40);
    EXPECT_EQ(at_close.width, 250);
    EXPECT_EQ(read_file(ini), "[WINDOWPOS]\r\ntop=40\r\nleft=300\r\nwidth=250\r\nheight=" +
                                  std::to_string(at_close.height) +
                                  "\r\n[Zorvek]\r\nsave_settings=1\r\nlanguage=german\r\nlogfile=x\r\n");
}

TEST_F(SettingsAtExit, ASecondRunWithoutChangesWritesNothing) {
    write_file(ini, "[Zorvek]\nsave_settings=1\ndebug=1\nlogfile=" + log + "\n");
    run([] { headless().UserSetBounds(*Form1, 300, 40, 250, 90); });
    const std::string first = read_file(ini);
    // Setting the time back a year makes even a rewrite with the same bytes visible, which
    // comparing the contents alone would miss.
    const auto old_time = std::filesystem::last_write_time(ini) - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(ini, old_time);

    // The second start needs a fresh program, but it uses the same directory and so loads the file
    // the first run left.
    fresh_program(dir / "telquorin");
    run([] {});
    EXPECT_EQ(read_file(ini), first);
    EXPECT_EQ(std::filesystem::last_write_time(ini), old_time);
}

TEST_F(SettingsAtExit, AFileDeletedWhileRunningIsCreatedAnew) {
    write_file(ini, "[Zorvek]\nsave_settings=1\ndebug=1\nlogfile=" + log + "\n");
    run([&] {
        headless().UserSetBounds(*Form1, 300, 40, 250, 90);
        std::filesystem::remove(ini);
    });
    // All eight keys appear, with "\r\n" although the deleted file used "\n", and language=german
    // although that file did not name a language. With nothing to append to, [WINDOWPOS] comes
    // first.
    EXPECT_EQ(read_file(ini),
              windowpos() + "[Zorvek]\r\nsave_settings=1\r\ndebug=1\r\nlanguage=german\r\nlogfile=" + log + "\r\n");
}

// Root is not stopped by modes: a link into /proc makes the file system refuse for real.
TEST_F(SettingsAtExit, ARefusedWriteAtExitAsksAndNoKeepsTheProgramRunning) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file system that refuses a write for real: /proc";
#endif
    const std::string settings = "[Zorvek]\nsave_settings=1\ndebug=1\nlogfile=" + log + "\n";
    write_file(ini, settings);
    // Added before the program starts, so the form joins the viewer chain ahead of it. At the end
    // it must be the head again, which shows that the form has left the chain.
    WindowHandle behind = headless().AddViewer();
    run([&] {
        headless().UserSetBounds(*Form1, 300, 40, 250, 90);
        std::filesystem::remove(ini);
        std::filesystem::create_symlink("/proc/self/telquorin.INI", ini);
        // This first request is refused, and the question is answered No because answer_yes is not
        // set. The close() that run() makes after this lambda is the second request, and it
        // succeeds.
        close();

        // A failing ASSERT leaves only this lambda; run() still goes on to its own close().
        ASSERT_EQ(headless().error_boxes.size(), 1u);
        EXPECT_EQ(headless().error_boxes[0].caption, "Telquorin");
        EXPECT_EQ(headless().error_boxes[0].text,
                  ini + " kann nicht geschrieben werden.\n\nOhne Speichern der Einstellungen beenden?");
        EXPECT_TRUE(headless().error_boxes[0].question);
        EXPECT_FALSE(headless().terminated);
        EXPECT_EQ(log_messages(log).find("ProgShutdown"), std::string::npos);
        // Still in the viewer chain, and still passing notices on.
        int notices = headless().ChangeNoticesOf(behind);
        // The form takes the digits 0301234 from the text, and the viewer behind it gets exactly
        // one more notice.
        headless().CopyText("Tel. 030 1234");
        EXPECT_EQ(Form1->Edit1->Text(), "0301234");
        EXPECT_EQ(headless().ChangeNoticesOf(behind), notices + 1);

        std::filesystem::remove(ini);
        // With an ordinary file back in place the next request can save, so no second box appears.
        write_file(ini, settings);
    });
    EXPECT_TRUE(headless().terminated);
    EXPECT_EQ(headless().error_boxes.size(), 1u);
    // The missing language key goes to the end of [Zorvek], which is the last section, and
    // [WINDOWPOS] is appended after it with the file's own "\n".
    EXPECT_EQ(read_file(ini), settings + "language=german\n" + windowpos("\n"));
    EXPECT_EQ(log_messages(log), "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
    EXPECT_EQ(headless().ClipboardViewerHead(), behind);
}

// The user who answers Yes, and a session that ends, both leave without saving: the file (here
// a link the file system refuses to write through) stays as it was.
struct RefusedWayOut {
    const char* name;
    bool session_end;        // logout or shutdown rather than the tray menu's Exit
    const char* language;    // of the question
    std::string box;         // the box's text, {1} for the file's path; none at a session end
    // Without the path: the test appends `ini` and a line break. Empty means that nothing is
    // logged about the failure.
    std::string log_before_shutdown;  // what the log says of the failure
};

void PrintTo(const RefusedWayOut& row, std::ostream* os) { *os << row.name; }

// SettingsAtExit already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusedWriteWayOut : public SettingsAtExit, public ::testing::WithParamInterface<RefusedWayOut> {};

TEST_P(RefusedWriteWayOut, EndsTheProgramAndLeavesTheFileAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file system that refuses a write for real: /proc";
#endif
    const RefusedWayOut& row = GetParam();
    write_file(ini, std::string("[Zorvek]\nsave_settings=1\ndebug=1\nlanguage=") + row.language +
                        "\nlogfile=" + log + "\n");
    headless().answer_yes = true;
    // The script is set here rather than through run(), which ends with close() and would ask its
    // question in the session-end row too.
    headless().loop_script = [&] {
        headless().UserSetBounds(*Form1, 300, 40, 250, 90);
        std::filesystem::remove(ini);
        std::filesystem::create_symlink("/proc/self/telquorin.INI", ini);
        if (row.session_end)
            EXPECT_TRUE(headless().EndSession());
        else
            close();
    };
    telquorin_main();
    EXPECT_TRUE(headless().terminated);
    if (row.box.empty()) {
        EXPECT_TRUE(headless().error_boxes.empty());
    } else {
        ASSERT_EQ(headless().error_boxes.size(), 1u);
        EXPECT_EQ(headless().error_boxes[0].text, fill_placeholders(row.box, {ini}));
    }
    // is_symlink and read_symlink look at the link itself, so a save that replaced it with a
    // regular file would be caught.
    EXPECT_TRUE(std::filesystem::is_symlink(ini));
    EXPECT_EQ(std::filesystem::read_symlink(ini), "/proc/self/telquorin.INI");
    // After a Yes the log goes straight on to ProgShutdown. At a session end the line "Unable to
    // write to " with the path of `ini` stands before it.
    EXPECT_EQ(log_messages(log), "ProgStart\n0 valid TELS found in INI\n 5038\n" +
                                     (row.log_before_shutdown.empty() ? "" : row.log_before_shutdown + ini + "\n") +
                                     "ProgShutdown\n");
}

// The two exits differ in the language of the question. The session end has an empty box text, so
// the test requires that no box appears at all, and the failure goes to the log instead.
INSTANTIATE_TEST_SUITE_P(
    Ways, RefusedWriteWayOut,
    ::testing::Values(
        RefusedWayOut{"exit_answered_yes_in_english", false, "english",
                      "Unable to write to {1}\n\nQuit without saving the settings?", ""},
        RefusedWayOut{"exit_answered_yes_in_german", false, "german",
                      "{1} kann nicht geschrieben werden.\n\nOhne Speichern der Einstellungen beenden?", ""},
        RefusedWayOut{"session_end_logs_the_failure_and_ends", true, "english", "", "Unable to write to "}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
