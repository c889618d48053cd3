#include "app/main_form.h"
#include "dial/dial.h"
#include "dial/dial_script.h"

namespace {
const char kNoNumber[] = "No number to dial";
}  // namespace

void TForm1::DoDial(TObject*) {
    struct Running {
        bool& flag;
        bool was;
        explicit Running(bool& f) : flag(f), was(f) { flag = true; }
        ~Running() { flag = was; }
    } running(dialing_);
    // An empty field is no number: nothing goes to the PBX, which would take an empty
    // extension as "s" or reject it.
    const std::string number = NumberToDial();
    if (number.empty()) {
        Log.Write("%s", kNoNumber);
        throw Exception(kNoNumber);
    }
    ClientSocket1->SetAddress(cfg.asterisk_host);
    ClientSocket1->SetPort(cfg.asterisk_port);
    ClientSocket1->Open();  // a failure leaves here, the connection already closed

    std::string trouble;  // for the error box, once the connection is closed
    if (!ClientSocket1->Active()) {
        Log.Write("No open socket");
    } else {
        const ManagerAccount account{cfg.user, cfg.context};
        const Profile& from = SelectedProfile();
        // The log's copy never shows the secret; it is logged through "%s" because a per-cent
        // sign in it is text, not a format.
        Log.Write("%s", build_dial_script(account, from, number, cfg.secret.empty() ? "" : "********").c_str());
        Log.Write("Dial from %s to %s", from.channel.c_str(), number.c_str());
        DialOutcome outcome = send_dial(*ClientSocket1, build_dial_script(account, from, number, cfg.secret));
        if (!outcome.trouble.empty()) {
            trouble = outcome.trouble;
            Log.Write("%s", outcome.log_line.c_str());
        }
    }
    if (ClientSocket1->Active()) ClientSocket1->Close();
    // Shown only now, so the box does not stand over a connection still open.
    if (!trouble.empty()) throw Exception(trouble);
}

void TForm1::ClientSocket1Connecting(TObject*) {
    Log.Write("Connecting %s", ClientSocket1->Address().c_str());
    if (cfg.debug) SetCaption("Connecting " + ClientSocket1->Address());
}

void TForm1::ClientSocket1Connect(TObject*) {
    Log.Write("Connected to %s", ClientSocket1->Address().c_str());
    if (cfg.debug) SetCaption("Connected");
}

void TForm1::ClientSocket1Disconnect(TObject*) {
    Log.Write("Disconnected");
    if (cfg.debug) SetCaption("Disconnected");
}
