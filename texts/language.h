// The languages the program speaks, and one text in each of them.
#pragma once

enum class Language { English, German };

// One user text in every language the program speaks. A third language is one more member,
// and the check that every text has all its columns finds the ones not yet translated.
struct Bilingual {
    const char* english;  // UTF-8
    const char* german;   // UTF-8
    const char* In(Language language) const { return language == Language::German ? german : english; }
};
