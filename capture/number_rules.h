// What the PBX dials for a copied or typed number: the number taken from a text (every digit,
// or the one run that looks like a telephone number), then the user's dialling rules.
#pragma once

#include <string>

// The user's dialling rules; every one empty (or 0) leaves the number as its digits.
struct DialRules {
    std::string international_prefix;  // what a leading "+" becomes: 00, 011
    std::string country_code;          // the user's own country: 49
    std::string national_prefix;       // what the own country's code becomes: 0
    std::string outside_line;          // put before every number longer than internal_length
    int internal_length = 0;           // digits of an internal extension
};

// A number as found in a text: its digits and whether a "+" stood before the first of them.
struct FoundNumber {
    std::string digits;
    bool plus = false;
};

// Every digit of the text (as extract_digits takes them); false when it holds none or more than
// a number has. The "+" counts only directly before the first digit, blanks between allowed.
bool take_all_digits(const char* text, FoundNumber& out);

// The run of the text that looks most like one telephone number: digits joined by blanks
// (Unicode blanks included, in UTF-8 and in the Windows code page), "-", "/", ".", "(" and ")",
// with an optional leading "+", holding 3 to 20 digits; of several, the one with the most
// digits, the first of equals. False when there is none.
bool pick_phone_number(const char* text, FoundNumber& out);

// What the PBX is to dial, the rules applied in their fixed order: the international form
// ("+" becomes international_prefix), then the national form (the own country's numbers get
// national_prefix in place of the international prefix and country code), then the outside
// line for a number longer than internal_length.
std::string dial_form(const FoundNumber& number, const DialRules& rules);

// The form a number is known by in an address book, so that the ways of writing one number
// meet: the form dial_form gives without the outside line. With the own country's rules set,
// "+49 30 1234567", "0049 30 1234567" and "030 1234567" all give "0301234567"; a short internal
// number stays as its digits and so matches only itself. "" for a text without digits.
std::string caller_key(const char* text, const DialRules& rules);

// The number of `text` in international form ("+49301234567"): after a "+" or the international
// prefix, or a national number of the own country (its national prefix replaced by "+" and the
// country code). A number whose country cannot be told (an internal one, or without the rules)
// stays as its digits; "" for a text without digits.
std::string international_form(const char* text, const DialRules& rules);

// A number as dial_form made it, without the outside line that dial_form put before it: the
// number as the user knows it, for the address book and the look-up address.
std::string undialled(const std::string& dialled, const DialRules& rules);
