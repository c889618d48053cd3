// The manager's secret where the settings keep it in the system's keychain: read, kept once read,
// and stored and moved when the settings are saved. Nothing here waits: every answer comes back
// through the keychain's posted calls, and one that comes after its owner has gone, or after a
// newer question, is not heard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/keychain.h"
#include "settings/keychain_secret.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

// What a Save of the settings window hands over: the keys it writes, the secret's among them as
// the file gets it, and where the secret stood and goes.
struct SettingsSave {
    std::string ini_path;
    std::vector<ProfileValue> changes;
    SecretPlace before;
    SecretPlace after;
    SecretMove move;
};

// Why the secret is not there to be used.
enum class SecretTrouble {
    None,          // it is: the file's, or the keychain's once read
    Waiting,       // the keychain was asked and has not answered yet
    NotAnswering,  // none answered, or it stayed locked (Answer() tells which)
    NoEntry,       // it holds nothing under the account's name
    NotOneLine,    // what it holds has a line break: sent, the rest would be manager actions of its own
};

// Hears the keychain's answers, each as a call posted to the GUI thread.
class StoredSecretListener {
public:
    virtual ~StoredSecretListener() = default;
    // A read was answered: the secret is ready now, or Trouble() says why not. `awaited`: a dial
    // waited for it (Await), and waits no more.
    virtual void StoredSecretRead(const KeychainEntry& entry, bool awaited) = 0;
    // A Save that waited for the keychain has ended. `written`: the file holds the save's values
    // now. Otherwise the file is as it was, the secret in it, and `answer` is the keychain's
    // refusal, or Done where the keychain kept the secret but the file could not be written.
    virtual void StoredSaveEnded(const SettingsSave& save, bool written, KeychainAnswer answer) = 0;
};

// The secret's reading, storing and moving in the keychain, for the program that owns it.
class StoredSecret {
public:
    StoredSecret(Keychain& keychain, StoredSecretListener& listener);
    StoredSecret(const StoredSecret&) = delete;
    StoredSecret& operator=(const StoredSecret&) = delete;

    // Takes the secret of the settings `cfg`: the file's at once, or the keychain is asked for
    // it, and until it answers none is ready. An answer to an earlier Read is not heard.
    void Read(const s_cfg& cfg);
    // Whether the secret is there to be used, and it (in the platform's text bytes).
    bool Ready() const { return trouble_ == SecretTrouble::None; }
    const std::string& Secret() const { return secret_; }
    SecretTrouble Trouble() const { return trouble_; }
    bool Reading() const { return trouble_ == SecretTrouble::Waiting; }
    // The keychain's last answer to a read (Done while it has not been asked).
    KeychainAnswer Answer() const { return answer_; }
    // A secret just saved under `entry`: ready at once, without asking the keychain back.
    void Accept(const KeychainEntry& entry, const std::string& secret);

    // A dial waits for the answer of the read that runs; Awaited() until it comes or the dial
    // stops waiting (StopAwaiting: it gave up).
    void Await() { awaited_ = true; }
    bool Awaited() const { return awaited_; }
    void StopAwaiting() { awaited_ = false; }
    // True the first time only: a keychain that gives no secret is told once at the icon.
    bool FirstTrouble();

    // What a Save did at once.
    enum class SaveStep {
        Written,  // the file holds the save's values
        Waiting,  // the keychain was asked to keep the secret; StoredSaveEnded tells the rest
    };
    // Writes the save's keys, and with them the secret's move: the keychain is asked to keep the
    // secret first, and the file is written only once it said Done (an old entry is removed
    // after that). Until then the file is as it was, the secret in it, whatever becomes of the
    // window or the program meanwhile. Without a secret to keep, the file is written at once
    // (EIniFileException where it cannot be: nothing changed). A newer Save replaces one
    // that waits.
    SaveStep Save(const SettingsSave& save);
    bool Saving() const { return saving_; }

private:
    void Answered(unsigned turn, const KeychainEntry& entry, KeychainAnswer answer, const std::string& secret);
    void Stored(unsigned turn, const SettingsSave& save, KeychainAnswer answer);
    // The file, then the old entry; the secret just kept is ready.
    void Write(const SettingsSave& save);

    Keychain& keychain_;
    StoredSecretListener& listener_;
    SecretTrouble trouble_ = SecretTrouble::None;
    std::string secret_;
    KeychainAnswer answer_ = KeychainAnswer::Done;
    unsigned read_turn_ = 0;  // an answer to an older read is not heard
    bool awaited_ = false;
    bool trouble_told_ = false;
    unsigned save_turn_ = 0;  // nor one to a Save since replaced
    bool saving_ = false;
    // Answers that come after this object has gone find it expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
