#include <gtest/gtest.h>

#include <stdexcept>

#include "app/entry.h"
#include "app/program.h"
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
        use_clock(clock);
    }

    void settings(const std::string& zorvek_extra, const std::string& rest = "") {
        write_file(dir / "telquorin.INI", "[Zorvek]\ndebug=1\nlogfile=" + log() + "\n" + zorvek_extra + rest);
    }
    std::string log() const { return dir / "Telquorin.log"; }

    // Starts the program; the user asks it to close as soon as the message loop runs.
    int run_and_close() {
        headless().loop_script = [] {
            run_guarded([] { Form1->Close(); });
        };
        return telquorin_main();
    }

    TempDir dir;
    FixedClock clock{2026, 12, 15, 8, 30};
};

const std::string three_profiles =
    "[TEL1]\ntel_buttonlabel=A\ntel_nr=1\ntel_from=SIP/1\n"
    "[TEL2]\ntel_buttonlabel=B\ntel_nr=2\ntel_from=SIP/2\n"
    "[TEL3]\ntel_buttonlabel=C\ntel_nr=3\ntel_from=SIP/3\n";

TEST_F(Startup, LogsThreeLinesInOrderThenShutdown) {
    settings("asterisk_host=10.0.0.5\n", three_profiles);
    EXPECT_EQ(run_and_close(), 0);
    EXPECT_EQ(log_messages(log()),
              "ProgStart\n"
              "3 valid TELS found in INI\n"
              "10.0.0.5 5038\n"
              "ProgShutdown\n");
    EXPECT_TRUE(headless().error_boxes.empty());
}

TEST_F(Startup, EmptyManagerAddressLeadsTheLineWithABlank) {
    settings("");
    run_and_close();
    EXPECT_EQ(log_messages(log()), "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

TEST_F(Startup, WithoutSettingsFileNothingIsLogged) {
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
    EXPECT_TRUE(file_exists(dir / "telquorin.INI"));
}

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
    EXPECT_TRUE(headless().loop_ran);
    EXPECT_EQ(Form1, nullptr);  // freed at the end of the run
}

TEST_F(Startup, StayOnTopPlacesTheWindowOnceWithoutMovingIt) {
    settings("stay_on_top=1\n");
    run_and_close();
    ASSERT_EQ(headless().window_pos_calls.size(), 1u);
    EXPECT_EQ(headless().window_pos_calls[0].insert_after, HWND_TOPMOST);
    EXPECT_EQ(headless().window_pos_calls[0].flags, 19u);
}

TEST_F(Startup, FailedConstructionShowsTheErrorAndExitsWithZero) {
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
    EXPECT_EQ(headless().error_boxes[0].text, "");
}

TEST_F(Startup, HandlerExceptionIsShownAndTheProgramCarriesOn) {
    settings("");
    headless().loop_script = [] {
        Form1->Button2->OnClick = [](TObject*) { throw Exception("Keine Adresse angegeben"); };
        headless().Click(*Form1->Button2);
        EXPECT_EQ(headless().error_boxes.size(), 1u);
        run_guarded([] { Form1->Close(); });
    };
    EXPECT_EQ(telquorin_main(), 0);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_EQ(headless().error_boxes[0].caption, "Telquorin");
    EXPECT_EQ(headless().error_boxes[0].text, "Keine Adresse angegeben");
    EXPECT_NE(log_messages(log()).find("ProgShutdown"), std::string::npos);
}

TEST_F(Startup, SessionEndQueryRunsTheCloseHandler) {
    settings("");
    headless().loop_script = [] {
        EXPECT_EQ(headless().Send(Form1->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
        EXPECT_FALSE(headless().terminated);  // the shutdown may still be cancelled
        headless().Send(Form1->Handle(), WM_ENDSESSION, 1, 0);
        EXPECT_TRUE(headless().terminated);
    };
    EXPECT_EQ(telquorin_main(), 0);
    EXPECT_EQ(log_messages(log()), "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

TEST_F(Startup, ASecondCopyStartsToo) {
    settings("");
    EXPECT_EQ(run_and_close(), 0);
    fresh_program(dir / "telquorin");
    EXPECT_EQ(run_and_close(), 0);
    EXPECT_EQ(log_messages(log()),
              "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n"
              "ProgStart\n0 valid TELS found in INI\n 5038\nProgShutdown\n");
}

}  // namespace
