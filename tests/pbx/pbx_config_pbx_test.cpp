// The account that --pbx-config prints, pasted into the real PBX's manager.conf: the program
// dials through it as before, and a session of that account sees this desk's calls and no
// other desk's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/program.h"
#include "calls/pbx_config.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "pbx/pbx_process.h"
#include "test_support.h"

namespace {

// A header's value in one block, or "".
std::string header(const std::string& block, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const std::size_t at = ("\r\n" + block).find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t begin = at + key.size() - 2;
    return block.substr(begin, block.find("\r\n", begin) - begin);
}

// What a session was sent, counted by event and by the channel or ActionID each one names.
struct EventCount {
    std::map<std::string, int> by_name;
    std::vector<std::string> lines;  // "Event header=value" for each event, for failure messages
    int Matching(const std::string& event, const std::string& name, const std::string& value_start) const {
        int n = 0;
        for (const std::string& line : lines)
            if (line.rfind(event + " " + name + "=" + value_start, 0) == 0) ++n;
        return n;
    }
};

EventCount count_events(const std::vector<std::string>& blocks) {
    EventCount count;
    for (const std::string& block : blocks) {
        const std::string event = header(block, "Event");
        if (event.empty()) continue;
        ++count.by_name[event];
        const char* key = event == "OriginateResponse" ? "ActionID"
                          : event == "DialBegin" || event == "DialEnd" ? "DestChannel"
                                                                     : "Channel";
        count.lines.push_back(event + " " + key + "=" + header(block, key));
    }
    return count;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class PastedAccount : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PBX();
        fresh_program(dir / "telquorin");
    }
    void TearDown() override {
        program.reset();
        app.reset();
    }

    TempDir dir;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

TEST_F(PastedAccount, DialStillWorksAndOnlyThisDesksCallsAreSeen) {
    const std::string ini = dir / "telquorin.INI";
    write_file(ini, "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nasterisk_port=" +
                        std::to_string(shared_pbx()->port()) +
                        "\nuser=desk201\nsecret=desk201-secret\ncontext=dialled\n"
                        "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=Local/201@phones\n");
    ::chmod(ini.c_str(), 0600);

    // The admin's part: paste the block and put the secret in its place.
    std::string block;
    ASSERT_TRUE(command_line_question(dir / "telquorin", {"--pbx-config"}, block));
    const std::string placeholder = "secret = <the secret from the settings named above>\n";
    const std::size_t at = block.find(placeholder);
    ASSERT_NE(at, std::string::npos) << block;
    block.replace(at, placeholder.size(), "secret = desk201-secret\n");
    ASSERT_NE(block.find("permit = 127.0.0.1/255.255.255.255\n"), std::string::npos) << block;
    ASSERT_TRUE(shared_pbx()->AddToManagerConf(block)) << shared_pbx()->Output();

    ManagerWatch desk(shared_pbx()->port(), "desk201", "desk201-secret", "call");
    ASSERT_FALSE(desk.WaitForBlock({"Response: Success", "Message: Authentication accepted"}).empty())
        << "the pasted account does not log in";
    ManagerWatch everything(shared_pbx()->port());

    // Another desk dials from its own phone, 202 (busy), through an account without a filter.
    ManagerWatch other(shared_pbx()->port(), "dialer", "s3cret", "call");
    ASSERT_FALSE(other.WaitForBlock({"Response: Success"}).empty());
    manager_exchange(shared_pbx()->port(),
                     "Action: Login\r\nUsername: dialer\r\nSecret: s3cret\r\nEvents: off\r\n\r\n"
                     "Action: Originate\r\nActionID: telquorin-dialer-1\r\nChannel: Local/202@phones\r\n"
                     "Context: dialled\r\nExten: 4930555\r\nPriority: 1\r\nAsync: true\r\n\r\n",
                     500);
    ASSERT_FALSE(everything.WaitForBlock({"Event: OriginateResponse", "ActionID: telquorin-dialer-1"}).empty());

    // This desk dials from its own phone, 201, which answers.
    app = std::make_unique<TApplication>();
    app->SetTitle("Telquorin");
    program = std::make_unique<Program>(*app);
    ASSERT_EQ(Form1->TelCount(), 1);
    headless().Type(*Form1->Edit1, "4930666");
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 30000));
    EXPECT_TRUE(shared_pbx()->WaitForCall("exten=4930666 ")) << shared_pbx()->Calls();
    std::vector<std::string> notices;
    for (const auto& b : headless().balloons) notices.push_back(b.text);
    EXPECT_EQ(notices, (std::vector<std::string>{"Calling 4930666 from Desk", "Desk answered \xE2\x80\x94 connecting to 4930666"}));
    EXPECT_TRUE(headless().error_boxes.empty());

    // The own phone's channel hangs up two seconds after it answered; its Hangup ends the count.
    everything.WaitForBlock({"Event: Hangup"}, 8000);
    EventCount seen = count_events(desk.Blocks(1000));
    const std::string all = joined(seen.lines);
    EXPECT_EQ(seen.Matching("OriginateResponse", "ActionID", "telquorin-desk201-"), 1) << all;
    EXPECT_EQ(seen.by_name["OriginateResponse"], 1) << all;
    EXPECT_GE(seen.Matching("DialBegin", "DestChannel", "Local/201@phones-"), 1) << all;
    EXPECT_EQ(seen.by_name["DialBegin"], seen.Matching("DialBegin", "DestChannel", "Local/201@phones-")) << all;
    // Nothing of the other desk's phone, and only the events the filters name.
    EXPECT_EQ(all.find("Local/202@"), std::string::npos) << all;
    for (const auto& [name, n] : seen.by_name)
        EXPECT_TRUE(name == "OriginateResponse" || name == "DialBegin" || name == "DialEnd" || name == "Newstate" ||
                    name == "Hangup")
            << name << "\n" << all;

    // The same calls reach a session of an account without the filter.
    const EventCount unfiltered = count_events(other.Blocks(500));
    EXPECT_GE(unfiltered.Matching("OriginateResponse", "ActionID", "telquorin-desk201-"), 1) << joined(unfiltered.lines);
    EXPECT_GE(unfiltered.Matching("DialBegin", "DestChannel", "Local/202@phones-"), 1) << joined(unfiltered.lines);
    std::printf("events of the two calls: %d to the filtered desk, %d to an account without the filter\n",
                static_cast<int>(seen.lines.size()), static_cast<int>(unfiltered.lines.size()));
}

