// The system's keychain, where the manager's secret can be kept off the disk: the Secret
// Service on Linux, the Credential Manager on Windows, a stand-in on the headless desktop. The
// linked desktop's library defines keychain().
#pragma once

#include <functional>
#include <string>

// The name a secret is kept under: the program's name as the service, and an account naming
// the PBX and the user there.
struct KeychainEntry {
    std::string service;
    std::string account;
    bool operator==(const KeychainEntry& other) const {
        return service == other.service && account == other.account;
    }
    bool operator!=(const KeychainEntry& other) const { return !(*this == other); }
};

// What the keychain answered.
enum class KeychainAnswer {
    Done,        // read, kept or removed
    NoEntry,     // it answered, but holds nothing under that name
    NoKeychain,  // none answers here (no Secret Service on the session bus)
    Locked,      // it is locked and was not unlocked, or the user refused it the secret
    Failed,      // it answered with an error of its own
};

// The English words of an answer for the event log.
const char* keychain_answer_words(KeychainAnswer answer);

class Keychain {
public:
    virtual ~Keychain() = default;
    // Whether this desktop has a keychain to ask: what decides where a new settings file keeps
    // the secret. False where none runs now or the desktop cannot tell at once.
    virtual bool Exists() = 0;
    // Every answer reaches its `done` on the GUI thread, always after the call has returned,
    // and only once the keychain has answered: a keychain that asks the user to unlock it first
    // answers after the prompt, one that hangs never does. Nothing here waits meanwhile, so the
    // window keeps answering, and a program that ends first hears nothing.
    //
    // Reads the secret kept under `entry` (in the platform's text bytes). The secret is empty
    // unless the answer is Done.
    virtual void Read(const KeychainEntry& entry,
                      std::function<void(KeychainAnswer answer, const std::string& secret)> done) = 0;
    // Keeps `secret` under `entry`, replacing what was there.
    virtual void Store(const KeychainEntry& entry, const std::string& secret,
                       std::function<void(KeychainAnswer answer)> done) = 0;
    // Removes what is kept under `entry`; Done also where nothing was.
    virtual void Remove(const KeychainEntry& entry, std::function<void(KeychainAnswer answer)> done) = 0;
};

// The linked desktop's keychain.
Keychain& keychain();
