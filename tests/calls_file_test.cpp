// The calls file: its lines read back what was written, whatever a name holds; lines of another
// version, damaged lines and a torn last line are skipped and counted; the file keeps at most
// keep_calls lines, is made for its owner alone, and goes with keep_calls=0; a write cut short
// leaves no part of a line behind, and of two copies of the program only one writes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "app/calls_file.h"
#include "calls/call_list.h"
#include "test_support.h"

namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

CallRecord call(const std::string& number, long long at, CallDirection direction = CallDirection::Outgoing,
                CallOutcome outcome = CallOutcome::Answered) {
    CallRecord r;
    r.number = number;
    r.time = system_clock::time_point(seconds(at));
    r.direction = direction;
    r.outcome = outcome;
    r.queued = true;
    r.profile = 1;
    r.profile_label = "Desk";
    r.channel = "PJSIP/201";
    return r;
}

std::string fields(const CallRecord& r) {
    return r.number + "|" + r.name + "|" + r.profile_label + "|" + r.channel + "|" + std::to_string(r.profile) + "|" +
           std::to_string(std::chrono::duration_cast<seconds>(r.time.time_since_epoch()).count()) + "|" +
           (r.direction == CallDirection::Incoming ? "in" : "out") + "|" +
           std::to_string(static_cast<int>(r.outcome)) + "|" + (r.queued ? "q" : "-");
}

std::vector<std::string> numbers(const std::vector<CallRecord>& calls) {
    std::vector<std::string> out;
    for (const CallRecord& c : calls) out.push_back(c.number);
    return out;
}

TEST(CallLine, IsVersionedTabSeparatedAndEscaped) {
    CallRecord r = call("0301234567", 1798016400, CallDirection::Incoming, CallOutcome::NoAnswer);
    r.name = "Anna\tMüller\\Co\r\nLine 2";
    r.profile = 2;
    r.queued = false;
    EXPECT_EQ(call_line(r),
              "TQC1\t1798016400\tin\tnoanswer\t0\t2\t0301234567\tAnna\\tMüller\\\\Co\\r\\nLine 2\tDesk\tPJSIP/201\n");
}

struct RoundTripRow {
    const char* name;
    CallRecord record;
};
void PrintTo(const RoundTripRow& r, std::ostream* os) { *os << r.name; }

class CallLineRoundTrip : public ::testing::TestWithParam<RoundTripRow> {};

TEST_P(CallLineRoundTrip, ReadsBackWhatWasWritten) {
    const std::string line = call_line(GetParam().record);
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line only";
    CallRecord back;
    ASSERT_TRUE(read_call_line(line.substr(0, line.size() - 1), back)) << line;
    EXPECT_EQ(fields(back), fields(GetParam().record));
}

CallRecord with_name(CallRecord r, const std::string& name) {
    r.name = name;
    return r;
}
CallRecord without_profile(CallRecord r) {
    r.profile = 0;
    r.profile_label.clear();
    r.channel.clear();
    r.queued = false;
    r.outcome = CallOutcome::Pending;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallLineRoundTrip,
    ::testing::ValuesIn(std::vector<RoundTripRow>{
        {"outgoing_answered", call("0301234567", 1798016400)},
        {"outgoing_busy", call("+49301234567", 1798016401, CallDirection::Outgoing, CallOutcome::Busy)},
        {"outgoing_not_placed", without_profile(call("201", 1798016402))},
        {"incoming_answered", call("0301234567", 1798016403, CallDirection::Incoming)},
        {"missed_failed", call("", 1798016404, CallDirection::Incoming, CallOutcome::Failed)},
        {"name_with_tabs_and_line_breaks", with_name(call("1", 5), "a\tb\nc\r\\d\\t")},
        {"name_with_nul", with_name(call("1", 5), std::string("a\0b", 3))},
        {"name_ending_in_backslash", with_name(call("1", 5), "x\\")},
        {"time_zero", call("1", 0)},
    }));

// A name longer than a line may hold is cut, and the line still reads back.
TEST(CallLine, CutsAnOverlongNameAndStaysReadable) {
    const std::string line = call_line(with_name(call("1", 5), std::string(5000, '\t')));
    EXPECT_LE(line.size(), kMaxCallLine);
    CallRecord back;
    EXPECT_TRUE(read_call_line(line.substr(0, line.size() - 1), back));
    EXPECT_FALSE(back.name.empty());
}

