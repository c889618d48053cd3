// One conversation with the manager on a connection of its own: what is sent once the manager
// has greeted, and what is sent in reply to each block it sends back. The dial and the settings
// window's account check are such conversations; the connection that carries them (name
// lookup, connect, deadlines, reading and splitting the manager's lines) is the same for both.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One block from the manager: "Name: value" lines up to an empty line, in the order they came.
// An answer to an action starts with "Response:", an event with "Event:".
struct ManagerBlock {
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field of that name (names are not case-sensitive), or "".
    const std::string& Get(const char* name) const {
        static const std::string none;
        for (const auto& f : fields)
            if (same_name(f.first, name)) return f.second;
        return none;
    }
    bool Has(const char* name) const {
        for (const auto& f : fields)
            if (same_name(f.first, name)) return true;
        return false;
    }
    bool IsResponse() const { return !fields.empty() && same_name(fields.front().first, "Response"); }
    bool IsEvent() const { return !fields.empty() && same_name(fields.front().first, "Event"); }

    static bool same_name(const std::string& a, const char* b) {
        std::size_t i = 0;
        for (; i < a.size() && b[i]; ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return i == a.size() && !b[i];
    }
};

class ManagerConversation {
public:
    virtual ~ManagerConversation() = default;
    // The text to send once the manager's greeting line has arrived (usually the login).
    virtual std::string Start() = 0;
    // Each block as it arrives; returns the text to send next ("" for nothing).
    virtual std::string OnBlock(const ManagerBlock& block) = 0;
    // Nothing more is wanted: the connection may be closed (after the text last returned has
    // gone out).
    virtual bool Finished() const = 0;
    // How long, from the last text sent, the conversation waits for the next block it needs
    // before it counts as unanswered. Nothing while it awaits no answer (a session that stands
    // and only listens): a quiet manager is then no fault, and the connection keeps no deadline.
    virtual std::optional<std::chrono::milliseconds> AnswerWait() const { return std::chrono::milliseconds(10000); }
    // The answer wait ran out. Where nothing coming is itself what the conversation waited to
    // learn, or what else came shows the manager alive, it returns the text to send next (and
    // may finish, as at a block); nothing means the manager left it unanswered, and the
    // connection gives up.
    virtual std::optional<std::string> Silence() { return std::nullopt; }
    // How often the conversation wants a Tick while its connection stands (from the greeting on);
    // nothing for never. A session that stands keeps itself alive with it.
    virtual std::optional<std::chrono::milliseconds> TickEvery() const { return std::nullopt; }
    // The text to send at a tick ("" for nothing), such as a keep-alive action; may finish the
    // conversation as a block can.
    virtual std::string Tick() { return std::string(); }
    // The text to send when the connection is cut short before the conversation finished (the
    // program ends, an answer wait ran out): a logoff once logged in, else nothing.
    virtual std::string Abort() { return std::string(); }
};
