// The settings window's connection test while it runs (app/connection_test.cpp starts it).
#pragma once

#include <string>

#include "app/program.h"
#include "common/text.h"
#include "dial/connection_test.h"
#include "dial/dial_texts.h"

// One test from the click to its finding. The window it reports to may be closed meanwhile; it
// then ends the test first (EndConnectionTest), so the report never reaches a window that is gone.
class Program::ConnectionTestRun : private ManagerListener {
public:
    ConnectionTestRun(TSettingsForm& form, std::string host, int port, std::string user, const std::string& secret,
                      std::string settings_file)
        : form_(form), test_(user, secret) {
        // What the label echoes, with the secret hidden should the user have typed it into
        // the address or the user field.
        context_.host = hide_secret(host, secret);
        context_.port = port;
        context_.user = hide_secret(user, secret);
        context_.settings_file = std::move(settings_file);
        context_.german = form.TextLanguage() == Language::German;
        form_.TestStarted();
        connection_.Start(host, port, test_, *this);
    }
    bool Running() const { return connection_.Running(); }

private:
    void ManagerClosed(const ManagerResult& result) override {
        form_.TestEnded(Text(result));
    }

    std::string Text(const ManagerResult& result) const {
        const ConnectionTestContext c{context_.host, context_.port, context_.user, context_.german};
        // What the manager said outweighs what happened to the connection afterwards.
        if (test_.Known()) return connection_finding_text(test_.Finding(), c);
        switch (result.trouble) {
            case ManagerTrouble::Refused: return connection_finding_text(ConnectionFinding::Refused, c);
            case ManagerTrouble::ConnectTimeout:
            case ManagerTrouble::NoAnswer:
            case ManagerTrouble::None: return connection_finding_text(ConnectionFinding::NoAnswer, c);
            case ManagerTrouble::NameNotFound: return connection_finding_text(ConnectionFinding::NameNotFound, c);
            case ManagerTrouble::NotManager: return connection_finding_text(ConnectionFinding::NotManager, c);
            default: return connection_trouble_text(result, context_);
        }
    }

    TSettingsForm& form_;
    ConnectionTest test_;
    DialTextContext context_;
    ManagerConnection connection_;  // after test_: goes first, as it may still speak for it
};
