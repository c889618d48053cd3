/*
 * Turns the result of a dial into words for the user and for the log. Each function picks a
 * catalogue entry by the trouble, refusal, outcome or step and hands user_text the values for it.
 * Those values carry no names, so their order ties them to the entry and has to change together
 * with it. The log line is the exception: it is built here in fixed English and takes no language.
 */
#include "calls/dial_texts.h"

#include "common/fingerprint.h"
#include "texts/catalogue.h"

// Values that go into a text through c_str() end at their first NUL byte, as they always have in
// these texts; a NUL in any other value ends the whole text there.

namespace {

// The system's words and number, in brackets, where there are any.
std::string system_part(const ManagerResult& r) {
    // The result brings its own leading blank, so an empty one adds nothing to the text. A code of
    // 0 counts as no number: "timed out" with 0 gives " (timed out)", with 110 it gives " (timed
    // out, 110)".
    if (r.system_text.empty() && r.system_code == 0) return std::string();
    if (r.system_code == 0) return " (" + r.system_text + ")";
    return " (" + std::string(r.system_text.c_str()) + ", " + std::to_string(r.system_code) + ")";
}

// Without a default label, a compiler that checks switches over enums can point out a new problem
// that has no text here. None and Failed share the general text below.
TextId tls_text(TlsProblem problem) {
    switch (problem) {
    case TlsProblem::Stalled: return TextId::DialTlsStalled;
    case TlsProblem::PlainText: return TextId::DialTlsPlainText;
    case TlsProblem::OldVersion: return TextId::DialTlsOldVersion;
    case TlsProblem::WrongFingerprint: return TextId::DialTlsWrongFingerprint;
    case TlsProblem::Untrusted: return TextId::DialTlsUntrusted;
    case TlsProblem::Expired: return TextId::DialTlsExpired;
    case TlsProblem::NameMismatch: return TextId::DialTlsNameMismatch;
    case TlsProblem::None:
    case TlsProblem::Failed: break;
    }
    return TextId::DialTlsFailed;
}

// A TLS trouble is only the heading for a finer problem, so tls_text chooses its entry. NoAnswer
// and None leave the switch and get the same text.
TextId trouble_text(const ManagerResult& r) {
    switch (r.trouble) {
    case ManagerTrouble::Tls: return tls_text(r.tls.problem);
    case ManagerTrouble::NoAddress: return TextId::DialNoAddress;
    case ManagerTrouble::NameNotFound: return TextId::DialNameNotFound;
    case ManagerTrouble::Refused: return TextId::DialRefused;
    case ManagerTrouble::ConnectTimeout: return TextId::DialConnectTimeout;
    case ManagerTrouble::Unreachable: return TextId::DialUnreachable;
    case ManagerTrouble::ConnectionLost: return TextId::DialConnectionLost;
    case ManagerTrouble::NotManager: return TextId::DialNotManager;
    case ManagerTrouble::NoAnswer:
    case ManagerTrouble::None: break;
    }
    return TextId::DialNoAnswer;
}

}  // namespace

std::string connection_trouble_text(const ManagerResult& r, const DialTextContext& c) {
    // Has to come before trouble_text, which would answer None with the text for a missing answer.
    if (r.trouble == ManagerTrouble::None) return std::string();
    if (r.trouble == ManagerTrouble::Tls) {
        // The library's words say what a user can look up; the fingerprint what they can compare.
        const std::string detail = r.tls.detail.empty() ? std::string() : " (" + std::string(r.tls.detail.c_str()) + ")";
        // The first three values are the same as for the other troubles; the fourth is the
        // library's detail instead of the system's words, and the fingerprint is added as a fifth.
        return user_text(trouble_text(r), c.language,
                         {c.host.c_str(), std::to_string(c.port), c.settings_file.c_str(), detail,
                          fingerprint_text(r.tls.fingerprint)});
    }
    return user_text(trouble_text(r), c.language,
                     {c.host.c_str(), std::to_string(c.port), c.settings_file.c_str(), system_part(r)});
}

