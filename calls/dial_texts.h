// What the user reads about a dial: the error texts, which say what failed and what to check in
// which setting of which file, and the notices of the call's progress, chosen from the text
// catalogue for what became of the dial.
#pragma once

#include <string>

#include "calls/call_run.h"
#include "calls/dial_conversation.h"
#include "manager/manager_connection.h"
#include "texts/language.h"

struct DialTextContext {
    std::string host;           // asterisk_host
    int port = 0;               // asterisk_port
    std::string user;           // the manager account
    std::string settings_file;  // the settings file's full path
    int profile = 0;            // 1-based profile of the dial, 0 for none
    Language language = Language::English;
};

// The error box's text for a connection that ended in `result`; "" for no trouble.
std::string connection_trouble_text(const ManagerResult& result, const DialTextContext& c);
// The manager refused the md5 login's challenge, the login or the originate with `message`.
std::string challenge_refused_text(const std::string& message, const DialTextContext& c);
std::string login_refused_text(const std::string& message, const DialTextContext& c);
std::string originate_refused_text(const std::string& message, const DialTextContext& c);

// The notices at the tray icon. `phone` is the profile's label (its channel when it has none),
// `number` the number dialled, `name` the address book's name for it ("" for none).
std::string queued_notice(const std::string& phone, const std::string& number, Language language,
                          const std::string& name = std::string());
// `reason` is the outcome event's Reason as the PBX wrote it.
std::string outcome_notice(CallOutcome outcome, const std::string& reason, const std::string& phone,
                           const std::string& number, Language language);
// The call was queued but the PBX never told its outcome: most likely the account may not read
// call events.
std::string outcome_unknown_notice(const std::string& number, const DialTextContext& c);

// The caption's words for a step of the dial's connection to `host`.
std::string step_caption(DialStep step, const std::string& host, Language language);

// The log's line for an outcome: "Outcome: answered", ..., "Outcome: unknown".
std::string outcome_log_line(CallOutcome outcome, const std::string& reason, bool known);
