#include "dial/dial_script.h"

#include "app/telquorin_unit1.h"
#include "capture/number_field.h"
#include "settings/settings.h"

// "Async: true" makes the manager answer the originate as soon as the call is queued. Without
// it the answer comes only once the user's own phone has been picked up, and the dial, which
// waits for that answer, would hold the window for as long as the phone rings.
std::string dial_script =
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
std::string build_dial_script(const std::string& secret_text) {
    const bool selected = tel_selected >= 1 && tel_selected <= tel_count;
    const std::string no_text;
    const std::string& tel_from = selected ? cfg.tel_from[tel_selected - 1] : no_text;
    const std::string& xtra_lines = selected ? cfg.xtra_lines[tel_selected - 1] : no_text;

    std::string script = replace_all(dial_script, "$USER", cfg.user);
    script = replace_all(script, "$SECRET", secret_text);
    script = replace_all(script, "$CONTEXT", cfg.context);
    script = replace_all(script, "$TEL_FROM", tel_from);
    script = replace_all(script, "$TEL_TO", tel_to);
    return replace_all(script, "$XTRA_LINES", xtra_lines);
}
