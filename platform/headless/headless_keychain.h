// The headless desktop's keychain: entries in memory, and switches for a desktop without a
// keychain, a locked one, one that fails and one that does not answer yet (or ever), so that
// tests see what the user would.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/keychain.h"

class HeadlessKeychain : public Keychain {
public:
    // --- driver ---
    // Whether the desktop has a keychain at all; a desktop without one answers NoKeychain.
    bool exists = false;
    // Every call answers this instead of doing its work while it is not Done (Locked: the
    // user does not unlock it; Failed: it reports an error).
    KeychainAnswer refuses = KeychainAnswer::Done;
    // While true, every call is held unanswered, as by a Secret Service that hangs or whose
    // unlock prompt is still open: nothing is read, kept or removed until AnswerHeld.
    bool holds = false;
    // Does the held calls' work now, as the keychain stands (`refuses`, `entries`), and posts
    // their answers in the order they were made.
    void AnswerHeld();
    std::size_t Held() const { return held_.size(); }
    // What is kept: by (service, account).
    std::map<std::pair<std::string, std::string>, std::string> entries;
    int reads = 0;  // Read calls, answered or not
    // The secret kept under `account` of `service`, or "<none>".
    std::string Kept(const std::string& service, const std::string& account) const;

    // --- Keychain ---
    bool Exists() override { return exists; }
    void Read(const KeychainEntry& entry,
              std::function<void(KeychainAnswer answer, const std::string& secret)> done) override;
    void Store(const KeychainEntry& entry, const std::string& secret,
               std::function<void(KeychainAnswer answer)> done) override;
    void Remove(const KeychainEntry& entry, std::function<void(KeychainAnswer answer)> done) override;

private:
    // A call's work: done when the keychain answers, it gives the call that hands the answer on.
    using Work = std::function<std::function<void()>()>;
    void Answer(Work work);
    KeychainAnswer Refusal() const;
    std::vector<Work> held_;
};
