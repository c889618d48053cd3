#include "calls/manager_login.h"

#include "common/fingerprint.h"
#include "common/md5.h"

ManagerAuth manager_auth_of(const std::string& auth_setting) {
    return auth_setting == "md5" ? ManagerAuth::Md5 : ManagerAuth::Plain;
}

// The manager takes the digest of the challenge as it sent it and the secret as manager.conf
// holds it, byte for byte.
std::string challenge_key(const std::string& challenge, const std::string& secret) {
    return md5_hex(challenge + secret);
}

TlsSettings manager_tls(bool tls, const std::string& fingerprint_setting) {
    TlsSettings settings;
    settings.on = tls;
    if (!parse_fingerprint(fingerprint_setting, settings.pin)) settings.pin.clear();
    return settings;
}
