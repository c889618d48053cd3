// The XDG autostart entry: where it goes, how the Exec line names the executable whatever its
// path holds, what counts as an entry that starts this program, and the file made and removed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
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
        {"percent_is_no_field_code", "/opt/100%/telquorin", "\"/opt/100%%/telquorin\""},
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
