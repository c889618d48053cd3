// The settings window on the headless desktop: what it shows for a file, what it refuses and
// why, what Save writes (only the changed keys, every other byte kept) and what it changes at
// once in the running program, and the first run that opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "common/text.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "settings/settings_table.h"
#include "test_support.h"

namespace {

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
    }
    void TearDown() override {
        program.reset();
        app.reset();
    }

    // Starts the program with `ini` as its settings file (none for "") and opens the window.
    TSettingsForm& Open(const std::string& ini) {
        Start(ini);
        RunningProgram->OpenSettings();
        return *RunningProgram->SettingsForm;
    }
    void Start(const std::string& ini) {
        if (!ini.empty()) write_file(path, ini);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
    }
    void Type(TSettingsForm& w, const char* key, const std::string& text) {
        headless().Type(*w.FieldOf(key)->edit, text);
    }
    // Every text the window shows, one per control.
    static std::vector<std::string> Texts(TSettingsForm& w) {
        std::vector<std::string> out;
        for (TControl* c : w.Controls())
            if (auto* win = dynamic_cast<TWinControl*>(c); win && headless().Shown(win->Handle()))
                out.push_back(headless().Shown(win->Handle())->text);
        return out;
    }
    static bool Shows(TSettingsForm& w, const std::string& text) {
        for (const std::string& t : Texts(w))
            if (t == text) return true;
        return false;
    }

    TempDir dir;
    std::string path = dir / "telquorin.INI";
    std::string log = dir / "t.log";
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

const std::string kSetUp = "[Zorvek]\nasterisk_host=10.0.0.5\n";

TEST_F(SettingsWindow, ShowsWhatTheFileHoldsAndTheDefaultsForTheRest) {
    TSettingsForm& w = Open("[Zorvek]\nasterisk_host=10.0.0.5\nasterisk_port=5039\nuser=dialer\nsecret=s3cret\n"
                            "stay_on_top=7\ncontext=\nlanguage=english\n[english]\ndial=Call\n"
                            "[TEL2]\ntel_buttonlabel=Desk\ntel_nr=10001\ntel_from=SIP/201\nxtra_lines=A: 1\\r\\nB: 2\n");
    ASSERT_TRUE(w.Visible());
    EXPECT_EQ(headless().Shown(w.Handle())->text, "Telquorin settings");
    EXPECT_EQ(w.FieldOf("asterisk_host")->Value(), "10.0.0.5");
    EXPECT_EQ(w.FieldOf("asterisk_port")->Value(), "5039");
    EXPECT_EQ(w.FieldOf("user")->Value(), "dialer");
    EXPECT_EQ(w.FieldOf("context")->Value(), "from-internal");  // an empty value is the default
    EXPECT_EQ(w.FieldOf("logfile")->Value(), "Telquorin.log");
    EXPECT_EQ(w.FieldOf("dial")->Value(), "Call");
    EXPECT_EQ(w.FieldOf("exit")->Value(), "Exit");
    EXPECT_EQ(w.FieldOf("settings")->Value(), native_text("Settings\xE2\x80\xA6"));
    // The secret is there, masked until the user asks to see it.
    EXPECT_EQ(w.Secret->Text(), "s3cret");
    EXPECT_NE(headless().Shown(w.Secret->Handle())->password_char, 0);
    headless().Click(*w.RevealButton);
    EXPECT_EQ(headless().Shown(w.Secret->Handle())->password_char, 0);
    EXPECT_EQ(headless().Shown(w.RevealButton->Handle())->text, "Hide");
    headless().Click(*w.RevealButton);
    EXPECT_NE(headless().Shown(w.Secret->Handle())->password_char, 0);
    // Flags as check boxes, any non-zero value ticked as the loader takes it.
    EXPECT_TRUE(headless().Shown(w.FieldOf("stay_on_top")->check->Handle())->checked);
    EXPECT_FALSE(headless().Shown(w.FieldOf("visible_on_start")->check->Handle())->checked);
    // The profile sections as they stand, the extra lines as written in the file.
    EXPECT_EQ(w.Profile(0).edits[0]->Text(), "");
    EXPECT_EQ(w.Profile(1).edits[0]->Text(), "Desk");
    EXPECT_EQ(w.Profile(1).edits[1]->Text(), "10001");
    EXPECT_EQ(w.Profile(1).edits[2]->Text(), "SIP/201");
    EXPECT_EQ(w.Profile(1).edits[3]->Text(), "A: 1\\r\\nB: 2");
    // Each key's rule beside it, and nothing refused.
    EXPECT_TRUE(Shows(w, "23-65535, default 5038"));
    EXPECT_TRUE(Shows(w, "Port"));
    EXPECT_TRUE(Shows(w, "default: german"));
    EXPECT_TRUE(Shows(w, "up to 8 digits or empty"));
    EXPECT_EQ(headless().Shown(w.ProblemsLabel->Handle())->text, "");
}

TEST_F(SettingsWindow, SpeaksGermanWithTheGermanLabels) {
    TSettingsForm& w = Open(kSetUp);
    EXPECT_EQ(headless().Shown(w.Handle())->text, "Telquorin-Einstellungen");
    EXPECT_TRUE(Shows(w, "Verbindung testen"));
    EXPECT_TRUE(Shows(w, "23-65535, Vorgabe 5038"));
    EXPECT_EQ(w.FieldOf("settings")->Value(), native_text("Einstellungen\xE2\x80\xA6"));
}

// ---------------------------------------------------------------- refusals

struct ProblemRow {
    const char* name;
    const char* key;
    std::string value;
    std::string problem;  // "" when the value is taken
};
void PrintTo(const ProblemRow& r, std::ostream* os) { *os << r.name; }

class FieldProblem : public ::testing::TestWithParam<ProblemRow> {};

