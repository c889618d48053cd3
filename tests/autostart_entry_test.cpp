// The XDG autostart entry: where it goes, how the Exec line names the executable whatever its
// path holds, what counts as an entry that starts this program, and the file made and removed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/autostart_entry.h"
#include "test_support.h"

namespace {

struct PlaceRow {
    const char* name;
    const char* config_home;
    const char* home;
    std::string file;
};
void PrintTo(const PlaceRow& r, std::ostream* os) { *os << r.name; }

class EntryPlace : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(EntryPlace, FollowsXdgConfigHome) {
    EXPECT_EQ(autostart_entry_file(GetParam().config_home, GetParam().home), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, EntryPlace,
    ::testing::ValuesIn(std::vector<PlaceRow>{
        {"config_home_given", "/tmp/cfg", "/home/ann", "/tmp/cfg/autostart/telquorin.desktop"},
        {"config_home_with_a_slash_at_the_end", "/tmp/cfg/", "/home/ann", "/tmp/cfg/autostart/telquorin.desktop"},
        {"config_home_unset", nullptr, "/home/ann", "/home/ann/.config/autostart/telquorin.desktop"},
        {"config_home_empty", "", "/home/ann", "/home/ann/.config/autostart/telquorin.desktop"},
        {"config_home_relative_is_ignored", "cfg", "/home/ann", "/home/ann/.config/autostart/telquorin.desktop"},
        {"no_home_at_all", nullptr, nullptr, ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The Exec value as the file holds it, and the program a desktop reads back from it.
struct ExecRow {
    const char* name;
    std::string exe;
    std::string exec;  // "" where no Exec line can name the path
};
void PrintTo(const ExecRow& r, std::ostream* os) { *os << r.name; }

class ExecLine : public ::testing::TestWithParam<ExecRow> {};

TEST_P(ExecLine, QuotesThePathAndReadsBackAsIt) {
    const ExecRow& row = GetParam();
    EXPECT_EQ(desktop_entry_exec(row.exe), row.exec);
    if (!row.exec.empty()) {
        EXPECT_EQ(desktop_entry_program(row.exec), row.exe);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExecLine,
    ::testing::ValuesIn(std::vector<ExecRow>{
        {"plain", "/usr/bin/telquorin", "\"/usr/bin/telquorin\""},
        {"blank", "/home/ann/My Programs/telquorin", "\"/home/ann/My Programs/telquorin\""},
        // Inside quotes " ` $ \ are escaped with a backslash, which the string escapes double.
        {"double_quote", "/opt/a\"b/telquorin", "\"/opt/a\\\\\"b/telquorin\""},
        {"dollar_and_backquote", "/opt/$x`y`/telquorin", "\"/opt/\\\\$x\\\\`y\\\\`/telquorin\""},
        {"backslash", "/opt/a\\b/telquorin", "\"/opt/a\\\\\\\\b/telquorin\""},
        // Started through env, so that GLib finds the first word as a file; see GLibStartsIt.
        {"percent_is_no_field_code", "/opt/100%/telquorin", "/usr/bin/env \"/opt/100%%/telquorin\""},
        {"percent_and_backslash", "/opt/50%\\x/telquorin", "/usr/bin/env \"/opt/50%%\\\\\\\\x/telquorin\""},
        {"env_itself", "/usr/bin/env", "\"/usr/bin/env\""},
        {"single_quote_and_semicolon", "/opt/it's;here/telquorin", "\"/opt/it's;here/telquorin\""},
        {"umlaut", "/home/j\xC3\xBCrgen/telquorin", "\"/home/j\xC3\xBCrgen/telquorin\""},
        {"line_break", "/opt/a\nb/telquorin", ""},
        {"empty", "", ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Whether an entry's content starts the program.
struct EntryRow {
    const char* name;
    std::string entry;
    bool starts;
};
void PrintTo(const EntryRow& r, std::ostream* os) { *os << r.name; }

class EntryContent : public ::testing::TestWithParam<EntryRow> {};

const std::string kExe = "/opt/tq/telquorin";

TEST_P(EntryContent, StartsThisProgramOnlyWhenItSaysSo) {
    EXPECT_EQ(autostart_entry_starts(GetParam().entry, kExe), GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryContent,
    ::testing::ValuesIn(std::vector<EntryRow>{
        {"ours", autostart_entry_text(kExe), true},
        {"unquoted_by_hand", "[Desktop Entry]\nType=Application\nExec=/opt/tq/telquorin\n", true},
        {"with_crlf_and_blanks", "[Desktop Entry]\r\nType = Application\r\nExec = \"/opt/tq/telquorin\"\r\n", true},
        {"hidden", autostart_entry_text(kExe) + "Hidden=true\n", false},
        {"another_program", autostart_entry_text("/usr/bin/telquorin"), false},
        {"a_longer_path", autostart_entry_text(kExe + "2"), false},
        {"exec_in_another_group", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=/opt/tq/telquorin\n", false},
        {"not_an_application", "[Desktop Entry]\nType=Link\nExec=/opt/tq/telquorin\n", false},
        {"unclosed_quote", "[Desktop Entry]\nExec=\"/opt/tq/telquorin\n", false},
        {"empty", "", false},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The entry as a desktop that starts programs through GLib (GNOME's session) reads it: gio
// launches it, and the program at that path runs. A path with "%" is the case that matters: the
// format has it doubled, which GLib, looking for the program before it undoubles, took for
// another file and dropped the entry.
struct GLibRow {
    const char* name;
    const char* folder;
};
void PrintTo(const GLibRow& r, std::ostream* os) { *os << r.name; }
class GLibStartsIt : public ::testing::TestWithParam<GLibRow> {};

TEST_P(GLibStartsIt, AsTheProgramAtThatPath) {
    if (::access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "no gio (libglib2.0-bin) to read the entry with";
    TempDir dir;
    const std::string folder = dir / GetParam().folder;
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string exe = folder + "/telquorin";
    const std::string ran = dir / "ran";
    write_file(exe, "#!/bin/sh\necho \"$0\" > '" + ran + ".part' && mv '" + ran + ".part' '" + ran + "'\n");
    ASSERT_EQ(::chmod(exe.c_str(), 0700), 0);
    const std::string entry = dir / "telquorin.desktop";
    write_file(entry, autostart_entry_text(exe));
    const std::string command = "/usr/bin/gio launch '" + entry + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(entry);
    // gio hands the program over to start and returns: it writes its file a moment later.
    for (int i = 0; i < 500 && !std::filesystem::exists(ran); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(ran), exe + "\n") << read_file(entry);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, GLibStartsIt,
    ::testing::ValuesIn(std::vector<GLibRow>{
        {"plain", "bin"},
        {"blank", "My Programs"},
        {"percent", "100%"},
        {"percent_before_a_field_code_letter", "50%u"},
        {"dollar_and_quote", "a$b\"c"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AutostartFile, IsMadeWithItsFoldersAndRemovedAgain) {
    TempDir dir;
    const std::string file = autostart_entry_file((dir / "cfg").c_str(), "/nonexistent");
    EXPECT_FALSE(autostart_entry_present(file, kExe));
    ASSERT_TRUE(write_autostart_entry(file, kExe));
    EXPECT_EQ(read_file(file), autostart_entry_text(kExe));
    EXPECT_TRUE(autostart_entry_present(file, kExe));
    EXPECT_FALSE(autostart_entry_present(file, "/usr/bin/telquorin"));
    // New configuration folders are their owner's alone.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_TRUE(remove_autostart_entry(file, kExe));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(remove_autostart_entry(file, kExe));  // nothing left to remove
}

TEST(AutostartFile, AnotherProgramsEntryIsLeftWhenUnticked) {
    TempDir dir;
    const std::string file = autostart_entry_file(dir.path().c_str(), nullptr);
    ASSERT_TRUE(write_autostart_entry(file, "/usr/bin/telquorin"));
    EXPECT_TRUE(remove_autostart_entry(file, kExe));
    EXPECT_EQ(read_file(file), autostart_entry_text("/usr/bin/telquorin"));
    // Ticked, it becomes this program's.
    ASSERT_TRUE(write_autostart_entry(file, kExe));
    EXPECT_TRUE(autostart_entry_present(file, kExe));
}

TEST(AutostartFile, AFolderThatCannotBeMadeIsAFailure) {
    TempDir dir;
    write_file(dir / "cfg", "a file where the folder should be");
    const std::string file = autostart_entry_file((dir / "cfg").c_str(), nullptr);
    EXPECT_FALSE(write_autostart_entry(file, kExe));
    EXPECT_FALSE(write_autostart_entry("", kExe));
    EXPECT_FALSE(write_autostart_entry(dir / "entry.desktop", "/opt/a\nb"));
}

}  // namespace
