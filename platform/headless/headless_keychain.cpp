/*
 * Simulates a keychain over a map in memory. Read, Store and Remove each wrap their work in a
 * closure and pass it to Answer, which runs it or queues it. The work asks Refusal first, touches
 * `entries` only on Done, and returns a second closure that hands the result to `done` through
 * PostCall. The switches therefore count as they stand when the work runs, not when the call was
 * made.
 */
#include "platform/headless/headless_keychain.h"

#include "platform/desktop.h"

std::string HeadlessKeychain::Kept(const std::string& service, const std::string& account) const {
    auto it = entries.find({service, account});
    return it == entries.end() ? std::string("<none>") : it->second;
}

KeychainAnswer HeadlessKeychain::Refusal() const {
    // A missing keychain outranks `refuses`: with `exists` false and `refuses` Locked, the answer
    // is NoKeychain.
    if (!exists) return KeychainAnswer::NoKeychain;
    return refuses;
}

// Answered through the posted calls, as the real keychains answer from their own loop.
void HeadlessKeychain::Answer(Work work) {
    // Only the answer is posted; work() itself runs here, so an unheld Store has changed `entries`
    // before it returns.
    if (holds) held_.push_back(std::move(work));
    else desktop().PostCall(work());
}

void HeadlessKeychain::AnswerHeld() {
    std::vector<Work> held;
    // Emptying the queue first means each held call is answered once.
    held.swap(held_);
    for (Work& work : held) desktop().PostCall(work());
}

void HeadlessKeychain::Read(const KeychainEntry& entry,
                            std::function<void(KeychainAnswer answer, const std::string& secret)> done) {
    ++reads;
    Answer([this, entry, done = std::move(done)]() -> std::function<void()> {
        KeychainAnswer answer = Refusal();
        std::string secret;
        if (answer == KeychainAnswer::Done) {
            auto it = entries.find({entry.service, entry.account});
            if (it == entries.end()) answer = KeychainAnswer::NoEntry;
            else secret = it->second;
        }
        return [done, answer, secret] { done(answer, secret); };
    });
}

void HeadlessKeychain::Store(const KeychainEntry& entry, const std::string& secret,
                             std::function<void(KeychainAnswer answer)> done) {
    Answer([this, entry, secret, done = std::move(done)]() -> std::function<void()> {
        const KeychainAnswer answer = Refusal();
        if (answer == KeychainAnswer::Done) entries[{entry.service, entry.account}] = secret;
        return [done, answer] { done(answer); };
    });
}

void HeadlessKeychain::Remove(const KeychainEntry& entry, std::function<void(KeychainAnswer answer)> done) {
    Answer([this, entry, done = std::move(done)]() -> std::function<void()> {
        const KeychainAnswer answer = Refusal();
        if (answer == KeychainAnswer::Done) entries.erase({entry.service, entry.account});
        return [done, answer] { done(answer); };
    });
}
