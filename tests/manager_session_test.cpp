// The standing manager session over real connections on 127.0.0.1: against a scripted manager
// (each connection runs a script of what the manager sends and when) for the losses and the bad
// input a PBX can give, and against the manager listener for a dial carried on the session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calls/call_run.h"
#include "manager/manager_session.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

using std::chrono::milliseconds;

const char kGreeting[] = "Asterisk Call Manager/11.0.0\r\n";
const char kLoggedIn[] = "Response: Success\r\nMessage: Authentication accepted\r\n\r\n";

// One connection as the script sees it: what it may read and send.
struct Peer {
    int fd;
    int n;  // the connection's number, from 1
    bool Send(const std::string& text) const {
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t sent = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }
    // Reads until `wanted` has come (true) or the client closed (false).
    bool ReadUntil(const std::string& wanted, std::string* got = nullptr) const {
        std::string all;
        char buffer[4096];
        while (all.find(wanted) == std::string::npos) {
            ssize_t got_now = ::recv(fd, buffer, sizeof buffer, 0);
            if (got_now <= 0) return false;
            all.append(buffer, static_cast<std::size_t>(got_now));
        }
        if (got) *got = all;
        return true;
    }
    // Reads until the client closes.
    void Drain() const {
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
    // Greets and answers the login; the login's text in `login`.
    bool LogIn(std::string* login = nullptr) const {
        return Send(kGreeting) && ReadUntil("\r\n\r\n", login) && Send(kLoggedIn);
    }
};

// A manager on a free port of 127.0.0.1 whose every connection runs `script`, each in a thread
// of its own; the connection closes when the script returns.
class ScriptedManager {
public:
    explicit ScriptedManager(std::function<void(const Peer&)> script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        socklen_t len = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
        port_ = ntohs(at.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~ScriptedManager() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int c : open_) ::shutdown(c, SHUT_RDWR);
        }
        for (std::thread& t : connections_) t.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    int Connections() const { return count_; }

private:
    void Accept() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            const int n = ++count_;
            std::lock_guard<std::mutex> lock(mutex_);
            open_.push_back(c);
            connections_.emplace_back([this, c, n] {
                script_(Peer{c, n});
                ::shutdown(c, SHUT_RDWR);
                ::close(c);
            });
        }
    }

    std::function<void(const Peer&)> script_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;  // last: started once everything else stands
};

// Each report as a line; the events' names and every block's first field.
struct SessionRecorder : SessionListener {
    std::vector<std::string> reports;
    std::vector<milliseconds> pauses;
    int ups = 0;
    std::vector<ManagerBlock> blocks;
    void SessionUp() override {
        ++ups;
        reports.push_back("up");
    }
    void SessionDown(const ManagerResult& why, bool was_up, milliseconds pause) override {
        reports.push_back(std::string(was_up ? "lost " : "failed ") + std::to_string(static_cast<int>(why.trouble)));
        pauses.push_back(pause);
    }
    void SessionLoginRefused(const std::string& message) override { reports.push_back("refused: " + message); }
    void SessionBlock(const ManagerBlock& block) override { blocks.push_back(block); }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const ManagerBlock& b : blocks) names.push_back(b.Get("Event"));
        return names;
    }
};

// Short times; the random share is always its most, so that pauses can be told exactly.
SessionTimes quick_times() {
    SessionTimes t;
    t.ping_every = milliseconds(100);
    t.ping_wait = milliseconds(150);
    t.login_wait = milliseconds(500);
    t.first_spread = milliseconds(20);
    t.backoff_first = milliseconds(40);
    t.backoff_max = milliseconds(160);
    t.random = [](long long most) { return most; };
    return t;
}

SessionAccount account_at(int port) {
    SessionAccount a;
    a.host = "127.0.0.1";
    a.port = port;
    a.user = "desk201";
    a.secret = "s3cret";
    a.action_prefix = "t201-";
    return a;
}

