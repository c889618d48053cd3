#include <algorithm>

#include "app/program.h"
#include "calls/action_id.h"
#include "calls/manager_login.h"
#include "capture/number_field.h"
#include "capture/number_rules.h"
#include "common/text.h"
#include "platform/desktop.h"

// A session restarts whenever the settings are saved: the address, the account or the phones
// may have changed, and the pause before its first attempt is short.
void Program::WatchCalls() {
    // A dial on the old session hears no more of it.
    if (Session.Running()) Call.SessionLost({ManagerTrouble::ConnectionLost, 0, std::string(), TlsFailure()});
    Session.Stop();
    Watch = IncomingWatch(cfg.profiles);
    // New settings: whatever kept the session down is told anew, and the tip waits for the try.
    watch_troubles_logged_.clear();
    if (watch_trouble_tip_) {
        watch_trouble_tip_.reset();
        ShowMissedTip();
    }
    if (!cfg.watch_calls || cfg.asterisk_host.empty() || !SecretReady()) return;
    SessionAccount account;
    account.host = cfg.asterisk_host;
    account.port = cfg.asterisk_port;
    account.user = cfg.user;
    account.secret = cfg.secret;
    account.tls = manager_tls(cfg.tls != 0, cfg.tls_fingerprint);
    // The desk's ActionIDs, so that the account's filter in manager.conf passes the dials'
    // outcomes; this start's own, apart from another start's with the same account.
    account.action_prefix = action_id_prefix(cfg.user) + "s" + action_serial(std::chrono::system_clock::now(), 0) + "-";
    if (manager_auth_of(cfg.auth) == ManagerAuth::Md5) {
        const std::string secret = cfg.secret;
        account.key_for_challenge = [secret](const std::string& challenge) { return challenge_key(challenge, secret); };
    }
    Session.Start(account, *this);
}

void Program::SessionUp() {
    Log.Write("Watching calls on %s", cfg.asterisk_host.c_str());
    watch_troubles_logged_.clear();
    if (watch_trouble_tip_) {
        watch_trouble_tip_.reset();
        ShowMissedTip();
    }
}

// The calls that rang meanwhile will never end here: they are forgotten, and a dial that ran on
// the session ends as one whose connection broke.
void Program::SessionDown(const ManagerResult& why, bool was_up, std::chrono::milliseconds pause) {
    Watch.Clear();
    Call.SessionLost(why);
    if (was_up) Log.Write("Call watch lost, again in %lld ms", static_cast<long long>(pause.count()));
    else if (why.trouble != ManagerTrouble::None) SessionCannotStand(why);
}

// A session that never stands (a certificate that does not match its pin, plain text on the TLS
// port, a port where no manager greets) would otherwise retry in silence for ever: the log says
// why once per kind, and the icon's tip says it while it lasts.
void Program::SessionCannotStand(const ManagerResult& why) {
    const int kind = static_cast<int>(why.trouble) * 100 + static_cast<int>(why.tls.problem);
    if (std::find(watch_troubles_logged_.begin(), watch_troubles_logged_.end(), kind) == watch_troubles_logged_.end()) {
        watch_troubles_logged_.push_back(kind);
        DialTextContext context;
        context.host = cfg.asterisk_host;
        context.port = cfg.asterisk_port;
        context.user = cfg.user;
        context.settings_file = SettingsFile();
        context.language = Language::English;
        Log.Write("Call watch failed: %s", connection_trouble_text(why, context).c_str());
    }
    switch (why.trouble) {
        case ManagerTrouble::Tls: watch_trouble_tip_ = TextId::WatchTipTls; break;
        case ManagerTrouble::NotManager:
        case ManagerTrouble::NoAnswer: watch_trouble_tip_ = TextId::WatchTipNotManager; break;
        default: watch_trouble_tip_ = TextId::WatchTipNoConnection; break;
    }
    ShowMissedTip();
}

