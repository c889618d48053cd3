// A certificate's SHA-256 fingerprint as people write it: 64 hexadecimal digits, in pairs
// joined by colons or all in one run, in either letter case.
#pragma once

#include <string>

// The 32 bytes that `text` writes; false, with `bytes` untouched, when it is no such fingerprint
// (an empty text is none either).
bool parse_fingerprint(const std::string& text, std::string& bytes);

// `bytes` as the program shows a fingerprint: uppercase pairs joined by colons, the form the
// openssl tool prints ("AB:CD:...").
std::string fingerprint_text(const std::string& bytes);