TEST(ManagerSession, BackoffDoublesUpToItsLimit) {
    ManagerSession session(quick_times());
    const long long expected[] = {40, 80, 160, 160, 160};
    for (unsigned failed = 1; failed <= 5; ++failed) EXPECT_EQ(session.Backoff(failed).count(), expected[failed - 1]);
    // The program's own: 1, 2, 4 ... 60 s.
    ManagerSession standard;
    EXPECT_EQ(standard.Backoff(1), milliseconds(1000));
    EXPECT_EQ(standard.Backoff(3), milliseconds(4000));
    EXPECT_EQ(standard.Backoff(7), milliseconds(60000));
    EXPECT_EQ(standard.Backoff(1000), milliseconds(60000));
}

// The login asks for call events alone and carries the session's ActionID; once up, Pings go
// out and their answers keep the session standing without reaching the listener.
TEST(ManagerSession, LogsInForCallEventsAndKeepsItselfAlive) {
    std::string login;
    std::atomic<int> pings{0};
    ScriptedManager manager([&](const Peer& p) {
        if (!p.LogIn(&login)) return;
        std::string got;
        for (int i = 0; i < 3 && p.ReadUntil("\r\n\r\n", &got); ++i) {
            const std::size_t id = got.find("ActionID: ");
            if (got.find("Action: Ping") == std::string::npos || id == std::string::npos) return;
            ++pings;
            p.Send("Response: Success\r\n" + got.substr(id, got.find("\r\n", id) + 2 - id) + "Ping: Pong\r\n\r\n");
        }
        p.Drain();
    });
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    session.Start(account_at(manager.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return pings >= 3; }, 5000));
    headless().PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(session.Up());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"up"});
    EXPECT_TRUE(recorder.blocks.empty());
    EXPECT_EQ(login, "Action: Login\r\nActionID: t201-1\r\nUsername: desk201\r\nSecret: s3cret\r\nEvents: call\r\n\r\n");
    EXPECT_EQ(manager.Connections(), 1);
}

// The answer to the last Ping among what the manager read; "" when there is none.
std::string pong_for_last_ping(const std::string& got) {
    const std::size_t ping = got.rfind("Action: Ping\r\n");
    const std::size_t id = ping == std::string::npos ? ping : got.find("ActionID: ", ping);
    if (id == std::string::npos) return std::string();
    return "Response: Success\r\n" + got.substr(id, got.find("\r\n", id) + 2 - id) + "Ping: Pong\r\n\r\n";
}

// The keep-alive takes whatever the manager sends as a sign of life: a session stays up while
// events come, however long its Ping's answer stands behind them, and is given up once the
// manager falls silent with its Ping unanswered; it then comes back on a new connection after the
// pause of a first failure, since it stood only briefly. The Ping waits 150 ms; the events come
// every 30 ms for 600 ms.
struct KeepAliveRow {
    const char* name;
    bool answers_after_the_events;  // else the manager answers no Ping on its first connection
    bool closes_at_last;            // after the events: closes (else stays silent, connected)
    std::string lost;               // how the first connection ends, "" for not at all
};
void PrintTo(const KeepAliveRow& r, std::ostream* os) { *os << r.name; }

class ManagerSessionKeepAlive : public ::testing::TestWithParam<KeepAliveRow> {};