struct BadLineRow {
    const char* name;
    std::string line;
};
void PrintTo(const BadLineRow& r, std::ostream* os) { *os << r.name; }

class CallLineRefused : public ::testing::TestWithParam<BadLineRow> {};

TEST_P(CallLineRefused, LeavesTheRecordAlone) {
    CallRecord r = call("keep", 7);
    EXPECT_FALSE(read_call_line(GetParam().line, r));
    EXPECT_EQ(r.number, "keep");
}

const std::string kGood = "TQC1\t1798016400\tout\tanswered\t1\t1\t0301\t\tDesk\tPJSIP/201";

INSTANTIATE_TEST_SUITE_P(
    Malformed, CallLineRefused,
    ::testing::ValuesIn(std::vector<BadLineRow>{
        {"empty", ""},
        {"another_version", "TQC2\t1798016400\tout\tanswered\t1\t1\t0301\t\tDesk\tPJSIP/201"},
        {"no_version_tag", "1798016400\tout\tanswered\t1\t1\t0301\t\tDesk\tPJSIP/201"},
        {"field_missing", "TQC1\t1798016400\tout\tanswered\t1\t1\t0301\t\tDesk"},
        {"field_too_many", kGood + "\tmore"},
        {"time_not_a_number", "TQC1\t17980x6400\tout\tanswered\t1\t1\t0301\t\tDesk\tPJSIP/201"},
        {"time_negative", "TQC1\t-5\tout\tanswered\t1\t1\t0301\t\tDesk\tPJSIP/201"},
        {"time_too_long", "TQC1\t1234567890123\tout\tanswered\t1\t1\t0301\t\tDesk\tPJSIP/201"},
        {"direction_unknown", "TQC1\t1798016400\tsideways\tanswered\t1\t1\t0301\t\tDesk\tPJSIP/201"},
        {"outcome_unknown", "TQC1\t1798016400\tout\tmaybe\t1\t1\t0301\t\tDesk\tPJSIP/201"},
        {"queued_not_a_flag", "TQC1\t1798016400\tout\tanswered\t2\t1\t0301\t\tDesk\tPJSIP/201"},
        {"profile_too_long", "TQC1\t1798016400\tout\tanswered\t1\t1000\t0301\t\tDesk\tPJSIP/201"},
        {"escape_unknown", "TQC1\t1798016400\tout\tanswered\t1\t1\t0301\ta\\xb\tDesk\tPJSIP/201"},
        {"escape_cut_off", "TQC1\t1798016400\tout\tanswered\t1\t1\t0301\tab\\\tDesk\tPJSIP/201"},
        {"line_too_long", kGood + std::string(kMaxCallLine, 'x')},
        {"binary", std::string("\x00\xff\x01TQC1\t", 8)},
    }));

TEST(CallFileBytes, SkipsAndCountsBadLinesAndATornEnd) {
    const std::string good = call_line(call("1", 1)) + call_line(call("2", 2));
    CallFileContent c = read_call_file(good + "TQC2\tfrom a later version\n" + "garbage\r\n" + call_line(call("3", 3)) +
                                       "TQC1\t4\tout\tansw");
    ASSERT_EQ(c.lines.size(), 5u);
    EXPECT_EQ(c.bad, 2u);
    EXPECT_TRUE(c.torn);
    EXPECT_EQ(c.lines[2].text, "TQC2\tfrom a later version");
    EXPECT_EQ(c.lines[3].text, "garbage");  // a CR before the line end belongs to no line
    EXPECT_EQ(c.lines[4].call.number, "3");

    CallFileContent whole = read_call_file(good);
    EXPECT_EQ(whole.bad, 0u);
    EXPECT_FALSE(whole.torn);
    // Bytes taken from inside a file start with the rest of a line, which is no line at all.
    CallFileContent cut = read_call_file("23\tout\n" + good, true);
    EXPECT_EQ(cut.lines.size(), 2u);
    EXPECT_EQ(cut.bad, 0u);
}

class CallsFileTest : public ::testing::Test {
protected:
    std::string path() const { return dir / "telquorin.calls"; }
    TempDir dir;
    CallsFile file;
};