void Program::SessionLoginRefused(const std::string& message) {
    if (watch_refusal_told_) return;
    watch_refusal_told_ = true;
    const std::string text =
        user_text(TextId::WatchLoginRefused, TextLanguage(), {cfg.asterisk_host, cfg.user, message, SettingsFile()});
    Log.Write("Error: %s", text.c_str());
    Tray.ShowNotice(Title(), text.c_str(), true);
}

void Program::SessionBlock(const ManagerBlock& block) {
    Call.SessionBlock(block);
    if (auto news = Watch.Take(block, std::chrono::system_clock::now())) TakeIncoming(*news);
}

namespace {
// The notice's words for a caller: the number (or the words for none), the phone, the name.
std::vector<std::string> caller_args(const CallRecord& r, const std::string& name, Language language) {
    const std::string phone = r.Phone().empty() ? catalogue_text(TextId::YourPhone).In(language) : r.Phone();
    const std::string number = r.number.empty() ? catalogue_text(TextId::UnknownCaller).In(language) : r.number;
    return {number, phone, name};
}
// The call as the recent calls keep it: with the name the notice showed.
CallRecord Named(const CallRecord& r, const std::string& name) {
    CallRecord named = r;
    named.name = name;
    return named;
}
}  // namespace

void Program::TakeIncoming(const IncomingNews& news) {
    const CallRecord& r = news.record;
    const Language language = TextLanguage();
    if (news.step == IncomingNews::Ringing) CheckAddressBook();
    const std::string name = CallerName(r);
    switch (news.step) {
    case IncomingNews::Ringing: {
        Log.Write("Incoming %s%s%s on %s", r.number.c_str(), name.empty() ? "" : " ", name.c_str(),
                  r.Phone().c_str());
        // With a look-up address, a click on the notice opens it for this caller.
        std::function<void()> look_up;
        if (!cfg.lookup_url.empty() && !r.number.empty()) look_up = [this, number = r.number] { LookUp(number); };
        Notices.Tell(user_text(name.empty() ? TextId::IncomingCall : TextId::IncomingCallNamed, language,
                                 caller_args(r, name, language)),
                       false, look_up);
        if (!r.number.empty()) {
            last_caller_ = r.number;
            UpdateLookUpItem();
        }
        // As a copied number: in its dialled form, so that Dial calls back.
        FoundNumber found;
        if (cfg.incoming_fill && take_all_digits(r.number.c_str(), found)) {
            Form->tel_to = dial_form(found, Rules());
            Form->ShowNumber(Form->tel_to, false);
        }
        break;
    }
    case IncomingNews::Answered:
        Log.Write("Answered %s", r.number.c_str());
        RecordCall(Named(r, name));
        break;
    case IncomingNews::Missed:
        Log.Write("Missed %s", r.number.c_str());
        RecordCall(Named(r, name));
        // A click on the notice shows the calls, with this one on top.
        Notices.Tell(user_text(name.empty() ? TextId::MissedCall : TextId::MissedCallNamed, language,
                                 caller_args(r, name, language)),
                       true, [this] { OpenRecentCalls(); });
        ++missed_unseen;
        ShowMissedTip();
        break;
    }
}

void Program::ShowMissedTip() {
    // A session that cannot stand matters more than the count: no call will be announced.
    if (watch_trouble_tip_) {
        std::string file = SettingsFile();
        const std::size_t slash = file.find_last_of("/\\");
        if (slash != std::string::npos) file.erase(0, slash + 1);
        Tray.SetTip(user_text(*watch_trouble_tip_, TextLanguage(), {Title(), file}).c_str());
        return;
    }
    if (missed_unseen == 0) {
        Tray.SetTip(not_set_up ? user_text(TextId::NotSetUpTip, TextLanguage()).c_str() : Title());
        return;
    }
    Tray.SetTip(user_text(TextId::MissedCallsTip, TextLanguage(), {Title(), std::to_string(missed_unseen)}).c_str());
}

// Once the window is in view the missed calls count as seen.
void Program::WindowShown() {
    if (missed_unseen == 0) return;
    missed_unseen = 0;
    ShowMissedTip();
}
