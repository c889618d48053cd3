// One dial on an open manager connection: the script goes out, and the manager's answers are
// followed until the originate is answered, the manager gives up on us, or the wait runs out.
#pragma once

#include <chrono>
#include <string>

#include "platform/client_socket.h"

struct DialOutcome {
    // The text for the user's error box; empty when the call was queued.
    std::string trouble;
    // The event log's line for it; empty when the call was queued.
    std::string log_line;
};

// How long a dial waits, from the send on, for the manager to answer the originate. Queuing a
// call takes it a few milliseconds; a refused login is answered after about a second.
constexpr std::chrono::milliseconds kAnswerWait{10000};

// Sends `script` on `socket`, which is open, and reads the answers for at most `wait`. A failed
// send raises ESocketError, with the connection closed. Leaves the connection open.
DialOutcome send_dial(TClientSocket& socket, const std::string& script,
                      std::chrono::milliseconds wait = kAnswerWait);
