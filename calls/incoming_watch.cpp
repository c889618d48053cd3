#include "calls/incoming_watch.h"

#include <algorithm>

#include "common/text.h"

constexpr std::size_t IncomingWatch::kMaxCalls;
constexpr std::size_t IncomingWatch::kMaxNumber;
constexpr std::size_t IncomingWatch::kMaxName;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Channel technologies are named without regard to case ("pjsip/201" rings the same phone).
bool starts_with_ignoring_case(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

// What the PBX writes for a caller id it does not have.
bool unknown(const std::string& text) { return text.empty() || text == "<unknown>" || text == "<Unknown>"; }

// The PBX's text fit for a notice, the recent calls and a log line, in the platform's bytes: a
// caller chooses it, so it keeps nothing that would break the line, turn the text around or
// hide part of it, and a byte that is no UTF-8 spoils only itself (plain_utf8); no blanks at the
// ends, and at most `most` bytes of UTF-8, cut where no character is split.
std::string clean(const std::string& text, std::size_t most) {
    if (unknown(text)) return std::string();
    std::string out = plain_utf8(text);
    if (out.size() > most) {
        std::size_t cut = most;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return native_from_utf8(out.substr(first, out.find_last_not_of(' ') + 1 - first));
}

// Whether the caller's number reads as one: a "+" at the start, digits, and between them only
// the blanks and signs people write numbers with. Anything else (a SIP address, a URL, shell
// signs) is no number, and its stray digits must neither be dialled back nor looked up.
bool reads_as_a_number(const std::string& text) {
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '+' && i == 0) continue;
        else if (c != ' ' && c != '-' && c != '.' && c != '/' && c != '(' && c != ')') return false;
    }
    return digit;
}

CallOutcome outcome_of_status(const std::string& status) {
    if (ManagerBlock::same_name(status, "ANSWER")) return CallOutcome::Answered;
    if (ManagerBlock::same_name(status, "BUSY")) return CallOutcome::Busy;
    if (ManagerBlock::same_name(status, "NOANSWER") || ManagerBlock::same_name(status, "CANCEL"))
        return CallOutcome::NoAnswer;
    return CallOutcome::Failed;
}

}  // namespace

bool is_own_channel(const std::string& channel, const std::string& own) {
    if (own.empty() || !starts_with_ignoring_case(channel, own) || channel.size() < own.size() + 2) return false;
    // The PBX adds "-" and a sequence of its own; "PJSIP/2010-..." is another phone than "PJSIP/201".
    if (channel[own.size()] != '-') return false;
    const std::string rest = channel.substr(own.size() + 1);
    if (rest.find('/') != std::string::npos) return false;
    // A local channel's second half is the PBX's side, never the phone.
    if (starts_with_ignoring_case(own, "Local/")) return rest.size() >= 2 && rest.compare(rest.size() - 2, 2, ";1") == 0;
    return true;
}

IncomingWatch::IncomingWatch(std::vector<Profile> phones) : phones_(std::move(phones)) {}

IncomingWatch::Call* IncomingWatch::Find(const std::string& caller_id) {
    for (Call& c : calls_)
        if (c.caller_id == caller_id) return &c;
    return nullptr;
}

IncomingWatch::Call* IncomingWatch::FindRinging(const std::string& dest_id) {
    for (Call& c : calls_)
        if (std::find(c.ringing.begin(), c.ringing.end(), dest_id) != c.ringing.end()) return &c;
    return nullptr;
}

std::optional<IncomingNews> IncomingWatch::Take(const ManagerBlock& event, std::chrono::system_clock::time_point now) {
    if (!event.IsEvent()) return std::nullopt;
    const std::string& kind = event.Get("Event");
    const bool begins = ManagerBlock::same_name(kind, "DialBegin");
    if (!begins && !ManagerBlock::same_name(kind, "DialEnd")) return std::nullopt;
    const std::string& dest = event.Get("DestChannel");
    std::size_t phone = 0;
    while (phone < phones_.size() && !is_own_channel(dest, phones_[phone].channel)) ++phone;
    if (phone == phones_.size()) return std::nullopt;
    const std::string dest_id = event.Get("DestUniqueid").empty() ? dest : event.Get("DestUniqueid");

    if (begins) {
        // A dial without a calling channel is an originate: the program's own dial (or another
        // program's on the user's behalf) ringing the own phone first. Nobody calls the user.
        const std::string& caller = event.Get("Channel");
        if (caller.empty()) return std::nullopt;
        const std::string caller_id = event.Get("Uniqueid").empty() ? caller : event.Get("Uniqueid");
        if (Call* known = Find(caller_id)) {
            // A queue that tries the phone again, or a group that rings another own phone too:
            // still the one call, told once.
            if (known->ringing.size() < kMaxRinging &&
                std::find(known->ringing.begin(), known->ringing.end(), dest_id) == known->ringing.end())
                known->ringing.push_back(dest_id);
            return std::nullopt;
        }
        Call call;
        call.caller_id = caller_id;
        call.ringing.push_back(dest_id);
        CallRecord& r = call.record;
        r.number = clean(event.Get("CallerIDNum"), kMaxNumber);
        if (!reads_as_a_number(r.number)) r.number.clear();  // shown as an unknown number
        r.name = clean(event.Get("CallerIDName"), kMaxName);
        // A name that only repeats the number says nothing more.
        if (r.name == r.number) r.name.clear();
        r.profile = static_cast<int>(phone) + 1;
        r.profile_label = phones_[phone].label;
        r.channel = phones_[phone].channel;
        r.time = now;
        r.direction = CallDirection::Incoming;
        r.queued = true;
        calls_.push_back(std::move(call));
        if (calls_.size() > kMaxCalls) calls_.pop_front();
        return IncomingNews{IncomingNews::Ringing, calls_.back().record};
    }

    Call* call = FindRinging(dest_id);
    if (!call) return std::nullopt;
    call->ringing.erase(std::find(call->ringing.begin(), call->ringing.end(), dest_id));
    const std::string& status = event.Get("DialStatus");
    const CallOutcome outcome = outcome_of_status(status);
    if (outcome == CallOutcome::Answered) {
        if (call->answered) return std::nullopt;
        call->answered = call->ended = true;
        call->record.outcome = outcome;
        call->record.reason = status;
        return IncomingNews{IncomingNews::Answered, call->record};
    }
    // Missed once no own phone rings for it any more; a queue that tries again later is the
    // same call, not another one missed.
    if (!call->ringing.empty() || call->ended) return std::nullopt;
    call->ended = true;
    call->record.outcome = outcome;
    call->record.reason = clean(status, kMaxName);
    return IncomingNews{IncomingNews::Missed, call->record};
}