// How often the PBX's output names a manager.conf it could not read.
int conf_errors(const std::string& output) {
    int n = 0;
    for (const char* text : {"parse error", "invalid format"})
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
    return n;
}

// Blocks made from settings an attacker chose, pasted as the admin would: the PBX still reads
// the file (a section it cannot read makes it refuse the whole file, and at its next start no
// account could log in), and the accounts are only the ones the blocks name.
TEST_F(PastedAccount, HostileSettingsLeaveManagerConfReadable) {
    const int errors_before = conf_errors(shared_pbx()->Output());
    s_cfg cfg;
    cfg.language = "english";
    cfg.profiles = {{"Desk", 202, "Local/202@phones", ""}};
    cfg.user = "desk;202";
    std::string pasted = pbx_config_block(cfg, "/home/anna/telquorin.INI", "127.0.0.1");
    cfg.user = "desk203";
    pasted += pbx_config_block(cfg, "/home/anna/telquorin.INI",
                               "127.0.0.1\n[intruder2]\nsecret = intruder-secret\nread = all");
    cfg.user = "desk202";
    std::string block =
        pbx_config_block(cfg, "/tmp/x\n[intruder]\nsecret = intruder-secret\nread = all\nwrite = all\n/telquorin.INI",
                         "127.0.0.1");
    const std::string placeholder = "secret = <the secret from the settings named above>\n";
    const std::size_t at = block.find(placeholder);
    ASSERT_NE(at, std::string::npos) << block;
    block.replace(at, placeholder.size(), "secret = desk202-secret\n");
    pasted += block;
    ASSERT_TRUE(shared_pbx()->AddToManagerConf(pasted)) << shared_pbx()->Output();

    EXPECT_EQ(conf_errors(shared_pbx()->Output()), errors_before) << pasted;
    const auto login = [](const std::string& user, const std::string& secret) {
        return manager_exchange(shared_pbx()->port(),
                                "Action: Login\r\nUsername: " + user + "\r\nSecret: " + secret + "\r\n\r\n", 500);
    };
    const std::string desk = login("desk202", "desk202-secret");
    EXPECT_NE(desk.find("Authentication accepted"), std::string::npos) << desk << "\n" << pasted;
    for (const char* intruder : {"intruder", "intruder2"})
        EXPECT_EQ(login(intruder, "intruder-secret").find("Authentication accepted"), std::string::npos) << pasted;
}

}  // namespace
