#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "common/text.h"
#include "settings/settings.h"
#include "settings/settings_table.h"
#include "test_support.h"

namespace {

// What the last load gave.
s_cfg cfg;
int tel_count() { return static_cast<int>(cfg.profiles.size()); }

// Loads `ini` as the settings file; cfg holds the result.
void load(const std::string& ini) {
    TempDir dir;
    write_file(dir / "telquorin.INI", ini);
    cfg = load_settings(dir / "telquorin.INI");
}

std::string n(int v) { return std::to_string(v); }

struct LoadRow {
    const char* name;
    std::string ini;
    std::function<std::string()> field;
    std::string expected;
};
void PrintTo(const LoadRow& r, std::ostream* os) { *os << r.name; }

class SettingsLoad : public ::testing::TestWithParam<LoadRow> {};

TEST_P(SettingsLoad, GivesTheValueOrItsReplacement) {
    load(GetParam().ini);
    EXPECT_EQ(GetParam().field(), GetParam().expected);
}

auto port = [] { return n(cfg.asterisk_port); };
auto width = [] { return n(cfg.width); };

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsLoad,
    ::testing::ValuesIn(std::vector<LoadRow>{
        {"port_hexadecimal", "[Zorvek]\nasterisk_port=0x13AF\n", port, "5039"},
        {"port_22_below_range", "[Zorvek]\nasterisk_port=22\n", port, "5038"},
        {"port_23_lowest", "[Zorvek]\nasterisk_port=23\n", port, "23"},
        {"port_65535_highest", "[Zorvek]\nasterisk_port=65535\n", port, "65535"},
        {"port_65536_above_range", "[Zorvek]\nasterisk_port=65536\n", port, "5038"},
        {"port_letters", "[Zorvek]\nasterisk_port=abc\n", port, "5038"},
        // The manager's TLS port is the default with tls; a port written down stays.
        {"port_absent_with_tls", "[Zorvek]\ntls=1\n", port, "5039"},
        {"port_absent_without_tls", "[Zorvek]\ntls=0\n", port, "5038"},
        {"port_written_with_tls", "[Zorvek]\ntls=1\nasterisk_port=5038\n", port, "5038"},
        {"port_unusable_with_tls", "[Zorvek]\ntls=1\nasterisk_port=22\n", port, "5039"},
        {"tls_fingerprint_malformed_is_none", "[Zorvek]\ntls_fingerprint=ab:CD\n", [] { return cfg.tls_fingerprint; }, ""},
        // Without a usable width the window is wide enough to show the number field.
        {"width_absent", "", width, "300"},
        {"width_79_below_range", "[WINDOWPOS]\nwidth=79\n", width, "300"},
        {"width_80_lowest", "[WINDOWPOS]\nwidth=80\n", width, "80"},
        {"width_32000_highest", "[WINDOWPOS]\nwidth=32000\n", width, "32000"},
        {"width_32001_above_range", "[WINDOWPOS]\nwidth=32001\n", width, "300"},
        {"height_absent", "", [] { return n(cfg.height); }, "80"},
        {"top_negative", "[WINDOWPOS]\ntop=-1\n", [] { return n(cfg.top); }, "0"},
        {"left_stored", "[WINDOWPOS]\nleft=300\n", [] { return n(cfg.left); }, "300"},
        {"debug_minus_one_is_on", "[Zorvek]\ndebug=-1\n", [] { return n(cfg.debug); }, "1"},
        {"debug_yes_is_off", "[Zorvek]\ndebug=yes\n", [] { return n(cfg.debug); }, "0"},
        {"flag_7_stored_as_1", "[Zorvek]\nsave_settings=7\n", [] { return n(cfg.save_settings); }, "1"},
        {"dialling_rules_absent_are_empty", "", [] { return cfg.international_prefix + cfg.country_code + cfg.national_prefix + cfg.outside_line + n(cfg.internal_length) + cfg.number_pick; }, "0all"},
        {"dialling_rules_stored", "[Zorvek]\ninternational_prefix=011\ncountry_code=1\nnational_prefix=1\noutside_line=9\ninternal_length=4\nnumber_pick=phone\n",
         [] { return cfg.international_prefix + "|" + cfg.country_code + "|" + cfg.national_prefix + "|" + cfg.outside_line + "|" + n(cfg.internal_length) + "|" + cfg.number_pick; }, "011|1|1|9|4|phone"},
        {"prefix_with_a_plus_is_no_prefix", "[Zorvek]\ninternational_prefix=+00\n", [] { return cfg.international_prefix; }, ""},
        {"prefix_of_nine_digits_is_none", "[Zorvek]\noutside_line=000000000\n", [] { return cfg.outside_line; }, ""},
        {"internal_length_21_above_range", "[Zorvek]\ninternal_length=21\n", [] { return n(cfg.internal_length); }, "0"},
        {"number_pick_in_other_case_is_all", "[Zorvek]\nnumber_pick=Phone\n", [] { return cfg.number_pick; }, "all"},
        {"link_action_absent_dials", "", [] { return cfg.link_action; }, "dial"},
        {"link_action_fill_stored", "[Zorvek]\nlink_action=fill\n", [] { return cfg.link_action; }, "fill"},
        {"link_action_unknown_dials", "[Zorvek]\nlink_action=ring\n", [] { return cfg.link_action; }, "dial"},
        {"language_absent_is_german", "", [] { return cfg.language; }, "german"},
        {"language_German_is_english", "[Zorvek]\nlanguage=German\n", [] { return cfg.language; }, "english"},
        {"language_empty_is_english", "[Zorvek]\nlanguage=\n", [] { return cfg.language; }, "english"},
        {"labels_from_the_language_section",
         "[Zorvek]\nlanguage=english\n[german]\ndial=Wahl\n[english]\ndial=Call\n",
         [] { return cfg.label_dial; }, "Call"},
        // A German file without its label section keeps the English words.
        {"labels_of_german_without_the_section", "[Zorvek]\nlanguage=german\n[english]\nshowhide=Hide\n",
         [] { return cfg.label_showhide + "|" + cfg.label_dial + "|" + cfg.label_exit; }, "ShowHide|Dial|Exit"},
        {"labels_default_when_empty", "[german]\nshowhide=\nexit=Ende\n",
         [] { return cfg.label_showhide + "|" + cfg.label_exit; }, "ShowHide|Ende"},
        // The tray item's label has a default of each language.
        {"settings_label_absent_german", "", [] { return cfg.label_settings; }, native_text("Einstellungen\xE2\x80\xA6")},
        {"settings_label_absent_english", "[Zorvek]\nlanguage=english\n", [] { return cfg.label_settings; },
         native_text("Settings\xE2\x80\xA6")},
        {"settings_label_empty_keeps_default", "[Zorvek]\nlanguage=english\n[english]\nsettings=\n",
         [] { return cfg.label_settings; }, native_text("Settings\xE2\x80\xA6")},
        {"settings_label_of_the_other_language_ignored", "[english]\nsettings=Setup\n[german]\nsettings=Optionen\n",
         [] { return cfg.label_settings; }, "Optionen"},
        {"flag_hexadecimal_zero_is_off", "[Zorvek]\nstay_on_top=0x0\n", [] { return n(cfg.stay_on_top); }, "0"},
        {"flag_of_more_than_32_bits_is_off", "[Zorvek]\nvisible_on_start=4294967296\n",
         [] { return n(cfg.visible_on_start); }, "0"},
        {"height_79_below_range", "[WINDOWPOS]\nheight=79\n", [] { return n(cfg.height); }, "80"},
        {"top_32001_above_range", "[WINDOWPOS]\ntop=32001\n", [] { return n(cfg.top); }, "0"},
        {"secret_absent_is_empty", "", [] { return cfg.secret; }, ""},
        {"link_action_empty_dials", "[Zorvek]\nlink_action=\n", [] { return cfg.link_action; }, "dial"},
        {"number_pick_empty_is_all", "[Zorvek]\nnumber_pick=\n", [] { return cfg.number_pick; }, "all"},
        {"context_empty_keeps_default", "[Zorvek]\ncontext=\n", [] { return cfg.context; }, "from-internal"},
        {"user_default", "", [] { return cfg.user; }, "Telquorin"},
        {"secret_empty_is_empty", "[Zorvek]\nsecret=\n", [] { return cfg.secret; }, ""},
        {"host_read", "[Zorvek]\nasterisk_host=10.0.0.5\n", [] { return cfg.asterisk_host; }, "10.0.0.5"},
        {"logfile_absent", "", [] { return cfg.logfile; }, "Telquorin.log"},
        {"logfile_empty_stays_empty", "[Zorvek]\nlogfile=\n", [] { return cfg.logfile; }, ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ the manager user

// The user is the section of its account in the PBX's manager.conf: a name that section could not
// hold is the default's place, refused by the window with the reason, and named at start.
struct UserRow {
    const char* name;
    std::string user;  // as the file holds it
    bool taken;
};
void PrintTo(const UserRow& r, std::ostream* os) { *os << r.name; }
class ManagerUser : public ::testing::TestWithParam<UserRow> {};

TEST_P(ManagerUser, IsTakenOnlyWhereManagerConfCanHoldIt) {
    load("[Zorvek]\nuser=" + GetParam().user + "\n");
    EXPECT_EQ(cfg.user, GetParam().taken ? GetParam().user : "Telquorin");
    EXPECT_EQ(cfg.refused_keys, GetParam().taken ? std::vector<std::string>{} : std::vector<std::string>{"user"});
    const ValueProblem problem = field_problem(setting_of("user"), GetParam().user);
    EXPECT_EQ(problem.fault, GetParam().taken ? ValueProblem::None : ValueProblem::NotAnAccountName);
    if (!GetParam().taken) {
        EXPECT_NE(problem_text(problem, Language::English, &setting_of("user")).find("no ; [ ] or line break"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ManagerUser,
    ::testing::ValuesIn(std::vector<UserRow>{
        {"plain", "desk201", true},
        {"hyphen_dot_underscore", "desk-201.a_b", true},
        {"blank_inside", "desk 201", true},
        {"umlaut", "J\xC3\xBCrgen", true},
        {"seventy_nine_bytes", std::string(79, 'a'), true},
        {"general_in_other_case_is_still_another_word", "generals", true},
        // ";" starts a comment: "[desk;201]" leaves "[desk", and the PBX refuses the whole file.
        {"semicolon", "desk;201", false},
        {"closing_bracket", "desk]201", false},
        {"opening_bracket", "desk[201", false},
        {"tab", "desk\t201", false},
        {"escape_byte", "desk\x1B[0m", false},
        {"delete_byte", "desk\x7F", false},
        {"general_is_the_pbxs_own_section", "general", false},
        {"General", "General", false},
        {"eighty_bytes_the_pbx_cuts_short", std::string(80, 'a'), false},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ManagerUser, EmptyGivesTheDefaultUnrefused) {
    load("[Zorvek]\nuser=\n");
    EXPECT_EQ(cfg.user, "Telquorin");
    EXPECT_TRUE(cfg.refused_keys.empty());
    EXPECT_FALSE(field_problem(setting_of("user"), ""));
}

// A slot of the profiles, the last field telling whether it holds an accepted profile.
std::string profile(int slot) {
    if (slot >= tel_count()) return "|0|||0";
    const Profile& p = cfg.profiles[static_cast<size_t>(slot)];
    return p.label + "|" + n(p.number) + "|" + p.channel + "|" + p.extra_lines + "|1";
}

struct ProfileRow {
    const char* name;
    std::string ini;
    int count;
    std::vector<std::string> slots;  // the accepted slots, as profile() shows them
};
void PrintTo(const ProfileRow& r, std::ostream* os) { *os << r.name; }

class ProfileAcceptance : public ::testing::TestWithParam<ProfileRow> {};

TEST_P(ProfileAcceptance, AcceptsAndPacksFromSlotZero) {
    load(GetParam().ini);
    EXPECT_EQ(tel_count(), GetParam().count);
    for (size_t i = 0; i < GetParam().slots.size(); ++i) EXPECT_EQ(profile(static_cast<int>(i)), GetParam().slots[i]);
    for (int i = tel_count(); i < 3; ++i) EXPECT_EQ(profile(i), "|0|||0") << "slot " << i;
}

std::string tel(int n_, const std::string& body) { return "[TEL" + n(n_) + "]\n" + body; }
const std::string complete2 = tel(2, "tel_buttonlabel=Mobile\ntel_nr=202\ntel_from=SIP/202\n");
const std::string complete3 = tel(3, "tel_buttonlabel=Fax\ntel_nr=203\ntel_from=SIP/203\n");

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileAcceptance,
    ::testing::ValuesIn(std::vector<ProfileRow>{
        {"none", "", 0, {}},
        {"tel1_without_tel_from_is_packed_out",
         tel(1, "tel_buttonlabel=Desk\ntel_nr=201\n") + complete2 + complete3, 2,
         {"Mobile|202|SIP/202||1", "Fax|203|SIP/203||1"}},
        {"tel_nr_9998_accepted", tel(1, "tel_buttonlabel=D\ntel_nr=9998\ntel_from=x\n"), 1, {"D|9998|x||1"}},
        {"tel_nr_10001_five_digits_accepted", tel(1, "tel_buttonlabel=D\ntel_nr=10001\ntel_from=x\n"), 1, {"D|10001|x||1"}},
        {"tel_nr_largest_accepted", tel(1, "tel_buttonlabel=D\ntel_nr=2147483647\ntel_from=x\n"), 1, {"D|2147483647|x||1"}},
        {"tel_nr_negative_rejected", tel(1, "tel_buttonlabel=D\ntel_nr=-5\ntel_from=x\n"), 0, {}},
        {"tel_nr_0_rejected", tel(1, "tel_buttonlabel=D\ntel_nr=0\ntel_from=x\n"), 0, {}},
        {"tel_nr_12a_rejected", tel(1, "tel_buttonlabel=D\ntel_nr=12a\ntel_from=x\n"), 0, {}},
        {"empty_label_rejected", tel(1, "tel_buttonlabel=\ntel_nr=1\ntel_from=x\n"), 0, {}},
        {"line_break_escape_inside",
         tel(1, "tel_buttonlabel=D\ntel_nr=1\ntel_from=x\nxtra_lines=Variable: A=1\\r\\nVariable: B=2\n"), 1,
         {"D|1|x|Variable: A=1\r\nVariable: B=2|1"}},
        {"line_break_escape_at_the_end",
         tel(1, "tel_buttonlabel=D\ntel_nr=1\ntel_from=x\nxtra_lines=Variable: A=1\\r\\n\n"), 1,
         {"D|1|x|Variable: A=1\r\n|1"}},
        {"escape_in_other_case_or_alone_kept",
         tel(1, "tel_buttonlabel=D\ntel_nr=1\ntel_from=x\nxtra_lines=a\\R\\nb\\nc\n"), 1,
         {"D|1|x|a\\R\\nb\\nc|1"}},
        {"section_and_key_in_other_case",
         "[tel1]\nTEL_BUTTONLABEL=Desk\nTEL_NR=201\nTel_From=SIP/201\n", 1, {"Desk|201|SIP/201||1"}},
        {"three_accepted", tel(1, "tel_buttonlabel=A\ntel_nr=1\ntel_from=a\n") + complete2 + complete3, 3,
         {"A|1|a||1", "Mobile|202|SIP/202||1", "Fax|203|SIP/203||1"}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A profile the file gives but that cannot be used is named with the first reason, so the log
// and the notice at start tell its owner what to fix; a section with none of the keys is no profile.
struct RejectedRow {
    const char* name;
    std::string ini;
    std::vector<std::string> rejected;
};
void PrintTo(const RejectedRow& r, std::ostream* os) { *os << r.name; }

class RejectedProfiles : public ::testing::TestWithParam<RejectedRow> {};

TEST_P(RejectedProfiles, AreNamedWithTheirFirstReason) {
    load(GetParam().ini);
    std::vector<std::string> lines;
    for (const RejectedProfile& r : cfg.rejected_profiles) lines.push_back(rejected_profile_line(r));
    EXPECT_EQ(lines, GetParam().rejected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, RejectedProfiles,
    ::testing::ValuesIn(std::vector<RejectedRow>{
        {"complete_ones_and_absent_sections", complete2, {}},
        {"section_without_profile_keys", tel(1, "xtra_lines=Variable: A=1\n") + complete2, {}},
        {"no_channel", tel(1, "tel_buttonlabel=Desk\ntel_nr=201\n"), {"TEL1 ignored: tel_from is empty"}},
        {"no_label_first", tel(2, "tel_nr=0\ntel_from=SIP/1\n"), {"TEL2 ignored: tel_buttonlabel is empty"}},
        {"number_zero", tel(3, "tel_buttonlabel=D\ntel_nr=0\ntel_from=x\n"), {"TEL3 ignored: tel_nr is not a positive number"}},
        {"number_missing_and_one_more",
         tel(1, "tel_buttonlabel=D\ntel_from=x\n") + complete2 + tel(3, "tel_buttonlabel=F\ntel_nr=12a\ntel_from=y\n"),
         {"TEL1 ignored: tel_nr is not a positive number", "TEL3 ignored: tel_nr is not a positive number"}},
    }));

TEST(SettingsLoad, NoFileGivesEveryDefault) {
    TempDir dir;
    cfg = load_settings(dir / "absent.INI");
    EXPECT_EQ(cfg.language, "german");
    EXPECT_EQ(cfg.label_showhide + cfg.label_dial + cfg.label_exit, "ShowHideDialExit");
    EXPECT_EQ(cfg.logfile, "Telquorin.log");
    EXPECT_EQ(cfg.debug, 0);
    EXPECT_EQ(cfg.asterisk_port, 5038);
    EXPECT_EQ(cfg.asterisk_host, "");
    EXPECT_EQ(cfg.user, "Telquorin");
    EXPECT_EQ(cfg.context, "from-internal");
    EXPECT_EQ(cfg.width, 300);
    EXPECT_EQ(cfg.height, 80);
    EXPECT_EQ(tel_count(), 0);
}

// The language of a first start is the desktop's, and the labels' defaults follow it; a file
// that exists, even an empty one, says german where it says nothing.
struct LanguageRow {
    const char* name;
    const char* ini;  // the file's bytes; null for no file
    Language desktop;
    const char* language;
    const char* settings_label;
};
void PrintTo(const LanguageRow& r, std::ostream* os) { *os << r.name; }

class LanguageWithoutKey : public ::testing::TestWithParam<LanguageRow> {};

TEST_P(LanguageWithoutKey, IsTheDesktopsOnlyWithoutAFile) {
    const LanguageRow& row = GetParam();
    TempDir dir;
    if (row.ini) write_file(dir / "telquorin.INI", row.ini);
    cfg = load_settings(dir / "telquorin.INI", row.desktop);
    EXPECT_EQ(cfg.language, row.language);
    EXPECT_EQ(cfg.label_settings, native_text(row.settings_label));
    EXPECT_EQ(cfg.label_showhide + cfg.label_dial + cfg.label_exit, "ShowHideDialExit");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LanguageWithoutKey,
    ::testing::ValuesIn(std::vector<LanguageRow>{
        {"no_file_english_desktop", nullptr, Language::English, "english", "Settings\xE2\x80\xA6"},
        {"no_file_german_desktop", nullptr, Language::German, "german", "Einstellungen\xE2\x80\xA6"},
        {"empty_file_english_desktop", "", Language::English, "german", "Einstellungen\xE2\x80\xA6"},
        {"file_without_the_key_english_desktop", "[Zorvek]\nasterisk_host=10.0.0.5\n", Language::English, "german",
         "Einstellungen\xE2\x80\xA6"},
        {"file_with_the_key_german_desktop", "[Zorvek]\nlanguage=english\n", Language::German, "english",
         "Settings\xE2\x80\xA6"},
    }));

// Files a user or a broken disk may leave: loading never fails and every value is its default.
struct MalformedRow {
    const char* name;
    std::function<void(const std::string& path)> make;
};
void PrintTo(const MalformedRow& r, std::ostream* os) { *os << r.name; }

class MalformedSettings : public ::testing::TestWithParam<MalformedRow> {};

TEST_P(MalformedSettings, LoadsDefaults) {
    TempDir dir;
    std::string path = dir / "telquorin.INI";
    GetParam().make(path);
    if (IsSkipped()) return;
    cfg = load_settings(path);
    EXPECT_EQ(cfg.asterisk_port, 5038);
    EXPECT_EQ(cfg.user, "Telquorin");
    EXPECT_EQ(cfg.width, 300);
    EXPECT_EQ(cfg.language, "german");
    EXPECT_EQ(tel_count(), 0);
}

// A named pipe where the file should be; Windows has no named pipes among its files.
void make_fifo(const std::string& path) {
#ifdef _WIN32
    GTEST_SKIP() << "no named pipes among the files of Windows: " << path;
#else
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
#endif
}

std::string garbage(size_t size) {
    std::string s(size, '\0');
    unsigned x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedSettings,
    ::testing::ValuesIn(std::vector<MalformedRow>{
        {"empty", [](const std::string& p) { write_file(p, ""); }},
        {"a_directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"binary_garbage", [](const std::string& p) { write_file(p, garbage(1 << 16)); }},
        {"one_line_of_10_MiB", [](const std::string& p) { write_file(p, "[Zorvek]" + std::string(10 << 20, 'x')); }},
        {"many_lines_without_equals",
         [](const std::string& p) {
             std::string s = "[Zorvek]\n";
             for (int i = 0; i < 200000; ++i) s += "asterisk_port 23\n";
             write_file(p, s);
         }},
        {"many_unclosed_sections",
         [](const std::string& p) {
             std::string s;
             for (int i = 0; i < 200000; ++i) s += "[Zorvek\n";
             write_file(p, s + "asterisk_port=23\n");
         }},
        {"a_fifo", [](const std::string& p) { make_fifo(p); }},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct ExtRow {
    const char* name;
    const char* exe;
    const char* ini;
};
void PrintTo(const ExtRow& r, std::ostream* os) { *os << r.name; }

class SettingsFileName : public ::testing::TestWithParam<ExtRow> {};

TEST_P(SettingsFileName, ReplacesTheExtensionOfTheFileName) {
    EXPECT_EQ(settings_file_name(GetParam().exe), GetParam().ini);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SettingsFileName,
    ::testing::ValuesIn(std::vector<ExtRow>{
        {"windows_exe", "C:\\Tools\\Dialer.exe", "C:\\Tools\\Dialer.INI"},
        {"no_dot_appends", "/opt/telquorin/telquorin", "/opt/telquorin/telquorin.INI"},
        {"dot_in_folder_only", "/home/a.b/telquorin", "/home/a.b/telquorin.INI"},
        {"dot_in_windows_folder_only", "C:\\x.y\\Dialer", "C:\\x.y\\Dialer.INI"},
        {"last_dot_counts", "/opt/tq.v1.exe", "/opt/tq.v1.INI"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