std::string challenge_refused_text(const std::string& message, const DialTextContext& c) {
    return user_text(TextId::DialChallengeRefused, c.language,
                     {c.host.c_str(), message.c_str(), c.settings_file.c_str()});
}

std::string login_refused_text(const std::string& message, const DialTextContext& c) {
    // The account comes before the message here, whereas originate_refused_text puts it last.
    return user_text(TextId::DialLoginRefused, c.language,
                     {c.host.c_str(), c.user.c_str(), message.c_str(), c.settings_file.c_str()});
}

std::string originate_refused_text(const std::string& message, const DialTextContext& c) {
    // Profile 3 gives "[TEL3]"; a dial without a profile (0) is pointed to "[TEL1]", so the text
    // still names a section.
    const std::string section = "[TEL" + std::to_string(c.profile > 0 ? c.profile : 1) + "]";
    return user_text(TextId::DialOriginateRefused, c.language,
                     {c.host.c_str(), message.c_str(), section, c.settings_file.c_str(), c.user.c_str()});
}

std::string queued_notice(const std::string& phone, const std::string& number, Language language,
                          const std::string& name) {
    // Name and phone may each be missing, which makes four entries. The number comes first in all
    // of them and the name, where there is one, last.
    if (!name.empty() && phone.empty()) return user_text(TextId::CallQueuedNamed, language, {number, name});
    if (!name.empty()) return user_text(TextId::CallQueuedFromPhoneNamed, language, {number, phone, name});
    if (phone.empty()) return user_text(TextId::CallQueued, language, {number});
    return user_text(TextId::CallQueuedFromPhone, language, {number, phone});
}

std::string outcome_notice(CallOutcome outcome, const std::string& reason, const std::string& phone,
                           const std::string& number, Language language) {
    // A phone without a label is called by the catalogue's own words for it, in the notice's
    // language.
    const std::string who = phone.empty() ? catalogue_text(TextId::YourPhone).In(language) : phone;
    switch (outcome) {
    case CallOutcome::Answered:
        return user_text(TextId::CallAnswered, language, {who, number});
    case CallOutcome::Busy:
        return user_text(TextId::CallBusy, language, {who});
    case CallOutcome::NoAnswer:
        return user_text(TextId::CallNotAnswered, language, {who});
    case CallOutcome::Pending:
    case CallOutcome::Failed:
        break;
    }
    // outcome_of_reason counts 0 among the failures, so the reason is parsed again to give that
    // case its own text. Another number, such as 8, or a reason that is empty or no number gets
    // the general text with the reason as it was written.
    int code = -1;
    if (parse_reason(reason, code) && code == 0) return user_text(TextId::CallPhoneUnknown, language, {who});
    return user_text(TextId::CallFailed, language, {who.c_str(), reason.c_str()});
}

std::string outcome_unknown_notice(const std::string& number, const DialTextContext& c) {
    return user_text(TextId::CallOutcomeUnknown, c.language, {number.c_str(), c.user.c_str()});
}

std::string step_caption(DialStep step, const std::string& host, Language language) {
    switch (step) {
    case DialStep::Connecting: return user_text(TextId::CaptionConnecting, language, {host});
    case DialStep::Connected: return user_text(TextId::CaptionConnected, language);
    case DialStep::Disconnected: break;
    }
    // Outside the switch, so that each path returns a caption, even for a value that is none of
    // the steps.
    return user_text(TextId::CaptionDisconnected, language);
}

std::string outcome_log_line(CallOutcome outcome, const std::string& reason, bool known) {
    // Goes before the outcome: with `known` false even Answered is logged as unknown. Pending
    // gives the same line, and the reason is written only for a failure.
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
    return "Outcome: failed (reason " + std::string(reason.c_str()) + ")";
}
