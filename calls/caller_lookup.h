// The address that looks a caller up in the user's own system (a CRM, a customer list): the
// lookup_url setting with the caller's number put in.
#pragma once

#include <string>

// `lookup_url` with every "$NUMBER" replaced by `number` (its international form, "+49301234567"),
// percent-encoded so that the "+" reaches the page as a plus and not as a blank.
std::string lookup_address(const std::string& lookup_url, const std::string& number);
