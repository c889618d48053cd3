// SHA-256 (FIPS 180-4), for a server certificate's fingerprint: the same digest on every
// platform, whichever TLS library carried the certificate.
#pragma once

#include <string>

// The 32 bytes of the digest of `bytes`.
std::string sha256(const std::string& bytes);
