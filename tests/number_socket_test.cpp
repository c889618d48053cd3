// The socket through which a later start hands a number to the running copy, with the running
// copy a real process of its own that the test stops and wakes, as a suspended or swamped
// program would be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/number_socket.h"

namespace {

class StoppedRunner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(mkdtemp(runtime), nullptr);
        const char* was = getenv("XDG_RUNTIME_DIR");
        old_runtime = was ? was : "";
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        runner = fork();
        ASSERT_GE(runner, 0);
        if (runner == 0) {
            // The running copy: every number it takes is written to the report pipe, a line each.
            ::close(report[0]);
            const int out = report[1];
            NumberSocketListener listener;
            auto taken = [out](int connection, std::string number) {
                number += "\n";
                (void)!::write(out, number.data(), number.size());
                number_socket_answer(connection, true);
            };
            if (!listener.Start(taken)) _exit(1);
            (void)!::write(out, "listening\n", 10);
            for (;;) pause();
        }
        ::close(report[1]);
        reports = report[0];
        ASSERT_EQ(ReadLine(), "listening");
    }
    void TearDown() override {
        if (runner > 0) {
            kill(runner, SIGKILL);
            waitpid(runner, nullptr, 0);
        }
        if (reports >= 0) ::close(reports);
        unlink((std::string(runtime) + "/telquorin.socket").c_str());
        rmdir(runtime);
        if (old_runtime.empty()) unsetenv("XDG_RUNTIME_DIR"); else setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
    }
    // The running copy's next report, or "<none>" when none comes within 10 s.
    std::string ReadLine() {
        std::string line;
        for (;;) {
            pollfd p{reports, POLLIN, 0};
            char c = 0;
            if (::poll(&p, 1, 10000) != 1 || ::read(reports, &c, 1) != 1) return "<none>";
            if (c == '\n') return line;
            line += c;
        }
    }

    char runtime[40] = "/tmp/telquorin-runtime.XXXXXX";
    std::string old_runtime;
    pid_t runner = -1;
    int reports = -1;
};

// Starts that hear nothing from a stopped running copy go their own way (and dial): more of
// them than its queue holds give up at their connect deadline instead of hanging, and the copy,
// once woken, dials none of the numbers that were written to it meanwhile. A start after the
// wake is taken, and it is the first number the copy takes: the earlier ones, ahead of it in
// the queue, were dropped, not dialled.
TEST_F(StoppedRunner, AStartThatHeardNothingIsTheOnlyOneToDial) {
    ASSERT_EQ(kill(runner, SIGSTOP), 0);
    // Stopped only once the stop reached every thread of it, its listener's included.
    int status = 0;
    ASSERT_EQ(waitpid(runner, &status, WUNTRACED), runner);
    ASSERT_TRUE(WIFSTOPPED(status));
    NumberSocketDeadlines quick;
    quick.connect_ms = 200;
    quick.answer_ms = 200;
    for (int i = 0; i < 24; ++i) EXPECT_FALSE(number_socket_send(std::to_string(200 + i), quick)) << i;
    ASSERT_EQ(kill(runner, SIGCONT), 0);
    EXPECT_TRUE(number_socket_send("301"));
    EXPECT_EQ(ReadLine(), "301");
}

TEST_F(StoppedRunner, AnAwakeCopyTakesEachNumberOnce) {
    for (const char* number : {"+4930123456", "201"}) {
        EXPECT_TRUE(number_socket_send(number)) << number;
        EXPECT_EQ(ReadLine(), number);
    }
}

}  // namespace

namespace {

// What stands at the fallback runtime folder's path before the program looks, and whether it
// may put its socket there.
struct FolderRow {
    const char* name;
    std::function<void(const std::string& path)> before;
    bool accepted;
};
void PrintTo(const FolderRow& r, std::ostream* os) { *os << r.name; }

class PrivateFolder : public ::testing::TestWithParam<FolderRow> {
protected:
    void SetUp() override { ASSERT_NE(mkdtemp(base), nullptr); }
    void TearDown() override {
        unlink(path().c_str());
        rmdir(path().c_str());
        rmdir((std::string(base) + "/elsewhere").c_str());
        rmdir(base);
    }
    std::string path() const { return std::string(base) + "/runtime"; }
    char base[40] = "/tmp/telquorin-folder.XXXXXX";
};

TEST_P(PrivateFolder, IsMadeOrTakenOnlyWhenItIsTheUsersAlone) {
    if (std::string(GetParam().name) == "another_users_folder" && getuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    GetParam().before(path());
    EXPECT_EQ(private_folder(path()), GetParam().accepted);
    if (GetParam().accepted) {
        struct stat st{};
        ASSERT_EQ(lstat(path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, getuid());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PrivateFolder,
    ::testing::ValuesIn(std::vector<FolderRow>{
        {"missing_is_made_0700", [](const std::string&) {}, true},
        {"own_0700_folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }, true},
        {"folder_others_may_enter", [](const std::string& p) { mkdir(p.c_str(), 0700); chmod(p.c_str(), 0755); }, false},
        {"link_to_an_own_folder",
         [](const std::string& p) {
             const std::string target = p.substr(0, p.rfind('/')) + "/elsewhere";
             mkdir(target.c_str(), 0700);
             symlink(target.c_str(), p.c_str());
         },
         false},
        {"a_file", [](const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0600)); }, false},
        {"another_users_folder", [](const std::string& p) { mkdir(p.c_str(), 0700); (void)!chown(p.c_str(), 65534, 65534); }, false},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A session without XDG_RUNTIME_DIR still hands numbers over: both starts find the same folder
// of the user's own under /tmp.
TEST(NumberSocketWithoutRuntimeFolder, FallsBackToAFolderOfTheUsersOwn) {
    const char* was = getenv("XDG_RUNTIME_DIR");
    const std::string old_runtime = was ? was : "";
    unsetenv("XDG_RUNTIME_DIR");
    const std::string own = "/tmp/telquorin-" + std::to_string(getuid());
    EXPECT_EQ(user_runtime_dir(), own);
    EXPECT_EQ(number_socket_path(), own + "/telquorin.socket");
    {
        NumberSocketListener listener;
        std::string got;
        ASSERT_TRUE(listener.Start([&got](int connection, std::string number) {
            got = number;
            number_socket_answer(connection, true);
        }));
        EXPECT_TRUE(number_socket_send("0301234567"));
        EXPECT_EQ(got, "0301234567");
    }
    if (!old_runtime.empty()) setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
}

}  // namespace
