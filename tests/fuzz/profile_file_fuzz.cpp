// Feeds arbitrary bytes to the settings-file reader and the loader's integer rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ProfileLine> lines = parse_profile(bytes);
    for (const ProfileLine& line : lines) {
        if (line.begin > line.end || line.end > line.next || line.next > bytes.size()) __builtin_trap();
        if (line.value.size() > 2047) __builtin_trap();
        std::int32_t v;
        parse_int32(line.value, v);
    }
    return 0;
}
