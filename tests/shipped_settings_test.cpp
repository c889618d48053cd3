// The settings files that come with the program (the packages' examples, the demo ./run
// writes) hold what a settings file the program creates holds, so that a newcomer who starts
// from one of them gets the same behaviour as one whose file the settings window wrote.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "settings/settings_table.h"
#include "test_support.h"

namespace {

struct ShippedFile {
    const char* name;
    const char* path;  // from the top of the source tree
};
void PrintTo(const ShippedFile& f, std::ostream* os) { *os << f.name; }

class ShippedSettings : public ::testing::TestWithParam<ShippedFile> {};

bool holds_line(const std::string& text, const std::string& wanted) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == wanted) return true;
    }
    return false;
}

TEST_P(ShippedSettings, HoldEveryValueNewFilesGet) {
    const std::string text = read_file(std::string(TELQUORIN_SOURCE_DIR) + "/" + GetParam().path);
    ASSERT_NE(text, "<missing>") << GetParam().path;
    for (const Setting& field : settings_table()) {
        // The shipped files are English ones.
        const char* value = field.new_file_value.english;
        if (!*value) continue;
        EXPECT_TRUE(holds_line(text, std::string(field.key) + "=" + value))
            << GetParam().path << " lacks " << field.key << "=" << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedSettings,
                         ::testing::Values(ShippedFile{"linux_example", "packaging/telquorin.INI.example"},
                                           ShippedFile{"windows_example", "packaging/windows/Telquorin.INI.example"},
                                           ShippedFile{"run_demo", "run"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
