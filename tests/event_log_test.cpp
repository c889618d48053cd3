#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "log/event_log.h"
#include "log/log_clock.h"
#include "settings/settings.h"
#include "test_support.h"

namespace {

class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = s_cfg();
        cfg.debug = 1;
        cfg.logfile = dir / "Telquorin.log";
        reset_event_log();
        set_log_clock(&clock);
    }
    void TearDown() override { set_log_clock(nullptr); }

    TempDir dir;
    FixedClock clock{2008, 3, 7, 9, 5};
};

TEST_F(EventLog, WritesTimeStampMessageAndCrLf) {
    write_log("ProgStart");
    write_log("%d valid TELS found in INI", 2);
    write_log("%s %d", "", 5038);
    EXPECT_EQ(read_file(cfg.logfile),
              "2008-03-07 09:05 ProgStart\r\n"
              "2008-03-07 09:05 2 valid TELS found in INI\r\n"
              "2008-03-07 09:05  5038\r\n");
}

TEST_F(EventLog, IsOffWithoutDebugOrWithoutFileName) {
    cfg.debug = 0;
    write_log("ProgStart");
    EXPECT_FALSE(file_exists(cfg.logfile));
    EXPECT_EQ(last_log_message(), "");

    cfg.debug = 1;
    cfg.logfile = "";
    ChangeDir in(dir.path());
    write_log("ProgStart");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(EventLog, DropsOnlyAMessageEqualToTheOneBefore) {
    write_log("A");
    clock.Set(2008, 3, 7, 9, 50);  // minutes later: still the same message
    write_log("A");
    write_log("%s %d", "x", 1);
    write_log("%s %d", "x", 2);
    write_log("A");
    EXPECT_EQ(log_messages(cfg.logfile), "A\nx 1\nx 2\nA\n");
}

TEST_F(EventLog, LfBecomesCrLfAndEveryOtherByteStays) {
    write_log("%s", "Action: login\r\nSecret: 100%d %s %%\r\n\x01\xe4");
    EXPECT_EQ(read_file(cfg.logfile),
              "2008-03-07 09:05 Action: login\r\r\nSecret: 100%d %s %%\r\r\n\x01\xe4\r\n");
}

// The line "YYYY-MM-DD HH:MM X" plus CR LF is 20 bytes; filler brings the file to the size wanted.
void fill_to(const std::string& path, size_t size_after_line) {
    write_file(path, std::string(size_after_line - 20, 'f'));
}

TEST_F(EventLog, RotatesOnlyPast65000Bytes) {
    ChangeDir in(dir.path());
    fill_to(cfg.logfile, 65000);
    write_log("X");
    EXPECT_EQ(file_size(cfg.logfile.c_str()), 65000);
    EXPECT_FALSE(file_exists(dir / "20080307.log"));

    write_file(cfg.logfile, "");
    fill_to(cfg.logfile, 65001);
    write_log("Y");
    EXPECT_FALSE(file_exists(cfg.logfile));
    EXPECT_EQ(file_size((dir / "20080307.log").c_str()), 65001);

    write_log("Z");  // the next line starts a new log
    EXPECT_EQ(log_messages(cfg.logfile), "Z\n");
}

TEST_F(EventLog, SecondRotationOfTheDayKeepsTheNameUntilTheNextDay) {
    ChangeDir in(dir.path());
    write_file(dir / "20080307.log", "earlier\r\n");
    fill_to(cfg.logfile, 65001);
    write_log("first");
    write_log("second");
    EXPECT_EQ(read_file(dir / "20080307.log"), "earlier\r\n");  // never replaced
    EXPECT_EQ(file_size(cfg.logfile.c_str()), 64981 + 24 + 25);  // filler, "first", "second"

    clock.Set(2008, 3, 8, 0, 1);
    write_log("next day");
    EXPECT_FALSE(file_exists(cfg.logfile));
    std::string moved = read_file(dir / "20080308.log");
    EXPECT_EQ(moved.substr(moved.size() - 27), "2008-03-08 00:01 next day\r\n");
}

// Not in the working directory: that may lie on another file system, where the move fails on
// every line and the log grows for ever.
TEST_F(EventLog, DatedFileLandsBesideTheLog) {
    TempDir work;
    ChangeDir in(work.path());
    fill_to(cfg.logfile, 65001);
    write_log("X");
    EXPECT_TRUE(file_exists(dir / "20080307.log"));
    EXPECT_FALSE(file_exists(work / "20080307.log"));
    EXPECT_FALSE(file_exists(cfg.logfile));
}

TEST_F(EventLog, MissingDirectoryLosesTheLineSilently) {
    cfg.logfile = dir / "no/such/dir/Telquorin.log";
    write_log("ProgStart");
    EXPECT_FALSE(file_exists(cfg.logfile));
    // It still counts as the last message.
    EXPECT_EQ(last_log_message(), "ProgStart\n");
}

TEST_F(EventLog, MessageOfOneMebibyteIsWrittenWholeOnce) {
    ChangeDir in(dir.path());
    std::string big(1 << 20, '7');
    write_log("%s", big.c_str());
    write_log("%s", big.c_str());  // the same message: dropped, so no new log starts
    EXPECT_FALSE(file_exists(cfg.logfile));
    // Past 65000 bytes at once, so it moved under the dated name.
    EXPECT_EQ(read_file(dir / "20080307.log"), "2008-03-07 09:05 " + big + "\r\n");
    write_log("after");
    EXPECT_EQ(log_messages(cfg.logfile), "after\n");
}

#ifndef _WIN32
// The log holds the numbers dialled and the manager account: no one else may read it.
TEST_F(EventLog, ANewLogIsForItsOwnerOnly) {
    write_log("ProgStart");
    EXPECT_EQ(std::filesystem::status(cfg.logfile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Opening a FIFO for writing waits for a reader for ever; the start must not.
TEST_F(EventLog, APathThatIsNoRegularFileIsNoLog) {
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        cfg.logfile = dir / (std::string(kind) + ".log");
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(cfg.logfile.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(cfg.logfile);
        write_log("ProgStart %s", kind);
        write_log("ProgShutdown");
        EXPECT_FALSE(std::filesystem::is_regular_file(cfg.logfile));
    }
    EXPECT_FALSE(file_exists(dir / "20080307.log"));
}
#endif

TEST(FileSize, MeasuresOrTellsWhyNot) {
    TempDir dir;
    write_file(dir / "f", "12345");
    EXPECT_EQ(file_size((dir / "f").c_str()), 5);
    EXPECT_EQ(file_size((dir / "absent").c_str()), -1);
    EXPECT_EQ(file_size(nullptr), 0);
}

}  // namespace
