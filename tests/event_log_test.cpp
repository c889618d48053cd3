#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "log/event_log.h"
#include "common/file_bytes.h"
#include "test_support.h"

namespace {

class Log : public ::testing::Test {
protected:
    void SetUp() override { log.Configure(1, logfile); }
    // Logging to another file from now on.
    void LogTo(const std::string& file) {
        logfile = file;
        log.Configure(1, logfile);
    }

    TempDir dir;
    FixedClock clock{2008, 3, 7, 9, 5};
    std::string logfile = dir / "Telquorin.log";
    EventLog log{[this] { return clock.LocalNow(); }};
};

TEST_F(Log, WritesTimeStampMessageAndCrLf) {
    log.Write("ProgStart");
    log.Write("%d valid TELS found in INI", 2);
    log.Write("%s %d", "", 5038);
    EXPECT_EQ(read_file(logfile),
              "2008-03-07 09:05 ProgStart\r\n"
              "2008-03-07 09:05 2 valid TELS found in INI\r\n"
              "2008-03-07 09:05  5038\r\n");
}

TEST_F(Log, IsOffWithoutDebugOrWithoutFileName) {
    log.Configure(0, logfile);
    log.Write("ProgStart");
    EXPECT_FALSE(file_exists(logfile));
    EXPECT_EQ(log.LastMessage(), "");

    log.Configure(1, "");
    ChangeDir in(dir.path());
    log.Write("ProgStart");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Log, DropsOnlyAMessageEqualToTheOneBefore) {
    log.Write("A");
    clock.Set(2008, 3, 7, 9, 50);  // minutes later: still the same message
    log.Write("A");
    log.Write("%s %d", "x", 1);
    log.Write("%s %d", "x", 2);
    log.Write("A");
    EXPECT_EQ(log_messages(logfile), "A\nx 1\nx 2\nA\n");
}

TEST_F(Log, LfBecomesCrLfAndEveryOtherByteStays) {
    log.Write("%s", "Action: login\r\nSecret: 100%d %s %%\r\n\x01\xe4");
    EXPECT_EQ(read_file(logfile),
              "2008-03-07 09:05 Action: login\r\r\nSecret: 100%d %s %%\r\r\n\x01\xe4\r\n");
}

// The line "YYYY-MM-DD HH:MM X" plus CR LF is 20 bytes; filler brings the file to the size wanted.
void fill_to(const std::string& path, size_t size_after_line) {
    write_file(path, std::string(size_after_line - 20, 'f'));
}

TEST_F(Log, RotatesOnlyPast65000Bytes) {
    ChangeDir in(dir.path());
    fill_to(logfile, 65000);
    log.Write("X");
    EXPECT_EQ(file_size(logfile.c_str()), 65000);
    EXPECT_FALSE(file_exists(dir / "20080307.log"));

    write_file(logfile, "");
    fill_to(logfile, 65001);
    log.Write("Y");
    EXPECT_FALSE(file_exists(logfile));
    EXPECT_EQ(file_size((dir / "20080307.log").c_str()), 65001);

    log.Write("Z");  // the next line starts a new log
    EXPECT_EQ(log_messages(logfile), "Z\n");
}

TEST_F(Log, SecondRotationOfTheDayKeepsTheNameUntilTheNextDay) {
    ChangeDir in(dir.path());
    write_file(dir / "20080307.log", "earlier\r\n");
    fill_to(logfile, 65001);
    log.Write("first");
    log.Write("second");
    EXPECT_EQ(read_file(dir / "20080307.log"), "earlier\r\n");  // never replaced
    EXPECT_EQ(file_size(logfile.c_str()), 64981 + 24 + 25);  // filler, "first", "second"

    clock.Set(2008, 3, 8, 0, 1);
    log.Write("next day");
    EXPECT_FALSE(file_exists(logfile));
    std::string moved = read_file(dir / "20080308.log");
    EXPECT_EQ(moved.substr(moved.size() - 27), "2008-03-08 00:01 next day\r\n");
}

// Not in the working directory: that may lie on another file system, where the move fails on
// every line and the log grows for ever.
TEST_F(Log, DatedFileLandsBesideTheLog) {
    TempDir work;
    ChangeDir in(work.path());
    fill_to(logfile, 65001);
    log.Write("X");
    EXPECT_TRUE(file_exists(dir / "20080307.log"));
    EXPECT_FALSE(file_exists(work / "20080307.log"));
    EXPECT_FALSE(file_exists(logfile));
}

TEST_F(Log, MissingDirectoryLosesTheLineSilently) {
    LogTo(dir / "no/such/dir/Telquorin.log");
    log.Write("ProgStart");
    EXPECT_FALSE(file_exists(logfile));
    // It still counts as the last message.
    EXPECT_EQ(log.LastMessage(), "ProgStart\n");
}

TEST_F(Log, MessageOfOneMebibyteIsWrittenWholeOnce) {
    ChangeDir in(dir.path());
    std::string big(1 << 20, '7');
    log.Write("%s", big.c_str());
    log.Write("%s", big.c_str());  // the same message: dropped, so no new log starts
    EXPECT_FALSE(file_exists(logfile));
    // Past 65000 bytes at once, so it moved under the dated name.
    EXPECT_EQ(read_file(dir / "20080307.log"), "2008-03-07 09:05 " + big + "\r\n");
    log.Write("after");
    EXPECT_EQ(log_messages(logfile), "after\n");
}

#ifndef _WIN32
// The log holds the numbers dialled and the manager account: no one else may read it.
TEST_F(Log, ANewLogIsForItsOwnerOnly) {
    log.Write("ProgStart");
    EXPECT_EQ(std::filesystem::status(logfile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Opening a FIFO for writing waits for a reader for ever; the start must not.
TEST_F(Log, APathThatIsNoRegularFileIsNoLog) {
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        LogTo(dir / (std::string(kind) + ".log"));
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(logfile.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(logfile);
        log.Write("ProgStart %s", kind);
        log.Write("ProgShutdown");
        EXPECT_FALSE(std::filesystem::is_regular_file(logfile));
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