TEST_P(ManagerSessionKeepAlive, TakesAnyTrafficAsLife) {
    const KeepAliveRow& row = GetParam();
    constexpr int kEvents = 20;
    std::atomic<int> pongs_after_events{0};
    ScriptedManager manager([&](const Peer& p) {
        std::string got;
        if (!p.LogIn()) return;
        if (p.n > 1) return p.Drain();
        if (!p.ReadUntil("Action: Ping", &got)) return;
        for (int i = 0; i < kEvents; ++i) {
            if (!p.Send("Event: Newstate\r\nChannel: PJSIP/300-1\r\n\r\n")) return;
            std::this_thread::sleep_for(milliseconds(30));
        }
        if (row.closes_at_last) return;
        if (!row.answers_after_the_events) return p.Drain();
        // Every Ping sent meanwhile has waited behind the events; the first answer covers them.
        std::string pong = pong_for_last_ping(got);
        while (p.Send(pong)) {
            ++pongs_after_events;
            if (!p.ReadUntil("Action: Ping", &got)) return;
            pong = pong_for_last_ping(got);
        }
    });
    struct Recorder : SessionRecorder {
        std::size_t events_before_loss = 0;
        void SessionDown(const ManagerResult& why, bool was_up, milliseconds pause) override {
            if (reports.size() == 1) events_before_loss = blocks.size();
            SessionRecorder::SessionDown(why, was_up, pause);
        }
    } recorder;
    ManagerSession session(quick_times());
    session.Start(account_at(manager.port()), recorder);
    if (row.lost.empty()) {
        ASSERT_TRUE(headless().PumpUntil([&] { return pongs_after_events >= 3; }, 10000));
        EXPECT_TRUE(session.Up());
        EXPECT_EQ(recorder.reports, std::vector<std::string>{"up"});
        EXPECT_EQ(manager.Connections(), 1);
    } else {
        ASSERT_TRUE(headless().PumpUntil([&] { return recorder.ups == 2; }, 10000));
        ASSERT_GE(recorder.reports.size(), 3u);
        EXPECT_EQ(recorder.reports[1], row.lost);
        EXPECT_EQ(recorder.pauses.front(), milliseconds(60));
        EXPECT_EQ(recorder.events_before_loss, static_cast<std::size_t>(kEvents));
    }
    // The answers to the Pings are the session's own.
    EXPECT_EQ(recorder.EventNames(), std::vector<std::string>(kEvents, "Newstate"));
}

INSTANTIATE_TEST_SUITE_P(
    Managers, ManagerSessionKeepAlive,
    ::testing::ValuesIn(std::vector<KeepAliveRow>{
        {"AnswerBehindABurstOfEvents", true, false, ""},
        {"NoAnswerAndSilentAfterTheEvents", false, false,
         "lost " + std::to_string(static_cast<int>(ManagerTrouble::NoAnswer))},
        {"NoAnswerAndClosedAfterTheEvents", false, true,
         "lost " + std::to_string(static_cast<int>(ManagerTrouble::ConnectionLost))},
    }),
    [](const ::testing::TestParamInfo<KeepAliveRow>& i) { return std::string(i.param.name); });

// Attempts that fail wait longer each time, up to the limit; a login that works starts the
// count anew.
TEST(ManagerSession, FailedAttemptsBackOff) {
    ScriptedManager manager([&](const Peer& p) {
        if (p.n <= 4) return;  // closed before the greeting, as a PBX with too many logins pending
        if (p.LogIn()) p.Drain();
    });
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    session.Start(account_at(manager.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return recorder.ups == 1; }, 5000));
    // 40, 80, 160, 160, each with half of it added.
    EXPECT_EQ(recorder.pauses, (std::vector<milliseconds>{milliseconds(60), milliseconds(120), milliseconds(240),
                                                          milliseconds(240)}));
    EXPECT_EQ(session.Counts().attempts, 5u);
}

// A manager that takes the login and then closes: a session that ends soon after its login is
// a failed attempt, and the pauses grow as they do for attempts that never log in. One that
// stood for a while comes back after the first pause. The session's clock moves only when the
// rows say so.
struct ShortSessionRow {
    const char* name;
    milliseconds up_for;  // how long each session stands by the session's clock
    std::vector<milliseconds> pauses;
};
void PrintTo(const ShortSessionRow& r, std::ostream* os) { *os << r.name; }

class ManagerSessionEnding : public ::testing::TestWithParam<ShortSessionRow> {};

