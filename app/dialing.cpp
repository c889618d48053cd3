#include <chrono>
#include <cstdio>

#include "app/program.h"
#include "dial/dial_script.h"
#include "dial/dial_texts.h"
#include "platform/application.h"
#include "platform/desktop.h"

namespace {
// How long the debug caption keeps the dial's last step before the version shows again: long
// enough to be read, short enough that "Disconnected" is not taken for a failure.
constexpr int kCaptionBackMs = 3000;
}  // namespace

// A dial runs beside the window: the click starts it and returns, and the steps come back as
// the connection's reports. Until it ends, the dial button and the tray menu's dial item are
// off, so clicks made meanwhile cannot queue calls.
void Program::DoDial() {
    if (dialing_) return;
    // An empty field is no number: nothing goes to the PBX, which would take an empty
    // extension as "s" or reject it.
    const std::string number = NumberToDial();
    if (number.empty()) {
        // Nothing is broken and nothing waits for an answer: a notice says what to do.
        Log.Write("No number to dial");
        Tray.ShowNotice(Title(), user_text(TextId::NoNumberToDial, TextLanguage()).c_str());
        return;
    }
    const ManagerAccount account{cfg.user, cfg.context};
    const Profile& from = SelectedProfile();
    // Unique enough that another program's originate on the same PBX never carries it: the
    // outcome events of every call reach every session that reads calls.
    char action_id[48];
    std::snprintf(action_id, sizeof action_id, "telquorin-%llx-%u",
                  static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()),
                  ++dial_count_);
    std::string login, originate;
    split_dial_script(build_dial_script(account, from, number, cfg.secret, action_id), login, originate);
    dial_ = std::make_unique<DialConversation>(login, originate, action_id, outcome_wait);
    // The log's copy never shows the secret.
    dial_log_copy_ = build_dial_script(account, from, number, cfg.secret.empty() ? "" : "********", action_id);
    dial_number_ = number;
    dial_channel_ = from.channel;
    dial_phone_ = from.label.empty() ? from.channel : from.label;
    dial_profile_ = Form->tel_selected;
    dial_host_ = cfg.asterisk_host;
    dial_port_ = cfg.asterisk_port;
    copy_logged_ = false;
    queued_told_ = false;

    SetDialing(true);
    if (!dial_host_.empty()) DialConnecting();
    manager_.Start(dial_host_, dial_port_, *dial_, *this);
}

void Program::SetDialing(bool on) {
    dialing_ = on;
    Form->SetDialEnabled(!on);
    ++caption_turn_;
    UpdateDialItem();
}

void Program::ManagerConnected() { DialConnected(); }

void Program::ManagerBlockTaken() {
    if (dial_->OriginateSent() && !copy_logged_) {
        copy_logged_ = true;
        // Through "%s": a per-cent sign in the copy is text, not a format.
        Log.Write("%s", dial_log_copy_.c_str());
        Log.Write("Dial from %s to %s", dial_channel_.c_str(), dial_number_.c_str());
    }
    if (dial_->Queued() && !queued_told_) {
        queued_told_ = true;
        Tray.ShowNotice(Title(), queued_notice(dial_phone_, dial_number_, TextLanguage()).c_str());
    }
}

DialTextContext Program::DialContext() const {
    DialTextContext c;
    c.host = dial_host_;
    c.port = dial_port_;
    c.user = cfg.user;
    c.settings_file = SettingsFile();
    c.profile = dial_profile_;
    c.language = TextLanguage();
    return c;
}

// The order of the log lines is that of a dial that only sent: the connection's lines and the
// script, "Disconnected", and only then what became of it.
void Program::ManagerClosed(const ManagerResult& result) {
    ManagerBlockTaken();
    DialDisconnected();
    SetDialing(false);
    if (cfg.debug) {
        const unsigned turn = caption_turn_;
        std::weak_ptr<int> alive = alive_;
        desktop().CallLater(kCaptionBackMs, [this, turn, alive] {
            if (alive.lock() && turn == caption_turn_) Form->SetCaption(caption_text);
        });
    }
    const char* title = Title();
    const DialTextContext context = DialContext();
    std::string error;
    if (dial_->Queued()) {
        const bool known = dial_->Outcome() != CallOutcome::Pending;
        Log.Write("%s", outcome_log_line(dial_->Outcome(), dial_->Reason(), known).c_str());
        if (known) {
            const bool good = dial_->Outcome() == CallOutcome::Answered;
            Tray.ShowNotice(title, outcome_notice(dial_->Outcome(), dial_->Reason(), dial_phone_, dial_number_,
                                                  TextLanguage()).c_str(),
                            !good);
        } else {
            Tray.ShowNotice(title, outcome_unknown_notice(dial_number_, context).c_str(), true);
        }
        return;
    }
    if (!dial_->LoginRefusal().empty())
        error = login_refused_text(dial_->LoginRefusal(), context);
    else if (!dial_->OriginateRefusal().empty())
        error = originate_refused_text(dial_->OriginateRefusal(), context);
    else if (result.trouble != ManagerTrouble::None)
        error = connection_trouble_text(result, context);
    if (error.empty()) return;
    Log.Write("Error: %s", error.c_str());
    // Shown only now, so the box does not stand over a connection still open.
    if (Application) Application->ShowException(Exception(error));
}

void Program::DialConnecting() {
    Log.Write("Connecting %s", dial_host_.c_str());
    if (cfg.debug) Form->SetCaption("Connecting " + dial_host_);
}

void Program::DialConnected() {
    Log.Write("Connected to %s", dial_host_.c_str());
    if (cfg.debug) Form->SetCaption("Connected");
}

void Program::DialDisconnected() {
    Log.Write("Disconnected");
    if (cfg.debug) Form->SetCaption("Disconnected");
}
