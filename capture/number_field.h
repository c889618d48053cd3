// How the number to dial is taken from a text: its digits.
#pragma once

#include <cstddef>
#include <string>

// No telephone number has more digits (international numbers have at most 15, and prefixes and
// extensions add a few): a text with more is something else, a log file or a table of figures.
constexpr std::size_t kMaxNumberDigits = 32;

// True for the bytes '0' to '9' only, whatever the text's encoding.
bool is_digit(char c);
// Replaces `target` with the digits of `text` (up to its first NUL) when it holds at least one
// and at most kMaxNumberDigits; returns whether it did.
bool extract_digits(const char* text, std::string& target);
