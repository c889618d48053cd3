// The settings window's account check (its "Test connection" button) while it runs
// (app/account_check.cpp starts it).
#pragma once

#include <string>

#include "app/program.h"
#include "calls/account_check.h"
#include "common/text.h"
#include "calls/dial_texts.h"
#include "common/fingerprint.h"
#include "platform/desktop.h"

// One check from the click to its finding. The window it reports to may be closed meanwhile; it
// then ends the check first (EndConnectionTest), so the report never reaches a window that is gone.
class Program::AccountCheckRun : private ManagerListener {
public:
    AccountCheckRun(TSettingsForm& form, std::string host, int port, std::string user, const std::string& secret,
                    ManagerAuth auth, const TlsSettings& tls, std::string settings_file, Language language)
        : form_(form), check_(user, secret, auth) {
        // What the label echoes, with the secret hidden should the user have typed it into
        // the address or the user field.
        context_.host = hide_secret(host, secret);
        context_.port = port;
        context_.user = hide_secret(user, secret);
        context_.settings_file = std::move(settings_file);
        context_.language = language;
        form_.TestStarted();
        connection_.Start(host, port, check_, *this, tls);
    }
    bool Running() const { return connection_.Running(); }

private:
    void ManagerClosed(const ManagerResult& result) override {
        // A PBX's own certificate, which no CA vouches for, is offered for trust: the user
        // compares the fingerprint with the PBX's before saying yes.
        if (result.trouble == ManagerTrouble::Tls && result.tls.problem == TlsProblem::Untrusted &&
            !result.tls.fingerprint.empty()) {
            const std::string fingerprint = fingerprint_text(result.tls.fingerprint);
            const std::vector<std::string> args{context_.host, std::to_string(context_.port), fingerprint};
            TSettingsForm::Field* field = form_.FieldOf("tls_fingerprint");
            if (field && field->edit &&
                // No is the default: one Enter must not pin a certificate nobody has compared.
                desktop().AskYesNo(user_text(TextId::SettingsTitle, context_.language),
                                   user_text(TextId::TrustCertificateQuestion, context_.language, args),
                                   false)) {
                field->edit->SetText(fingerprint);
                form_.TestEnded(user_text(TextId::CertificateTrusted, context_.language, args));
                return;
            }
        }
        form_.TestEnded(Text(result));
    }

    std::string Text(const ManagerResult& result) const {
        const AccountCheckContext c{context_.host, context_.port, context_.user, context_.language,
                                    context_.settings_file};
        // What the manager said outweighs what happened to the connection afterwards.
        if (check_.Known()) return account_finding_text(check_.Finding(), c);
        switch (result.trouble) {
            case ManagerTrouble::Refused: return account_finding_text(AccountFinding::Refused, c);
            case ManagerTrouble::ConnectTimeout:
            case ManagerTrouble::NoAnswer:
            case ManagerTrouble::None: return account_finding_text(AccountFinding::NoAnswer, c);
            case ManagerTrouble::NameNotFound: return account_finding_text(AccountFinding::NameNotFound, c);
            case ManagerTrouble::NotManager: return account_finding_text(AccountFinding::NotManager, c);
            default: return connection_trouble_text(result, context_);
        }
    }

    TSettingsForm& form_;
    AccountCheck check_;
    DialTextContext context_;
    ManagerConnection connection_;  // after check_: goes first, as it may still speak for it
};
