// The socket through which a later start hands a number to the running copy, with the running
// copy a real process of its own that the test stops and wakes, as a suspended or swamped
// program would be.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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
