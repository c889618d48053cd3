// MD5 (RFC 1321), for the manager's challenge login only: the manager asks for the digest of its
// challenge and the secret. MD5 protects nothing else here, and nothing else should use it.
#pragma once

#include <string>

// The digest of `bytes` as 32 lowercase hexadecimal digits, as the manager writes it.
std::string md5_hex(const std::string& bytes);
