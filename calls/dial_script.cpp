#include "calls/dial_script.h"

#include "common/text.h"

// "Async: true" makes the manager answer the originate as soon as the call is queued; what
// became of the call follows as an OriginateResponse event carrying the ActionID. Without it the
// answer would come only once the own phone had been picked up or given up on.
const char kDialScript[] =
    "Action: login\r\n"
    "Username: $USER\r\n"
    "Secret: $SECRET\r\n"
    "\r\n"
    "Action: originate\r\n"
    "ActionID: $ACTION_ID\r\n"
    "Channel: $TEL_FROM\r\n"
    "Callerid: $TEL_FROM =><$TEL_TO>\r\n"
    "WaitTime: 10\r\n"
    "MaxRetries: 0\r\n"
    "RetryTime: 60\r\n"
    "Context: $CONTEXT\r\n"
    "Exten: $TEL_TO\r\n"
    "Priority: 1\r\n"
    "Async: true\r\n"
    "$XTRA_LINES\r\n";

const char kLogoffScript[] = "Action: Logoff\r\n\r\n";

// The order is part of the script's meaning: each step scans what the steps before it inserted,
// never what the later ones will insert. So a number written into a profile's channel is filled
// in, while placeholder text in the extra lines reaches the manager as it stands.
std::string build_dial_script(const ManagerAccount& account, const Profile& profile, const std::string& number,
                              const std::string& secret_text, const std::string& action_id) {
    // The ActionID is ours and goes first, so no setting can bring its placeholder in.
    std::string script = replace_all(kDialScript, "$ACTION_ID", action_id);
    script = replace_all(script, "$USER", account.user);
    script = replace_all(script, "$SECRET", secret_text);
    script = replace_all(script, "$CONTEXT", account.context);
    script = replace_all(script, "$TEL_FROM", profile.channel);
    script = replace_all(script, "$TEL_TO", number);
    // Extra lines without a closing line break would run into the block's empty line, and the
    // manager would take the originate as still going on.
    std::string extra = profile.extra_lines;
    if (!extra.empty() && extra.back() != '\n') extra += "\r\n";
    return replace_all(script, "$XTRA_LINES", extra);
}

void split_dial_script(const std::string& script, std::string& login, std::string& originate) {
    std::size_t end = script.find("\r\n\r\n");
    end = end == std::string::npos ? script.size() : end + 4;
    login = script.substr(0, end);
    originate = script.substr(end);
}

std::string logged_dial_script(const ManagerAccount& account, const Profile& profile, const std::string& number,
                               bool has_secret, const std::string& action_id) {
    const std::string mask = "********";
    const std::string script = build_dial_script(account, profile, number, has_secret ? mask : "", action_id);
    if (account.auth != ManagerAuth::Md5) return script;
    std::string login, originate;
    split_dial_script(script, login, originate);
    return challenge_block(std::string()) + md5_login_block("login", std::string(), account.user, mask) + originate;
}
