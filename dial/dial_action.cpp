#include <chrono>

#include "app/telquorin_unit1.h"
#include "capture/number_field.h"
#include "dial/dial_script.h"
#include "dial/manager_answers.h"
#include "log/event_log.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a dial waits, from the send on, for the manager to answer the originate. Queuing a
// call takes it a few milliseconds; a refused login is answered after about a second.
constexpr std::chrono::milliseconds kAnswerWait{10000};

const char kNoAnswer[] = "No answer from the manager";
const char kNotManager[] = "The PBX sent something that is not a manager answer";
const char kNoNumber[] = "No number to dial";

const std::string& selected_tel_from() {
    static const std::string none;
    return tel_selected >= 1 && tel_selected <= tel_count ? cfg.tel_from[tel_selected - 1] : none;
}

struct Outcome {
    bool answered = false;     // the originate was answered, and nothing was refused
    bool not_manager = false;  // the peer sent a line no manager sends
    std::string error;         // the manager's words when it refused the login or the originate
};

// The manager greets on connect and answers each action. Closing with any of that unread resets
// the connection; the manager then fails to write its answer to the login and drops the session
// before it reads the originate, so no call is placed. Reading until the originate is answered
// (or the manager has given up on us) lets every call through, and tells the user when the
// login or the originate was refused.
Outcome await_answers(TClientSocket& socket, Clock::time_point sent) {
    ManagerAnswers answers;
    std::string bytes;
    while (!answers.Done()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(sent + kAnswerWait - Clock::now());
        if (left.count() <= 0) break;
        bytes.clear();
        // A failed read ends the session as the manager's close does.
        if (socket.ReceiveText(bytes, static_cast<int>(left.count())) != TReceiveResult::rrData) break;
        answers.Feed(bytes);
    }
    return {answers.OriginateAnswered() && answers.Error().empty(), answers.NotManager(), answers.Error()};
}

}  // namespace

void TForm1::DoDial(TObject*) {
    // An empty field is no number: nothing goes to the PBX, which would take an empty
    // extension as "s" or reject it.
    if (tel_to.empty()) {
        write_log("%s", kNoNumber);
        throw Exception(kNoNumber);
    }
    ClientSocket1->SetAddress(cfg.asterisk_host);
    ClientSocket1->SetPort(cfg.asterisk_port);
    ClientSocket1->Open();  // a failure leaves here, the connection already closed

    std::string trouble;  // for the error box, once the connection is closed
    if (!ClientSocket1->Active()) {
        write_log("No open socket");
    } else {
        const std::string script = build_dial_script(cfg.secret);
        // The log's copy never shows the secret; it is logged through "%s" because a per-cent
        // sign in it is text, not a format.
        const std::string copy = build_dial_script(cfg.secret.empty() ? "" : "********");
        write_log("%s", copy.c_str());
        write_log("Dial from %s to %s", selected_tel_from().c_str(), tel_to.c_str());
        ClientSocket1->SendText(script);
        const Clock::time_point sent = Clock::now();

        Outcome outcome = await_answers(*ClientSocket1, sent);
        if (outcome.not_manager) {
            trouble = kNotManager;
            write_log("%s", kNotManager);
        } else if (!outcome.error.empty()) {
            trouble = outcome.error;
            write_log("Manager error: %s", trouble.c_str());
        } else if (!outcome.answered) {
            trouble = kNoAnswer;
            write_log("%s", kNoAnswer);
        }
    }
    if (ClientSocket1->Active()) ClientSocket1->Close();
    // Shown only now, so the box does not stand over a connection still open.
    if (!trouble.empty()) throw Exception(trouble);
}

void TForm1::ClientSocket1Connecting(TObject*) {
    write_log("Connecting %s", ClientSocket1->Address().c_str());
    if (cfg.debug) SetCaption("Connecting " + ClientSocket1->Address());
}

void TForm1::ClientSocket1Connect(TObject*) {
    write_log("Connected to %s", ClientSocket1->Address().c_str());
    if (cfg.debug) SetCaption("Connected");
}

void TForm1::ClientSocket1Disconnect(TObject*) {
    write_log("Disconnected");
    if (cfg.debug) SetCaption("Disconnected");
}
