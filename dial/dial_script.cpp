#include "dial/dial_script.h"

#include "common/text.h"

// "Async: true" makes the manager answer the originate as soon as the call is queued. Without
// it the answer comes only once the user's own phone has been picked up, and the dial, which
// waits for that answer, would hold the window for as long as the phone rings.
const char kDialScript[] =
    "Action: login\r\n"
    "Username: $USER\r\n"
    "Secret: $SECRET\r\n"
    "\r\n"
    "Action: originate\r\n"
    "Channel: $TEL_FROM\r\n"
    "Callerid: $TEL_FROM =><$TEL_TO>\r\n"
    "WaitTime: 10\r\n"
    "MaxRetries: 0\r\n"
    "RetryTime: 60\r\n"
    "Context: $CONTEXT\r\n"
    "Exten: $TEL_TO\r\n"
    "Priority: 1\r\n"
    "Async: true\r\n"
    "$XTRA_LINES\r\n"
    "Action: Logoff\r\n"
    "\r\n";

// The order is part of the script's meaning: each step scans what the steps before it inserted,
// never what the later ones will insert. So a number written into a profile's channel is filled
// in, while placeholder text in the extra lines reaches the manager as it stands.
std::string build_dial_script(const ManagerAccount& account, const Profile& profile, const std::string& number,
                              const std::string& secret_text) {
    std::string script = replace_all(kDialScript, "$USER", account.user);
    script = replace_all(script, "$SECRET", secret_text);
    script = replace_all(script, "$CONTEXT", account.context);
    script = replace_all(script, "$TEL_FROM", profile.channel);
    script = replace_all(script, "$TEL_TO", number);
    return replace_all(script, "$XTRA_LINES", profile.extra_lines);
}
