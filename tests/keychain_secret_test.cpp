// The manager's secret in the system's keychain, on the headless desktop's stand-in: Save moves
// it there and back and follows the account's name, a keychain that refuses or has not answered
// leaves the file as it was, and a dial waits for the keychain's answer, a few seconds at most,
// and never logs in with an empty secret or one holding a line break.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/settings_table.h"
#include "test_support.h"
#include "texts/catalogue.h"
#include "tools/listener_process.h"

namespace {

class KeychainSecret : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
        headless().keychain.exists = true;
    }
    void TearDown() override {
        program.reset();
        app.reset();
    }

    // Starts the program with `ini` as its settings file (none for "") and lets the keychain answer.
    void Start(const std::string& ini) {
        if (!ini.empty()) {
            write_file(path, ini);
            ::chmod(path.c_str(), 0600);
        }
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        headless().RunPosted();
    }
    TSettingsForm& Open() {
        RunningProgram->OpenSettings();
        headless().RunPosted();
        return *RunningProgram->SettingsForm;
    }
    TCheckBox& Tick(TSettingsForm& w) { return *w.FieldOf("secret_store")->check; }
    // Save, and the keychain's answers to it.
    void Save(TSettingsForm& w) {
        headless().Click(*w.SaveButton);
        headless().RunPosted();
    }
    std::string Kept(const std::string& account) const { return headless().keychain.Kept("Telquorin", account); }
    std::vector<std::string> Notices() const {
        std::vector<std::string> out;
        for (const auto& b : headless().balloons) out.push_back(b.text);
        return out;
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : headless().error_boxes) out.push_back(b.text);
        return out;
    }

    TempDir dir;
    std::string path = dir / "telquorin.INI";
    std::string log = dir / "t.log";
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

const std::string kFileSecret = "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\nuser=dialer\nsecret=s3cret\n";

// The tick moves the secret into the keychain and empties the file's; the program dials with it
// at once and the window shows it next time; unticking brings it back and removes the entry.
TEST_F(KeychainSecret, SaveMovesTheSecretIntoTheKeychainAndBack) {
    Start(kFileSecret);
    TSettingsForm& w = Open();
    EXPECT_FALSE(Tick(w).Checked());  // a file without the key keeps its secret where it is
    headless().Toggle(Tick(w));
    Save(w);
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(read_file(path), "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\nuser=dialer\nsecret=\n"
                               "secret_store=keychain\n");
    EXPECT_EQ(Kept("dialer@10.0.0.5:5038"), "s3cret");
    EXPECT_TRUE(RunningProgram->SecretReady());
    EXPECT_EQ(RunningProgram->cfg.secret, "s3cret");

    TSettingsForm& again = Open();
    EXPECT_TRUE(Tick(again).Checked());
    EXPECT_EQ(again.Secret->Text(), "s3cret");
    headless().Toggle(Tick(again));
    Save(again);
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(read_file(path), "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\nuser=dialer\nsecret=s3cret\n"
                               "secret_store=file\n");
    EXPECT_EQ(Kept("dialer@10.0.0.5:5038"), "<none>");
}

// A Save that renames the account with the tick on takes the secret to the new name; one whose
// keychain could not be read when the window opened keeps the old entry, the only copy.
struct RenameRow {
    const char* name;
    const char* key;
    std::string value;
    std::string new_account;
};
void PrintTo(const RenameRow& r, std::ostream* os) { *os << r.name; }

class KeychainRename : public KeychainSecret, public ::testing::WithParamInterface<RenameRow> {};

TEST_P(KeychainRename, MovesTheEntryToTheNewName) {
    const RenameRow& row = GetParam();
    headless().keychain.entries[{"Telquorin", "dialer@10.0.0.5:5038"}] = "k3y";
    Start("[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\nuser=dialer\nsecret=\nsecret_store=keychain\n");
    TSettingsForm& w = Open();
    EXPECT_EQ(w.Secret->Text(), "k3y");
    headless().Type(*w.FieldOf(row.key)->edit, row.value);
    Save(w);
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Kept(row.new_account), "k3y");
    EXPECT_EQ(Kept("dialer@10.0.0.5:5038"), "<none>");
    EXPECT_EQ(RunningProgram->cfg.secret, "k3y");
}

