#include "app/program.h"
#include "common/text.h"
#include "calls/dial_texts.h"
#include "capture/number_rules.h"
#include "platform/application.h"
#include "platform/desktop.h"

namespace {
// How long the debug caption keeps the dial's last step before the version shows again: long
// enough to be read, short enough that "Disconnected" is not taken for a failure.
constexpr int kCaptionBackMs = 3000;
}  // namespace

// A dial runs beside the window: the click starts it and returns, and the steps come back as
// the dial's reports. Until it ends, the dial button and the tray menu's dial item are off, so
// clicks made meanwhile cannot queue calls.
void Program::DoDial() {
    if (Dialing()) return;
    // An empty field is no number: nothing goes to the PBX, which would take an empty
    // extension as "s" or reject it.
    const std::string number = NumberToDial();
    if (number.empty()) {
        // Nothing is broken and nothing waits for an answer: a notice says what to do.
        Log.Write("No number to dial");
        Tray.ShowNotice(Title(), user_text(TextId::NoNumberToDial, TextLanguage()).c_str());
        return;
    }
    // The secret is still to come from the keychain: the dial goes once it has come, and the
    // keychain is asked again when it gave nothing before (it may have been unlocked since).
    if (!SecretReady()) {
        WaitForSecret();
        return;
    }
    CheckAddressBook();
    CallRequest request;
    request.host = cfg.asterisk_host;
    request.port = cfg.asterisk_port;
    request.account = ManagerAccount{cfg.user, cfg.context, manager_auth_of(cfg.auth)};
    request.secret = cfg.secret;
    request.profile = SelectedProfile();
    request.profile_index = Form->tel_selected;
    request.number = number;
    request.tls = manager_tls(cfg.tls != 0, cfg.tls_fingerprint);
    // On the standing session when it is logged in: no second login, and its ActionID tells
    // this dial's outcome from the other calls' it sees.
    if (cfg.watch_calls && Call.StartOn(Session, request)) return;
    Call.Start(request);
}

void Program::SetDialing(bool on) {
    Form->SetDialEnabled(!on);
    ++caption_turn_;
    UpdateDialItem();
}

void Program::CallStarted() { SetDialing(true); }

// Through "%s": a per-cent sign in a line (the script's copy) is text, not a format.
void Program::CallLogLine(const std::string& line) { Log.Write("%s", line.c_str()); }

void Program::CallStep(DialStep step) {
    if (cfg.debug) Form->SetCaption(step_caption(step, Call.Request().host, TextLanguage()));
}

void Program::CallQueued(const CallRecord& record) {
    const std::string name = NameFor(KnownNumber(record));
    Tray.ShowNotice(Title(), queued_notice(record.Phone(), record.number, TextLanguage(), name).c_str());
}

DialTextContext Program::DialContext(const CallRecord& record) const {
    DialTextContext c;
    c.host = Call.Request().host;
    c.port = Call.Request().port;
    c.user = cfg.user;
    c.settings_file = SettingsFile();
    c.profile = record.profile;
    c.language = TextLanguage();
    return c;
}

void Program::CallEnded(const CallRecord& record, const CallTrouble& trouble) {
    SetDialing(false);
    RecordCall(record);
    if (cfg.debug) {
        const unsigned turn = caption_turn_;
        std::weak_ptr<int> alive = alive_;
        desktop().CallLater(kCaptionBackMs, [this, turn, alive] {
            if (alive.lock() && turn == caption_turn_) Form->SetCaption(caption_text);
        });
    }
    const char* title = Title();
    const DialTextContext context = DialContext(record);
    std::string error;
    if (record.queued) {
        const bool known = record.outcome != CallOutcome::Pending;
        Log.Write("%s", outcome_log_line(record.outcome, record.reason, known).c_str());
        if (known) {
            const bool good = record.outcome == CallOutcome::Answered;
            Tray.ShowNotice(title, outcome_notice(record.outcome, record.reason, record.Phone(), record.number,
                                                  TextLanguage()).c_str(),
                            !good);
        } else if (Call.OnSession() && trouble.connection.trouble == ManagerTrouble::None) {
            // The session logged in for call events and got none for its own dial: the account
            // does not read them, so no call will ever be announced either.
            const std::string warning = user_text(TextId::NoCallEvents, TextLanguage(),
                                                  {cfg.user, cfg.asterisk_host, SettingsFile()});
            Log.Write("%s", warning.c_str());
            if (!no_call_events_told_) Tray.ShowNotice(title, warning.c_str(), true);
            no_call_events_told_ = true;
        } else {
            Tray.ShowNotice(title, outcome_unknown_notice(record.number, context).c_str(), true);
        }
        return;
    }
    if (!trouble.challenge_refusal.empty())
        error = challenge_refused_text(trouble.challenge_refusal, context);
    else if (!trouble.login_refusal.empty())
        error = login_refused_text(trouble.login_refusal, context);
    else if (!trouble.originate_refusal.empty())
        error = originate_refused_text(trouble.originate_refusal, context);
    else if (trouble.connection.trouble != ManagerTrouble::None)
        error = connection_trouble_text(trouble.connection, context);
    if (error.empty()) return;
    Log.Write("Error: %s", error.c_str());
    // Shown only now, so the box does not stand over a connection still open.
    if (Application) Application->ShowException(Exception(error));
}
