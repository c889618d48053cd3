// Small text helpers shared by the settings and the dial.
#pragma once

#include <string>

// Replaces every occurrence of `from` by `to`, left to right, without rescanning inserted text.
std::string replace_all(const std::string& text, const std::string& from, const std::string& to);

// `path` with the extension of its file name (from its last dot on) replaced by `ext`; a name
// without a dot gets `ext` appended.
std::string change_file_ext(const std::string& path, const std::string& ext);

// `text` with every occurrence of `secret` shown as "****", for texts the user reads that echo
// what was typed elsewhere; `text` itself when the secret is empty.
std::string hide_secret(const std::string& text, const std::string& secret);

// `text` as one word of a POSIX shell's command line, for a command the user may copy: as it
// is where no character of it needs quoting, else in single quotes (a quote in it as '\'').
std::string shell_word(const std::string& text);

// One of the program's own texts, written in UTF-8, in the bytes that the platform's texts use:
// UTF-8 on Linux, the ANSI code page on Windows. Only the few letters beyond ASCII that the
// program's texts use are converted (the Windows-125x code pages agree on them); any other
// byte passes as it is.
std::string native_text(const char* utf8);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool valid_utf8(const std::string& bytes);

// Text in Windows-1252 as UTF-8; the five bytes that code page leaves free become U+FFFD.
std::string utf8_from_cp1252(const std::string& bytes);

// Text of any origin, held in UTF-8, in the platform's text bytes: itself on Linux; on Windows
// Windows-1252 (the Western ANSI code page), a character it has no byte for written as "?".
// Bytes that are no UTF-8 pass as they are.
std::string native_from_utf8(const std::string& utf8);

// Text from outside the program (a caller's name or number as the PBX sends it), meant to be
// UTF-8, fit to be shown on one line as what it says: each byte that is no part of well-formed
// UTF-8 becomes U+FFFD on its own, and what would break the line, reorder or hide the text
// around it is removed: the C0 and C1 control characters and DEL, the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and paragraph
// separators (U+2028, U+2029).
std::string plain_utf8(const std::string& bytes);

// A text in the platform's bytes with the characters plain_utf8 removes removed: on Linux
// plain_utf8 itself; on Windows the text as it is, since the ANSI code page has none of them
// (native_from_utf8 made them "?") and its bytes 0x80 to 0x9F are letters and signs there.
std::string plain_native(const std::string& native);
