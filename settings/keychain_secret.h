// The manager's secret in the system's keychain: the entry it is kept under, and what Save does
// to move it between the settings file and the keychain.
#pragma once

#include <string>

#include "platform/keychain.h"
#include "settings/settings.h"

// The entry of the secret of `user` at the manager `host`:`port`: service "Telquorin", account
// "user@host:port", so that desks with several PBXs or accounts keep one secret each.
KeychainEntry secret_entry(const std::string& host, int port, const std::string& user);
KeychainEntry secret_entry(const s_cfg& cfg);

// Whether the secret of `cfg` comes from the keychain: secret_store=keychain and no secret in
// the file. A secret typed into the file by hand counts until Save moves it.
bool secret_from_keychain(const s_cfg& cfg);

// Where the secret stands, before a Save or after it.
struct SecretPlace {
    bool keychain = false;  // in the keychain, not in the file
    KeychainEntry entry;    // the entry for the account as it stands then
    std::string secret;     // the secret as far as it is known ("" where the keychain gave none)
};

// What Save does with the secret.
struct SecretMove {
    bool store = false;       // keep after.secret under after.entry, before the file is written
    bool remove_old = false;  // remove before.entry once the file is written
    std::string file_value;   // what the file's secret= holds afterwards
};

// A secret is stored only when there is one, and an entry is removed only once its secret
// stands elsewhere (or the user emptied it): a keychain that could not be read at the window's
// opening must not lose the secret it still holds.
SecretMove secret_move(const SecretPlace& before, const SecretPlace& after);
