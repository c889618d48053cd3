#include "dial/dial.h"

#include "dial/manager_answers.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kNoAnswer[] = "No answer from the manager";
const char kNotManager[] = "The PBX sent something that is not a manager answer";

}  // namespace

// The manager greets on connect and answers each action. Closing with any of that unread resets
// the connection; the manager then fails to write its answer to the login and drops the session
// before it reads the originate, so no call is placed. Reading until the originate is answered
// (or the manager has given up on us) lets every call through, and tells the user when the
// login or the originate was refused.
DialOutcome send_dial(TClientSocket& socket, const std::string& script, std::chrono::milliseconds wait) {
    socket.SendText(script);
    const Clock::time_point sent = Clock::now();

    ManagerAnswers answers;
    std::string bytes;
    while (!answers.Done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(sent + wait - Clock::now());
        if (left.count() <= 0) break;
        bytes.clear();
        // A failed read ends the session as the manager's close does.
        if (socket.ReceiveText(bytes, static_cast<int>(left.count())) != TReceiveResult::rrData) break;
        answers.Feed(bytes);
    }

    if (answers.NotManager()) return {kNotManager, kNotManager};
    if (!answers.Error().empty()) return {answers.Error(), "Manager error: " + answers.Error()};
    if (!answers.OriginateAnswered()) return {kNoAnswer, kNoAnswer};
    return {};
}
