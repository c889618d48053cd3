// The manager's secret where the settings keep it in the system's keychain. The keychain is
// asked beside the window (it may ask the user to unlock it first), and what needs the secret
// waits for its answer: a dial with an empty secret would only be refused by the PBX.
#include "app/program.h"
#include "platform/application.h"
#include "settings/keychain_secret.h"

void Program::ReadStoredSecret() {
    const unsigned turn = ++secret_read_turn_;
    secret_reading_ = false;
    secret_answer_ = KeychainAnswer::Done;
    secret_ready_ = !secret_from_keychain(cfg);
    if (secret_ready_) return;
    secret_reading_ = true;
    const KeychainEntry entry = secret_entry(cfg);
    std::weak_ptr<int> alive = alive_;
    keychain().Read(entry, [this, alive, turn, entry](KeychainAnswer answer, const std::string& secret) {
        if (alive.lock() && turn == secret_read_turn_) StoredSecretRead(entry, answer, secret);
    });
}

void Program::StoredSecretRead(const KeychainEntry& entry, KeychainAnswer answer, const std::string& secret) {
    secret_reading_ = false;
    // An empty secret is never kept there; one that is would only be refused at the login.
    if (answer == KeychainAnswer::Done && secret.empty()) answer = KeychainAnswer::NoEntry;
    secret_answer_ = answer;
    Log.Write("Keychain %s: %s", entry.account.c_str(), keychain_answer_words(answer));
    const bool dial = dial_when_read_;
    dial_when_read_ = false;
    if (answer == KeychainAnswer::Done) {
        cfg.secret = secret;
        secret_ready_ = true;
        if (SettingsForm) SettingsForm->ShowStoredSecret(entry, secret);
        WatchCalls();
        if (dial) DoDial();
        return;
    }
    const std::string text = KeychainTrouble(entry, answer);
    if (dial) {
        Log.Write("Error: %s", text.c_str());
        if (Application) Application->ShowException(Exception(text));
    } else if (!keychain_told_) {
        Tray.ShowNotice(Title(), text.c_str(), true);
    }
    keychain_told_ = true;
}

std::string Program::KeychainTrouble(const KeychainEntry& entry, KeychainAnswer answer) const {
    const TextId id = answer == KeychainAnswer::NoEntry ? TextId::KeychainNoSecret : TextId::KeychainNotAnswering;
    return user_text(id, TextLanguage(), {entry.account, SettingsFile()});
}
