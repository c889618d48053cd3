// A number handed to the program on its command line: a tel:, callto: or sip: link that a
// browser or address book passes on, "--dial NUMBER", or a bare NUMBER.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "capture/number_field.h"
#include "texts/language.h"

// An argument longer than this is refused unread: no real link comes close.
constexpr std::size_t kMaxLinkBytes = 256;
// What may cross to a running copy: an optional "+" and as many digits as the number field
// takes (kMaxNumberDigits), so that a number from a link can always be dialled.
constexpr std::size_t kMaxLinkNumberBytes = kMaxNumberDigits + 1;

struct DialLink {
    bool given = false;   // the command line names a number (or tries to)
    bool usable = false;  // ... and it is one: `number` holds it
    std::string number;   // "+" for a global number, then only digits
    std::string refused;  // when given but not usable: the argument as the refusal may show it
};

// `text` as a notice or a log line may show it: at most 60 bytes of printable ASCII ("?" in
// place of any other byte), "..." after a longer one.
std::string link_text_shown(const std::string& text);

// The plain-words reason why `link`, given but not usable, dials nothing, in `language`.
std::string link_refusal_text(const DialLink& link, Language language);

// The number that the arguments after the program's name ask for. No arguments: nothing given.
// A tel: link follows RFC 3966: the visual separators - . ( ) are dropped; a global number
// starts with "+"; a local number takes a global ;phone-context= in front of it (a domain name
// as context leaves it as it is, to be dialled as dialled at this PBX); ;ext= and ;isub= name
// what lies behind the number, which the PBX cannot dial in one go, so the number itself is
// dialled; other parameters are ignored as the RFC asks. callto: (also callto://) carries a
// number as typed; sip:/sips: count only when the user part before "@" is a number.
DialLink dial_link_from_args(const std::vector<std::string>& args);

// True when `size` bytes at `data` are a number as dial_link_from_args gives it; this is all a
// running copy accepts from another start.
bool is_link_number(const char* data, std::size_t size);
