// Feeds arbitrary bytes to the settings-file reader and the loader's integer rules, and writes
// one value into them the way the program does at exit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/profile_file.h"

namespace {

bool same_name(const std::string& a, const char* b) {
    std::string lower = a;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == b;
}

// Writing a value must give that value back and leave the value of every other key as it was.
void check_write(const std::string& bytes, const std::vector<ProfileLine>& lines) {
    const std::string updated = profile_with_value(bytes, "Zorvek", "debug", "1");
    const std::vector<ProfileLine> after = parse_profile(updated);
    std::string value;
    if (!find_profile_value(after, "Zorvek", "debug", value) || value != "1") __builtin_trap();

    std::string section;
    int checked = 0;
    for (const ProfileLine& line : lines) {
        if (line.kind == ProfileLine::Section) section = line.name;
        if (line.kind != ProfileLine::Key || ++checked > 64) continue;
        std::string before_value, after_value;
        bool was = find_profile_value(lines, section, line.name, before_value);
        bool is = find_profile_value(after, section, line.name, after_value);
        bool written = same_name(section, "zorvek") && same_name(line.name, "debug");
        if (!written && (was != is || before_value != after_value)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ProfileLine> lines = parse_profile(bytes);
    for (const ProfileLine& line : lines) {
        if (line.begin > line.end || line.end > line.next || line.next > bytes.size()) __builtin_trap();
        if (line.value.size() > 2047) __builtin_trap();
        std::int32_t v;
        parse_int32(line.value, v);
    }
    check_write(bytes, lines);
    return 0;
}
