#include "dial/dial_texts.h"

#include <cstdio>
#include <vector>

#include "common/text.h"

namespace {

// printf into a text of any length.
template <class... Args>
std::string format(const char* fmt, Args... args) {
    int n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) return std::string();
    std::vector<char> out(static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), fmt, args...);
    return std::string(out.data(), static_cast<std::size_t>(n));
}

// The system's words and number, in brackets, where there are any.
std::string system_part(const ManagerResult& r) {
    if (r.system_text.empty() && r.system_code == 0) return std::string();
    if (r.system_code == 0) return " (" + r.system_text + ")";
    return format(" (%s, %d)", r.system_text.c_str(), r.system_code);
}

}  // namespace

std::string connection_trouble_text(const ManagerResult& r, const DialTextContext& c) {
    const char* host = c.host.c_str();
    const char* file = c.settings_file.c_str();
    const int port = c.port;
    std::string text;
    switch (r.trouble) {
    case ManagerTrouble::None:
        break;
    case ManagerTrouble::NoAddress:
        text = c.german ? format("Es ist keine Adresse der Telefonanlage eingetragen. Tragen Sie sie als "
                                 "asterisk_host im Abschnitt [Zorvek] von %s ein.", file)
                        : format("No address of the PBX is set. Enter it as asterisk_host in the [Zorvek] "
                                 "section of %s.", file);
        break;
    case ManagerTrouble::NameNotFound:
        text = c.german ? format("Der Name \"%s\" der Telefonanlage wurde nicht gefunden. Pr\xC3\xBC" "fen Sie "
                                 "asterisk_host im Abschnitt [Zorvek] von %s.", host, file)
                        : format("The PBX's name \"%s\" was not found. Check asterisk_host in the [Zorvek] "
                                 "section of %s.", host, file);
        break;
    case ManagerTrouble::Refused:
        text = c.german ? format("Die Telefonanlage %s hat die Verbindung an Port %d abgelehnt: dort nimmt "
                                 "niemand Anrufauftr\xC3\xA4" "ge an. Pr\xC3\xBC" "fen Sie asterisk_host und asterisk_port im "
                                 "Abschnitt [Zorvek] von %s und ob die Manager-Schnittstelle der Anlage "
                                 "eingeschaltet ist.", host, port, file)
                        : format("The PBX at %s refused the connection on port %d: nothing takes calls "
                                 "there. Check asterisk_host and asterisk_port in the [Zorvek] section of %s, "
                                 "and that the PBX's manager interface is switched on.", host, port, file);
        break;
    case ManagerTrouble::ConnectTimeout:
        text = c.german ? format("Die Telefonanlage %s hat auf die Verbindung an Port %d nicht innerhalb von "
                                 "5 Sekunden geantwortet. Pr\xC3\xBC" "fen Sie asterisk_host und asterisk_port im "
                                 "Abschnitt [Zorvek] von %s und ob die Anlage l\xC3\xA4" "uft und erreichbar ist.",
                                 host, port, file)
                        : format("The PBX at %s did not answer the connection on port %d within 5 seconds. "
                                 "Check asterisk_host and asterisk_port in the [Zorvek] section of %s, and "
                                 "that the PBX is running and can be reached from here.", host, port, file);
        break;
    case ManagerTrouble::Unreachable:
        text = c.german ? format("Die Telefonanlage %s (Port %d) ist von diesem Rechner aus nicht erreichbar. "
                                 "Pr\xC3\xBC" "fen Sie asterisk_host im Abschnitt [Zorvek] von %s und die "
                                 "Netzwerkverbindung.", host, port, file)
                        : format("The PBX at %s (port %d) cannot be reached from this computer. Check "
                                 "asterisk_host in the [Zorvek] section of %s, and the network connection.",
                                 host, port, file);
        break;
    case ManagerTrouble::ConnectionLost:
        text = c.german ? format("Die Verbindung zur Telefonanlage %s (Port %d) ist abgebrochen, bevor der "
                                 "Anruf stand. Versuchen Sie es noch einmal; geschieht es wieder, pr\xC3\xBC" "fen Sie "
                                 "die Anlage und asterisk_port im Abschnitt [Zorvek] von %s.", host, port, file)
                        : format("The connection to the PBX at %s (port %d) was lost before the call was "
                                 "placed. Try again; if it happens again, check the PBX, and asterisk_port in "
                                 "the [Zorvek] section of %s.", host, port, file);
        break;
    case ManagerTrouble::NotManager:
        text = c.german ? format("Was an %s Port %d antwortet, ist keine Manager-Schnittstelle einer "
                                 "Telefonanlage. Pr\xC3\xBC" "fen Sie asterisk_port im Abschnitt [Zorvek] von %s "
                                 "(meist 5038).", host, port, file)
                        : format("What answers at %s port %d is not a PBX's manager interface. Check "
                                 "asterisk_port in the [Zorvek] section of %s (usually 5038).", host, port, file);
        break;
    case ManagerTrouble::NoAnswer:
        text = c.german ? format("Die Telefonanlage %s (Port %d) hat nicht innerhalb von 10 Sekunden "
                                 "geantwortet. Pr\xC3\xBC" "fen Sie asterisk_port im Abschnitt [Zorvek] von %s und ob "
                                 "die Manager-Schnittstelle der Anlage eingeschaltet ist.", host, port, file)
                        : format("The PBX at %s (port %d) did not answer within 10 seconds. Check "
                                 "asterisk_port in the [Zorvek] section of %s, and that the PBX's manager "
                                 "interface is switched on.", host, port, file);
        break;
    }
    return native_text((text + system_part(r)).c_str());
}

