// The language of the user's POSIX locale, for desktops that take it from the environment.
#pragma once

// Whether the locale that names the language of messages is a German one ("de", "de_DE.UTF-8",
// "de_AT@euro"). POSIX precedence: the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty names it; each argument is that variable's value, or null when it is unset. "C",
// "POSIX", any other language and no locale at all are not German.
bool locale_is_german(const char* lc_all, const char* lc_messages, const char* lang);
