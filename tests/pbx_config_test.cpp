// The desk's ActionID prefix and the manager.conf account block made from the settings.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "app/entry.h"
#include "calls/action_id.h"
#include "calls/pbx_config.h"
#include "common/text.h"
#include "test_support.h"

namespace {

// ------------------------------------------------------------------ the ActionID prefix

struct PrefixRow {
    const char* name;
    std::string user;
    std::string prefix;
};
void PrintTo(const PrefixRow& r, std::ostream* os) { *os << r.name; }
class ActionIdPrefix : public ::testing::TestWithParam<PrefixRow> {};

TEST_P(ActionIdPrefix, IsHeaderAndConfSafe) {
    EXPECT_EQ(action_id_prefix(GetParam().user), GetParam().prefix);
    EXPECT_EQ(make_action_id(GetParam().user, "check-1"), GetParam().prefix + "check-1");
}

INSTANTIATE_TEST_SUITE_P(
    Users, ActionIdPrefix,
    ::testing::ValuesIn(std::vector<PrefixRow>{
        {"plain", "dialer", "telquorin-dialer-"},
        {"letters_digits_underscore_dot", "Desk_201.a", "telquorin-Desk_201.a-"},
        {"hyphen_is_escaped", "desk-201", "telquorin-desk%2D201-"},
        {"blank_semicolon_percent", "a b;c%", "telquorin-a%20b%3Bc%25-"},
        {"line_break", "a\r\nb", "telquorin-a%0D%0Ab-"},
        {"utf8_bytes", "J\xC3\xBCrgen", "telquorin-J%C3%BCrgen-"},
        {"empty", "", "telquorin--"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A desk's filter passes every ActionID that starts with its prefix: no other user's prefix may.
TEST(ActionIdPrefixes, NoUsersPrefixStartsAnothers) {
    const std::vector<std::string> users = {"ab", "ab-", "ab-x", "ab%2D", "ab_x", "a", "abc", "", "-", "ab x", "AB"};
    for (const std::string& a : users)
        for (const std::string& b : users)
            if (a != b) {
                EXPECT_NE(action_id_prefix(b).rfind(action_id_prefix(a), 0), 0u) << a << " / " << b;
            }
}

// ------------------------------------------------------------------ the own phones' channels

struct ChannelRow {
    const char* name;
    std::string tel_from;
    std::string prefix;
};
void PrintTo(const ChannelRow& r, std::ostream* os) { *os << r.name; }
class OwnChannelPrefix : public ::testing::TestWithParam<ChannelRow> {};

TEST_P(OwnChannelPrefix, MatchesTheNamesThePbxGivesItsChannels) {
    EXPECT_EQ(own_channel_prefix(GetParam().tel_from), GetParam().prefix);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, OwnChannelPrefix,
    ::testing::ValuesIn(std::vector<ChannelRow>{
        {"pjsip", "PJSIP/201", "PJSIP/201-"},
        {"sip", "SIP/201", "SIP/201-"},
        {"local_with_context", "Local/201@phones", "Local/201@phones-"},
        {"local_with_option", "Local/201@phones/n", "Local/201@phones-"},
        {"local_without_context", "Local/201", "Local/201@default-"},
        {"pjsip_with_uri", "PJSIP/201/sip:201@192.168.0.5", "PJSIP/201-"},
        {"no_slash", "201", ""},
        {"no_resource", "PJSIP/", ""},
        {"no_technology", "/201", ""},
        {"empty_resource_before_option", "PJSIP//n", ""},
        {"empty", "", ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ the block

s_cfg two_phones() {
    s_cfg cfg;
    cfg.language = "english";
    cfg.user = "desk201";
    cfg.secret = "s3cret-never-shown";
    cfg.asterisk_host = "192.168.0.10";
    cfg.profiles = {{"Desk", 201, "PJSIP/201", ""}, {"Home", 301, "Local/301@phones/n", ""}};
    return cfg;
}

const char kFilters[] =
    "eventfilter(action(include),name(OriginateResponse),header(ActionID),method(starts_with)) = telquorin-desk201-\n"
    "eventfilter(action(include),name(DialBegin),header(DestChannel),method(starts_with)) = PJSIP/201-\n"
    "eventfilter(action(include),name(DialEnd),header(DestChannel),method(starts_with)) = PJSIP/201-\n"
    "eventfilter(action(include),name(Newstate),header(Channel),method(starts_with)) = PJSIP/201-\n"
    "eventfilter(action(include),name(Hangup),header(Channel),method(starts_with)) = PJSIP/201-\n"
    "eventfilter(action(include),name(DialBegin),header(DestChannel),method(starts_with)) = Local/301@phones-\n"
    "eventfilter(action(include),name(DialEnd),header(DestChannel),method(starts_with)) = Local/301@phones-\n"
    "eventfilter(action(include),name(Newstate),header(Channel),method(starts_with)) = Local/301@phones-\n"
    "eventfilter(action(include),name(Hangup),header(Channel),method(starts_with)) = Local/301@phones-\n";

TEST(PbxConfigBlock, IsTheLeastPrivilegeAccountWithTheDesksFilters) {
    EXPECT_EQ(pbx_config_block(two_phones(), "/home/anna/telquorin.INI", "192.168.0.23"),
              std::string("; Telquorin's manager account for the settings in /home/anna/telquorin.INI.\n"
                          "; Paste it into /etc/asterisk/manager.conf on the PBX, put the secret in place of the "
                          "text in <>,\n"
                          "; then load it: asterisk -rx 'manager reload'\n"
                          "; The filters let this account see its own dials' outcomes and its own phones' calls only.\n"
                          "[desk201]\n"
                          "secret = <the secret from the settings named above>\n"
                          "deny = 0.0.0.0/0.0.0.0\n"
                          "deny = ::/0\n"
                          "permit = 192.168.0.23/255.255.255.255\n"
                          "read = call\n"
                          "write = originate\n") +
                  kFilters);
}

// The parts that change with the settings; the rest of the block stays as above.
struct BlockRow {
    const char* name;
    std::string this_pc;
    void (*change)(s_cfg&);
    std::vector<std::string> holds;
    std::vector<std::string> lacks;
};
void PrintTo(const BlockRow& r, std::ostream* os) { *os << r.name; }
class PbxConfigBlockFor : public ::testing::TestWithParam<BlockRow> {};

TEST_P(PbxConfigBlockFor, HoldsWhatTheSettingsAsk) {
    s_cfg cfg = two_phones();
    if (GetParam().change) GetParam().change(cfg);
    const std::string block = pbx_config_block(cfg, "telquorin.INI", GetParam().this_pc);
    for (const std::string& line : GetParam().holds) EXPECT_NE(block.find(line), std::string::npos) << line << "\n" << block;
    for (const std::string& text : GetParam().lacks) EXPECT_EQ(block.find(text), std::string::npos) << text << "\n" << block;
    EXPECT_EQ(block.find("s3cret"), std::string::npos);
    EXPECT_EQ(block.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PbxConfigBlockFor,
    ::testing::ValuesIn(std::vector<BlockRow>{
        {"ipv6_address", "fd00::23", nullptr, {"\ndeny = ::/0\npermit = fd00::23/128\nread = call\n"}, {"255.255.255.255"}},
        {"address_unknown",
         "",
         nullptr,
         {"\ndeny = ::/0\n; this computer's address is not known: put it in and remove the \";\" before permit\n"
          ";permit = 192.168.0.23/255.255.255.255\nread = call\n"},
         {"\npermit"}},
        {"no_phones",
         "10.0.0.5",
         [](s_cfg& c) { c.profiles.clear(); },
         {"= telquorin-desk201-\n; telquorin.INI names no own phone yet (tel_from in [TEL1]): add one and make this "
          "block again.\n"},
         {"DialBegin"}},
        {"one_channel_twice_gives_one_set_of_filters",
         "10.0.0.5",
         [](s_cfg& c) { c.profiles[1].channel = "PJSIP/201"; },
         {"= PJSIP/201-\n"},
         {"Local/", "PJSIP/201-\neventfilter(action(include),name(DialBegin),header(DestChannel),method(starts_with)) "
                    "= PJSIP/201-"}},
        // A ";" would end the value in manager.conf and let the cut value pass other phones' calls.
        {"channel_that_the_file_cannot_hold_is_left_out",
         "10.0.0.5",
         [](s_cfg& c) { c.profiles[1].channel = "PJSIP/3;01"; },
         {"= PJSIP/201-\n"},
         {"3;01", "PJSIP/3"}},
        {"german",
         "10.0.0.5",
         [](s_cfg& c) { c.language = "german"; },
         {native_text("; Das Manager-Konto von Telquorin f\xC3\xBCr die Einstellungen in telquorin.INI.\n"),
          "secret = <das Secret aus den oben genannten Einstellungen>\n", "read = call\nwrite = originate\n"},
         {"Paste"}},
        {"user_with_hyphen_filters_on_its_escaped_prefix",
         "10.0.0.5",
         [](s_cfg& c) { c.user = "desk-201"; },
         {"[desk-201]\n", "method(starts_with)) = telquorin-desk%2D201-\n"},
         {}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// ------------------------------------------------------------------ hostile settings

// The block as the PBX's reader sees it (main/config.c): a line starting with ";" is a comment,
// "[" starts a section that ends at the first "]", any other line is a setting whose value ends
// at the first ";". Each section and each "key = value" it would take, in order.
struct ConfAsRead {
    std::vector<std::string> sections;
    std::vector<std::string> settings;  // "key = value", the value cut where the reader cuts it
    bool readable = true;               // no line the reader would refuse the file for
};
ConfAsRead as_the_pbx_reads(const std::string& block) {
    ConfAsRead read;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(start, end - start);
        start = end + 1;
        line = line.substr(0, line.find(';'));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
        if (line.empty()) continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string::npos) read.readable = false;
            else read.sections.push_back(line.substr(1, close - 1));
        } else if (line.find('=') == std::string::npos || read.sections.empty()) {
            read.readable = false;
        } else {
            read.settings.push_back(line);
        }
    }
    return read;
}

struct HostileRow {
    const char* name;
    std::string settings_file;
    std::string this_pc;
    void (*change)(s_cfg&);
    std::vector<std::string> sections;  // what the PBX would find
};
void PrintTo(const HostileRow& r, std::ostream* os) { *os << r.name; }
class PbxConfigBlockFrom : public ::testing::TestWithParam<HostileRow> {};

// Whatever the settings and the system give, the PBX reads the file, finds at most the one
// account, and that account gets no more than it should.
TEST_P(PbxConfigBlockFrom, StartsNoLineOrSectionOfItsOwn) {
    s_cfg cfg = two_phones();
    if (GetParam().change) GetParam().change(cfg);
    const std::string block = pbx_config_block(cfg, GetParam().settings_file, GetParam().this_pc);
    const ConfAsRead read = as_the_pbx_reads(block);
    EXPECT_TRUE(read.readable) << block;
    EXPECT_EQ(read.sections, GetParam().sections) << block;
    for (const std::string& setting : read.settings) {
        const std::string key = setting.substr(0, setting.find(' '));
        EXPECT_TRUE(key == "secret" || key == "deny" || key == "permit" || key == "read" || key == "write" ||
                    key.rfind("eventfilter(", 0) == 0)
            << setting << "\n" << block;
        if (key == "read") {
            EXPECT_EQ(setting, "read = call") << block;
        } else if (key == "write") {
            EXPECT_EQ(setting, "write = originate") << block;
        } else if (key == "secret") {
            EXPECT_EQ(setting, "secret = <the secret from the settings named above>") << block;
        }
    }
    EXPECT_EQ(block.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PbxConfigBlockFrom,
    ::testing::ValuesIn(std::vector<HostileRow>{
        {"plain", "/home/anna/telquorin.INI", "10.0.0.5", nullptr, {"desk201"}},
        {"path_with_an_account_of_its_own", "/tmp/x\n[admin]\nsecret = x\nread = all\nwrite = all\n/telquorin.INI",
         "10.0.0.5", nullptr, {"desk201"}},
        {"path_with_carriage_returns", "/tmp/x\r[admin]\rread = all\r/telquorin.INI", "10.0.0.5", nullptr, {"desk201"}},
        {"path_with_a_semicolon_and_brackets", "/tmp/a;b[c]d--;/telquorin.INI", "10.0.0.5", nullptr, {"desk201"}},
        {"address_with_a_line_break", "telquorin.INI", "10.0.0.5\n[admin]\nread = all", nullptr, {"desk201"}},
        {"user_with_a_semicolon", "telquorin.INI", "10.0.0.5", [](s_cfg& c) { c.user = "desk;201"; }, {}},
        {"user_with_a_closing_bracket", "telquorin.INI", "10.0.0.5", [](s_cfg& c) { c.user = "desk]201"; }, {}},
        {"user_with_a_line_break", "telquorin.INI", "10.0.0.5",
         [](s_cfg& c) { c.user = "desk\n[admin]\nread = all"; }, {}},
        {"user_named_general", "telquorin.INI", "10.0.0.5", [](s_cfg& c) { c.user = "general"; }, {}},
        {"channel_with_a_line_break", "telquorin.INI", "10.0.0.5",
         [](s_cfg& c) { c.profiles[1].channel = "PJSIP/3\n[admin]\nread = all"; }, {"desk201"}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// The admin learns why there is no account to paste.
TEST(PbxConfigBlock, ForAUserManagerConfCannotHoldSaysWhyInsteadOfASection) {
    s_cfg cfg = two_phones();
    cfg.user = "desk;201";
    const std::string block = pbx_config_block(cfg, "/home/anna/telquorin.INI", "10.0.0.5");
    EXPECT_NE(block.find("\n; manager.conf cannot hold the user in /home/anna/telquorin.INI as an account's name"),
              std::string::npos)
        << block;
    EXPECT_EQ(block.find("desk;201"), std::string::npos) << block;
}

// ------------------------------------------------------------------ on the command line

// The address is the one this computer sends from towards the PBX: on loopback, 127.0.0.1.
TEST(PbxConfigCommandLine, NamesThisComputersAddressAndNotTheSecret) {
    TempDir dir;
    write_file(dir / "telquorin.INI",
               "[Zorvek]\nlanguage=english\nasterisk_host=127.0.0.1\nuser=desk201\nsecret=s3cret-never-shown\n"
               "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=PJSIP/201\n");
#if !defined(_WIN32)
    ::chmod((dir / "telquorin.INI").c_str(), 0600);
#endif
    std::string answer;
    ASSERT_TRUE(command_line_question(dir / "telquorin", {"--pbx-config"}, answer));
    EXPECT_NE(answer.find("; Telquorin's manager account for the settings in " + (dir / "telquorin.INI") + ".\n"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("\n[desk201]\nsecret = <the secret from the settings named above>\ndeny = 0.0.0.0/0.0.0.0\n"
                          "deny = ::/0\npermit = 127.0.0.1/255.255.255.255\n"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("= PJSIP/201-\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("s3cret"), std::string::npos);
    EXPECT_FALSE(command_line_question(dir / "telquorin", {"--pbx-config", "extra"}, answer));
}

TEST(PbxConfigCommandLine, IsInTheUsage) { EXPECT_NE(usage_text().find("  --pbx-config    "), std::string::npos); }

}  // namespace