TEST_F(CallsFileTest, AppendsEachCallToAFileForItsOwnerAlone) {
    file.Open(path(), 500);
    EXPECT_FALSE(file_exists(path()));
    ASSERT_TRUE(file.Add(call("0301", 10)));
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    ASSERT_TRUE(file.Add(call("0302", 11, CallDirection::Incoming, CallOutcome::NoAnswer)));
    EXPECT_EQ(read_file(path()), call_line(call("0301", 10)) +
                                     call_line(call("0302", 11, CallDirection::Incoming, CallOutcome::NoAnswer)));
    EXPECT_EQ(numbers(file.Newest()), (std::vector<std::string>{"0302", "0301"}));

    CallsFile again;
    again.Open(path(), 500);
    EXPECT_EQ(numbers(again.Newest()), (std::vector<std::string>{"0302", "0301"}));
    EXPECT_EQ(again.Skipped(), 0u);
}

// A power cut during a write leaves part of a line at the end: it is dropped, the lines of
// another version stay where they are, and the next call starts a line of its own.
TEST_F(CallsFileTest, LoadsTheGoodLinesAndWritesAwayATornEnd) {
    const std::string foreign = "TQC2\t1798016400\tout\tsomething new";
    write_file(path(), call_line(call("1", 1)) + foreign + "\n" + "not a call\n" + call_line(call("2", 2)) + "TQC1\t3\to");
    file.Open(path(), 500);
    EXPECT_EQ(numbers(file.Newest()), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(file.Skipped(), 3u);
    EXPECT_EQ(read_file(path()), call_line(call("1", 1)) + foreign + "\n" + "not a call\n" + call_line(call("2", 2)));
    file.Add(call("4", 4));
    CallsFile again;
    again.Open(path(), 500);
    EXPECT_EQ(numbers(again.Newest()), (std::vector<std::string>{"4", "2", "1"}));
    EXPECT_EQ(again.Skipped(), 2u);
}

#ifndef _WIN32
// Where the trim cannot write (the folder takes no new file), the torn end stays; the next line
// must still start on a line of its own.
TEST_F(CallsFileTest, ANewLineNeverJoinsATornEndThatStayed) {
    write_file(path(), call_line(call("1", 1)) + "TQC1\t3\to");
    ::chmod(dir.path().c_str(), 0500);
    file.Open(path(), 500);
    ::chmod(path().c_str(), 0600);
    EXPECT_TRUE(file.Add(call("2", 2)));
    ::chmod(dir.path().c_str(), 0700);
    CallsFile again;
    again.Open(path(), 500);
    EXPECT_EQ(numbers(again.Newest()), (std::vector<std::string>{"2", "1"}));
}
#endif

TEST_F(CallsFileTest, KeepsTheNewestCallsUpToTheLimit) {
    file.Open(path(), 3);
    for (int i = 1; i <= 5; ++i) file.Add(call(std::to_string(i), i));
    EXPECT_EQ(numbers(file.Newest()), (std::vector<std::string>{"5", "4", "3"}));
    EXPECT_EQ(read_file(path()), call_line(call("3", 3)) + call_line(call("4", 4)) + call_line(call("5", 5)));
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the new file keeps the old one's mode
#endif

    // A file of more lines than the limit is trimmed as it is read, and a lower limit trims at once.
    file.Open(std::string(), 0);  // that run of the program ends
    CallsFile fewer;
    fewer.Open(path(), 2);
    EXPECT_EQ(read_file(path()), call_line(call("4", 4)) + call_line(call("5", 5)));
    fewer.SetKeep(1);
    EXPECT_EQ(read_file(path()), call_line(call("5", 5)));
    EXPECT_EQ(numbers(fewer.Newest()), (std::vector<std::string>{"5"}));
}

TEST_F(CallsFileTest, KeepingNoneDeletesTheFileAndWritesNothing) {
    file.Open(path(), 500);
    file.Add(call("1", 1));
    ASSERT_TRUE(file_exists(path()));
    file.SetKeep(0);
    EXPECT_FALSE(file_exists(path()));
    file.Add(call("2", 2));
    EXPECT_FALSE(file_exists(path()));
    EXPECT_TRUE(file.Newest().empty());

    write_file(path(), call_line(call("3", 3)));
    file.Open(std::string(), 0);  // that run of the program ends
    CallsFile none;
    none.Open(path(), 0);
    EXPECT_FALSE(file_exists(path()));
    EXPECT_TRUE(none.Newest().empty());
}

// A file far larger than a full list (not ours, or grown by another program) is read only as far
// back as the newest lines reach.
TEST_F(CallsFileTest, AHugeFileCostsNoMoreThanAFullList) {
    std::string junk(4 * 1024 * 1024, 'x');
    for (std::size_t i = 100; i < junk.size(); i += 100) junk[i] = '\n';
    write_file(path(), junk + "\n" + call_line(call("1", 1)) + call_line(call("2", 2)));
    file.Open(path(), 2);
    EXPECT_EQ(numbers(file.Newest()), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(read_file(path()), call_line(call("1", 1)) + call_line(call("2", 2)));
}

// Past the limit the file is not written anew at every call (a whole file and a flush to the
// disk per call): it may hold a tenth more before the oldest lines go, all at once.
TEST_F(CallsFileTest, TrimsInBatchesPastTheLimit) {
    file.Open(path(), 20);
    std::string all;
    for (int i = 1; i <= 22; ++i) {
        ASSERT_TRUE(file.Add(call(std::to_string(i), i)));
        all += call_line(call(std::to_string(i), i));
    }
    EXPECT_EQ(read_file(path()), all) << "two lines past the limit of 20 are still only appended";
    EXPECT_EQ(file.Newest().size(), 20u);
    EXPECT_EQ(file.Newest().back().number, "3");

    ASSERT_TRUE(file.Add(call("23", 23)));
    std::string newest;
    for (int i = 4; i <= 23; ++i) newest += call_line(call(std::to_string(i), i));
    EXPECT_EQ(read_file(path()), newest);
    EXPECT_EQ(file.Newest().size(), 20u);
}

#ifndef _WIN32
// A full disk takes only part of a line. A limit on the file size cuts a write short the same
// way (the write stops at the limit, the next one fails), without a file system of its own.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit cut = old_;
        cut.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }

private:
    struct rlimit old_;
    void (*old_signal_)(int);
};

