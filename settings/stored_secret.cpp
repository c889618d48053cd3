#include "settings/stored_secret.h"

#include "platform/application.h"
#include "settings/settings_table.h"
#include "settings/write_settings.h"

StoredSecret::StoredSecret(Keychain& keychain, StoredSecretListener& listener)
    : keychain_(keychain), listener_(listener) {}

void StoredSecret::Read(const s_cfg& cfg) {
    const unsigned turn = ++read_turn_;
    answer_ = KeychainAnswer::Done;
    if (!secret_from_keychain(cfg)) {
        trouble_ = SecretTrouble::None;
        secret_ = cfg.secret;
        return;
    }
    trouble_ = SecretTrouble::Waiting;
    secret_.clear();
    const KeychainEntry entry = secret_entry(cfg);
    std::weak_ptr<int> alive = alive_;
    keychain_.Read(entry, [this, alive, turn, entry](KeychainAnswer answer, const std::string& secret) {
        if (alive.lock()) Answered(turn, entry, answer, secret);
    });
}

void StoredSecret::Answered(unsigned turn, const KeychainEntry& entry, KeychainAnswer answer,
                            const std::string& secret) {
    if (turn != read_turn_) return;
    // An empty secret is never kept there; one that is would only be refused at the login.
    if (answer == KeychainAnswer::Done && secret.empty()) answer = KeychainAnswer::NoEntry;
    answer_ = answer;
    if (answer == KeychainAnswer::Done) {
        // What the settings window refuses to take as the secret is refused from the keychain
        // too: put there by another program, it would reach the PBX unchecked, and a line break
        // in it would end the login and start actions of its own.
        if (field_problem(setting_of("secret"), secret)) {
            trouble_ = SecretTrouble::NotOneLine;
        } else {
            trouble_ = SecretTrouble::None;
            secret_ = secret;
        }
    } else {
        trouble_ = answer == KeychainAnswer::NoEntry ? SecretTrouble::NoEntry : SecretTrouble::NotAnswering;
    }
    const bool awaited = awaited_;
    awaited_ = false;
    listener_.StoredSecretRead(entry, awaited);
}

void StoredSecret::Accept(const KeychainEntry&, const std::string& secret) {
    ++read_turn_;
    trouble_ = SecretTrouble::None;
    answer_ = KeychainAnswer::Done;
    secret_ = secret;
}

bool StoredSecret::FirstTrouble() {
    const bool first = !trouble_told_;
    trouble_told_ = true;
    return first;
}

StoredSecret::SaveStep StoredSecret::Save(const SettingsSave& save) {
    const unsigned turn = ++save_turn_;
    saving_ = false;
    if (!save.move.store) {
        Write(save);
        return SaveStep::Written;
    }
    saving_ = true;
    std::weak_ptr<int> alive = alive_;
    keychain_.Store(save.after.entry, save.after.secret, [this, alive, turn, save](KeychainAnswer answer) {
        if (alive.lock()) Stored(turn, save, answer);
    });
    return SaveStep::Waiting;
}

void StoredSecret::Stored(unsigned turn, const SettingsSave& save, KeychainAnswer answer) {
    if (turn != save_turn_) return;
    saving_ = false;
    if (answer != KeychainAnswer::Done) {
        listener_.StoredSaveEnded(save, false, answer);
        return;
    }
    try {
        Write(save);
    } catch (const EIniFileException&) {
        // The keychain keeps a copy now, and the file still holds the secret: nothing is lost.
        listener_.StoredSaveEnded(save, false, KeychainAnswer::Done);
        return;
    }
    listener_.StoredSaveEnded(save, true, KeychainAnswer::Done);
}

void StoredSecret::Write(const SettingsSave& save) {
    write_setting_values(save.ini_path, save.changes);
    // An entry that stays behind costs nothing but a stale copy: its removal is not checked.
    if (save.move.remove_old) keychain_.Remove(save.before.entry, [](KeychainAnswer) {});
}
