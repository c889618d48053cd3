// Carries one conversation over the program's own manager connection, on the headless desktop,
// whose loop runs here until the connection has closed.
#pragma once

#include <gtest/gtest.h>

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

// What ended the conversation's connection (TLS where `tls` says so); trouble None when it
// finished, and `hung` set when it never closed within `timeout_ms`.
inline ManagerResult run_connection(const std::string& host, int port, ManagerConversation& conversation,
                                    const TlsSettings& tls, int timeout_ms, bool& hung) {
    struct Ending : ManagerListener {
        bool closed = false;
        ManagerResult result;
        void ManagerClosed(const ManagerResult& r) override {
            closed = true;
            result = r;
        }
    } ending;
    ManagerConnection connection;
    connection.Start(host, port, conversation, ending, tls);
    hung = !headless().PumpUntil([&] { return ending.closed; }, timeout_ms);
    return ending.result;
}

// What ended the connection, as to_string names it; "Hung" when it never closed.
inline const char* run_conversation(const std::string& host, int port, ManagerConversation& conversation,
                                    int timeout_ms = 30000) {
    bool hung = false;
    const ManagerResult result = run_connection(host, port, conversation, TlsSettings(), timeout_ms, hung);
    return hung ? "Hung" : to_string(result.trouble);
}

// What ended the conversation's TLS connection to 127.0.0.1; trouble None when it finished.
inline ManagerResult run_over_tls(int port, ManagerConversation& conversation, const TlsSettings& tls) {
    bool hung = false;
    const ManagerResult result = run_connection("127.0.0.1", port, conversation, tls, 20000, hung);
    if (hung) ADD_FAILURE() << "the connection hung";
    return result;
}
