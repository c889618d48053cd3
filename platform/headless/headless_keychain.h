// The headless desktop's keychain: entries in memory, and switches for a desktop without a
// keychain, a locked one and one that fails, so that tests see what the user would.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/keychain.h"

class HeadlessKeychain : public Keychain {
public:
    // --- driver ---
    // Whether the desktop has a keychain at all; a desktop without one answers NoKeychain.
    bool exists = false;
    // Every call answers this instead of doing its work while it is not Done (Locked: the
    // user does not unlock it; Failed: it reports an error).
    KeychainAnswer refuses = KeychainAnswer::Done;
    // What is kept: by (service, account).
    std::map<std::pair<std::string, std::string>, std::string> entries;
    int reads = 0;  // Read calls, answered or not
    // The secret kept under `account` of `service`, or "<none>".
    std::string Kept(const std::string& service, const std::string& account) const;

    // --- Keychain ---
    bool Exists() override { return exists; }
    void Read(const KeychainEntry& entry,
              std::function<void(KeychainAnswer answer, const std::string& secret)> done) override;
    KeychainAnswer Store(const KeychainEntry& entry, const std::string& secret) override;
    KeychainAnswer Remove(const KeychainEntry& entry) override;

private:
    KeychainAnswer Refusal() const;
};
