// The recent calls as the user meets them: the program on the headless desktop against the
// manager listener, which plays calls that ring an own phone and answers dials. The list,
// newest first and kept current while open; a row dialled back through the dialling rules; its
// number copied; the missed-call notice that opens the list; the calls file across starts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "calls/call_list.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

using std::chrono::milliseconds;

class RecentCalls : public ::testing::Test {
protected:
    void SetUp() override { fresh_program(dir / "telquorin"); }
    void TearDown() override { Stop(); }

    // The program with the listener as its PBX and `more` settings first.
    void Start(const std::vector<std::string>& listener_options, const std::string& more = "") {
        if (!listener) listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(), listener_options);
        write_file(ini(), "[Zorvek]\n" + more + "watch_calls=1\nasterisk_host=127.0.0.1\nasterisk_port=" +
                              std::to_string(listener->port()) +
                              "\nuser=dialer\nsecret=s3cret\ndebug=1\nlanguage=english\nlogfile=" + log() +
                              "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n"
                              "[TEL2]\ntel_buttonlabel=Lab\ntel_nr=202\ntel_from=Local/202@phones\n");
        ::chmod(ini().c_str(), 0600);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        SessionTimes times;
        times.first_spread = milliseconds(0);
        RunningProgram->Session.SetTimes(times);
        RunningProgram->WatchCalls();
        RunningProgram->Call.outcome_wait = milliseconds(1500);
        Form1->tel_to = "";
    }
    void Stop() {
        program.reset();
        app.reset();
    }
    std::string log() const { return dir / "Telquorin.log"; }
    std::string ini() const { return dir / "telquorin.INI"; }
    std::string calls() const { return dir / "telquorin.calls"; }
    bool PumpUntilLogged(const std::string& line) {
        return headless().PumpUntil([&] { return log_messages(log()).find(line + "\n") != std::string::npos; }, 10000);
    }
    void Dial(const std::string& number) {
        Form1->tel_selected = 1;
        Form1->tel_to = number;
        headless().Click(*Form1->Button2);
        ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    }
    TRecentCallsForm* List() const { return RunningProgram->RecentForm; }
    bool ListShown() const { return List() && List()->Visible(); }
    // The rows without their times: what became of the call, number, name, phone.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (const auto& row : headless().Shown(List()->CallList->Handle())->rows)
            out.push_back(row.at(1) + "|" + row.at(2) + "|" + row.at(3) + "|" + row.at(4));
        return out;
    }

    TempDir dir;
    std::unique_ptr<ListenerProcess> listener;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

TEST_F(RecentCalls, TheMissedNoticeOpensTheListAndARowIsDialledBackThroughTheRules) {
    Start({"--incoming", "Local/202@phones|0309876||ANSWER", "--incoming", "SIP/201|+49 30 1234567|Alice Example|NOANSWER",
           "--incoming-after", "100"},
          "international_prefix=00\ncountry_code=49\nnational_prefix=0\n");
    ASSERT_TRUE(PumpUntilLogged("Missed +49 30 1234567")) << log_messages(log());

    // The missed call's notice opens the list; the window's first row is that call.
    ASSERT_TRUE(headless().ClickNotice());
    ASSERT_TRUE(ListShown());
    EXPECT_EQ(List()->Caption(), "Recent calls");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Missed|+49 30 1234567|Alice Example|Desk",
                                                "Incoming, answered|0309876||Lab"}));
    const std::string time = headless().Shown(List()->CallList->Handle())->rows.at(0).at(0);
    EXPECT_EQ(time.size(), 16u) << time;  // 2026-12-18 09:05
    headless().UserClose(*List());
    EXPECT_FALSE(ListShown());

    // A later notice of another kind opens nothing.
    ASSERT_NO_FATAL_FAILURE(Dial("0305555"));
    ASSERT_TRUE(headless().ClickNotice());
    EXPECT_FALSE(ListShown());

    // The tray's item before Settings opens it, the dial on top.
    ASSERT_EQ(Form1->PopupMenu1->Items.at(2), Form1->TrayMenuRecent);
    EXPECT_EQ(Form1->TrayMenuRecent->Caption(), "Recent calls\xE2\x80\xA6");
    headless().menu_choice = 2;
    headless().TrayMouse(WM_RBUTTONDOWN);
    ASSERT_TRUE(ListShown());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Outgoing, answered|0305555||Desk",
                                                "Missed|+49 30 1234567|Alice Example|Desk",
                                                "Incoming, answered|0309876||Lab"}));

    // A double-click dials the caller as a typed number, with the dialling rules; the list,
    // still open, gains that dial on top and keeps the caller selected.
    headless().DoubleClickRow(*List()->CallList, 1);
    EXPECT_EQ(RunningProgram->Call.Request().number, "0301234567");
    EXPECT_EQ(Form1->Edit1->Text(), "+49 30 1234567");
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    EXPECT_EQ(Rows().at(0), "Outgoing, answered|0301234567||Desk");  // as dialled
    EXPECT_EQ(List()->CallList->ItemIndex(), 2);
    EXPECT_EQ(headless().Shown(List()->CallList->Handle())->item_index, 2);

    // Enter dials the selected row as well.
    headless().PressKey(*List(), '\r');
    EXPECT_TRUE(RunningProgram->Dialing());
    EXPECT_EQ(RunningProgram->Call.Request().number, "0301234567");
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    EXPECT_EQ(listener->Lines("[1] originate").size(), 3u) << listener->Output();

    // The row's menu copies the number for pasting elsewhere; the field keeps its own.
    Form1->ShowNumber("0301111", false);
    headless().menu_choice = 0;
    headless().RightClickRow(*List()->CallList, 4);
    ASSERT_FALSE(headless().menus_shown.empty());
    EXPECT_EQ(headless().menus_shown.back().captions, std::vector<std::string>{"Copy number"});
    std::string copied;
    ASSERT_TRUE(headless().ReadCopiedText(copied));
    EXPECT_EQ(copied, "0309876");
    EXPECT_EQ(Form1->Edit1->Text(), "0301111");
}

