// A certificate's fingerprint: the SHA-256 digest against the examples of FIPS 180-4 and the
// lengths where the padding takes a block more, and the forms a user may write a fingerprint in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/fingerprint.h"
#include "common/sha256.h"

namespace {

// Each byte gives two lowercase digits, high nibble first: 0xba becomes kDigits[11] and
// kDigits[10], "ba". The loop variable is unsigned because a byte from 0x80 up could otherwise be
// negative and index before the table.
std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) text += std::string{kDigits[b >> 4], kDigits[b & 15]};
    return text;
}

// The name becomes part of the test's name, so it must be unique among the rows and hold only
// letters, digits and underscores.
struct DigestRow {
    const char* name;
    std::string bytes;
    std::string digest;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DigestRow; without it a failure would dump the row's raw bytes.
void PrintTo(const DigestRow& r, std::ostream* os) { *os << r.name; }

class Sha256 : public ::testing::TestWithParam<DigestRow> {};

TEST_P(Sha256, GivesTheDigest) { EXPECT_EQ(hex(sha256(GetParam().bytes)), GetParam().digest); }

// Padding adds one marker byte and an eight-byte length: 55 + 1 + 8 = 64 just fills a block, while
// 56 gives 65 and spills over.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256,
    ::testing::ValuesIn(std::vector<DigestRow>{
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // 55 bytes still take their length in the same block; 56 and 64 need another.
        {"fifty_five_bytes", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"fifty_six_bytes", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"sixty_four_bytes", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"a_million_a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"high_bytes", "\xC3\xA4\xFF\x80", "77f22372c94d0e1737244415d98fd6b748088dca200823f49d00cac94e211e90"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The fingerprint of the tests below: bytes 0x00, 0x11, ... 0xff, twice.
std::string sample_bytes() {
    std::string b;
    // Byte 1 is 0x11, byte 15 is 0xff, and byte 16 starts again at 0x00. That zero comes first, so
    // the value can't be built from a plain C string.
    for (int i = 0; i < 32; ++i) b += static_cast<char>((i % 16) * 0x11);
    return b;
}
const std::string kColons =
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";

struct ParseRow {
    const char* name;
    std::string text;
    bool taken;
};
void PrintTo(const ParseRow& r, std::ostream* os) { *os << r.name; }

class FingerprintText : public ::testing::TestWithParam<ParseRow> {};

TEST_P(FingerprintText, IsTakenOnlyInAWholeForm) {
    // The preset value shows that a refused text leaves the output argument as it was.
    std::string bytes = "untouched";
    EXPECT_EQ(parse_fingerprint(GetParam().text, bytes), GetParam().taken);
    EXPECT_EQ(bytes, GetParam().taken ? sample_bytes() : "untouched");
}

std::string without_colons(std::string s) {
    // remove only moves the kept characters forward; erase cuts the leftover tail, taking 95
    // characters to 64.
    s.erase(std::remove(s.begin(), s.end(), ':'), s.end());
    return s;
}
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Most refused rows break one rule alone. "0:011" replaces five characters with five, so the
// length stays 95 and just the colon is misplaced; "+0" keeps 64 characters, to catch a number
// parser that accepts a sign. Twenty pairs with 19 colons make the 59 of the SHA-1 row.
INSTANTIATE_TEST_SUITE_P(
    Forms, FingerprintText,
    ::testing::ValuesIn(std::vector<ParseRow>{
        {"pairs_with_colons", kColons, true},
        {"lowercase_with_colons", lower(kColons), true},
        {"one_run", without_colons(kColons), true},
        {"one_run_mixed_case", "00112233445566778899aAbBcCdDeEfF00112233445566778899AABBCCDDEEFF", true},
        {"empty", "", false},
        {"a_digit_short", without_colons(kColons).substr(1), false},
        {"a_digit_more", without_colons(kColons) + "0", false},
        {"a_pair_more", kColons + ":00", false},
        // A SHA-1 fingerprint, as older tools print by default.
        {"sha1_length", kColons.substr(0, 59), false},
        {"colon_out_of_place", "0:011" + kColons.substr(5), false},
        {"not_hex", "G" + kColons.substr(1), false},
        {"blank_for_a_colon", kColons.substr(0, 2) + " " + kColons.substr(3), false},
        {"sign_before_a_digit", "+0" + without_colons(kColons).substr(2), false},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FingerprintText, IsShownInUppercasePairsThatReadBack) {
    EXPECT_EQ(fingerprint_text(sample_bytes()), kColons);
    std::string back;
    // Asserted, since comparing the bytes means nothing if the parse failed.
    ASSERT_TRUE(parse_fingerprint(fingerprint_text(sample_bytes()), back));
    EXPECT_EQ(back, sample_bytes());
}

}  // namespace
