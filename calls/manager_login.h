// How the dial, the account check and the standing session log in: with the secret (plain) or
// with a key made from a challenge the manager sets (md5), so that the secret itself never
// crosses the network.
#pragma once

#include <string>

#include "manager/login_blocks.h"
#include "platform/tls_engine.h"

// The `auth` setting: "md5" for the challenge login, anything else plain.
enum class ManagerAuth { Plain, Md5 };
ManagerAuth manager_auth_of(const std::string& auth_setting);

// The key the manager expects for `challenge` and `secret`: the MD5 of the two, in hex.
std::string challenge_key(const std::string& challenge, const std::string& secret);

// The `tls` and `tls_fingerprint` settings as the connection takes them. A fingerprint that is
// not one pins nothing: the system's CAs must then vouch for the certificate.
TlsSettings manager_tls(bool tls, const std::string& fingerprint_setting);