TEST_P(ManagerSessionEnding, PausesAsTheSessionStood) {
    const ShortSessionRow& row = GetParam();
    ScriptedManager manager([&](const Peer& p) { p.LogIn(); });
    std::chrono::steady_clock::time_point now{};
    struct Recorder : SessionRecorder {
        std::function<void()> on_up;
        void SessionUp() override {
            SessionRecorder::SessionUp();
            on_up();
        }
    } recorder;
    recorder.on_up = [&] { now += row.up_for; };
    SessionTimes times = quick_times();
    times.steady_after = milliseconds(60000);
    times.now = [&] { return now; };
    ManagerSession session(times);
    session.Start(account_at(manager.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return recorder.pauses.size() >= row.pauses.size(); }, 10000));
    session.Stop();
    recorder.pauses.resize(row.pauses.size());
    EXPECT_EQ(recorder.pauses, row.pauses);
    EXPECT_EQ(recorder.ups, static_cast<int>(row.pauses.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Managers, ManagerSessionEnding,
    ::testing::ValuesIn(std::vector<ShortSessionRow>{
        // 40, 80, 160, 160, each with half of it added.
        {"ClosedAtOnceAfterTheLogin", milliseconds(0),
         {milliseconds(60), milliseconds(120), milliseconds(240), milliseconds(240)}},
        {"ClosedJustBeforeTheSessionCountsAsSteady", milliseconds(59999),
         {milliseconds(60), milliseconds(120), milliseconds(240)}},
        {"ClosedOnceTheSessionStood", milliseconds(60000), {milliseconds(20), milliseconds(20), milliseconds(20)}},
    }),
    [](const ::testing::TestParamInfo<ShortSessionRow>& i) { return std::string(i.param.name); });

TEST(ManagerSession, RefusedLoginIsToldAndTriedAgainLater) {
    ScriptedManager manager([&](const Peer& p) {
        if (!p.Send(kGreeting) || !p.ReadUntil("\r\n\r\n")) return;
        p.Send("Response: Error\r\nMessage: Authentication failed\r\n\r\n");
    });
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    session.Start(account_at(manager.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return manager.Connections() >= 2; }, 5000));
    ASSERT_GE(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[0], "refused: Authentication failed");
    EXPECT_EQ(recorder.pauses.front(), milliseconds(60));
    EXPECT_FALSE(session.Up());
}

// With the challenge login the secret never crosses: the challenge is asked for, the login
// carries the key made from it, and a manager that gives no challenge is told as a refusal.
TEST(ManagerSession, ChallengeLoginSendsTheKeyNotTheSecret) {
    std::string challenge_request, login;
    ScriptedManager manager([&](const Peer& p) {
        if (!p.Send(kGreeting) || !p.ReadUntil("\r\n\r\n", &challenge_request)) return;
        if (!p.Send("Response: Success\r\nChallenge: 840385113\r\n\r\n") || !p.ReadUntil("\r\n\r\n", &login)) return;
        if (p.Send(kLoggedIn)) p.Drain();
    });
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    SessionAccount account = account_at(manager.port());
    account.key_for_challenge = [](const std::string& challenge) { return "key-of-" + challenge; };
    session.Start(account, recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return recorder.ups == 1; }, 5000));
    EXPECT_EQ(challenge_request, "Action: Challenge\r\nActionID: t201-1\r\nAuthType: MD5\r\n\r\n");
    EXPECT_EQ(login, "Action: Login\r\nActionID: t201-2\r\nAuthType: MD5\r\nUsername: desk201\r\n"
                     "Key: key-of-840385113\r\nEvents: call\r\n\r\n");
    EXPECT_TRUE(session.Up());
}

TEST(ManagerSession, RefusedChallengeIsToldAndTriedAgainLater) {
    std::string sent;
    ScriptedManager manager([&](const Peer& p) {
        std::string got;
        if (!p.Send(kGreeting) || !p.ReadUntil("\r\n\r\n", &got)) return;
        if (p.n == 1) sent = got;
        p.Send("Response: Error\r\nMessage: Must specify AuthType\r\n\r\n");
        p.Drain();
    });
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    SessionAccount account = account_at(manager.port());
    account.key_for_challenge = [](const std::string& challenge) { return "key-of-" + challenge; };
    session.Start(account, recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return manager.Connections() >= 2; }, 5000));
    ASSERT_GE(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0], "refused: Challenge refused: Must specify AuthType");
    EXPECT_EQ(sent.find("s3cret"), std::string::npos);
    EXPECT_FALSE(session.Up());
}

// What a manager may send that is no event: the session skips it, stays up, and the events
// around it arrive whole and in order.
struct InputRow {
    const char* name;
    std::function<bool(const Peer&)> send;  // after the login; the event "After" follows
    std::vector<std::string> events;        // the events' names the listener gets, but Newexten
    unsigned long long flood = 0;           // the Newexten events it gets
};
void PrintTo(const InputRow& r, std::ostream* os) { *os << r.name; }

