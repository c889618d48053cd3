// The read-mes and the manual page describe the program a user meets: every key of the settings
// table stands in the README's settings reference with its default (and range or choices), the
// manual page names every key with its default, and none of the texts repeats a claim the
// program has outgrown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_table.h"
#include "test_support.h"

namespace {

std::string source_file(const std::string& path) {
    const std::string text = read_file(std::string(TELQUORIN_SOURCE_DIR) + "/" + path);
    EXPECT_NE(text, "<missing>") << path;
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The README's reference rows read "| `key` | `default` | ..." or "| `key` | empty | ...".
std::string readme_default(const char* value) { return *value ? "`" + std::string(value) + "`" : "empty"; }

TEST(ReadmeSettingsReference, NamesEveryKeyWithItsDefaultAndRange) {
    const std::vector<std::string> lines = lines_of(source_file("README.md"));
    for (const Setting& s : settings_table()) {
        const std::string head = "| `" + std::string(s.key) + "` | ";
        const auto row = std::find_if(lines.begin(), lines.end(),
                                      [&](const std::string& l) { return l.compare(0, head.size(), head) == 0; });
        ASSERT_NE(row, lines.end()) << "no row for " << s.key;
        const std::string cells = row->substr(head.size());
        EXPECT_EQ(cells.compare(0, readme_default(s.default_value.english).size(), readme_default(s.default_value.english)), 0)
            << s.key << "'s default is " << s.default_value.english << ": " << *row;
        if (std::string(s.default_value.german) != s.default_value.english) {
            EXPECT_TRUE(holds(cells, readme_default(s.default_value.german))) << s.key << ": " << *row;
        }
        if (s.kind == SettingKind::Number) {
            EXPECT_TRUE(holds(cells, std::to_string(s.min) + " to " + std::to_string(s.max))) << s.key << ": " << *row;
        }
        if (s.kind == SettingKind::Choice) {
            for (const char* choice : s.choices)
                EXPECT_TRUE(holds(cells, "`" + std::string(choice) + "`")) << s.key << ": " << *row;
        }
    }
}

bool key_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The manual page writes the ellipsis as three dots.
std::string in_manual(const char* value) {
    std::string text = *value ? value : "empty";
    for (size_t at; (at = text.find("\xE2\x80\xA6")) != std::string::npos;) text.replace(at, 3, "...");
    return text;
}

// The entry of `key` in the manual page: from its tag (the line after a .TP that names
// "key=") to the next .TP, .SS or .SH; a .TP after ".PD 0" joins the next tag to the entry.
std::string manual_entry(const std::vector<std::string>& lines, const std::string& key) {
    const std::string named = key + "=";
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1] != ".TP" || lines[i].empty() || lines[i][0] != '.') continue;
        size_t at = lines[i].find(named);
        while (at != std::string::npos && at > 0 && key_char(lines[i][at - 1])) at = lines[i].find(named, at + 1);
        if (at == std::string::npos) continue;
        std::string entry = lines[i];
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const std::string& l = lines[j];
            const bool ends = l == ".TP" || l.compare(0, 3, ".SS") == 0 || l.compare(0, 3, ".SH") == 0;
            if (ends && !(l == ".TP" && lines[j - 1] == ".PD 0")) break;
            entry += "\n" + l;
        }
        return entry;
    }
    return std::string();
}

TEST(ManualPage, NamesEveryKeyWithItsDefault) {
    const std::vector<std::string> lines = lines_of(source_file("packaging/telquorin.1.in"));
    for (const Setting& s : settings_table()) {
        const std::string entry = manual_entry(lines, s.key);
        ASSERT_FALSE(entry.empty()) << "the manual page has no entry for " << s.key;
        EXPECT_TRUE(holds(entry, in_manual(s.default_value.english)))
            << s.key << "'s default is " << s.default_value.english << ":\n" << entry;
        if (std::string(s.default_value.german) != s.default_value.english) {
            EXPECT_TRUE(holds(entry, in_manual(s.default_value.german))) << s.key << ":\n" << entry;
        }
    }
}

TEST(WindowsReadme, NamesEveryKey) {
    const std::string text = source_file("packaging/windows/README.txt");
    for (const Setting& s : settings_table()) {
        bool named = false;
        for (size_t at = text.find(s.key); at != std::string::npos && !named; at = text.find(s.key, at + 1)) {
            const size_t end = at + std::string(s.key).size();
            named = (at == 0 || !key_char(text[at - 1])) && (end == text.size() || !key_char(text[end]));
        }
        EXPECT_TRUE(named) << "packaging/windows/README.txt does not name " << s.key;
    }
}

// Claims the program no longer bears out, as they once stood in the docs.
struct StalePhrase {
    const char* name;
    const char* phrase;  // compared in lower case, with every run of blanks and line breaks as one blank
};
void PrintTo(const StalePhrase& p, std::ostream* os) { *os << p.name; }

const StalePhrase kStalePhrases[] = {
    // The PBX's address may be a host name, IPv4 or IPv6.
    {"names_not_looked_up", "names are not looked up"},
    {"no_names", "(no names)"},
    {"ipv4_address_only", "the PBX's IPv4 address, for example"},
    // The settings window edits the file; it opens from the menu and at a first start.
    {"edit_in_notepad", "with notepad"},
    {"hidden_without_file", "the window hidden at start"},
    {"stays_hidden_without_file", "window stays hidden at start and no pbx is known"},
    {"starts_hidden_without_file", "starts with its window hidden and knows no pbx"},
    {"no_window_without_file", "or no settings file"},
    // The width's default is 300.
    {"width_default_80", "width and height 80 to 32000 (default 80)"},
    // The settings window's Save writes the file whatever save_settings says.
    {"written_only_with_save_settings", "written at exit only with save_settings"},
    {"only_with_save_settings", "only with save_settings=1"},
    // The menu has five items: show/hide, dial, recent calls, settings, exit.
    {"three_items", "three items"},
    {"four_items", "four items"},
    {"three_menu_items", "three menu items"},
    {"menu_without_settings_item", "(greyed without one), and the exit item"},
    {"menu_without_settings_item_readme", "greyed while there is no number), and the exit item"},
};

const char* const kDocs[] = {
    "README.md",
    "packaging/README-linux.txt",
    "packaging/windows/README.txt",
    "packaging/telquorin.1.in",
    "packaging/release-README.txt",
};

std::string folded(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

class StaleClaims : public ::testing::TestWithParam<StalePhrase> {};

TEST_P(StaleClaims, AppearInNoDoc) {
    const std::string phrase = folded(GetParam().phrase);
    for (const char* doc : kDocs)
        EXPECT_FALSE(holds(folded(source_file(doc)), phrase)) << doc << " still says \"" << GetParam().phrase << "\"";
}

INSTANTIATE_TEST_SUITE_P(Docs, StaleClaims, ::testing::ValuesIn(kStalePhrases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
