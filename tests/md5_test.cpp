// The digest of the challenge login, against the test suite of RFC 1321 (appendix A.5) and the
// lengths where the padding takes one block more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/md5.h"

namespace {

struct DigestRow {
    const char* name;
    std::string bytes;
    std::string digest;
};
void PrintTo(const DigestRow& r, std::ostream* os) { *os << r.name; }

class Md5 : public ::testing::TestWithParam<DigestRow> {};

TEST_P(Md5, GivesTheDigestInLowercaseHex) { EXPECT_EQ(md5_hex(GetParam().bytes), GetParam().digest); }

INSTANTIATE_TEST_SUITE_P(
    Vectors, Md5,
    ::testing::ValuesIn(std::vector<DigestRow>{
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"eighty_digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // 55 bytes still take their length in the same block; 56 and 64 need another.
        {"fifty_five_bytes", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {"fifty_six_bytes", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {"sixty_four_bytes", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        // Bytes above 127 are taken as they are: a secret in UTF-8 or the ANSI code page.
        {"high_bytes", "\xC3\xA4\xFF\x80", "840533d3270c8cd2a1d6a9b418819816"},
        // The manager's own form: the challenge, then the secret.
        {"challenge_and_secret", "1804289383s3cret", "11ed2964348c878559b9c63810f46031"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