std::string huge_block() {
    std::string b = "Event: VarSet\r\n";
    while (b.size() < 200 * 1024) b += "Variable: X=" + std::to_string(b.size()) + "\r\n";
    return b + "\r\n";
}

class ManagerSessionInput : public ::testing::TestWithParam<InputRow> {};

TEST_P(ManagerSessionInput, SkipsWhatIsNoEventAndStaysUp) {
    const InputRow& row = GetParam();
    ScriptedManager manager([&](const Peer& p) {
        if (!p.LogIn()) return;
        if (row.send(p) && p.Send("Event: After\r\n\r\n")) p.Drain();
    });
    struct Recorder : SessionRecorder {
        unsigned long long flood = 0;
        void SessionBlock(const ManagerBlock& block) override {
            if (block.Get("Event") == "Newexten")
                ++flood;
            else
                blocks.push_back(block);
        }
    } recorder;
    // This manager answers no Ping: none is due while it sends.
    SessionTimes times = quick_times();
    times.ping_every = milliseconds(60000);
    ManagerSession session(times);
    session.Start(account_at(manager.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil(
        [&] { return !recorder.blocks.empty() && recorder.blocks.back().Get("Event") == "After"; }, 20000));
    EXPECT_EQ(recorder.EventNames(), row.events);
    EXPECT_EQ(recorder.flood, row.flood);
    EXPECT_TRUE(session.Up());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"up"});
}

INSTANTIATE_TEST_SUITE_P(
    Input, ManagerSessionInput,
    ::testing::ValuesIn(std::vector<InputRow>{
        {"NoHeaderNames",
         [](const Peer& p) { return p.Send("just a line\r\nand another\r\n\r\nEvent: DialBegin\r\n\r\n"); },
         {"DialBegin", "After"}},
        {"EmptyLinesOnly", [](const Peer& p) { return p.Send("\r\n\r\n\r\n\r\n"); }, {"After"}},
        {"LoneLineFeeds", [](const Peer& p) { return p.Send("Event: DialEnd\nDialStatus: ANSWER\n\n"); },
         {"DialEnd", "After"}},
        {"BlockLargerThanTheLimit", [](const Peer& p) { return p.Send(huge_block() + "Event: DialBegin\r\n\r\n"); },
         {"DialBegin", "After"}},
        {"DrippedByteByByte",
         [](const Peer& p) {
             for (char c : std::string("Event: DialBegin\r\nDestChannel: PJSIP/201-1\r\n\r\n")) {
                 if (!p.Send(std::string(1, c))) return false;
                 std::this_thread::sleep_for(milliseconds(2));
             }
             return true;
         },
         {"DialBegin", "After"}},
        {"AFloodOfEvents",
         [](const Peer& p) {
             std::string chunk;
             for (int i = 0; i < 1000; ++i) chunk += "Event: Newexten\r\nChannel: PJSIP/300-1\r\nExten: 0301234567\r\n\r\n";
             for (int i = 0; i < 150; ++i)  // about 9 MiB
                 if (!p.Send(chunk)) return false;
             return true;
         },
         {"After"}, 150000},
    }),
    [](const ::testing::TestParamInfo<InputRow>& i) { return std::string(i.param.name); });

// A line without an end is no manager: the session drops the connection before the line grows
// its memory, and comes back on a new one.
TEST(ManagerSession, EndlessLineEndsTheConnectionNotTheSession) {
    ScriptedManager manager([&](const Peer& p) {
        if (!p.LogIn()) return;
        if (p.n > 1) return p.Drain();
        const std::string chunk(64 * 1024, 'x');
        for (int i = 0; i < 64 && p.Send(chunk); ++i) {
        }
    });
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    session.Start(account_at(manager.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return recorder.ups == 2; }, 10000));
    EXPECT_EQ(recorder.reports[1], "lost " + std::to_string(static_cast<int>(ManagerTrouble::NotManager)));
}