namespace {

// The texts are written in UTF-8; native_text makes the platform's bytes of them once, below.
std::string login_refused_text_utf8(const std::string& message, const DialTextContext& c) {
    return c.german ? format("Die Telefonanlage %s hat die Anmeldung als \"%s\" abgelehnt (%s). Pr\xC3\xBC" "fen Sie "
                             "user und secret im Abschnitt [Zorvek] von %s und das Konto in der manager.conf "
                             "der Anlage.", c.host.c_str(), c.user.c_str(), message.c_str(), c.settings_file.c_str())
                    : format("The PBX at %s refused the login as \"%s\" (%s). Check user and secret in the "
                             "[Zorvek] section of %s, and the account in the PBX's manager.conf.",
                             c.host.c_str(), c.user.c_str(), message.c_str(), c.settings_file.c_str());
}

std::string originate_refused_text_utf8(const std::string& message, const DialTextContext& c) {
    std::string profile = c.profile > 0 ? format("[TEL%d]", c.profile) : std::string("[TEL1]");
    return c.german ? format("Die Telefonanlage %s hat den Anruf abgelehnt (%s). Pr\xC3\xBC" "fen Sie tel_from im "
                             "Abschnitt %s und context in [Zorvek] von %s; das Konto \"%s\" braucht in der "
                             "manager.conf der Anlage \"write = originate\".",
                             c.host.c_str(), message.c_str(), profile.c_str(), c.settings_file.c_str(), c.user.c_str())
                    : format("The PBX at %s refused the call (%s). Check tel_from in the %s section and context "
                             "in [Zorvek] of %s; the account \"%s\" needs \"write = originate\" in the PBX's "
                             "manager.conf.",
                             c.host.c_str(), message.c_str(), profile.c_str(), c.settings_file.c_str(), c.user.c_str());
}

std::string queued_notice_utf8(const std::string& phone, const std::string& number, bool german) {
    if (phone.empty()) return german ? "Rufe " + number + " an" : "Calling " + number;
    return german ? "Rufe " + number + " von " + phone + " aus an" : "Calling " + number + " from " + phone;
}

std::string outcome_notice_utf8(CallOutcome outcome, const std::string& reason, const std::string& phone,
                                const std::string& number, bool german) {
    const std::string who = phone.empty() ? (german ? "Ihr Telefon" : "Your phone") : phone;
    switch (outcome) {
    case CallOutcome::Answered:
        return german ? who + " hat abgenommen \xE2\x80\x94 verbinde mit " + number
                      : who + " answered \xE2\x80\x94 connecting to " + number;
    case CallOutcome::Busy:
        return german ? who + " ist besetzt" : who + " is busy";
    case CallOutcome::NoAnswer:
        return german ? who + " hat nicht abgenommen" : who + " did not answer";
    case CallOutcome::Pending:
    case CallOutcome::Failed:
        break;
    }
    int code = -1;
    if (parse_reason(reason, code) && code == 0)
        return german ? who + " ist der Telefonanlage nicht bekannt (tel_from pr\xC3\xBC" "fen)"
                      : who + " is not known to the PBX (check its tel_from)";
    return german ? format("%s konnte nicht angerufen werden (Grund %s der Telefonanlage)", who.c_str(), reason.c_str())
                  : format("%s could not be called (the PBX gave reason %s)", who.c_str(), reason.c_str());
}

std::string outcome_unknown_notice_utf8(const std::string& number, const DialTextContext& c) {
    return c.german ? format("Der Anruf zu %s wurde angenommen, aber die Telefonanlage meldet nicht, wie er "
                             "ausging. Geben Sie dem Konto \"%s\" in ihrer manager.conf \"read = call\".",
                             number.c_str(), c.user.c_str())
                    : format("The call to %s was queued, but the PBX did not tell how it went. Give the "
                             "account \"%s\" \"read = call\" in the PBX's manager.conf to see that.",
                             number.c_str(), c.user.c_str());
}

}  // namespace

std::string login_refused_text(const std::string& message, const DialTextContext& c) {
    return native_text(login_refused_text_utf8(message, c).c_str());
}

std::string originate_refused_text(const std::string& message, const DialTextContext& c) {
    return native_text(originate_refused_text_utf8(message, c).c_str());
}

std::string queued_notice(const std::string& phone, const std::string& number, bool german) {
    return native_text(queued_notice_utf8(phone, number, german).c_str());
}

std::string outcome_notice(CallOutcome outcome, const std::string& reason, const std::string& phone,
                           const std::string& number, bool german) {
    return native_text(outcome_notice_utf8(outcome, reason, phone, number, german).c_str());
}

std::string outcome_unknown_notice(const std::string& number, const DialTextContext& c) {
    return native_text(outcome_unknown_notice_utf8(number, c).c_str());
}

std::string outcome_log_line(CallOutcome outcome, const std::string& reason, bool known) {
    if (!known) return "Outcome: unknown";
    switch (outcome) {
    case CallOutcome::Answered:
        return "Outcome: answered";
    case CallOutcome::Busy:
        return "Outcome: busy";
    case CallOutcome::NoAnswer:
        return "Outcome: no answer";
    case CallOutcome::Pending:
        return "Outcome: unknown";
    case CallOutcome::Failed:
        break;
    }
    return format("Outcome: failed (reason %s)", reason.c_str());
}
