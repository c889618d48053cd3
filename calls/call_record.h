// What became of one call: the record a dial hands back at its end, and what the recent-calls
// list and the incoming-call watch will keep.
#pragma once

#include <chrono>
#include <string>

enum class CallOutcome {
    Pending,   // not known yet
    Answered,  // the own phone was picked up: the PBX now calls the number
    Busy,
    NoAnswer,
    Failed,    // another reason: no such phone, congestion, unavailable
};

enum class CallDirection {
    Outgoing,  // dialled from here
    Incoming,  // rang one of the own phones
};

struct CallRecord {
    std::string number;             // as dialled (or as the caller's number came)
    std::string name;               // the caller's name, where the PBX gave one (incoming only)
    int profile = 0;                // the own phone's profile, 1-based; 0 for none
    std::string profile_label;      // that profile's label, as set ("" when it has none)
    std::string channel;            // that profile's channel (tel_from)
    std::chrono::system_clock::time_point time;  // when the dial began
    CallDirection direction = CallDirection::Outgoing;
    bool queued = false;                          // the PBX took the call
    CallOutcome outcome = CallOutcome::Pending;   // Pending: the PBX never told
    std::string reason;                           // the outcome event's Reason as the PBX wrote it

    // The own phone as the user knows it: its label, or its channel when it has none.
    const std::string& Phone() const { return profile_label.empty() ? channel : profile_label; }
};
