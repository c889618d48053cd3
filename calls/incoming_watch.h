// Watches the PBX's call events for calls that ring one of the own phones: a dial whose
// destination is one of the profiles' channels begins (the call comes in), and ends answered
// or not (the call was taken, or missed). Fed one event at a time; keeps no more than a few
// calls in mind, whatever the PBX sends.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "calls/call_record.h"
#include "manager/manager_conversation.h"
#include "settings/settings.h"

// What an event meant for the user.
struct IncomingNews {
    enum Step {
        Ringing,   // a call rings an own phone: `record` has the caller
        Answered,  // it was taken
        Missed,    // it ended without being taken; `record.reason` is the PBX's dial status
    };
    Step step = Ringing;
    CallRecord record;
};

// True when `channel`, a channel's full name as the PBX gives it in an event, is one of the
// channels the own phone `own` (a profile's tel_from) opens: "PJSIP/201" opens
// "PJSIP/201-0000001a"; a local channel "Local/201@phones" is "Local/201@phones-0000002b;1" (its
// other half, ";2", is the PBX's side of it).
bool is_own_channel(const std::string& channel, const std::string& own);

class IncomingWatch {
public:
    // The most calls kept in mind at once: ringing ones, and ones already told that may ring
    // again (a queue tries the phone again after its ring time).
    static constexpr std::size_t kMaxCalls = 32;
    // The longest caller's number and name kept; the PBX's are far shorter.
    static constexpr std::size_t kMaxNumber = 40;
    static constexpr std::size_t kMaxName = 80;

    // `phones`: the profiles, in their order (their 1-based place is a record's profile).
    explicit IncomingWatch(std::vector<Profile> phones = {});

    // One event; what it means for the user, if anything.
    std::optional<IncomingNews> Take(const ManagerBlock& event, std::chrono::system_clock::time_point now);
    // Forgets every call (the session was lost: their ends will never come).
    void Clear() { calls_.clear(); }

private:
    // The most own phones one call rings at the same time that are kept in mind.
    static constexpr std::size_t kMaxRinging = 8;
    struct Call {
        std::string caller_id;               // the calling channel's: one call, however often it rings here
        std::vector<std::string> ringing;    // the own phones' channels that ring for it now
        CallRecord record;
        bool answered = false;
        bool ended = false;                  // told as answered or missed
    };
    Call* Find(const std::string& caller_id);
    Call* FindRinging(const std::string& dest_id);

    std::vector<Profile> phones_;
    std::deque<Call> calls_;
};