INSTANTIATE_TEST_SUITE_P(Accounts, KeychainRename,
                         ::testing::ValuesIn(std::vector<RenameRow>{
                             {"host", "asterisk_host", "pbx.example.com", "dialer@pbx.example.com:5038"},
                             {"port", "asterisk_port", "5039", "dialer@10.0.0.5:5039"},
                             {"user", "user", "desk7", "desk7@10.0.0.5:5038"},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(KeychainSecret, AnUnreadKeychainKeepsItsEntryWhenTheAccountIsRenamed) {
    headless().keychain.entries[{"Telquorin", "dialer@10.0.0.5:5038"}] = "k3y";
    headless().keychain.refuses = KeychainAnswer::Locked;
    Start("[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\nuser=dialer\nsecret_store=keychain\n");
    TSettingsForm& w = Open();
    EXPECT_EQ(w.Secret->Text(), "");
    headless().keychain.refuses = KeychainAnswer::Done;
    headless().Type(*w.FieldOf("user")->edit, "desk7");
    Save(w);
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Kept("dialer@10.0.0.5:5038"), "k3y");
    EXPECT_EQ(Kept("desk7@10.0.0.5:5038"), "<none>");
}

// A keychain that will not keep the secret leaves the file, the entry and the window as they were.
TEST_F(KeychainSecret, AKeychainThatRefusesAtSaveLeavesEverythingAsItWas) {
    for (KeychainAnswer refusal : {KeychainAnswer::NoKeychain, KeychainAnswer::Locked, KeychainAnswer::Failed}) {
        SCOPED_TRACE(keychain_answer_words(refusal));
        fresh_program(dir / "telquorin");
        headless().keychain.exists = refusal != KeychainAnswer::NoKeychain;
        headless().keychain.refuses = refusal;
        program.reset();
        Start(kFileSecret);
        TSettingsForm& w = Open();
        headless().Toggle(Tick(w));
        Save(w);
        EXPECT_EQ(Boxes(), std::vector<std::string>{user_text(TextId::KeychainStoreRefused, Language::English, {path})});
        EXPECT_EQ(read_file(path), kFileSecret);
        EXPECT_TRUE(w.Visible());
        EXPECT_EQ(RunningProgram->cfg.secret, "s3cret");
    }
}

// A file the window creates keeps the secret in the keychain where the desktop has one.
struct NewFileRow {
    const char* name;
    bool keychain_exists;
    std::string saved;
    std::string kept;
};
void PrintTo(const NewFileRow& r, std::ostream* os) { *os << r.name; }

class KeychainNewFile : public KeychainSecret, public ::testing::WithParamInterface<NewFileRow> {};

TEST_P(KeychainNewFile, KeepsTheSecretInTheKeychainWhereThereIsOne) {
    const NewFileRow& row = GetParam();
    headless().keychain.exists = row.keychain_exists;
    headless().user_prefers_german = false;
    Start("");
    TSettingsForm& w = *RunningProgram->SettingsForm;
    EXPECT_EQ(Tick(w).Checked(), row.keychain_exists);
    headless().Type(*w.FieldOf("asterisk_host")->edit, "10.0.0.5");
    headless().Type(*w.Secret, "n3w");
    Save(w);
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(read_file(path), row.saved);
    EXPECT_EQ(Kept("Telquorin@10.0.0.5:5038"), row.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, KeychainNewFile,
    ::testing::ValuesIn(std::vector<NewFileRow>{
        {"with_a_keychain", true,
         "[Zorvek]\r\nasterisk_host=10.0.0.5\r\nsecret_store=keychain\r\nwatch_calls=1\r\nlanguage=english\r\n"
         "number_pick=phone\r\nhotkey=Ctrl+Alt+D\r\n",
         "n3w"},
        {"without_one", false,
         "[Zorvek]\r\nasterisk_host=10.0.0.5\r\nsecret=n3w\r\nwatch_calls=1\r\nlanguage=english\r\n"
         "number_pick=phone\r\nhotkey=Ctrl+Alt+D\r\n",
         "<none>"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- a keychain that has not answered

const std::string kMovedToKeychain =
    "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\nuser=dialer\nsecret=\nsecret_store=keychain\n";

// A Save waits for the keychain to keep the secret, the window saying so, and writes the file
// only once it has.
TEST_F(KeychainSecret, ASaveWritesTheFileOnlyOnceTheKeychainKeptTheSecret) {
    Start(kFileSecret);
    TSettingsForm& w = Open();
    headless().keychain.holds = true;
    headless().Toggle(Tick(w));
    Save(w);
    EXPECT_EQ(read_file(path), kFileSecret);
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(w.TestResult->Caption(), user_text(TextId::KeychainSaveWaiting, Language::English, {path}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    headless().keychain.AnswerHeld();
    headless().RunPosted();
    EXPECT_EQ(read_file(path), kMovedToKeychain);
    EXPECT_EQ(Kept("dialer@10.0.0.5:5038"), "s3cret");
    EXPECT_FALSE(w.Visible());
    EXPECT_TRUE(RunningProgram->SecretReady());
    EXPECT_EQ(RunningProgram->cfg.secret, "s3cret");
}

// Logging out or choosing Exit while the keychain has not answered leaves the secret in the
// file; the keychain's answer that comes after the program has gone changes nothing.
struct QuitRow {
    const char* name;
    std::function<void()> quit;
};
void PrintTo(const QuitRow& r, std::ostream* os) { *os << r.name; }

class KeychainAtQuit : public KeychainSecret, public ::testing::WithParamInterface<QuitRow> {};

TEST_P(KeychainAtQuit, TheFileKeepsTheSecretWhileTheKeychainHasNotAnswered) {
    Start(kFileSecret);
    TSettingsForm& w = Open();
    headless().keychain.holds = true;
    headless().Toggle(Tick(w));
    Save(w);
    GetParam().quit();
    ASSERT_TRUE(headless().terminated);
    const std::string saved = read_file(path);
    EXPECT_NE(saved.find("\nsecret=s3cret\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("secret_store"), std::string::npos) << saved;

    program.reset();
    headless().keychain.AnswerHeld();
    headless().RunPosted();
    EXPECT_EQ(read_file(path), saved);
}

INSTANTIATE_TEST_SUITE_P(Quits, KeychainAtQuit,
                         ::testing::ValuesIn(std::vector<QuitRow>{
                             {"logging_out", [] { headless().EndSession(); }},
                             {"choosing_exit", [] { headless().ChooseMenuItem(*Form1->TrayMenu3); }},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// A window closed and made anew while its Save waits: the keychain's answer still decides the
// file, as for a window that stayed, and the new window keeps what the user typed into it.
struct LateAnswerRow {
    const char* name;
    KeychainAnswer answer;
    std::string saved;
    bool refused;  // a box says the secret was not kept
};
void PrintTo(const LateAnswerRow& r, std::ostream* os) { *os << r.name; }

class KeychainAnswersAfterTheWindowWent : public KeychainSecret, public ::testing::WithParamInterface<LateAnswerRow> {};

TEST_P(KeychainAnswersAfterTheWindowWent, DecidesTheFileAndLeavesTheNewWindowAlone) {
    const LateAnswerRow& row = GetParam();
    Start(kFileSecret);
    TSettingsForm& w = Open();
    headless().keychain.holds = true;
    headless().Toggle(Tick(w));
    Save(w);
    headless().PressKey(w, '\x1b');
    ASSERT_FALSE(w.Visible());
    headless().ChooseMenuItem(*Form1->TrayMenuSettings);  // the window is made anew: the old one goes
    TSettingsForm& again = *RunningProgram->SettingsForm;
    headless().Type(*again.FieldOf("context")->edit, "typed");

    headless().keychain.refuses = row.answer;
    headless().keychain.AnswerHeld();
    headless().RunPosted();
    EXPECT_EQ(read_file(path), row.saved);
    EXPECT_EQ(Boxes(), row.refused ? std::vector<std::string>{user_text(TextId::KeychainStoreRefused,
                                                                        Language::English, {path})}
                                   : std::vector<std::string>{});
    EXPECT_EQ(RunningProgram->cfg.secret, "s3cret");
    EXPECT_TRUE(again.Visible());
    EXPECT_EQ(again.FieldOf("context")->Value(), "typed");
}

INSTANTIATE_TEST_SUITE_P(Answers, KeychainAnswersAfterTheWindowWent,
                         ::testing::ValuesIn(std::vector<LateAnswerRow>{
                             {"kept", KeychainAnswer::Done, kMovedToKeychain, false},
                             {"locked", KeychainAnswer::Locked, kFileSecret, true},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- the dial

class KeychainDial : public KeychainSecret {
protected:
    // The program against the listener, which takes only dialer with `k3y`; the settings keep
    // the secret in the keychain, which holds `kept` for the account ("" for nothing).
    void StartDialling(const std::string& more = "", const std::string& kept = "") {
        listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(),
                                                     std::vector<std::string>{"--user", "dialer", "--secret", "k3y"});
        account = "dialer@127.0.0.1:" + std::to_string(listener->port());
        if (!kept.empty()) headless().keychain.entries[{"Telquorin", account}] = kept;
        Start("[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nasterisk_port=" + std::to_string(listener->port()) +
              "\nuser=dialer\nsecret=\nsecret_store=keychain\ndebug=1\nlogfile=" + log + "\n" + more +
              "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n");
        Form1->tel_to = "0301234567";
        Form1->ShowNumber(Form1->tel_to, false);
    }
    void Dial() {
        headless().Click(*Form1->Button2);
        headless().RunPosted();
        ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    }
    std::string Trouble(TextId id) const { return user_text(id, Language::English, {account, path}); }

    std::unique_ptr<ListenerProcess> listener;
    std::string account;
};

// Whatever keeps the keychain from giving the secret is told once at start and again at each
// dial and connection test, naming the setting and the file; none reaches the PBX without it.
struct RefusalRow {
    const char* name;
    bool exists;
    KeychainAnswer refuses;
    std::string kept;  // what the keychain holds for the account ("" for nothing)
    TextId told;
    const char* logged;
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class KeychainRefusal : public KeychainDial, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(KeychainRefusal, NoDialStartsWithAnEmptySecret) {
    const RefusalRow& row = GetParam();
    headless().keychain.exists = row.exists;
    headless().keychain.refuses = row.refuses;
    StartDialling("", row.kept);
    EXPECT_EQ(Notices(), std::vector<std::string>{Trouble(row.told)});
    EXPECT_FALSE(RunningProgram->SecretReady());
    Dial();
    EXPECT_EQ(Boxes(), std::vector<std::string>{Trouble(row.told)});
    EXPECT_EQ(listener->Received(1, 300), "<missing>");
    const std::string messages = log_messages(log);
    EXPECT_NE(messages.find("Dial waits for the keychain\nKeychain " + account + ": " + row.logged + "\nError: "),
              std::string::npos)
        << messages;

    // The settings window's test says the same rather than log in with the empty field.
    TSettingsForm& w = Open();
    EXPECT_EQ(w.Secret->Text(), "");
    headless().Click(*w.TestButton);
    EXPECT_EQ(w.TestResult->Caption(), Trouble(row.told));
    headless().RunPosted();
    EXPECT_EQ(listener->Received(1, 300), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Keychains, KeychainRefusal,
    ::testing::ValuesIn(std::vector<RefusalRow>{
        {"none_on_this_desktop", false, KeychainAnswer::Done, "", TextId::KeychainNotAnswering, "no keychain"},
        {"locked", true, KeychainAnswer::Locked, "k3y", TextId::KeychainNotAnswering, "locked"},
        {"failing", true, KeychainAnswer::Failed, "k3y", TextId::KeychainNotAnswering, "failed"},
        {"without_the_entry", true, KeychainAnswer::Done, "", TextId::KeychainNoSecret, "no entry"},
        // Put there by another program: sent, the line would end the login and the rest would
        // be manager actions of their own.
        {"holding_a_line_break", true, KeychainAnswer::Done, "k3y\r\nAction: Originate\r\nChannel: SIP/666",
         TextId::KeychainSecretRefused, "secret with a line break, refused"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Unlocked after a refused dial, the keychain is asked again by the next one, which logs in
// with its secret; the log never shows it.
TEST_F(KeychainDial, TheNextDialAsksAgainAndLogsInWithTheKeychainsSecret) {
    headless().keychain.refuses = KeychainAnswer::Locked;
    StartDialling();
    headless().keychain.entries[{"Telquorin", account}] = "k3y";
    Dial();
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    headless().keychain.refuses = KeychainAnswer::Done;
    Dial();
    EXPECT_EQ(headless().error_boxes.size(), 1u);
    const std::string sent = listener->Received(1);
    EXPECT_NE(sent.find("Action: login\r\nUsername: dialer\r\nSecret: k3y\r\n"), std::string::npos) << sent;
    EXPECT_NE(log_messages(log).find("Keychain " + account + ": done"), std::string::npos);
    EXPECT_EQ(read_file(log).find("k3y"), std::string::npos) << read_file(log);
}

// A keychain that does not answer holds a dial a few seconds at most: the window says at once
// that it waits, and the deadline ends the dial with the plain words. A secret that comes later
// starts no dial by itself; the next one goes with it.
TEST_F(KeychainDial, AKeychainThatDoesNotAnswerEndsTheDialAtItsDeadline) {
    headless().keychain.holds = true;
    StartDialling("", "k3y");
    headless().Click(*Form1->Button2);
    headless().RunPosted();
    EXPECT_EQ(Form1->Caption(), user_text(TextId::KeychainDialWaiting, Language::English));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    headless().FireTimers();
    EXPECT_EQ(Boxes(), std::vector<std::string>{Trouble(TextId::KeychainNotAnswering)});
    EXPECT_EQ(Form1->Caption(), RunningProgram->caption_text);
    EXPECT_FALSE(RunningProgram->Dialing());

    headless().keychain.holds = false;
    headless().keychain.AnswerHeld();
    headless().RunPosted();
    EXPECT_TRUE(RunningProgram->SecretReady());
    EXPECT_EQ(listener->Received(1, 300), "<missing>");
    Dial();
    EXPECT_EQ(Boxes().size(), 1u);
    const std::string sent = listener->Received(1);
    EXPECT_NE(sent.find("Action: login\r\nUsername: dialer\r\nSecret: k3y\r\n"), std::string::npos) << sent;
}

// The standing session logs in once the keychain has answered, with its secret.
TEST_F(KeychainDial, TheSessionWaitsForTheKeychain) {
    StartDialling("watch_calls=1\n");
    EXPECT_FALSE(RunningProgram->Session.Running());
    SessionTimes times;
    times.first_spread = std::chrono::milliseconds(0);
    RunningProgram->Session.SetTimes(times);
    headless().keychain.entries[{"Telquorin", account}] = "k3y";
    Dial();  // asks the keychain again, which starts the session, and the dial goes on it
    ASSERT_TRUE(headless().PumpUntil(
        [&] { return log_messages(log).find("Watching calls on 127.0.0.1") != std::string::npos; }, 10000))
        << log_messages(log);
    EXPECT_EQ(read_file(log).find("k3y"), std::string::npos);
}

}  // namespace
