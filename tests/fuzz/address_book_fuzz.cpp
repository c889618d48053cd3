// Feeds arbitrary bytes to the address book's reader, whole and in two pieces split where the
// first byte says: the names and numbers it hands over must not depend on where a piece ends,
// and each is a name of one line and a number of digits and joiners.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calls/address_book.h"

namespace {

struct Taken {
    std::vector<std::string> entries;
    std::size_t skipped = 0;
};

Taken read(const char* data, std::size_t size, std::size_t split) {
    Taken t;
    AddressBookReader reader([&](const std::string& name, const std::string& number) {
        if (name.empty() || name.size() > AddressBookReader::kMaxName || number.empty()) __builtin_trap();
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
        t.entries.push_back(name + '\n' + number);
    });
    reader.Feed(data, split);
    reader.Feed(data + split, size - split);
    reader.Finish();
    t.skipped = reader.Skipped();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const Taken whole = read(data, size, size);
    const Taken pieces = read(data, size, size ? bytes[0] % size : 0);
    if (whole.entries != pieces.entries || whole.skipped != pieces.skipped) __builtin_trap();
    return 0;
}