// A call that ends while the list is open adds its row on top; the rest of the list is not drawn
// anew (hundreds of rows, at every call of a burst). The selected call stays selected until
// its row goes past keep_calls.
TEST_F(RecentCalls, ACallThatEndsWhileTheListIsOpenAddsOnlyItsRow) {
    Start({}, "keep_calls=2\n");
    ASSERT_NO_FATAL_FAILURE(Dial("0301"));
    RunningProgram->OpenRecentCalls();
    ASSERT_TRUE(ListShown());
    headless().ClickRow(*List()->CallList, 0);
    const int drawn_whole = headless().Shown(List()->CallList->Handle())->list_shown_whole;

    ASSERT_NO_FATAL_FAILURE(Dial("0302"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Outgoing, answered|0302||Desk", "Outgoing, answered|0301||Desk"}));
    EXPECT_EQ(headless().Shown(List()->CallList->Handle())->item_index, 1);

    ASSERT_NO_FATAL_FAILURE(Dial("0303"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Outgoing, answered|0303||Desk", "Outgoing, answered|0302||Desk"}));
    EXPECT_EQ(List()->CallList->ItemIndex(), -1) << "the selected call went past keep_calls";
    EXPECT_EQ(headless().Shown(List()->CallList->Handle())->item_index, -1);
    EXPECT_EQ(headless().Shown(List()->CallList->Handle())->list_shown_whole, drawn_whole);
}

// The file beside the settings file carries the list to the next start; its lines that are not
// this version's calls are counted in the log; keep_calls=0 removes it.
TEST_F(RecentCalls, TheListOutlivesTheProgramAndKeepCallsZeroRemovesIt) {
    CallRecord before;
    before.number = "0301000";
    before.time = std::chrono::system_clock::now() - std::chrono::hours(1);
    before.direction = CallDirection::Incoming;
    before.outcome = CallOutcome::Busy;
    before.queued = true;
    write_file(calls(), call_line(before) + "TQC9\tfrom a later version\n" + "TQC1\t12");
    ::chmod(calls().c_str(), 0600);
    Start({}, "language=german\n");
    EXPECT_NE(log_messages(log()).find("Calls file: 2 lines skipped\n"), std::string::npos) << log_messages(log());
    ASSERT_TRUE(PumpUntilLogged("Watching calls on 127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(Dial("0302000"));
    Stop();

    Start({}, "language=german\n");
    RunningProgram->OpenRecentCalls();
    ASSERT_TRUE(ListShown());
    EXPECT_EQ(List()->Caption(), "Letzte Anrufe");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Abgehend, angenommen|0302000||Desk",
                                                "Verpasst|0301000||"}));
    Stop();

    Start({}, "keep_calls=0\n");
    EXPECT_FALSE(file_exists(calls()));
    RunningProgram->OpenRecentCalls();
    EXPECT_TRUE(Rows().empty());
}

// A calls file that cannot be written (here a folder stands in its place) is told once, in
// plain words; the list still shows the calls until the program ends.
TEST_F(RecentCalls, AFileThatCannotBeWrittenIsToldOnce) {
    std::filesystem::create_directory(calls());
    Start({});
    ASSERT_TRUE(PumpUntilLogged("Watching calls on 127.0.0.1"));
    ASSERT_NO_FATAL_FAILURE(Dial("0302000"));
    ASSERT_NO_FATAL_FAILURE(Dial("0302001"));
    const std::string told = "Telquorin could not write the recent calls to " + calls() +
                             ". Check that this file may be written to; to keep no calls, set keep_calls=0 in the "
                             "[Zorvek] section of the settings file.";
    int times = 0;
    for (const auto& b : headless().balloons) times += b.text == told;
    EXPECT_EQ(times, 1);
    EXPECT_NE(log_messages(log()).find("Calls file not written: " + calls() + "\n"), std::string::npos);
    RunningProgram->OpenRecentCalls();
    EXPECT_EQ(Rows().size(), 2u);
}

}  // namespace