// Stopping logs off and closes; no attempt follows.
TEST(ManagerSession, StopLogsOffAndStaysDown) {
    std::string after_login;
    std::atomic<bool> closed{false};
    ScriptedManager manager([&](const Peer& p) {
        if (!p.LogIn()) return;
        p.ReadUntil("Action: Logoff\r\n\r\n", &after_login);
        closed = true;
    });
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    session.Start(account_at(manager.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return session.Up(); }, 5000));
    session.Stop();
    ASSERT_TRUE(headless().PumpUntil([&] { return closed.load(); }, 5000));
    headless().PumpUntil([] { return false; }, 200);
    EXPECT_NE(after_login.find("Action: Logoff"), std::string::npos);
    EXPECT_EQ(manager.Connections(), 1);
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"up"});
}

struct DialRecorder : CallListener {
    bool ended = false;
    CallRecord record;
    std::vector<std::string> lines;
    void CallStarted() override {}
    void CallLogLine(const std::string& line) override { lines.push_back(line.substr(0, line.find('\r'))); }
    void CallStep(DialStep) override {}
    void CallQueued(const CallRecord&) override {}
    void CallEnded(const CallRecord& r, const CallTrouble&) override {
        ended = true;
        record = r;
    }
};

// A dial on a session that is up: the originate goes out on it with the session's ActionID,
// with no second login, and its outcome comes from the session's events.
TEST(ManagerSession, CarriesADialWithoutASecondLogin) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path());
    struct Forward : SessionRecorder {
        CallRun* run = nullptr;
        void SessionBlock(const ManagerBlock& block) override { run->SessionBlock(block); }
    } forward;
    DialRecorder dial;
    CallRun run(dial);
    forward.run = &run;
    ManagerSession session(quick_times());
    session.Start(account_at(listener.port()), forward);
    ASSERT_TRUE(headless().PumpUntil([&] { return session.Up(); }, 5000));
    CallRequest request;
    request.host = "127.0.0.1";
    request.port = listener.port();
    request.account = {"desk201", "from-internal"};
    request.profile = {"Desk", 201, "PJSIP/201", ""};
    request.profile_index = 1;
    request.number = "0301234567";
    ASSERT_TRUE(run.StartOn(session, request));
    ASSERT_TRUE(headless().PumpUntil([&] { return dial.ended; }, 5000));
    EXPECT_TRUE(run.OnSession());
    EXPECT_TRUE(dial.record.queued);
    EXPECT_EQ(dial.record.outcome, CallOutcome::Answered);
    session.Stop();
    const std::string received = listener.Received(1);
    EXPECT_EQ(received.find("Action: login"), std::string::npos);
    EXPECT_EQ(received.find("Action: Login"), received.rfind("Action: Login"));
    EXPECT_NE(received.find("Action: originate\r\nActionID: t201-"), std::string::npos) << received;
    EXPECT_TRUE(listener.Lines("[2]").empty()) << listener.Output();
    ASSERT_FALSE(dial.lines.empty());
    EXPECT_EQ(dial.lines.front(), "Action: originate");
}

// The listener plays an incoming call to a session that logs in for call events.
TEST(ManagerSession, ListenerPlaysAnIncomingCall) {
    TempDir dir;
    ListenerProcess listener(manager_listener_exe(), dir.path(),
                             {"--incoming", "PJSIP/201|+49 30 1234567|Alice Example|NOANSWER", "--incoming-after", "50"});
    SessionRecorder recorder;
    ManagerSession session(quick_times());
    session.Start(account_at(listener.port()), recorder);
    ASSERT_TRUE(headless().PumpUntil([&] { return recorder.blocks.size() >= 2; }, 5000));
    EXPECT_EQ(recorder.EventNames(), (std::vector<std::string>{"DialBegin", "DialEnd"}));
    EXPECT_EQ(recorder.blocks[0].Get("CallerIDName"), "Alice Example");
    EXPECT_EQ(recorder.blocks[0].Get("DestChannel").rfind("PJSIP/201-", 0), 0u);
    EXPECT_EQ(recorder.blocks[1].Get("DialStatus"), "NOANSWER");
}

}  // namespace
