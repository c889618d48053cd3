#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/application.h"
#include "settings/profile_file.h"
#include "test_support.h"

namespace {

struct WriteRow {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};
void PrintTo(const WriteRow& r, std::ostream* os) { *os << r.name; }

class ProfileWrite : public ::testing::TestWithParam<WriteRow> {};

TEST_P(ProfileWrite, ChangesOnlyTheKeysBytes) {
    EXPECT_EQ(profile_with_value(GetParam().before, GetParam().section, GetParam().key, GetParam().value),
              GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileWrite,
    ::testing::ValuesIn(std::vector<WriteRow>{
        {"replaces_the_value_and_keeps_comments_and_blank_lines",
         "; Telquorin\r\n[WINDOWPOS]\r\ntop=100\r\nleft=5\r\n\r\n[Zorvek]\r\nfoo=bar\r\n", "WINDOWPOS", "top", "40",
         "; Telquorin\r\n[WINDOWPOS]\r\ntop=40\r\nleft=5\r\n\r\n[Zorvek]\r\nfoo=bar\r\n"},
        {"keeps_the_blanks_before_the_value", "[s]\nk =  old  \n", "s", "k", "new", "[s]\nk =  new\n"},
        {"replaces_a_quoted_value_whole", "[s]\nk=\"a b\"\n", "s", "k", "x", "[s]\nk=x\n"},
        {"names_match_without_case_and_keep_their_spelling", "[windowpos]\nTOP=1\n", "WINDOWPOS", "top", "40",
         "[windowpos]\nTOP=40\n"},
        {"the_first_of_two_equal_keys", "[s]\nk=1\nk=2\n", "s", "k", "9", "[s]\nk=9\nk=2\n"},
        {"the_first_of_two_equal_sections", "[s]\na=1\n[S]\nk=2\n", "s", "k", "9", "[s]\na=1\nk=9\n[S]\nk=2\n"},
        {"an_empty_value", "[s]\nk=old\n", "s", "k", "", "[s]\nk=\n"},
        {"adds_the_key_after_the_last_key_of_its_section",
         "[s]\r\na=1\r\n\r\n; next\r\n[t]\r\n", "s", "k", "9", "[s]\r\na=1\r\nk=9\r\n\r\n; next\r\n[t]\r\n"},
        {"adds_the_key_under_the_header_of_an_empty_section", "[s]\n\n[t]\n", "s", "k", "9", "[s]\nk=9\n\n[t]\n"},
        {"a_last_line_without_break_stays_so", "[s]\r\na=1", "s", "k", "9", "[s]\r\na=1\r\nk=9"},
        {"adds_the_section_at_the_end", "[t]\nx=1\n", "s", "k", "9", "[t]\nx=1\n[s]\nk=9\n"},
        {"adds_the_section_after_a_last_line_without_break", "[t]\r\nx=1", "s", "k", "9", "[t]\r\nx=1\r\n[s]\r\nk=9"},
        {"an_unclosed_bracket_is_no_section", "[s\nk=1\n", "s", "k", "9", "[s\nk=1\n[s]\nk=9\n"},
        {"an_empty_file_gets_crlf", "", "s", "k", "9", "[s]\r\nk=9\r\n"},
        {"lone_cr_line_ends", "[s]\ra=1\r", "s", "k", "9", "[s]\ra=1\rk=9\r"},
        {"an_added_line_ends_like_the_one_before", "[s]\r\na=1\n[t]\r\n", "s", "k", "9", "[s]\r\na=1\nk=9\n[t]\r\n"},
        {"other_bytes_stay_as_they_are", std::string("[s]\nname=M\xFCller\n\x01\0junk\n[t]\n", 27), "t", "k", "9",
         std::string("[s]\nname=M\xFCller\n\x01\0junk\n[t]\nk=9\n", 31)},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Sets or clears the immutable attribute, which stops even root; not every file system has it.
bool set_immutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

class Immutable {
public:
    explicit Immutable(std::string path) : path_(std::move(path)), set_(set_immutable(path_, true)) {}
    ~Immutable() {
        if (set_) set_immutable(path_, false);
    }
    bool set() const { return set_; }

private:
    std::string path_;
    bool set_;
};

unsigned mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The message names the file; an empty string when nothing was raised.
std::string write_error(const std::string& path, const char* key = "k", const char* value = "9") {
    try {
        ProfileFile(path).WriteString("s", key, value);
    } catch (const EIniFileException& e) {
        return e.Message;
    }
    return "";
}

// A file made anew is its owner's alone: it is where the manager secret goes.
TEST(ProfileFileWrite, CreatesAnAbsentFileForItsOwnerAndReadsWhatItWrote) {
    TempDir dir;
    ProfileFile ini(dir / "new.INI");
    EXPECT_EQ(ini.ReadString("s", "k", "none"), "none");
    ini.WriteString("s", "k", "9");
    ini.WriteString("s", "j", "8");
    EXPECT_EQ(ini.ReadString("s", "k", ""), "9");
    EXPECT_EQ(read_file(dir / "new.INI"), "[s]\r\nk=9\r\nj=8\r\n");
    EXPECT_EQ(mode_of(dir / "new.INI"), 0600u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.INI"});
}

TEST(ProfileFileWrite, KeepsTheFilesModeAndChangesSinceItWasRead) {
    TempDir dir;
    std::string path = dir / "t.INI";
    write_file(path, "[s]\nk=1\n");
    ::chmod(path.c_str(), 0604);
    ProfileFile ini(path);
    EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
    write_file(path, "[s]\nk=1\nadded=meanwhile\n");
    ini.WriteString("s", "k", "9");
    EXPECT_EQ(read_file(path), "[s]\nk=9\nadded=meanwhile\n");
    EXPECT_EQ(mode_of(path), 0604u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.INI"});
}

TEST(ProfileFileWrite, WritesThroughASymbolicLinkBesideTheRealFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    write_file(dir / "real/t.INI", "[s]\nk=1\n");
    ::chmod((dir / "real/t.INI").c_str(), 0640);
    std::filesystem::create_symlink("real/t.INI", dir / "link.INI");
    ProfileFile(dir / "link.INI").WriteString("s", "k", "9");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.INI"));
    EXPECT_EQ(read_file(dir / "real/t.INI"), "[s]\nk=9\n");
    EXPECT_EQ(mode_of(dir / "real/t.INI"), 0640u);
    EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"t.INI"});
}

TEST(ProfileFileWrite, ADanglingLinkCreatesTheFileItNames) {
    TempDir dir;
    std::filesystem::create_symlink("made.INI", dir / "link.INI");
    ProfileFile(dir / "link.INI").WriteString("s", "k", "9");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.INI"));
    EXPECT_EQ(read_file(dir / "made.INI"), "[s]\r\nk=9\r\n");
    EXPECT_EQ(mode_of(dir / "made.INI"), 0600u);
}

// Real refusals of the file system; the tests run as root, whom modes do not stop.
struct RefusalRow {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // gives the settings path
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

class ProfileFileRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(ProfileFileRefusal, RaisesTheWriteErrorNamingTheFile) {
    TempDir dir;
    std::string path = GetParam().make(dir);
    EXPECT_EQ(write_error(path), "Unable to write to " + path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProfileFileRefusal,
    ::testing::ValuesIn(std::vector<RefusalRow>{
        {"a_folder_under_proc", [](const TempDir&) { return std::string("/proc/self/telquorin.INI"); }},
        {"a_link_into_proc",
         [](const TempDir& d) {
             std::filesystem::create_symlink("/proc/self/telquorin.INI", d / "t.INI");
             return d / "t.INI";
         }},
        {"a_missing_folder", [](const TempDir& d) { return d / "missing/t.INI"; }},
        {"a_directory", [](const TempDir& d) {
             std::filesystem::create_directory(d / "t.INI");
             return d / "t.INI";
         }},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ProfileFileWrite, AFileThatRefusesWritingIsNotReplaced) {
    TempDir dir;
    std::string path = dir / "t.INI";
    write_file(path, "[s]\nk=1\n");
    Immutable locked(path);
    if (!locked.set()) GTEST_SKIP() << "no immutable attribute here";
    EXPECT_EQ(write_error(path), "Unable to write to " + path);
    EXPECT_EQ(read_file(path), "[s]\nk=1\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.INI"});
}

// The folder would let anyone replace the file, but the file itself is write-protected.
TEST(ProfileFileWrite, AWriteProtectedFileInAnOpenFolderIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0711);
    std::filesystem::create_directory(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    std::string path = dir / "open/t.INI";
    write_file(path, "[s]\nk=1\n");
    ::chmod(path.c_str(), 0444);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(write_error(path) == "Unable to write to " + path ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(read_file(path), "[s]\nk=1\n");
    EXPECT_EQ(mode_of(path), 0444u);
    EXPECT_EQ(names_in(dir / "open"), std::vector<std::string>{"t.INI"});
}

// Without a new file beside it the file could only be rewritten where it stands, which a kill or a
// full disk half-way would leave torn: the write is refused and the file keeps its content.
TEST(ProfileFileWrite, AFolderThatTakesNoNewFileRefusesTheWriteAndKeepsTheFile) {
    TempDir dir;
    std::string path = dir / "t.INI";
    const std::string before = "[s]\nk=1\nlong=" + std::string(100, 'x') + "\n";
    write_file(path, before);
    Immutable locked(dir.path());
    if (!locked.set()) GTEST_SKIP() << "no immutable attribute here";
    EXPECT_EQ(write_error(path, "long", "short"), "Unable to write to " + path);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(write_error(dir / "other.INI"), "Unable to write to " + dir / "other.INI");
}

}  // namespace
