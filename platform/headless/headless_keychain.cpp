#include "platform/headless/headless_keychain.h"

#include "platform/desktop.h"

std::string HeadlessKeychain::Kept(const std::string& service, const std::string& account) const {
    auto it = entries.find({service, account});
    return it == entries.end() ? std::string("<none>") : it->second;
}

KeychainAnswer HeadlessKeychain::Refusal() const {
    if (!exists) return KeychainAnswer::NoKeychain;
    return refuses;
}

// Answered through the posted calls, as the real keychains answer from their own loop.
void HeadlessKeychain::Read(const KeychainEntry& entry,
                            std::function<void(KeychainAnswer answer, const std::string& secret)> done) {
    ++reads;
    KeychainAnswer answer = Refusal();
    std::string secret;
    if (answer == KeychainAnswer::Done) {
        auto it = entries.find({entry.service, entry.account});
        if (it == entries.end()) answer = KeychainAnswer::NoEntry;
        else secret = it->second;
    }
    desktop().PostCall([done = std::move(done), answer, secret] { done(answer, secret); });
}

KeychainAnswer HeadlessKeychain::Store(const KeychainEntry& entry, const std::string& secret) {
    const KeychainAnswer answer = Refusal();
    if (answer == KeychainAnswer::Done) entries[{entry.service, entry.account}] = secret;
    return answer;
}

KeychainAnswer HeadlessKeychain::Remove(const KeychainEntry& entry) {
    const KeychainAnswer answer = Refusal();
    if (answer == KeychainAnswer::Done) entries.erase({entry.service, entry.account});
    return answer;
}
