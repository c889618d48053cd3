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
void check_write(const ParsedProfile& before) {
    const ParsedProfile after(profile_with_value(before.Bytes(), "Zorvek", "debug", "1"));
    std::string value;
    if (!after.Find("Zorvek", "debug", value) || value != "1") __builtin_trap();

    std::string section;
    int checked = 0;
    for (size_t i = 0; i < before.LineCount(); ++i) {
        const ProfileLine line = before.Line(i);
        if (line.kind == ProfileLine::Section) section = line.name;
        if (line.kind != ProfileLine::Key || ++checked > 64) continue;
        std::string before_value, after_value;
        bool was = before.Find(section, line.name, before_value);
        bool is = after.Find(section, line.name, after_value);
        bool written = same_name(section, "zorvek") && same_name(line.name, "debug");
        if (!written && (was != is || before_value != after_value)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ParsedProfile parsed(std::string(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < parsed.LineCount(); ++i) {
        const ProfileLine line = parsed.Line(i);
        if (line.begin > line.end || line.end > line.next || line.next > size) __builtin_trap();
        if (line.kind == ProfileLine::Other || line.value.size() > 2047) __builtin_trap();
        std::int32_t v;
        parse_int32(line.value, v);
    }
    check_write(parsed);
    return 0;
}
