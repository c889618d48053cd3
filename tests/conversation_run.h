// Carries one conversation over the program's own manager connection, on the headless desktop,
// whose loop runs here until the connection has closed.
#pragma once

#include <string>

#include "manager/manager_connection.h"
#include "platform/headless/headless_desktop.h"

inline const char* to_string(ManagerTrouble t) {
    switch (t) {
        case ManagerTrouble::None: return "Finished";
        case ManagerTrouble::NoAddress: return "NoAddress";
        case ManagerTrouble::NameNotFound: return "NameNotFound";
        case ManagerTrouble::Refused: return "Refused";
        case ManagerTrouble::ConnectTimeout: return "ConnectTimeout";
        case ManagerTrouble::Unreachable: return "Unreachable";
        case ManagerTrouble::ConnectionLost: return "ConnectionLost";
        case ManagerTrouble::NotManager: return "NotManager";
        case ManagerTrouble::NoAnswer: return "NoAnswer";
        case ManagerTrouble::Tls: return "Tls";
    }
    return "?";
}

// What ended the connection, as to_string names it; "Hung" when it never closed.
inline const char* run_conversation(const std::string& host, int port, ManagerConversation& conversation,
                                    int timeout_ms = 30000) {
    struct Ending : ManagerListener {
        bool closed = false;
        ManagerResult result;
        void ManagerClosed(const ManagerResult& r) override {
            closed = true;
            result = r;
        }
    } ending;
    ManagerConnection connection;
    connection.Start(host, port, conversation, ending);
    if (!headless().PumpUntil([&] { return ending.closed; }, timeout_ms)) return "Hung";
    return to_string(ending.result.trouble);
}
