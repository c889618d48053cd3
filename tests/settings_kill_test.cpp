// A settings write killed at each of its file calls in turn, and in the middle of its write:
// the file afterwards holds the old content or the new one, whole; what the killed write left
// beside it holds the secret readable by the owner only, and the next start removes it.
//
// The file calls are caught by defining them in this program, which comes before the C library
// when symbols are looked up; each passes on to the real call unless it is the one to die at.
// This program has its own executable so that no other test runs with the calls caught.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "settings/profile_file.h"
#include "settings/write_settings.h"
#include "test_support.h"

namespace {

// The number of caught calls still allowed before the process dies; negative: never.
int calls_left = -1;

// True when this call is the one to die at. A write dies half-way through its bytes.
bool dies_now() {
    if (calls_left < 0) return false;
    return calls_left-- == 0;
}

template <typename Fn>
Fn real(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

[[noreturn]] void die() {
    ::raise(SIGKILL);
    ::_exit(99);
}

}  // namespace

extern "C" {

int mkostemp(char* pattern, int flags) {
    if (dies_now()) die();
    return real<int (*)(char*, int)>("mkostemp")(pattern, flags);
}
int mkostemp64(char* pattern, int flags) { return mkostemp(pattern, flags); }

int flock(int fd, int operation) {
    if (dies_now()) die();
    return real<int (*)(int, int)>("flock")(fd, operation);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (dies_now()) die();
    return real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    auto write = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (dies_now()) {
        if (count > 1) write(fd, buf, count / 2, offset);
        die();
    }
    return write(fd, buf, count, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) { return pwrite(fd, buf, count, offset); }

int fsync(int fd) {
    if (dies_now()) die();
    return real<int (*)(int)>("fsync")(fd);
}

int fchmod(int fd, mode_t mode) {
    if (dies_now()) die();
    return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int rename(const char* from, const char* to) {
    if (dies_now()) die();
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int close(int fd) {
    if (dies_now()) die();
    return real<int (*)(int)>("close")(fd);
}

}  // extern "C"

namespace {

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

const char kOld[] =
    "[WINDOWPOS]\r\ntop=40\r\nleft=300\r\n[Zorvek]\r\nuser=dialer\r\nsecret=s3cret\r\nsave_settings=1\r\n";
const char kNew[] =
    "[WINDOWPOS]\r\ntop=41\r\nleft=300\r\nwidth=250\r\n[Zorvek]\r\nuser=dialer\r\nsecret=s3cret\r\nsave_settings=1\r\n";
const char kMade[] = "[WINDOWPOS]\r\ntop=41\r\nwidth=250\r\n";  // the same write into no file

struct KillRow {
    const char* name;
    bool exists;     // whether the file is there before the write
    unsigned mode;   // its mode when it is
};
void PrintTo(const KillRow& r, std::ostream* os) { *os << r.name; }

class KilledWrite : public ::testing::TestWithParam<KillRow> {};

// Writes the exit's values in a child that dies at its `call`th caught file call; false when the
// write ended before that call came.
bool killed_at(const std::string& path, int call) {
    pid_t child = ::fork();
    if (child == 0) {
        calls_left = call;
        try {
            ProfileFile(path).WriteStrings({{"WINDOWPOS", "top", "41"}, {"WINDOWPOS", "width", "250"}});
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return false;
}

TEST_P(KilledWrite, LeavesTheOldOrTheNewContentAndNoCopyAfterTheNextStart) {
    const std::string written = GetParam().exists ? kNew : kMade;
    int call = 0;
    for (;; ++call) {
        SCOPED_TRACE("killed at file call " + std::to_string(call));
        TempDir dir;
        const std::string path = dir / "telquorin.INI";
        if (GetParam().exists) {
            write_file(path, kOld);
            ::chmod(path.c_str(), GetParam().mode);
        }
        if (!killed_at(path, call)) {
            EXPECT_EQ(read_file(path), written);
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"telquorin.INI"});
            break;
        }
        const bool absent = !std::filesystem::exists(path);
        if (absent) {
            EXPECT_FALSE(GetParam().exists);
        } else {
            const std::string now = read_file(path);
            EXPECT_TRUE(now == written || (GetParam().exists && now == kOld)) << now;
        }
        for (const std::string& name : names_in(dir.path())) {
            if (name == "telquorin.INI") continue;
            // Until the copy is whole it is its owner's alone; then it has the file's own mode.
            const unsigned mode = mode_of(dir / name);
            EXPECT_TRUE(mode == 0600 || read_file(dir / name) == written) << name << " mode " << std::oct << mode;
        }
        remove_abandoned_settings_copies(path);
        EXPECT_EQ(names_in(dir.path()), absent ? std::vector<std::string>{} : std::vector<std::string>{"telquorin.INI"});
    }
    // Making, locking, writing, syncing, the mode, the rename: every one of them was a place to die.
    EXPECT_GE(call, 6);
}

INSTANTIATE_TEST_SUITE_P(Files, KilledWrite,
                         ::testing::ValuesIn(std::vector<KillRow>{
                             {"an_existing_file_readable_by_all", true, 0644},
                             {"an_existing_file_of_its_owner_only", true, 0600},
                             {"an_absent_file", false, 0},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

struct CopyNameRow {
    const char* name;
    const char* file;  // beside telquorin.INI
    bool removed;
};
void PrintTo(const CopyNameRow& r, std::ostream* os) { *os << r.name; }

class AbandonedCopy : public ::testing::TestWithParam<CopyNameRow> {};

// Only the pattern of our own copies goes; whatever else lies in the folder stays.
TEST_P(AbandonedCopy, IsRemovedOnlyWhenItIsOneOfOurs) {
    TempDir dir;
    write_file(dir / "telquorin.INI", kOld);
    write_file(dir / GetParam().file, kNew);
    remove_abandoned_settings_copies(dir / "telquorin.INI");
    EXPECT_EQ(std::filesystem::exists(dir / GetParam().file), !GetParam().removed);
    EXPECT_EQ(read_file(dir / "telquorin.INI"), kOld);
}

INSTANTIATE_TEST_SUITE_P(Names, AbandonedCopy,
                         ::testing::ValuesIn(std::vector<CopyNameRow>{
                             {"our_pattern", ".telquorin.INI.aZ09xY", true},
                             {"five_letters", ".telquorin.INI.aZ09x", false},
                             {"seven_letters", ".telquorin.INI.aZ09xYz", false},
                             {"a_dot_among_the_letters", ".telquorin.INI.aZ.9xY", false},
                             {"not_hidden", "telquorin.INI.aZ09xY", false},
                             {"another_file_s_copy", ".other.INI.aZ09xY", false},
                             {"a_backup", ".telquorin.INI.bak", false},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// Another running copy of the program writing its settings at this moment holds its copy locked.
TEST(AbandonedCopy, ACopyBeingWrittenStays) {
    TempDir dir;
    const std::string copy = dir / ".telquorin.INI.Ab12Cd";
    write_file(copy, kNew);
    int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A lock of one opening stops another opening of the same process just as another program's.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    remove_abandoned_settings_copies(dir / "telquorin.INI");
    EXPECT_TRUE(std::filesystem::exists(copy)) << "the copy being written was removed";
    ::close(fd);
    remove_abandoned_settings_copies(dir / "telquorin.INI");
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST(AbandonedCopy, ALinkedSettingsFileIsCleanedBesideTheRealFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    write_file(dir / "real/telquorin.INI", kOld);
    write_file(dir / "real/.telquorin.INI.Ab12Cd", kNew);
    std::filesystem::create_symlink("real/telquorin.INI", dir / "link.INI");
    remove_abandoned_settings_copies(dir / "link.INI");
    EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"telquorin.INI"});
}

}  // namespace