TEST_F(CallsFileTest, AWriteCutShortByAFullDiskLosesNoOtherCall) {
    file.Open(path(), 500);
    ASSERT_TRUE(file.Add(call("1", 1)));
    const std::string first = call_line(call("1", 1));
    {
        FileSizeLimit full(first.size() + 10);
        EXPECT_FALSE(file.Add(call("2", 2)));
    }
    EXPECT_EQ(read_file(path()), first) << "the part that was written is taken back";
    ASSERT_TRUE(file.Add(call("3", 3)));
    EXPECT_EQ(read_file(path()), first + call_line(call("3", 3)));

    file.Open(std::string(), 0);  // that run of the program ends
    CallsFile again;
    again.Open(path(), 500);
    EXPECT_EQ(numbers(again.Newest()), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(again.Skipped(), 0u);
}
#endif

// Two copies of the program started from one place: an incoming call rings in both, and only
// one of them writes it. When that one ends, the other takes over from what it left.
TEST_F(CallsFileTest, OnlyOneCopyOfTheProgramWritesTheFile) {
    CallsFile second;
    file.Open(path(), 500);
    second.Open(path(), 500);
    EXPECT_TRUE(file.Writer());
    EXPECT_FALSE(second.Writer());

    const CallRecord ringing = call("0301", 10, CallDirection::Incoming, CallOutcome::NoAnswer);
    EXPECT_TRUE(file.Add(ringing));
    EXPECT_TRUE(second.Add(ringing));
    EXPECT_EQ(read_file(path()), call_line(ringing));
    EXPECT_EQ(numbers(second.Newest()), (std::vector<std::string>{"0301"}));

    file.Open(std::string(), 0);  // the writing copy ends
    EXPECT_TRUE(second.Add(call("0302", 11)));
    EXPECT_TRUE(second.Writer());
    EXPECT_EQ(read_file(path()), call_line(ringing) + call_line(call("0302", 11)));
    EXPECT_EQ(numbers(second.Newest()), (std::vector<std::string>{"0302", "0301"}));

    second.Open(std::string(), 0);
    EXPECT_FALSE(file_exists(path() + ".lock")) << "the lock file goes with its last holder";
}

TEST_F(CallsFileTest, AFolderInThePlaceOfTheFileIsLeftAlone) {
    std::filesystem::create_directory(path());
    file.Open(path(), 500);
    EXPECT_FALSE(file.Add(call("1", 1)));
    EXPECT_EQ(numbers(file.Newest()), (std::vector<std::string>{"1"}));
    file.SetKeep(0);
    EXPECT_TRUE(std::filesystem::is_directory(path()));
}

}  // namespace
