// The settings window's account check, behind its "Test connection" button. It runs beside the window on a manager connection of
// its own, as a dial does, so the window keeps answering while the PBX is looked for.
#include <cstdint>

#include "app/account_check_run.h"
#include "platform/application.h"
#include "settings/profile_file.h"

void Program::TestConnection(TSettingsForm& form) {
    if (account_check_ && account_check_->Running()) return;
    // A keychain that gave no secret: the test would only log in with an empty one.
    const SecretPlace secret = form.SecretAfterSave();
    if (secret.keychain && secret.secret.empty() && form.SecretBeforeSave().keychain) {
        form.TestResult->SetCaption(KeychainTrouble(secret.entry));
        if (!SecretReady() && !Secret.Reading()) ReadStoredSecret();
        return;
    }
    std::int32_t port = 0;  // the window has checked it
    parse_int32(form.FieldOf("asterisk_port")->Value(), port);
    std::string user = form.FieldOf("user")->Value();
    if (user.empty()) user = default_of(*form.FieldOf("user")->setting, form.TextLanguage());
    account_check_.reset();
    account_check_ = std::make_unique<AccountCheckRun>(form, form.FieldOf("asterisk_host")->Value(), port, user,
                                                       form.Secret->Text(),
                                                       manager_auth_of(form.FieldOf("auth")->Value()),
                                                       manager_tls(form.FieldOf("tls")->Value() == "1",
                                                                   form.FieldOf("tls_fingerprint")->Value()),
                                                       SettingsFile(),
                                                       form.TextLanguage());
}

void Program::EndConnectionTest() { account_check_.reset(); }
