#include "calls/account_check.h"

#include "common/text.h"

AccountCheck::AccountCheck(std::string user, std::string secret)
    : user_(std::move(user)), secret_(std::move(secret)) {}

// Every action carries its own ActionID, so an answer is told from an event or a late answer to
// something else; events are switched off at the login anyway.
std::string AccountCheck::Action(const char* name, const std::string& more) {
    return std::string("Action: ") + name + "\r\nActionID: telquorin-test-" + std::to_string(++action_id_) + "\r\n" +
           more + "\r\n";
}

std::string AccountCheck::Start() {
    step_ = Step::Login;
    return Action("Login", "Username: " + user_ + "\r\nSecret: " + secret_ + "\r\nEvents: off\r\n");
}

std::string AccountCheck::OnBlock(const ManagerBlock& block) {
    if (!block.IsResponse() || finished_) return std::string();
    // An answer to an earlier action of ours (or to none) is not the one waited for.
    const std::string& id = block.Get("ActionID");
    if (!id.empty() && id != "telquorin-test-" + std::to_string(action_id_)) return std::string();
    const bool success = !ManagerBlock::same_name(block.Get("Response"), "Error");
    switch (step_) {
        case Step::Login:
            if (!success) {
                // The manager ends the session after a refused login: nothing to log off from.
                finding_ = AccountFinding::LoginRefused;
                message_ = block.Get("Message");
                known_ = finished_ = true;
                step_ = Step::Done;
                return std::string();
            }
            logged_in_ = true;
            step_ = Step::Actions;
            // The manager lists only the actions the account's write permissions allow.
            return Action("ListCommands");
        case Step::Actions:
            finding_ = success && block.Has("Originate") ? AccountFinding::Allowed : AccountFinding::MayNotOriginate;
            known_ = true;
            step_ = Step::Logoff;
            return Action("Logoff");
        case Step::Logoff:
            // "Response: Goodbye": the manager closes the connection after it.
            finished_ = true;
            step_ = Step::Done;
            return std::string();
        case Step::Done:
            break;
    }
    return std::string();
}

std::string AccountCheck::Abort() {
    if (!logged_in_ || step_ == Step::Logoff || step_ == Step::Done) return std::string();
    step_ = Step::Logoff;
    return Action("Logoff");
}

namespace {

std::string where(const AccountCheckContext& c) { return c.host + (c.german ? " Port " : " port ") + std::to_string(c.port); }

std::string finding_text_utf8(AccountFinding finding, const AccountCheckContext& c) {
    const bool de = c.german;
    switch (finding) {
        case AccountFinding::Allowed:
            return de ? "Angemeldet als " + c.user + " an " + where(c) + ": das Konto darf Anrufe aufbauen (Originate)."
                      : "Logged in as " + c.user + " at " + where(c) + ": the account may place calls (Originate).";
        case AccountFinding::LoginRefused:
            return de ? "Die Telefonanlage hat die Anmeldung als " + c.user +
                            " abgelehnt: Benutzer (user) und Passwort (secret) pr\xC3\xBC" "fen."
                      : "The PBX refused the login as " + c.user + ": check the user and the secret.";
        case AccountFinding::MayNotOriginate:
            return de ? "Angemeldet als " + c.user +
                            ", aber das Konto darf keine Anrufe aufbauen: in der manager.conf der Anlage "
                            "braucht es write = originate."
                      : "Logged in as " + c.user +
                            ", but the account may not place calls: in the PBX's manager.conf it needs "
                            "write = originate.";
        case AccountFinding::Refused:
            return de ? "Unter " + where(c) + " nimmt niemand an (Verbindung abgelehnt): Adresse (asterisk_host) und Port (asterisk_port) pr\xC3\xBC" "fen und ob der Manager der Anlage eingeschaltet ist."
                      : "Nothing answers at " + where(c) + " (connection refused): check the address (asterisk_host), the port (asterisk_port) and that the PBX's manager is enabled.";
        case AccountFinding::NoAnswer:
            return de ? "Keine Antwort von " + where(c) + " innerhalb von 5 Sekunden: Adresse (asterisk_host), Port (asterisk_port) und Firewall pr\xC3\xBC" "fen."
                      : "No answer from " + where(c) + " within 5 seconds: check the address (asterisk_host), the port (asterisk_port) and any firewall between.";
        case AccountFinding::NameNotFound:
            return de ? "Der Name " + c.host + " ist unbekannt (keine Adresse gefunden): die Adresse (asterisk_host) pr\xC3\xBC" "fen."
                      : "The name " + c.host + " is not known (no address found): check the address (asterisk_host).";
        case AccountFinding::NotManager:
            return de ? "Unter " + where(c) + " antwortet etwas, aber kein Asterisk-Manager: den Port (asterisk_port) pr\xC3\xBC" "fen, meist 5038."
                      : "Something answers at " + where(c) + ", but it is no Asterisk manager: check the port (asterisk_port), usually 5038.";
    }
    return std::string();
}

}  // namespace

std::string account_finding_text(AccountFinding finding, const AccountCheckContext& c) {
    return native_text(finding_text_utf8(finding, c).c_str());
}
