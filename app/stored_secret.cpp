// The manager's secret where the settings keep it in the system's keychain, as the program shows
// it. The keychain is asked beside the window (it may ask the user to unlock it first), and what
// needs the secret waits for its answer: a dial with an empty secret would only be refused by the
// PBX. A dial waits a few seconds at most, the window saying so meanwhile; a keychain that hangs
// would otherwise hold it for as long as the desktop's bus waits for its answer.
#include "app/program.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "settings/keychain_secret.h"

namespace {
constexpr int kSecretWaitMs = 5000;
}  // namespace

void Program::ReadStoredSecret() { Secret.Read(cfg); }

void Program::WaitForSecret() {
    if (!Secret.Awaited()) {
        Secret.Await();
        const unsigned turn = ++secret_wait_turn_;
        Log.Write("Dial waits for the keychain");
        Form->SetCaption(user_text(TextId::KeychainDialWaiting, TextLanguage()));
        std::weak_ptr<int> alive = alive_;
        desktop().CallLater(kSecretWaitMs, [this, alive, turn] {
            if (alive.lock() && turn == secret_wait_turn_ && Secret.Awaited()) SecretWaitEnded();
        });
    }
    if (!Secret.Reading()) ReadStoredSecret();
}

// The read goes on: a secret that comes later is there for the next dial, which the user starts.
void Program::SecretWaitEnded() {
    Secret.StopAwaiting();
    Form->SetCaption(caption_text);
    const KeychainEntry entry = secret_entry(cfg);
    Log.Write("Keychain %s: no answer within %d ms", entry.account.c_str(), kSecretWaitMs);
    const std::string text = user_text(TextId::KeychainNotAnswering, TextLanguage(), {entry.account, SettingsFile()});
    Log.Write("Error: %s", text.c_str());
    if (Application) Application->ShowException(Exception(text));
}

void Program::StoredSecretRead(const KeychainEntry& entry, bool awaited) {
    Log.Write("Keychain %s: %s", entry.account.c_str(),
              Secret.Trouble() == SecretTrouble::NotOneLine ? "secret with a line break, refused"
                                                            : keychain_answer_words(Secret.Answer()));
    if (awaited) {
        ++secret_wait_turn_;
        Form->SetCaption(caption_text);
    }
    if (Secret.Ready()) {
        cfg.secret = Secret.Secret();
        if (SettingsForm) SettingsForm->ShowStoredSecret(entry, cfg.secret);
        WatchCalls();
        if (awaited) DoDial();
        return;
    }
    const std::string text = KeychainTrouble(entry);
    const bool first = Secret.FirstTrouble();
    if (awaited) {
        Log.Write("Error: %s", text.c_str());
        if (Application) Application->ShowException(Exception(text));
    } else if (first) {
        Tray.ShowNotice(Title(), text.c_str(), true);
    }
}

std::string Program::KeychainTrouble(const KeychainEntry& entry) const {
    TextId id = TextId::KeychainNotAnswering;
    if (Secret.Ready() || Secret.Trouble() == SecretTrouble::NoEntry) id = TextId::KeychainNoSecret;
    else if (Secret.Trouble() == SecretTrouble::NotOneLine) id = TextId::KeychainSecretRefused;
    return user_text(id, TextLanguage(), {entry.account, SettingsFile()});
}

// A window made anew since its Save is not told: it shows the file as it was when it opened.
void Program::StoredSaveEnded(const SettingsSave& save, bool written, KeychainAnswer answer) {
    TSettingsForm* form = SettingsForm && saving_form_turn_ == settings_form_turn_ ? SettingsForm : nullptr;
    if (written) {
        if (form) form->SaveWritten(save);
        else SettingsSaved(save.after);
        return;
    }
    if (form) form->SaveNotWritten();
    const Language language = form ? form->TextLanguage() : TextLanguage();
    const std::string text = answer == KeychainAnswer::Done
                                 ? settings_not_written_text(save.ini_path, language)
                                 : user_text(TextId::KeychainStoreRefused, language, {save.ini_path});
    if (answer == KeychainAnswer::Done) Log.Write("Settings not saved: %s", "the file could not be written");
    else Log.Write("Settings not saved: keychain %s", keychain_answer_words(answer));
    if (Application) Application->ShowException(Exception(text));
}
