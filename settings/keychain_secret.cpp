#include "settings/keychain_secret.h"

KeychainEntry secret_entry(const std::string& host, int port, const std::string& user) {
    return {"Telquorin", user + "@" + host + ":" + std::to_string(port)};
}

KeychainEntry secret_entry(const s_cfg& cfg) { return secret_entry(cfg.asterisk_host, cfg.asterisk_port, cfg.user); }

bool secret_from_keychain(const s_cfg& cfg) { return cfg.secret_store == "keychain" && cfg.secret.empty(); }

SecretMove secret_move(const SecretPlace& before, const SecretPlace& after) {
    SecretMove move;
    move.file_value = after.keychain ? std::string() : after.secret;
    const bool same_entry = before.keychain && after.keychain && before.entry == after.entry;
    move.store = after.keychain && !after.secret.empty() && !(same_entry && before.secret == after.secret);
    if (before.keychain) {
        if (same_entry) move.remove_old = after.secret.empty() && !before.secret.empty();
        else move.remove_old = !after.secret.empty();
    }
    return move;
}
