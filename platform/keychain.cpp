/*
 * Turns a keychain answer into a string literal the caller must not free; values outside the enum
 * read "failed".
 */
#include "platform/keychain.h"

const char* keychain_answer_words(KeychainAnswer answer) {
    switch (answer) {
        case KeychainAnswer::Done: return "done";
        case KeychainAnswer::NoEntry: return "no entry";
        case KeychainAnswer::NoKeychain: return "no keychain";
        case KeychainAnswer::Locked: return "locked";
        case KeychainAnswer::Failed: return "failed";
    }
    return "failed";
}
