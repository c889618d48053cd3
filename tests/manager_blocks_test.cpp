#include <gtest/gtest.h>

#include "manager/manager_blocks.h"

namespace {

const std::string greeting = "Asterisk Call Manager/11.0.0\r\n";
const std::string login_ok = "Response: Success\r\nMessage: Authentication accepted\r\n\r\n";

// The blocks as "Name=value;Name=value", one per line of the result.
std::string shown(ManagerBlocks& blocks) {
    std::string out;
    while (blocks.HasBlock()) {
        ManagerBlock b = blocks.TakeBlock();
        for (std::size_t i = 0; i < b.fields.size(); ++i)
            out += (i ? ";" : "") + b.fields[i].first + "=" + b.fields[i].second;
        out += "\n";
    }
    return out;
}

struct StreamRow {
    const char* name;
    std::string bytes;
    bool greeted;
    std::string blocks;
};
void PrintTo(const StreamRow& r, std::ostream* os) { *os << r.name; }

class Streams : public ::testing::TestWithParam<StreamRow> {};

// Each stream is fed whole and then byte by byte: the connection may cut it anywhere.
TEST_P(Streams, AreTakenApartIntoTheManagersBlocks) {
    const StreamRow& row = GetParam();
    ManagerBlocks whole;
    whole.Feed(row.bytes);
    ManagerBlocks piecewise;
    for (char c : row.bytes) piecewise.Feed(std::string(1, c));
    for (ManagerBlocks* b : {&whole, &piecewise}) {
        EXPECT_FALSE(b->NotManager());
        EXPECT_EQ(b->Greeted(), row.greeted);
        EXPECT_EQ(shown(*b), row.blocks);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Manager, Streams,
    ::testing::ValuesIn(std::vector<StreamRow>{
        {"greeting_alone", greeting, true, ""},
        {"nothing_yet", "Asterisk Call Man", false, ""},
        {"answer_then_event", greeting + login_ok + "Event: FullyBooted\r\nStatus: Fully Booted\r\n\r\n", true,
         "Response=Success;Message=Authentication accepted\nEvent=FullyBooted;Status=Fully Booted\n"},
        {"line_feeds_without_carriage_returns", "Asterisk Call Manager/11.0.0\nResponse: Success\n\n", true,
         "Response=Success\n"},
        {"block_not_yet_closed_by_an_empty_line", greeting + "Response: Success\r\nMessage: queued\r\n", true, ""},
        {"extra_empty_lines_between_blocks", greeting + "\r\n" + login_ok + "\r\n\r\n", true,
         "Response=Success;Message=Authentication accepted\n"},
        // Blanks around a value are no part of it; a colon inside it is.
        {"blanks_and_colons", greeting + "Message:   Time: 10:00 \t\r\nEmpty:\r\n\r\n", true,
         "Message=Time: 10:00;Empty=\n"},
        {"a_line_without_a_colon_is_a_name_alone", greeting + "--END COMMAND--\r\n\r\n", true, "--END COMMAND--=\n"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A line may hold 64 KiB; a peer that sends more without a line break, or greets as something
// else, is no manager. What the user then reads is tested in dial_test.
struct LineRow {
    const char* name;
    std::string bytes;
    bool not_manager;
};
void PrintTo(const LineRow& r, std::ostream* os) { *os << r.name; }

class NoManager : public ::testing::TestWithParam<LineRow> {};

TEST_P(NoManager, IsToldByTheGreetingAndTheLengthOfALine) {
    ManagerBlocks b;
    b.Feed(GetParam().bytes);
    EXPECT_EQ(b.NotManager(), GetParam().not_manager);
}

INSTANTIATE_TEST_SUITE_P(
    Limit, NoManager,
    ::testing::ValuesIn(std::vector<LineRow>{
        {"greeting_of_64_KiB", "Asterisk Call Manager/" + std::string(ManagerBlocks::kMaxLine - 22, 'A') + "\r\n", false},
        {"message_of_64_KiB",
         greeting + "Response: Success\r\nMessage: " + std::string(ManagerBlocks::kMaxLine - 9, 'm') + "\r\n", false},
        {"greeting_past_64_KiB", "Asterisk Call Manager/" + std::string(ManagerBlocks::kMaxLine, 'A') + "\r\n", true},
        {"megabytes_without_a_line_break", greeting + std::string(4 << 20, 'x'), true},
        {"a_web_server", "HTTP/1.1 400 Bad Request\r\n", true},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// An event of `bytes` bytes as sent (CR LF counted, the closing empty line not), in short lines.
std::string event_of(std::size_t bytes) {
    std::string event = "Event: VarSet\r\n";
    auto line = [&](std::size_t size) { event += "V: " + std::string(size - 5, 'x') + "\r\n"; };
    while (bytes - event.size() >= 200) line(100);
    const std::size_t room = bytes - event.size();
    if (room >= 100) line(room / 2);
    line(bytes - event.size());
    return event + "\r\n";
}

// The names of the events taken, in order.
std::string events_taken(ManagerBlocks& blocks) {
    std::string out;
    while (blocks.HasBlock()) out += (out.empty() ? "" : ",") + blocks.TakeBlock().Get("Event");
    return out;
}

struct BlockSizeRow {
    const char* name;
    std::size_t bytes;
    std::string taken;
};
void PrintTo(const BlockSizeRow& r, std::ostream* os) { *os << r.name; }

class BlockSize : public ::testing::TestWithParam<BlockSizeRow> {};

// A block past 64 KiB is dropped, however short its lines, and the conversation goes on with
// the next block. Fed whole and in pieces of 7 bytes, so the cut falls anywhere.
TEST_P(BlockSize, PastTheCapTheBlockIsDroppedAndTheNextOneTaken) {
    const std::string bytes = greeting + event_of(GetParam().bytes) + "Event: Hangup\r\nCause: 16\r\n\r\n";
    ManagerBlocks whole;
    whole.Feed(bytes);
    ManagerBlocks pieces;
    for (std::size_t at = 0; at < bytes.size(); at += 7) pieces.Feed(bytes.substr(at, 7));
    for (ManagerBlocks* b : {&whole, &pieces}) {
        EXPECT_FALSE(b->NotManager());
        EXPECT_EQ(events_taken(*b), GetParam().taken);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cap, BlockSize,
    ::testing::ValuesIn(std::vector<BlockSizeRow>{
        {"small_event", 300, "VarSet,Hangup"},
        {"event_of_just_64_KiB", ManagerBlocks::kMaxBlock, "VarSet,Hangup"},
        {"event_one_byte_past_64_KiB", ManagerBlocks::kMaxBlock + 1, "Hangup"},
        {"event_of_4_MiB_in_short_lines", 4u << 20, "Hangup"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
