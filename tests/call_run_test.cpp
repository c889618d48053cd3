// One dial carried by CallRun against the manager listener on 127.0.0.1: what it reports, in
// which order, and the record it hands back at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "calls/call_run.h"
#include "calls/dial_texts.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

// Every report as one line: "log: ...", "step: ...", "queued", "ended".
struct Recorder : CallListener {
    std::vector<std::string> reports;
    // Set by CallEnded; the test pumps the desktop until it turns true.
    bool ended = false;
    CallRecord record;
    CallTrouble trouble;
    const CallRun* run = nullptr;  // the run reporting here

    void CallStarted() override { reports.push_back("started"); }
    void CallLogLine(const std::string& line) override {
        // The script's copy stands as its first line.
        reports.push_back("log: " + line.substr(0, line.find('\r')));
    }
    // In the caption's English words, for the host the run dials.
    void CallStep(DialStep step) override {
        // Needs `run` to point at the reporting run: the recorder is built before the run, so the
        // test sets the pointer before Start().
        reports.push_back("step: " + step_caption(step, run->Request().host, Language::English));
    }
    // Comes while the outcome is still open: the record already says queued, but its outcome is
    // Pending.
    void CallQueued(const CallRecord& r) override {
        EXPECT_TRUE(r.queued);
        EXPECT_EQ(r.outcome, CallOutcome::Pending);
        reports.push_back("queued");
    }
    // Keeps copies of the final record and trouble, which the test checks after the pump has
    // returned.
    void CallEnded(const CallRecord& r, const CallTrouble& t) override {
        reports.push_back("ended");
        ended = true;
        record = r;
        trouble = t;
    }
};

// One listener set-up and what the run must hand back. A non-empty login_refusal also picks the
// shorter list of expected reports, since such a run never gets as far as dialling.
struct RunRow {
    const char* name;
    std::vector<std::string> listener_options;
    bool queued;
    CallOutcome outcome;
    std::string reason;
    std::string login_refusal;
    ManagerTrouble connection;  // what the connection ran into
};
// GoogleTest finds this by the type's namespace and prints the row's name instead of its raw
// bytes.
void PrintTo(const RunRow& r, std::ostream* os) { *os << r.name; }

class CallRunDial : public ::testing::TestWithParam<RunRow> {};

// Runs a real listener process and a real connection, with the headless desktop's pump driving the
// run, then compares the whole sequence of reports rather than picking out single ones.
TEST_P(CallRunDial, ReportsEachStepAndHandsBackTheRecord) {
    const RunRow& row = GetParam();
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(), row.listener_options);
    Recorder recorder;
    CallRun run(recorder);
    recorder.run = &run;
    // Bounds the row whose outcome never comes to half a second, well inside the ten seconds the
    // pump allows.
    run.outcome_wait = std::chrono::milliseconds(500);
    CallRequest request;
    request.host = "127.0.0.1";
    request.port = listener.port();
    request.account = {"dialer", "from-internal"};
    request.secret = "s3cret";
    request.profile.label = "Desk";
    request.profile.channel = "SIP/201";
    // Neither 0 nor 1, so a record that lost the index and kept a default would show.
    request.profile_index = 2;
    request.number = "49301234567";
    // Lower bound for the record's time; the upper one is read after the run, so no exact moment
    // has to be guessed.
    const auto before = std::chrono::system_clock::now();
    run.Start(request);
    EXPECT_TRUE(run.Running());
    ASSERT_TRUE(headless().PumpUntil([&] { return recorder.ended; }, 10000));
    EXPECT_FALSE(run.Running());

    // Each log line comes ahead of its step. A refused login gives 5 + 3 = 8 reports; a queued
    // call gives 5 + 2 + 1 + 3 = 11. The outcome has no report of its own, so answered, busy and
    // never told share one list.
    std::vector<std::string> expected = {"started", "log: Connecting 127.0.0.1", "step: Connecting 127.0.0.1",
                                         "log: Connected to 127.0.0.1", "step: Connected"};
    if (row.login_refusal.empty()) {
        expected.insert(expected.end(), {"log: Action: login", "log: Dial from SIP/201 to 49301234567"});
        if (row.queued) expected.push_back("queued");
    }
    expected.insert(expected.end(), {"log: Disconnected", "step: Disconnected", "ended"});
    EXPECT_EQ(recorder.reports, expected);

    // These fields come from the request, so they hold even where the login was refused and
    // nothing was dialled.
    const CallRecord& record = recorder.record;
    EXPECT_EQ(record.number, "49301234567");
    EXPECT_EQ(record.profile, 2);
    EXPECT_EQ(record.profile_label, "Desk");
    EXPECT_EQ(record.channel, "SIP/201");
    EXPECT_EQ(record.Phone(), "Desk");
    EXPECT_EQ(record.direction, CallDirection::Outgoing);
    EXPECT_GE(record.time, before);
    EXPECT_LE(record.time, std::chrono::system_clock::now());
    EXPECT_EQ(record.queued, row.queued);
    EXPECT_EQ(record.outcome, row.outcome);
    EXPECT_EQ(record.reason, row.reason);
    EXPECT_EQ(recorder.trouble.login_refusal, row.login_refusal);
    EXPECT_EQ(recorder.trouble.connection.trouble, row.connection);
}

// A refused login is not a connection trouble: its row expects the manager's text and
// ManagerTrouble::None. A missing outcome is the reverse, NoAnswer on a call that was queued. The
// reason stays text, as "5" given to --reason comes back as "5".
INSTANTIATE_TEST_SUITE_P(
    Rows, CallRunDial,
    ::testing::ValuesIn(std::vector<RunRow>{
        {"answered", {}, true, CallOutcome::Answered, "4", "", ManagerTrouble::None},
        {"busy", {"--reason", "5"}, true, CallOutcome::Busy, "5", "", ManagerTrouble::None},
        // Queued, but the outcome never came within the wait.
        {"outcome_never_told", {"--no-events"}, true, CallOutcome::Pending, "", "", ManagerTrouble::NoAnswer},
        {"login_refused", {"--refuse-login"}, false, CallOutcome::Pending, "", "Authentication failed",
         ManagerTrouble::None},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A label-less profile is named by its channel.
TEST(CallRecordPhone, IsTheLabelOrElseTheChannel) {
    CallRecord record;
    // With no label set the channel stands in; once a label is there it wins, though the channel
    // is still set.
    record.channel = "SIP/201";
    EXPECT_EQ(record.Phone(), "SIP/201");
    record.profile_label = "Desk";
    EXPECT_EQ(record.Phone(), "Desk");
}

}  // namespace
