// The keys of the settings file as the settings window edits them: each with its rule (range,
// choices, default) as the loader applies it, a check that says in plain words why a value
// would not be taken, and the writing of the keys the user changed.
#pragma once

#include <string>
#include <vector>

#include "settings/profile_file.h"

enum class FieldKind {
    Text,     // any text; `empty_is_default`: an empty value gives the default
    Number,   // a whole number from `min` to `max`
    Flag,     // on (1) or off (0)
    Choice,   // one of `choices`; anything else gives the default
    Digits,   // up to eight digits, or nothing
};

struct SettingField {
    std::string section;
    std::string key;
    FieldKind kind = FieldKind::Text;
    std::string default_value;  // as the file would hold it
    int min = 0, max = 0;
    std::vector<std::string> choices;
    bool empty_is_default = false;
    bool required = false;  // the program cannot work without it (the PBX's address)
    // What a settings file the program or its packages create holds for the key, where that
    // differs from the default a file without the key reads as; "" where nothing is written.
    std::string new_file_value;
};

// Every key the window edits, in the order of the window, for the label section `language`
// ("german" or "english"). The profiles (TEL1 to TEL3) are not among them: see profile_problem.
std::vector<SettingField> settings_fields(const std::string& language);

// The value the window starts with: what the file holds, or the default where it holds nothing.
// A flag shows as "1" or "0", as the loader takes it.
std::string field_value(ProfileFile& ini, const SettingField& field);

// "" when the loader would take `value` as it is; else why not, in plain words in `language`.
std::string field_problem(const SettingField& field, const std::string& value, const std::string& language);

// "" when the file's reader, given `value` written as a key's value, reads it back exactly; else,
// in plain words in `language`, what it would change: a line break (the rest would become a line
// of its own), blanks at either end, quotation marks around the whole, more than it reads.
std::string written_value_problem(const std::string& value, const std::string& language);

// The rule shown beside a field: its range or choices and its default, in `language`.
std::string field_rule(const SettingField& field, const std::string& language);

// Plain words for profile_problem's reasons, in `language`, naming the section.
std::string profile_problem_text(const std::string& section, const std::string& problem,
                                 const std::string& language);