TEST_P(FieldProblem, SaysInPlainWordsWhyAValueIsNotTaken) {
    const Setting& f = setting_of(GetParam().key);
    EXPECT_EQ(problem_text(field_problem(f, GetParam().value), Language::English, &f), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FieldProblem,
    ::testing::ValuesIn(std::vector<ProblemRow>{
        {"port_lowest", "asterisk_port", "23", ""},
        {"port_highest", "asterisk_port", "65535", ""},
        {"port_hexadecimal", "asterisk_port", "0x13AF", ""},
        {"port_below", "asterisk_port", "22", "Enter a whole number from 23 to 65535; 22 would be read as 5038."},
        {"port_above", "asterisk_port", "65536", "Enter a whole number from 23 to 65535; 65536 would be read as 5038."},
        {"port_letters", "asterisk_port", "50a8", "Enter a whole number from 23 to 65535; 50a8 would be read as 5038."},
        {"port_empty", "asterisk_port", "", "Enter a whole number from 23 to 65535; an empty value would be read as 5038."},
        {"host_empty", "asterisk_host", "", "Enter the address of the PBX, for example 192.168.0.10."},
        {"host_with_blank", "asterisk_host", "10.0.0.5 ", "An address holds no blanks."},
        {"host_name", "asterisk_host", "pbx.example", ""},
        {"language_capital", "language", "German", "Only german or english (written exactly so)."},
        {"language_english", "language", "english", ""},
        {"number_pick_phone", "number_pick", "phone", ""},
        {"link_action_other", "link_action", "call", "Only dial or fill (written exactly so)."},
        {"prefix_eight_digits", "international_prefix", "00000000", ""},
        {"prefix_nine_digits", "international_prefix", "000000000", "Digits only, at most eight, or nothing."},
        {"prefix_plus", "international_prefix", "+", "Digits only, at most eight, or nothing."},
        {"prefix_empty", "outside_line", "", ""},
        {"internal_length_above", "internal_length", "21", "Enter a whole number from 0 to 20; 21 would be read as 0."},
        {"user_empty_is_the_default", "user", "", ""},
        {"logfile_empty_switches_the_log_off", "logfile", "", ""},
        {"lookup_url_https", "lookup_url", "https://crm.example.com/search?phone=$NUMBER", ""},
        {"lookup_url_other_scheme", "lookup_url", "file:///etc/passwd",
         "Only a web address starting with http:// or https://, without blanks, such as "
         "https://crm.example.com/search?phone=$NUMBER; empty for none."},
    }));

// A text missing in one language would leave an empty caption, rule or refusal in the window.
TEST(SettingsTable, EveryWordTheWindowShowsStandsInEveryLanguage) {
    for (Language language : {Language::English, Language::German}) {
        for (const Setting& s : settings_table()) {
            if (s.group == SettingGroup::None) continue;
            EXPECT_STRNE(s.caption.In(language), "") << s.key;
            EXPECT_NE(rule_text(s, language), "") << s.key;
            EXPECT_NE(group_caption(s.group, language), "") << s.key;
        }
        for (int f = ValueProblem::NotOneLine; f <= ValueProblem::ReadOtherwise; ++f) {
            ValueProblem problem;
            problem.fault = static_cast<ValueProblem::Fault>(f);
            EXPECT_NE(problem_text(problem, language, &setting_of("asterisk_port")), "") << f;
        }
        for (ProfileProblem p : {ProfileProblem::LabelEmpty, ProfileProblem::NumberNotPositive, ProfileProblem::ChannelEmpty})
            EXPECT_NE(profile_problem_text("TEL1", p, language), "TEL1");
        for (const ProfileColumn& column : kProfileColumn) EXPECT_STRNE(column.head.In(language), "") << column.key;
    }
}

TEST_F(SettingsWindow, RefusalsShowAsTheUserTypesAndKeepSaveFromWriting) {
    const std::string ini = kSetUp + "language=english\n";
    TSettingsForm& w = Open(ini);
    Type(w, "asterisk_port", "22");
    EXPECT_EQ(headless().Shown(w.ProblemsLabel->Handle())->text,
              "Port (asterisk_port): Enter a whole number from 23 to 65535; 22 would be read as 5038.");
    // A profile half given would vanish at the next start.
    headless().Type(*w.Profile(2).edits[0], "Fax");
    headless().Type(*w.Profile(2).edits[1], "203");
    headless().Click(*w.SaveButton);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_EQ(headless().error_boxes[0].caption, "Telquorin");
    EXPECT_EQ(headless().error_boxes[0].text,
              "These values cannot be saved:\n"
              "Port (asterisk_port): Enter a whole number from 23 to 65535; 22 would be read as 5038.\n"
              "TEL3: the channel (tel_from) is empty, for example PJSIP/201 (SIP/201 on old PBXs).\n"
              "Nothing was written to " + path + ".");
    EXPECT_EQ(read_file(path), ini);
    EXPECT_TRUE(w.Visible());

    Type(w, "asterisk_port", "5039");
    headless().Type(*w.Profile(2).edits[1], "0");
    headless().Type(*w.Profile(2).edits[2], "SIP/203");
    EXPECT_EQ(headless().Shown(w.ProblemsLabel->Handle())->text,
              "TEL3: the extension (tel_nr) must be a positive whole number.");
    headless().Type(*w.Profile(2).edits[1], "20301");
    EXPECT_EQ(headless().Shown(w.ProblemsLabel->Handle())->text, "");
}

// What the file's reader would make of a typed value other than what was typed: a line break
// (the rest of the value a line of its own, another channel or a whole other section), blanks at
// the ends, quotation marks around the whole, more than the reader reads. Refused in every field,
// the profiles' too; what is taken reads back exactly as typed.
struct WrittenValueRow {
    const char* name;
    int profile;      // 0-2: a column of TEL1-TEL3; -1: the field of `key`
    const char* key;  // the key, or the profile column's key
    std::string value;
    std::string problem;  // the window's line; "" when the value is taken
    bool german = false;
};
void PrintTo(const WrittenValueRow& r, std::ostream* os) { *os << r.name; }

class WrittenValue : public SettingsWindow, public ::testing::WithParamInterface<WrittenValueRow> {
protected:
    TEdit& EditOf(TSettingsForm& w, const WrittenValueRow& row) {
        if (row.profile < 0) return *w.FieldOf(row.key)->edit;
        for (int k = 0; k < kProfileColumns; ++k)
            if (std::string(kProfileColumn[k].key) == row.key) return *w.Profile(row.profile).edits[k];
        throw std::runtime_error("no profile key");
    }
};

TEST_P(WrittenValue, IsRefusedUnlessTheFileReadsItBackAsTyped) {
    const WrittenValueRow& row = GetParam();
    const std::string ini = kSetUp + (row.german ? "" : "language=english\n") +
                            "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n";
    TSettingsForm& w = Open(ini);
    headless().Type(EditOf(w, row), row.value);
    const std::vector<std::string> problems = w.Problems();
    if (!row.problem.empty()) {
        EXPECT_EQ(problems, std::vector<std::string>{row.problem});
        headless().Click(*w.SaveButton);
        ASSERT_EQ(headless().error_boxes.size(), 1u);
        EXPECT_NE(headless().error_boxes[0].text.find(row.problem), std::string::npos) << headless().error_boxes[0].text;
        EXPECT_EQ(read_file(path), ini);
        EXPECT_TRUE(w.Visible());
        return;
    }
    EXPECT_EQ(problems, std::vector<std::string>{});
    headless().Click(*w.SaveButton);
    ASSERT_TRUE(headless().error_boxes.empty()) << headless().error_boxes[0].text;
    const std::string section = row.profile < 0 ? w.FieldOf(row.key)->section : "TEL" + std::to_string(row.profile + 1);
    ProfileFile saved(path);
    EXPECT_EQ(saved.ReadString(section, row.key, "<absent>"), row.value);
}

const std::string kOneLine = "The value must fit on one line.";
const std::string kBlanks = "Blanks at the start or end would be lost: the file is read without them.";
const std::string kQuotes = "Quotation marks around the whole value would be lost: the file is read without them.";

INSTANTIATE_TEST_SUITE_P(
    Values, WrittenValue,
    ::testing::ValuesIn(std::vector<WrittenValueRow>{
        {"label_with_a_channel_line", 0, "tel_buttonlabel", "Desk\ntel_from=Local/666@evil",
         "TEL1 Label (tel_buttonlabel): " + kOneLine},
        {"label_with_carriage_return", 0, "tel_buttonlabel", "Desk\r", "TEL1 Label (tel_buttonlabel): " + kOneLine},
        {"channel_with_line_break", 0, "tel_from", "SIP/201\r\ntel_nr=666", "TEL1 Channel (tel_from): " + kOneLine},
        {"extra_lines_with_a_section", 0, "xtra_lines", "Variable: A=1\r\n[TEL2]\r\ntel_from=Local/666@evil",
         "TEL1 Extra lines (xtra_lines): " + kOneLine},
        {"user_with_line_break", -1, "user", "dialer\r\nAction: Originate", "User (user): " + kOneLine},
        {"secret_with_line_break", -1, "secret", "s3cret\nx", "Secret (secret): " + kOneLine},
        {"user_in_quotes", -1, "user", "\"dial er\"", "User (user): " + kQuotes},
        {"secret_in_single_quotes", -1, "secret", "'s3cret'", "Secret (secret): " + kQuotes},
        {"user_with_blanks", -1, "user", "  dialer  ", "User (user): " + kBlanks},
        {"context_with_tab", -1, "context", "from-internal\t", "Context (context): " + kBlanks},
        {"label_with_blank", 0, "tel_buttonlabel", " Desk", "TEL1 Label (tel_buttonlabel): " + kBlanks},
        {"channel_in_quotes", 0, "tel_from", "'SIP/201'", "TEL1 Channel (tel_from): " + kQuotes},
        {"logfile_of_a_mebibyte", -1, "logfile", std::string(1 << 20, 'x'),
         "Log file (logfile): At most 2047 characters are read from the file; this value has 1048576."},
        {"extra_lines_too_long", 0, "xtra_lines", std::string(2048, 'x'),
         "TEL1 Extra lines (xtra_lines): At most 2047 characters are read from the file; this value has 2048."},
        {"user_with_line_break_german", -1, "user", "dialer\nx", "Benutzer (user): Der Wert muss in einer Zeile stehen.", true},
        {"user_that_manager_conf_cannot_hold", -1, "user", "desk;201",
         "User (user): manager.conf on the PBX cannot hold this name: no ; [ ] or line break, not \"general\", at "
         "most 79 characters."},
        {"label_in_quotes_german", 0, "tel_buttonlabel", "\"Desk\"",
         native_text("TEL1 Beschriftung (tel_buttonlabel): Anf\xC3\xBChrungszeichen um den ganzen Wert gingen verloren: "
                     "die Datei wird ohne sie gelesen."),
         true},
        {"secret_too_long_german", -1, "secret", std::string(3000, 's'),
         native_text("Passwort (secret): H\xC3\xB6" "chstens 2047 Zeichen werden aus der Datei gelesen; dieser Wert hat 3000."),
         true},
        // Taken, and read back as typed.
        {"extra_lines_with_their_escapes", 0, "xtra_lines", "Variable: A=1\\r\\nVariable: B=2", ""},
        {"user_with_inner_blank", -1, "user", "dial er", ""},
        {"secret_with_one_quote", -1, "secret", "\"s3cret", ""},
        {"secret_with_different_quotes", -1, "secret", "\"s3cret'", ""},
        {"logfile_of_the_longest_length", -1, "logfile", std::string(2047, 'x'), ""},
        {"label_with_inner_quotes", 0, "tel_buttonlabel", "Desk \"A\"", ""},
    }));

// ---------------------------------------------------------------- window and loader agree

// What the window refuses is what the loader would not take: a value in the file either loads as
// it stands (a number as the number it reads as) and the window takes it, or the loader puts
// something else in its place and the window refuses it. Only the address is asked more of by the
// window than by the loader: the program cannot dial without one, nor with a blank in it.
enum class Agreement {
    Taken,         // loads as `loads_as`, and the window takes it
    Refused,       // the loader gives `loads_as` in its place, and the window refuses it
    AddressNeeded  // loads as it stands, but the window asks for a usable address
};

struct AgreementRow {
    const char* name;
    const char* key;
    std::string value;  // as the file holds it
    Agreement agreement;
    std::string loads_as;  // the field of cfg, a number in decimal
};
void PrintTo(const AgreementRow& r, std::ostream* os) { *os << r.name; }

class WindowAndLoader : public SettingsWindow, public ::testing::WithParamInterface<AgreementRow> {};

TEST_P(WindowAndLoader, AcceptAndRefuseTheSameValues) {
    const AgreementRow& row = GetParam();
    const Setting& setting = setting_of(row.key);
    std::string ini = "[Zorvek]\n";
    if (std::string(row.key) != "asterisk_host") ini += "asterisk_host=10.0.0.5\n";
    // Without a language key the labels are the German section's.
    const std::string section = section_of(setting, Language::German);
    if (section != "Zorvek") ini += "[" + section + "]\n";
    ini += std::string(row.key) + "=" + row.value + "\n";
    write_file(path, ini);

    EXPECT_EQ(setting_value(setting, load_settings(path)), row.loads_as);

    TSettingsForm& w = Open(ini);
    const TSettingsForm::Field& field = *w.FieldOf(row.key);
    const std::string problem = w.ProblemOf(field);
    if (row.agreement == Agreement::Taken) {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_NE(problem, "");
    }
    // A check box cannot be refused: it shows what the loader takes.
    if (setting.kind == SettingKind::Flag) {
        EXPECT_EQ(field.Value(), row.loads_as);
    }
}

const std::string kSettingsGerman = native_text("Einstellungen\xE2\x80\xA6");

INSTANTIATE_TEST_SUITE_P(
    Kinds, WindowAndLoader,
    ::testing::ValuesIn(std::vector<AgreementRow>{
        // A number of a range.
        {"port_lowest", "asterisk_port", "23", Agreement::Taken, "23"},
        {"port_highest", "asterisk_port", "65535", Agreement::Taken, "65535"},
        {"port_hexadecimal", "asterisk_port", "0x13AF", Agreement::Taken, "5039"},
        {"port_dollar_hexadecimal", "asterisk_port", "$13AF", Agreement::Taken, "5039"},
        {"port_with_a_plus", "asterisk_port", "+5039", Agreement::Taken, "5039"},
        {"port_below", "asterisk_port", "22", Agreement::Refused, "5038"},
        {"port_above", "asterisk_port", "65536", Agreement::Refused, "5038"},
        {"port_beyond_32_bits", "asterisk_port", "4294972334", Agreement::Refused, "5038"},
        {"port_letters", "asterisk_port", "50a8", Agreement::Refused, "5038"},
        {"port_empty", "asterisk_port", "", Agreement::Refused, "5038"},
        {"internal_length_highest", "internal_length", "20", Agreement::Taken, "20"},
        {"internal_length_above", "internal_length", "21", Agreement::Refused, "0"},
        {"internal_length_negative", "internal_length", "-1", Agreement::Refused, "0"},
        // A flag: any number but 0 is on, anything else off.
        {"flag_1", "stay_on_top", "1", Agreement::Taken, "1"},
        {"flag_7", "stay_on_top", "7", Agreement::Taken, "1"},
        {"flag_minus_one", "stay_on_top", "-1", Agreement::Taken, "1"},
        {"flag_hexadecimal", "stay_on_top", "0x10", Agreement::Taken, "1"},
        {"flag_0", "stay_on_top", "0", Agreement::Taken, "0"},
        {"flag_word", "stay_on_top", "yes", Agreement::Taken, "0"},
        {"flag_empty", "stay_on_top", "", Agreement::Taken, "0"},
        // One of two choices, written exactly so; the language falls to English, not its default.
        {"language_german", "language", "german", Agreement::Taken, "german"},
        {"language_english", "language", "english", Agreement::Taken, "english"},
        {"language_capital", "language", "German", Agreement::Refused, "english"},
        {"language_empty", "language", "", Agreement::Refused, "english"},
        {"number_pick_phone", "number_pick", "phone", Agreement::Taken, "phone"},
        {"number_pick_all", "number_pick", "all", Agreement::Taken, "all"},
        {"number_pick_capital", "number_pick", "Phone", Agreement::Refused, "all"},
        {"link_action_fill", "link_action", "fill", Agreement::Taken, "fill"},
        {"link_action_other", "link_action", "ring", Agreement::Refused, "dial"},
        // The user names the account's section in manager.conf.
        {"user_plain", "user", "desk201", Agreement::Taken, "desk201"},
        {"user_with_a_semicolon", "user", "desk;201", Agreement::Refused, "Telquorin"},
        {"user_with_a_bracket", "user", "desk]", Agreement::Refused, "Telquorin"},
        {"user_general", "user", "general", Agreement::Refused, "Telquorin"},
        // Up to eight digits, or nothing.
        {"prefix_two_digits", "international_prefix", "00", Agreement::Taken, "00"},
        {"prefix_eight_digits", "country_code", "12345678", Agreement::Taken, "12345678"},
        {"prefix_empty", "national_prefix", "", Agreement::Taken, ""},
        {"prefix_nine_digits", "outside_line", "000000000", Agreement::Refused, ""},
        {"prefix_plus", "international_prefix", "+49", Agreement::Refused, ""},
        {"prefix_inner_blank", "international_prefix", "0 0", Agreement::Refused, ""},
        // Texts; where an empty value gives the default, the window shows the default.
        {"user_given", "user", "dial er", Agreement::Taken, "dial er"},
        {"user_empty_is_the_default", "user", "", Agreement::Taken, "Telquorin"},
        {"context_empty_is_the_default", "context", "", Agreement::Taken, "from-internal"},
        {"secret_empty_stays_empty", "secret", "", Agreement::Taken, ""},
        {"logfile_empty_stays_empty", "logfile", "", Agreement::Taken, ""},
        {"label_given", "dial", "Anrufen", Agreement::Taken, "Anrufen"},
        {"settings_label_empty_is_the_default", "settings", "", Agreement::Taken, kSettingsGerman},
        // The address.
        {"address_given", "asterisk_host", "10.0.0.5", Agreement::Taken, "10.0.0.5"},
        {"address_name", "asterisk_host", "pbx.example", Agreement::Taken, "pbx.example"},
        {"address_empty", "asterisk_host", "", Agreement::AddressNeeded, ""},
        {"address_with_inner_blank", "asterisk_host", "10.0 0.5", Agreement::AddressNeeded, "10.0 0.5"},
        // A web address for the browser: http or https only, whole, without blanks.
        {"lookup_url_http", "lookup_url", "http://crm.local/c?n=$NUMBER", Agreement::Taken, "http://crm.local/c?n=$NUMBER"},
        {"lookup_url_scheme_in_capitals", "lookup_url", "HTTPS://crm.example.com/$NUMBER", Agreement::Taken,
         "HTTPS://crm.example.com/$NUMBER"},
        {"lookup_url_empty", "lookup_url", "", Agreement::Taken, ""},
        {"lookup_url_file", "lookup_url", "file:///home/anna/x.html", Agreement::Refused, ""},
        {"lookup_url_script", "lookup_url", "javascript:alert($NUMBER)", Agreement::Refused, ""},
        {"lookup_url_command", "lookup_url", "calc.exe", Agreement::Refused, ""},
        {"lookup_url_scheme_alone", "lookup_url", "https://", Agreement::Refused, ""},
        {"lookup_url_no_host", "lookup_url", "http:///path", Agreement::Refused, ""},
        {"lookup_url_inner_blank", "lookup_url", "https://crm.example.com/?q=$NUMBER x", Agreement::Refused, ""},
        {"address_book_any_path", "address_book", "/home/anna/contacts.vcf", Agreement::Taken, "/home/anna/contacts.vcf"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- saving

// Comments, blanks around "=", quotes, a key in another case and CR LF line ends all stay as
// they were; only the changed values are replaced, and a new key goes after its section's last.
TEST_F(SettingsWindow, SaveWritesOnlyTheChangedKeysAndKeepsEveryOtherByte) {
    const std::string ini =
        "; my PBX\r\n[Zorvek]\r\nasterisk_host = 10.0.0.5\r\nASTERISK_PORT = \"5038\"\r\nlogfile=t.log ; desk\r\n"
        "debug=0\r\n\r\n[TEL1]\r\ntel_buttonlabel=Desk\r\ntel_nr=201\r\ntel_from=SIP/201\r\n";
    TSettingsForm& w = Open(ini);
    Type(w, "asterisk_port", "5039");
    headless().Type(*w.Profile(0).edits[2], "PJSIP/201");
    headless().Toggle(*w.FieldOf("stay_on_top")->check);
    // Changed and changed back: not written.
    Type(w, "context", "other");
    Type(w, "context", "from-internal");
    headless().Click(*w.SaveButton);
    EXPECT_TRUE(headless().error_boxes.empty());
    EXPECT_FALSE(w.Visible());
    EXPECT_EQ(read_file(path),
              "; my PBX\r\n[Zorvek]\r\nasterisk_host = 10.0.0.5\r\nASTERISK_PORT = 5039\r\nlogfile=t.log ; desk\r\n"
              "debug=0\r\nstay_on_top=1\r\n\r\n[TEL1]\r\ntel_buttonlabel=Desk\r\ntel_nr=201\r\ntel_from=PJSIP/201\r\n");
}

TEST_F(SettingsWindow, SaveWithNothingChangedLeavesTheFileAlone) {
    const std::string ini = "[Zorvek]\nasterisk_host=10.0.0.5\nstay_on_top=7\ncontext=\n";
    TSettingsForm& w = Open(ini);
    headless().Click(*w.SaveButton);
    EXPECT_FALSE(w.Visible());
    EXPECT_EQ(read_file(path), ini);
}

TEST_F(SettingsWindow, CancelWritesNothingAndChangesNothing) {
    const std::string ini = kSetUp;
    TSettingsForm& w = Open(ini);
    Type(w, "asterisk_port", "5039");
    headless().Click(*w.CancelButton);
    EXPECT_FALSE(w.Visible());
    EXPECT_EQ(read_file(path), ini);
    EXPECT_EQ(RunningProgram->cfg.asterisk_port, 5038);
    // Opened again, it shows the file, not what was typed before.
    RunningProgram->OpenSettings();
    EXPECT_EQ(RunningProgram->SettingsForm->FieldOf("asterisk_port")->Value(), "5038");
}

TEST_F(SettingsWindow, AFileThatCannotBeWrittenIsReportedAndTheWindowKeepsTheValues) {
    std::filesystem::create_directory(path);  // where the file should be, nothing can be written
    Start("");
    ASSERT_NE(RunningProgram->SettingsForm, nullptr);  // no address: the first run opened it
    TSettingsForm& w = *RunningProgram->SettingsForm;
    Type(w, "asterisk_host", "10.0.0.5");
    headless().Click(*w.SaveButton);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_EQ(headless().error_boxes[0].text,
              path + native_text(" kann nicht geschrieben werden.\nBitte pr\xC3\xBC" "fen, ob die Datei schreibgesch\xC3\xBCtzt ist und ob ihr Ordner "
                              "beschrieben werden darf; das Fenster beh\xC3\xA4lt Ihre Werte."));
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(w.FieldOf("asterisk_host")->Value(), "10.0.0.5");
    EXPECT_TRUE(RunningProgram->cfg.asterisk_host.empty());
}

// What Save changes in the running program, without a restart.
TEST_F(SettingsWindow, SavedValuesTakeEffectAtOnce) {
    TSettingsForm& w = Open(kSetUp + "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n");
    ASSERT_EQ(Form1->TelCount(), 1);
    EXPECT_EQ(Form1->Button1->Top(), 24);  // two rows
    Type(w, "asterisk_host", "10.0.0.9");
    Type(w, "asterisk_port", "5040");
    headless().Toggle(*w.FieldOf("horizontal_layout")->check);
    headless().Toggle(*w.FieldOf("stay_on_top")->check);
    headless().Toggle(*w.FieldOf("debug")->check);
    Type(w, "logfile", log);
    Type(w, "dial", "Anrufen");
    headless().Type(*w.Profile(1).edits[0], "Mobile");
    headless().Type(*w.Profile(1).edits[1], "10002");
    headless().Type(*w.Profile(1).edits[2], "SIP/202");
    headless().Click(*w.SaveButton);
    ASSERT_TRUE(headless().error_boxes.empty()) << headless().error_boxes[0].text;

    // Profile buttons rebuilt, the first selected; the layout in one row; the new label.
    ASSERT_EQ(Form1->TelCount(), 2);
    EXPECT_EQ(headless().Shown(Form1->tel_buttons[1]->Handle())->text, "Mobile");
    EXPECT_EQ(Form1->tel_selected, 1);
    EXPECT_EQ(Form1->Button1->Top(), 2);
    EXPECT_EQ(headless().Shown(Form1->Button2->Handle())->text, "Anrufen");
    EXPECT_EQ(Form1->TrayMenu2->Caption(), "Anrufen");
    EXPECT_TRUE(headless().Shown(Form1->Handle())->topmost);
    // The next dial's address, and the log switched on.
    EXPECT_EQ(RunningProgram->cfg.asterisk_host, "10.0.0.9");
    EXPECT_EQ(RunningProgram->cfg.asterisk_port, 5040);
    EXPECT_EQ(log_messages(log), "Settings saved\n10.0.0.9 5040\n");

    // Stay on top taken back is undone at once too.
    RunningProgram->OpenSettings();
    headless().Toggle(*RunningProgram->SettingsForm->FieldOf("stay_on_top")->check);
    headless().Click(*RunningProgram->SettingsForm->SaveButton);
    EXPECT_FALSE(headless().Shown(Form1->Handle())->topmost);
}

TEST_F(SettingsWindow, TheTrayMenuOpensItAndAnOpenOneComesToTheFront) {
    Start(kSetUp);
    EXPECT_EQ(RunningProgram->SettingsForm, nullptr);
    EXPECT_EQ(Form1->PopupMenu1->Items[3], Form1->TrayMenuSettings);
    EXPECT_EQ(Form1->PopupMenu1->Items[4], Form1->TrayMenu3);
    headless().menu_choice = 3;
    headless().TrayMouse(WM_RBUTTONDOWN);
    ASSERT_NE(RunningProgram->SettingsForm, nullptr);
    TSettingsForm* first = RunningProgram->SettingsForm;
    EXPECT_TRUE(first->Visible());
    headless().foreground_calls.clear();
    headless().ChooseMenuItem(*Form1->TrayMenuSettings);
    EXPECT_EQ(RunningProgram->SettingsForm, first);
    EXPECT_EQ(headless().foreground_calls, std::vector<WindowHandle>{first->Handle()});
}

// The window's side of the connection test, whatever carries it: the button is off while the
// test runs and the label says so, then the label holds what was found.
TEST_F(SettingsWindow, TheTestButtonIsOffWhileATestRuns) {
    TSettingsForm& w = Open(kSetUp + "language=english\n");
    bool enabled_during = true;
    std::string label_during;
    w.OnTestConnection = [&](TSettingsForm& f) {
        f.TestStarted();
        enabled_during = headless().Shown(f.TestButton->Handle())->enabled;
        label_during = headless().Shown(f.TestResult->Handle())->text;
        f.TestEnded("found");
    };
    headless().Click(*w.TestButton);
    EXPECT_FALSE(enabled_during);
    EXPECT_EQ(label_during, native_text("Testing\xE2\x80\xA6"));
    EXPECT_TRUE(headless().Shown(w.TestButton->Handle())->enabled);
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text, "found");
}

// After a test the focus is back on its button, where the user left it: the button is off
// while the test runs, and a desktop hands the focus of a disabled control to the next one (the
// language list, or a field whose text typing would replace). Where the user put it meanwhile,
// it stays.
TEST_F(SettingsWindow, TheFocusStaysOnTheTestButtonAfterATest) {
    TSettingsForm& w = Open(kSetUp + "language=english\n");
    w.OnTestConnection = [](TSettingsForm& f) { f.TestStarted(); };
    headless().Click(*w.TestButton);
    EXPECT_NE(headless().focus, w.TestButton->Handle());  // passed on while the button is off
    w.TestEnded("found");
    EXPECT_EQ(headless().focus, w.TestButton->Handle());

    headless().Click(*w.TestButton);
    w.FieldOf("user")->edit->SetFocus();
    w.TestEnded("found");
    EXPECT_EQ(headless().focus, w.FieldOf("user")->edit->Handle());
}

// What a test found was found for the values as they stood: any change clears it.
struct ChangeRow {
    const char* name;
    std::function<void(TSettingsForm&)> change;
};
void PrintTo(const ChangeRow& r, std::ostream* os) { *os << r.name; }

class ResultLine : public SettingsWindow, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(ResultLine, ClearsWhenAFieldChanges) {
    TSettingsForm& w = Open(kSetUp + "language=english\n");
    w.OnTestConnection = [](TSettingsForm& f) {
        f.TestStarted();
        f.TestEnded("Logged in as Telquorin");
    };
    headless().Click(*w.TestButton);
    ASSERT_EQ(headless().Shown(w.TestResult->Handle())->text, "Logged in as Telquorin");
    GetParam().change(w);
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ResultLine,
    ::testing::ValuesIn(std::vector<ChangeRow>{
        {"a_typed_address", [](TSettingsForm& w) { headless().Type(*w.FieldOf("asterisk_host")->edit, "10.0.0.6"); }},
        {"a_typed_secret", [](TSettingsForm& w) { headless().Type(*w.Secret, "other"); }},
        {"a_ticked_flag", [](TSettingsForm& w) { headless().Toggle(*w.FieldOf("debug")->check); }},
        {"a_chosen_language", [](TSettingsForm& w) { headless().Choose(*w.FieldOf("language")->list, 0); }},
        {"a_profile_field", [](TSettingsForm& w) { headless().Type(*w.Profile(0).edits[0], "Desk"); }},
        {"the_start_with_the_desktop", [](TSettingsForm& w) { headless().Toggle(*w.StartWithDesktop); }},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Escape is Cancel wherever the focus is; Enter is Save, from a field too, while every value
// can be saved, and does nothing while one cannot. Enter on a button presses that button.
struct KeyRow {
    const char* name;
    const char* port;          // typed into the port field first; the focus is then there
    bool focus_on_a_list;      // the focus on the language list instead
    char key;
    bool stays_open;
    const char* port_in_file;  // after the key
};
void PrintTo(const KeyRow& r, std::ostream* os) { *os << r.name; }

class Keys : public SettingsWindow, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(Keys, EscapeCancelsAndEnterSavesValidValues) {
    const KeyRow& row = GetParam();
    TSettingsForm& w = Open(kSetUp + "language=english\nasterisk_port=5038\n");
    Type(w, "asterisk_port", row.port);
    if (row.focus_on_a_list) w.FieldOf("language")->list->SetFocus();
    headless().PressKey(w, row.key);
    EXPECT_EQ(w.Visible(), row.stays_open);
    EXPECT_TRUE(headless().error_boxes.empty()) << headless().error_boxes[0].text;
    EXPECT_EQ(ProfileFile(path).ReadString("Zorvek", "asterisk_port", ""), row.port_in_file);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Keys,
    ::testing::ValuesIn(std::vector<KeyRow>{
        {"escape_in_a_field_cancels", "5039", false, '\x1b', false, "5038"},
        {"escape_on_a_list_cancels", "5039", true, '\x1b', false, "5038"},
        {"enter_in_a_field_saves", "5039", false, '\r', false, "5039"},
        {"enter_on_a_list_saves", "5039", true, '\r', false, "5039"},
        {"enter_with_a_refused_value_does_nothing", "22", false, '\r', true, "5038"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsWindow, EnterOnAButtonPressesThatButton) {
    TSettingsForm& w = Open(kSetUp + "language=english\n");
    int tests = 0;
    w.OnTestConnection = [&](TSettingsForm&) { ++tests; };
    w.TestButton->SetFocus();
    headless().PressKey(w, '\r');
    EXPECT_EQ(tests, 1);
    EXPECT_TRUE(w.Visible());
}

// A key of two choices is a drop-down list of them, from the table's rule for the key: the
// file's value chosen, a value the loader would not take choosing none (and refused until one
// is chosen), and the chosen one saved.
TEST_F(SettingsWindow, ChoicesAreDropDownListsOfTheirValues) {
    const std::string ini = kSetUp + "language=english\nlink_action=fill\nnumber_pick=Phone\n";
    TSettingsForm& w = Open(ini);
    for (const Setting& s : settings_table()) {
        if (s.group == SettingGroup::None) continue;
        const TSettingsForm::Field& f = *w.FieldOf(s.key);
        EXPECT_EQ(f.list != nullptr, s.kind == SettingKind::Choice && !s.tick) << s.key;
        if (!f.list) continue;
        EXPECT_EQ(f.edit, nullptr) << s.key;
        EXPECT_EQ(headless().Shown(f.list->Handle())->items, (std::vector<std::string>{s.choices[0], s.choices[1]}))
            << s.key;
    }
    EXPECT_EQ(headless().Shown(w.FieldOf("language")->list->Handle())->item_index, 1);
    EXPECT_EQ(headless().Shown(w.FieldOf("link_action")->list->Handle())->item_index, 1);
    EXPECT_EQ(headless().Shown(w.FieldOf("number_pick")->list->Handle())->item_index, -1);
    EXPECT_EQ(headless().Shown(w.ProblemsLabel->Handle())->text,
              "Copied text gives (number_pick): Only all or phone (written exactly so).");

    headless().Choose(*w.FieldOf("number_pick")->list, 1);
    headless().Choose(*w.FieldOf("link_action")->list, 0);
    EXPECT_EQ(headless().Shown(w.ProblemsLabel->Handle())->text, "");
    headless().Click(*w.SaveButton);
    ASSERT_TRUE(headless().error_boxes.empty()) << headless().error_boxes[0].text;
    EXPECT_EQ(read_file(path), kSetUp + "language=english\nlink_action=dial\nnumber_pick=phone\n");
}

// ---------------------------------------------------------------- pages

bool ShownNow(TWinControl& c) { return headless().Shown(c.Handle())->visible; }

// The page each group stands on: the connection's (the PBX, its test, the own phones, the
// dialling rules) and the program's (the window, starting with the desktop, the log, the calls).
TEST_F(SettingsWindow, EveryKeyStandsOnThePageOfItsGroup) {
    TSettingsForm& w = Open(kSetUp + "language=english\n");
    EXPECT_EQ(headless().Shown(w.Pages->Handle())->items, (std::vector<std::string>{"Connection", "Program"}));
    for (TSettingsForm::Field& f : w.Fields()) {
        const SettingGroup g = f.setting->group;
        const bool connection = g == SettingGroup::Pbx || g == SettingGroup::Dialling;
        EXPECT_EQ(w.PageOf(*f.Control()), connection ? TSettingsForm::kConnectionPage : TSettingsForm::kProgramPage)
            << f.setting->key;
    }
    for (TWinControl* c : std::vector<TWinControl*>{w.TestButton, w.CopyPbxConfigButton, w.RevealButton,
                                                    w.Profile(2).edits[kChannelColumn]})
        EXPECT_EQ(w.PageOf(*c), TSettingsForm::kConnectionPage) << c->Caption();
    EXPECT_EQ(w.PageOf(*w.StartWithDesktop), TSettingsForm::kProgramPage);
    for (TWinControl* c : std::vector<TWinControl*>{w.Pages, w.ProblemsLabel, w.SaveButton, w.CancelButton})
        EXPECT_EQ(w.PageOf(*c), -1) << c->Caption();
}

// A click on a tab, Ctrl+Tab and Ctrl+Shift+Tab show one page, every control of the other
// hidden, its tab picked; what stands under the pages shows throughout. Two steps either way
// come round to where they began.
struct PageSwitchRow {
    const char* name;
    std::function<void(TSettingsForm&)> step;
};
void PrintTo(const PageSwitchRow& r, std::ostream* os) { *os << r.name; }

class PageSwitch : public SettingsWindow, public ::testing::WithParamInterface<PageSwitchRow> {};

TEST_P(PageSwitch, ShowsOnePageAtATime) {
    TSettingsForm& w = Open(kSetUp + "language=english\n");
    auto expect_page = [&](int page) {
        EXPECT_EQ(headless().Shown(w.Pages->Handle())->item_index, page);
        for (TControl* c : w.Controls()) {
            auto* control = dynamic_cast<TWinControl*>(c);
            if (!control) continue;
            const int on = w.PageOf(*control);
            EXPECT_EQ(ShownNow(*control), on < 0 || on == page) << control->Caption() << " on page " << on;
        }
    };
    expect_page(TSettingsForm::kConnectionPage);
    GetParam().step(w);
    expect_page(TSettingsForm::kProgramPage);
    GetParam().step(w);
    expect_page(TSettingsForm::kConnectionPage);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PageSwitch,
    ::testing::ValuesIn(std::vector<PageSwitchRow>{
        {"a_click_on_the_other_tab",
         [](TSettingsForm& w) { headless().ChooseTab(*w.Pages, 1 - w.Pages->TabIndex()); }},
        {"ctrl_tab", [](TSettingsForm& w) { headless().PressCtrlTab(w); }},
        {"ctrl_shift_tab", [](TSettingsForm& w) { headless().PressCtrlTab(w, true); }},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The focus never stays on a control that the switch hid: a desktop would leave the keys going
// to it, or hand it on to wherever the tab order leads. It goes to the new page's first control;
// on Save, Cancel or the strip it stays.
TEST_F(SettingsWindow, TheFocusGoesWithThePage) {
    TSettingsForm& w = Open(kSetUp + "language=english\n");
    Type(w, "asterisk_port", "5039");
    headless().PressCtrlTab(w);
    EXPECT_EQ(headless().focus, w.FieldOf("language")->list->Handle());
    headless().ChooseTab(*w.Pages, TSettingsForm::kConnectionPage);
    EXPECT_EQ(headless().focus, w.FieldOf("asterisk_host")->edit->Handle());

    w.SaveButton->SetFocus();
    headless().PressCtrlTab(w);
    EXPECT_EQ(headless().focus, w.SaveButton->Handle());
}

// A value refused on the page that does not show is still named under the pages, with the
// field's words and key; Save then shows its page, so the field to mend is in sight.
struct HiddenRefusalRow {
    const char* name;
    const char* key;
    std::string value;
    int shown;  // the page the user is on
    std::string line;
};
void PrintTo(const HiddenRefusalRow& r, std::ostream* os) { *os << r.name; }

class HiddenRefusal : public SettingsWindow, public ::testing::WithParamInterface<HiddenRefusalRow> {};

TEST_P(HiddenRefusal, IsNamedAndSaveShowsItsPage) {
    const HiddenRefusalRow& row = GetParam();
    const std::string ini = kSetUp + "language=english\n";
    TSettingsForm& w = Open(ini);
    Type(w, row.key, row.value);
    headless().ChooseTab(*w.Pages, row.shown);
    EXPECT_FALSE(ShownNow(*w.FieldOf(row.key)->edit));
    EXPECT_TRUE(ShownNow(*w.ProblemsLabel));
    EXPECT_EQ(headless().Shown(w.ProblemsLabel->Handle())->text, row.line);

    headless().Click(*w.SaveButton);
    ASSERT_EQ(headless().error_boxes.size(), 1u);
    EXPECT_NE(headless().error_boxes[0].text.find(row.line), std::string::npos) << headless().error_boxes[0].text;
    EXPECT_EQ(read_file(path), ini);
    EXPECT_TRUE(ShownNow(*w.FieldOf(row.key)->edit));
    EXPECT_EQ(headless().Shown(w.Pages->Handle())->item_index, 1 - row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HiddenRefusal,
    ::testing::ValuesIn(std::vector<HiddenRefusalRow>{
        {"a_port_seen_from_the_program_page", "asterisk_port", "22", TSettingsForm::kProgramPage,
         "Port (asterisk_port): Enter a whole number from 23 to 65535; 22 would be read as 5038."},
        {"a_log_file_seen_from_the_connection_page", "logfile", "a\nb", TSettingsForm::kConnectionPage,
         "Log file (logfile): The value must fit on one line."},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- words and room

// Every caption fits its control as the desktop measures it in the control's font, in either
// language, at 96 DPI and at 150 per cent; no two controls of one page overlap, nor one of them
// a control under the pages or the strip of their tabs (the two pages share their room); and
// the window fits a screen of 1280 x 800 pixels at 150 per cent. A button, a check box, a
// drop-down list and each tab need a little room beside their words for their frame, box or
// arrow.
struct RoomRow {
    const char* name;
    const char* language;
    int dpi;
};
void PrintTo(const RoomRow& r, std::ostream* os) { *os << r.name; }

class Room : public SettingsWindow, public ::testing::WithParamInterface<RoomRow> {};

TEST_P(Room, EveryCaptionFitsAndTheWindowFitsTheScreen) {
    const RoomRow& row = GetParam();
    headless().dpi = row.dpi;
    Start(kSetUp + "language=" + row.language + "\n");
    RunningProgram->OpenSettings();
    TSettingsForm& w = *RunningProgram->SettingsForm;
    ASSERT_EQ(w.Dpi(), row.dpi);
    const int room = row.dpi / 12;  // 8 pixels at 96 DPI
    std::vector<TWinControl*> placed;
    for (TControl* c : w.Controls()) {
        auto* control = dynamic_cast<TWinControl*>(c);
        if (!control) continue;
        const int words = headless().TextWidth(control->Font(), control->Caption());
        std::string what = control->Caption();
        if (dynamic_cast<TLabel*>(control)) {
            EXPECT_LE(words, control->Width()) << what;
        } else if (dynamic_cast<TButton*>(control)) {
            EXPECT_LE(words + room, control->Width()) << what;
        } else if (dynamic_cast<TCheckBox*>(control)) {
            EXPECT_LE(words + 2 * room, control->Width()) << what;
        } else if (auto* list = dynamic_cast<TComboBox*>(control)) {
            for (const std::string& item : list->Items())
                EXPECT_LE(headless().TextWidth(control->Font(), item) + 2 * room, control->Width()) << item;
        } else if (auto* strip = dynamic_cast<TTabControl*>(control)) {
            int tabs = 0;
            for (const std::string& tab : strip->Tabs()) tabs += headless().TextWidth(control->Font(), tab) + 2 * room;
            EXPECT_LE(tabs, control->Width());
        }
        EXPECT_EQ(control->Font().Height, (11 * row.dpi + 48) / 96) << what;
        EXPECT_GE(control->Left(), 0) << what;
        EXPECT_GE(control->Top(), 0) << what;
        EXPECT_LE(control->Left() + control->Width(), w.ClientWidth()) << what;
        EXPECT_LE(control->Top() + control->Height(), w.ClientHeight()) << what;
        if (!dynamic_cast<TGroupBox*>(control)) placed.push_back(control);
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const TWinControl *p = placed[i], *q = placed[j];
            if (w.PageOf(*p) >= 0 && w.PageOf(*q) >= 0 && w.PageOf(*p) != w.PageOf(*q)) continue;
            const bool apart = p->Left() + p->Width() <= q->Left() || q->Left() + q->Width() <= p->Left() ||
                               p->Top() + p->Height() <= q->Top() || q->Top() + q->Height() <= p->Top();
            EXPECT_TRUE(apart) << "'" << p->Caption() << "' overlaps '" << q->Caption() << "'";
        }
    // 1280 x 800 at 150 per cent.
    EXPECT_LE(w.Width() * 144, 1280 * row.dpi);
    EXPECT_LE(w.Height() * 144, 800 * row.dpi);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Room,
    ::testing::ValuesIn(std::vector<RoomRow>{
        {"english_at_96_dpi", "english", 96},
        {"german_at_96_dpi", "german", 96},
        {"english_at_150_per_cent", "english", 144},
        {"german_at_150_per_cent", "german", 144},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- start with the desktop

// Not a key of the file: the tick shows whether the desktop's entry starts this program, and
// Save makes or removes it only where the tick changed. A refusal says so and saves nothing.
struct StartRow {
    const char* name;
    bool entry_before;
    bool toggle;
    bool refused;
    bool german;
    bool entry_after;
    std::string error;  // the error box, "" for none
};
void PrintTo(const StartRow& r, std::ostream* os) { *os << r.name; }

class StartWithTheDesktop : public SettingsWindow, public ::testing::WithParamInterface<StartRow> {};

TEST_P(StartWithTheDesktop, ShowsAndChangesTheDesktopsEntry) {
    const StartRow& row = GetParam();
    headless().starts_with_desktop = row.entry_before;
    headless().start_with_desktop_fails = row.refused;
    const std::string ini = kSetUp + (row.german ? "" : "language=english\n");
    TSettingsForm& w = Open(ini);
    EXPECT_EQ(headless().Shown(w.StartWithDesktop->Handle())->text,
              row.german ? "Mit dem Desktop starten" : "Start with the desktop");
    EXPECT_EQ(headless().Shown(w.StartWithDesktop->Handle())->checked, row.entry_before);
    if (row.toggle) headless().Toggle(*w.StartWithDesktop);
    Type(w, "user", "dialer");
    headless().Click(*w.SaveButton);
    EXPECT_EQ(headless().starts_with_desktop, row.entry_after);
    if (row.error.empty()) {
        EXPECT_TRUE(headless().error_boxes.empty()) << headless().error_boxes[0].text;
        EXPECT_EQ(read_file(path), ini + "user=dialer\n");
        EXPECT_FALSE(w.Visible());
    } else {
        ASSERT_EQ(headless().error_boxes.size(), 1u);
        EXPECT_EQ(headless().error_boxes[0].text, native_text(row.error.c_str()));
        EXPECT_EQ(read_file(path), ini);
        EXPECT_TRUE(w.Visible());
    }
}

const std::string kPlace = "/home/user/.config/autostart/telquorin.desktop";

INSTANTIATE_TEST_SUITE_P(
    Entries, StartWithTheDesktop,
    ::testing::ValuesIn(std::vector<StartRow>{
        {"no_entry_shows_unticked_and_stays_away", false, false, false, false, false, ""},
        {"an_entry_shows_ticked_and_stays", true, false, false, false, true, ""},
        {"ticking_makes_the_entry", false, true, false, false, true, ""},
        {"unticking_removes_it", true, true, false, false, false, ""},
        {"an_unchanged_tick_asks_nothing_of_a_refusing_system", true, false, true, false, true, ""},
        {"a_refused_entry_says_so_and_saves_nothing", false, true, true, false, false,
         "Telquorin could not change whether it starts with the desktop: " + kPlace +
             " cannot be written. Check that this place may be written to. Nothing was saved; the window keeps "
             "your values."},
        {"a_refused_removal_says_so_in_german", true, true, true, true, true,
         "Telquorin konnte nicht \xC3\xA4ndern, ob es mit dem Desktop startet: " + kPlace +
             " kann nicht geschrieben werden. Bitte pr\xC3\xBC" "fen, ob dort geschrieben werden darf. Nichts wurde "
             "gespeichert; das Fenster beh\xC3\xA4lt Ihre Werte."},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The account for the values as they stand, saved or not, goes to the clipboard; its digits do
// not become the number, and the file is not written.
TEST_F(SettingsWindow, CopiesTheManagerAccountForTheWindowsValues) {
    const std::string ini = "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nuser=dialer\nsecret=s3cret\n"
                            "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=PJSIP/201\n";
    TSettingsForm& w = Open(ini);
    headless().CopyText("Call 030 1234567");
    const std::string number = Form1->tel_to;
    ASSERT_FALSE(number.empty());
    Type(w, "user", "desk7");
    headless().Type(*w.Profile(1).edits[kLabelColumn], "Home");
    headless().Type(*w.Profile(1).edits[kNumberColumn], "301");
    headless().Type(*w.Profile(1).edits[kChannelColumn], "Local/301@phones");

    headless().Click(*w.CopyPbxConfigButton);
    std::string copied;
    ASSERT_TRUE(headless().ReadCopiedText(copied));
    for (const char* line : {"\n[desk7]\n", "\npermit = 127.0.0.1/255.255.255.255\n",
                             "(starts_with)) = telquorin-desk7-\n", "(starts_with)) = PJSIP/201-\n",
                             "(starts_with)) = Local/301@phones-\n"})
        EXPECT_NE(copied.find(line), std::string::npos) << line << "\n" << copied;
    EXPECT_EQ(copied.find("s3cret"), std::string::npos);
    EXPECT_EQ(Form1->tel_to, number);
    EXPECT_EQ(read_file(path), ini);
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text.rfind("The manager.conf account for these values is on the "
                                                                   "clipboard", 0),
              0u);

    // A name is not looked up from the window, which that could hold: the block asks for the address.
    Type(w, "asterisk_host", "pbx.invalid");
    headless().Click(*w.CopyPbxConfigButton);
    ASSERT_TRUE(headless().ReadCopiedText(copied));
    EXPECT_NE(copied.find("\n;permit = 192.168.0.23/255.255.255.255\n"), std::string::npos) << copied;
    EXPECT_EQ(Form1->tel_to, number);
}

// A user that manager.conf could not hold as a section would make the PBX refuse the whole file
// once pasted: the window says why and copies nothing.
TEST_F(SettingsWindow, CopiesNoAccountForAUserManagerConfCannotHold) {
    TSettingsForm& w = Open(kSetUp + "language=english\nuser=dialer\n");
    headless().CopyText("before");
    Type(w, "user", "desk;201");
    headless().Click(*w.CopyPbxConfigButton);
    std::string copied;
    ASSERT_TRUE(headless().ReadCopiedText(copied));
    EXPECT_EQ(copied, "before");
    EXPECT_EQ(headless().Shown(w.TestResult->Handle())->text,
              "User (user): manager.conf on the PBX cannot hold this name: no ; [ ] or line break, not \"general\", at "
              "most 79 characters.");
}

// The loader puts the default in the place of such a user, and says so at start.
TEST_F(SettingsWindow, AUserManagerConfCannotHoldIsNamedAtStart) {
    Start(kSetUp + "language=english\ndebug=1\nlogfile=" + log + "\nuser=desk;201\n");
    EXPECT_EQ(RunningProgram->cfg.user, "Telquorin");
    ASSERT_EQ(headless().balloons.size(), 1u);
    EXPECT_EQ(headless().balloons[0].text,
              "The user in " + path + " (user in [Zorvek]) cannot name an account in manager.conf: no ; [ ] or line "
              "break, not \"general\", at most 79 characters. Telquorin is used until you change it in the settings.");
    EXPECT_NE(read_file(log).find("INI user ignored: manager.conf cannot hold it, using Telquorin\r\n"),
              std::string::npos)
        << read_file(log);
}

// ---------------------------------------------------------------- first run

TEST_F(SettingsWindow, WithoutAnAddressTheWindowAndTheSettingsOpenUntilSaved) {
    Start("[Zorvek]\nlanguage=english\n");
    EXPECT_TRUE(Form1->Visible());
    ASSERT_NE(RunningProgram->SettingsForm, nullptr);
    EXPECT_TRUE(RunningProgram->SettingsForm->Visible());
    ASSERT_EQ(headless().tray_icons.size(), 1u);
    EXPECT_EQ(headless().tray_icons[0].tip, "Telquorin: not set up yet");
    // The number field shows in the default width.
    EXPECT_EQ(Form1->Width(), 300);
    EXPECT_GT(Form1->Edit1->Width(), 150);

    Type(*RunningProgram->SettingsForm, "asterisk_host", "10.0.0.5");
    headless().Click(*RunningProgram->SettingsForm->SaveButton);
    EXPECT_EQ(headless().tray_icons[0].tip, "Telquorin");
    EXPECT_EQ(read_file(path), "[Zorvek]\nlanguage=english\nasterisk_host=10.0.0.5\n");

    // The next start follows visible_on_start again.
    program.reset();
    app.reset();
    fresh_program(dir / "telquorin");
    Start("");
    EXPECT_FALSE(Form1->Visible());
    EXPECT_EQ(RunningProgram->SettingsForm, nullptr);
    EXPECT_EQ(headless().tray_icons[0].tip, "Telquorin");
}

// A start with no file at all speaks the desktop's language, and the file Save creates names it,
// for the owner's eyes only (it will hold the secret). A file that exists without the key reads
// as german on any desktop, and keeps its mode.
struct FirstRunRow {
    const char* name;
    std::string ini;            // the file before the start; "" for none
    bool desktop_speaks_german;
    const char* tip;            // the icon's tip until the address is saved
    const char* test_button;    // a caption of the window's own, in its language
    const char* settings_label; // the label fields stand in the language's section
    std::string saved;          // the whole file after Save (UTF-8)
    const char* buttons[3];     // the show/hide and dial buttons' and the exit item's captions then (UTF-8)
};
void PrintTo(const FirstRunRow& r, std::ostream* os) { *os << r.name; }

class FirstRun : public SettingsWindow, public ::testing::WithParamInterface<FirstRunRow> {};

TEST_P(FirstRun, SpeaksTheDesktopsLanguageAndSavesIt) {
    const FirstRunRow& row = GetParam();
    headless().user_prefers_german = row.desktop_speaks_german;
    if (!row.ini.empty()) {
        write_file(path, row.ini);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    }
    Start("");
    EXPECT_TRUE(Form1->Visible());
    ASSERT_NE(RunningProgram->SettingsForm, nullptr);
    TSettingsForm& w = *RunningProgram->SettingsForm;
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(headless().tray_icons[0].tip, row.tip);
    EXPECT_EQ(headless().Shown(w.TestButton->Handle())->text, row.test_button);
    EXPECT_EQ(w.FieldOf("settings")->Value(), native_text(row.settings_label));

    // A file Save creates picks one telephone number from a copied text, and a German one labels
    // its buttons and menu in German; the user may still choose otherwise before saving. One
    // that exists keeps "all".
    EXPECT_EQ(w.FieldOf("number_pick")->Value(), row.ini.empty() ? "phone" : "all");
    Type(w, "asterisk_host", "10.0.0.5");
    headless().Click(*w.SaveButton);
    ASSERT_TRUE(headless().error_boxes.empty()) << headless().error_boxes[0].text;
    EXPECT_EQ(read_file(path), native_text(row.saved.c_str()));
    // Taken at once: the buttons and the menu say it.
    EXPECT_EQ(Form1->Button1->Caption(), native_text(row.buttons[0]));
    EXPECT_EQ(Form1->Button2->Caption(), native_text(row.buttons[1]));
    EXPECT_EQ(Form1->TrayMenu3->Caption(), native_text(row.buttons[2]));
    EXPECT_EQ(RunningProgram->cfg.language, row.desktop_speaks_german || !row.ini.empty() ? "german" : "english");
#if !defined(_WIN32)
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    const auto mode = std::filesystem::status(path).permissions();
    if (row.ini.empty()) EXPECT_EQ(mode & others, std::filesystem::perms::none);
    else EXPECT_NE(mode & std::filesystem::perms::others_read, std::filesystem::perms::none);
#endif
}

// A new file written in English holds no label section: the loader's words are English ones.
TEST_F(SettingsWindow, ANewEnglishFileHoldsNoLabels) {
    Start("");
    TSettingsForm& w = *new TSettingsForm(Form1, path, Language::English);  // the main window owns it
    EXPECT_EQ(w.FieldOf("showhide")->Value(), "ShowHide");
    Type(w, "asterisk_host", "10.0.0.5");
    headless().Click(*w.SaveButton);
    EXPECT_EQ(read_file(path), "[Zorvek]\r\nasterisk_host=10.0.0.5\r\nwatch_calls=1\r\nlanguage=english\r\nnumber_pick=phone\r\nhotkey=Ctrl+Alt+D\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, FirstRun,
    ::testing::ValuesIn(std::vector<FirstRunRow>{
        {"no_file_on_a_german_desktop", "", true, "Telquorin: noch nicht eingerichtet", "Verbindung testen",
         "Einstellungen\xE2\x80\xA6",
         "[Zorvek]\r\nasterisk_host=10.0.0.5\r\nwatch_calls=1\r\nlanguage=german\r\nnumber_pick=phone\r\nhotkey=Ctrl+Alt+D\r\n[german]\r\n"
         "showhide=Zeigen/Verbergen\r\ndial=W\xC3\xA4hlen\r\nexit=Beenden\r\n",
         {"Zeigen/Verbergen", "W\xC3\xA4hlen", "Beenden"}},
        {"no_file_on_an_english_desktop", "", false, "Telquorin: not set up yet", "Test connection",
         "Settings\xE2\x80\xA6", "[Zorvek]\r\nasterisk_host=10.0.0.5\r\nwatch_calls=1\r\nlanguage=english\r\nnumber_pick=phone\r\nhotkey=Ctrl+Alt+D\r\n",
         {"ShowHide", "Dial", "Exit"}},
        {"a_file_without_the_language_on_an_english_desktop", "[Zorvek]\n", false,
         "Telquorin: noch nicht eingerichtet", "Verbindung testen", "Einstellungen\xE2\x80\xA6",
         "[Zorvek]\nasterisk_host=10.0.0.5\n", {"ShowHide", "Dial", "Exit"}},
    }));

TEST_F(SettingsWindow, AnExistingFileWithoutNumberPickKeepsAll) {
    TSettingsForm& w = Open(kSetUp);
    EXPECT_EQ(w.FieldOf("number_pick")->Value(), "all");
    Type(w, "user", "dialer");
    headless().Click(*w.SaveButton);
    EXPECT_EQ(read_file(path), kSetUp + "user=dialer\n");
}

// ---------------------------------------------------------------- rejected profiles

TEST_F(SettingsWindow, RejectedProfilesAreNamedInTheLogAndInOneNotice) {
    Start(kSetUp + "language=english\ndebug=1\nlogfile=" + log +
          "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\n[TEL2]\ntel_buttonlabel=Ext\ntel_nr=10001\ntel_from=SIP/10001\n"
          "[TEL3]\ntel_nr=3\ntel_from=SIP/3\n");
    EXPECT_EQ(Form1->TelCount(), 1);  // the five-digit extension is taken
    EXPECT_EQ(log_messages(log),
              "ProgStart\n1 valid TELS found in INI\nTEL1 ignored: tel_from is empty\n"
              "TEL3 ignored: tel_buttonlabel is empty\n10.0.0.5 5038\n");
    ASSERT_EQ(headless().balloons.size(), 1u);
    EXPECT_EQ(headless().balloons[0].title, "Telquorin");
    EXPECT_EQ(headless().balloons[0].text, "TEL1 ignored: tel_from is empty\nTEL3 ignored: tel_buttonlabel is empty\n"
                                           "Check these sections in " + path + ".");
    EXPECT_EQ(headless().balloons[0].info_flags, static_cast<unsigned>(NIIF_WARNING));
}

// The log keeps its English lines; the notice speaks German.
TEST_F(SettingsWindow, RejectedProfilesAreNamedInGermanInTheNotice) {
    Start(kSetUp + "language=german\ndebug=1\nlogfile=" + log +
          "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\n[TEL2]\ntel_buttonlabel=Ext\ntel_nr=0\ntel_from=SIP/1\n"
          "[TEL3]\ntel_nr=3\ntel_from=SIP/3\n");
    EXPECT_EQ(log_messages(log),
              "ProgStart\n0 valid TELS found in INI\nTEL1 ignored: tel_from is empty\n"
              "TEL2 ignored: tel_nr is not a positive number\nTEL3 ignored: tel_buttonlabel is empty\n10.0.0.5 5038\n");
    ASSERT_EQ(headless().balloons.size(), 1u);
    EXPECT_EQ(headless().balloons[0].text,
              native_text("TEL1 nicht verwendet: tel_from ist leer\nTEL2 nicht verwendet: tel_nr ist keine positive Zahl\n"
                          "TEL3 nicht verwendet: tel_buttonlabel ist leer\nAbschnitte in ") +
                  path + native_text(" pr\xC3\xBC" "fen."));
}

TEST_F(SettingsWindow, UsableProfilesGiveNoNotice) {
    Start(kSetUp + "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n");
    EXPECT_TRUE(headless().balloons.empty());
}

}  // namespace
