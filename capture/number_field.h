// The number to dial and how digits are taken from a text.
#pragma once

#include <string>

// The current number: one or more of the digits 0 to 9, "0" at start.
extern std::string tel_to;

// True for the bytes '0' to '9' only, whatever the text's encoding.
bool is_digit(char c);
// Replaces `target` with the digits of `text` (up to its first NUL) when it holds any; returns
// whether it did.
bool extract_digits(const char* text, std::string& target);
