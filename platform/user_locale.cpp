/*
 * Picks the first non-empty locale value and tests its language part for German.
 */
#include "platform/user_locale.h"

#include <cstring>
#include <initializer_list>

// A locale name is language[_territory][.codeset][@modifier]; only the language counts.
bool locale_is_german(const char* lc_all, const char* lc_messages, const char* lang) {
    const char* name = nullptr;
    for (const char* candidate : {lc_all, lc_messages, lang}) {
        if (candidate && *candidate) {
            name = candidate;
            break;
        }
    }
    if (!name || std::strncmp(name, "de", 2) != 0) return false;
    // Two characters matched, so name[2] exists, at least as the terminator; "deu" fails here on
    // its 'u'.
    const char after = name[2];
    return after == '\0' || after == '_' || after == '.' || after == '@';
}
