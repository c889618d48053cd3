// The keys of the settings file, each described once: where it stands, its default, the rule by
// which the loader takes or replaces a value, and what the settings window shows for it. The
// loader, the writer at exit and the settings window all work from this table; the words for the
// window's captions, rules and refusals stand beside it, in both languages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/profile_file.h"
#include "settings/settings.h"
#include "texts/language.h"

// How the loader reads a key, and so what the window accepts for it.
enum class SettingKind {
    Text,     // any text; with `empty_is_default` an empty value gives the default
    Address,  // the PBX's address: a text the program cannot work without, so the window asks for one
    Number,   // a whole number from `min` to `max`; anything else gives the default
    Flag,     // on (1) or off (0): any number but 0 is on, anything else off
    Choice,   // one of the two `choices`; anything else gives `choices[refused_choice]`
    Digits,   // up to eight digits, or nothing; anything else gives nothing
    HotKey,   // a key combination such as Ctrl+Alt+D, or nothing; anything else gives the default
    Fingerprint,  // a SHA-256 fingerprint in hex (colons between the pairs or none), or nothing
    WebAddress,  // an address starting with http:// or https://, or nothing; anything else gives nothing
    AccountName,  // a manager account's name that manager.conf can hold; anything else gives the default
};

// The group of the settings window a key stands in; the window shows them in this order.
enum class SettingGroup { None, Pbx, Window, Log, Dialling, Calls };

// One key of the settings file.
struct Setting {
    const char* section = "";  // "" for the label section, whose name is the language setting's value
    const char* key = "";
    SettingKind kind = SettingKind::Text;
    Bilingual default_value{"", ""};  // as the file would hold it; differs by language only for a label
    int min = 0, max = 0;               // Number
    const char* choices[2] = {"", ""};  // Choice, in the order the window names them
    int refused_choice = 0;             // Choice: which of the two an unknown value gives
    bool empty_is_default = false;      // Text
    bool tick = false;                  // Choice: the window shows a tick box, ticked for the second choice
    // What a settings file the program or its packages create in each language holds for the
    // key, where that differs from the default a file without the key reads as; "" where
    // nothing is written.
    Bilingual new_file_value{"", ""};
    int s_cfg::*number = nullptr;          // the field of cfg a Number or Flag fills
    std::string s_cfg::*text = nullptr;    // the field of cfg the other kinds fill
    SettingGroup group = SettingGroup::None;  // None: the window does not show it (the window's place)
    Bilingual caption{"", ""};               // beside the key in the window
    Bilingual help{nullptr, nullptr};        // the rule beside the field, where the kind's own words do not say it
};

// Every key but the dial profiles', each group's in the order of the settings window (the
// window's place, which it does not show, first); the order is also the one a new file is
// written in. The language comes before the labels, whose section it names.
const std::vector<Setting>& settings_table();

// The row of `key`; every key named in the program is one of the table's.
const Setting& setting_of(const std::string& key);

// The language setting's value that names `language`: "german" or "english".
std::string language_setting(Language language);

// What a settings file the program creates holds for the row's key where that differs from what
// a file without the key reads as: `new_file_value`, and for the language the one the new file
// is made in, `language`. "" where a new file gets nothing of its own.
std::string new_file_value(const Setting& setting, Language language);

// The section the row's key stands in, for the labels of `language`.
std::string section_of(const Setting& setting, Language language);

// The default in the platform's bytes, for the labels of `language`.
std::string default_of(const Setting& setting, Language language);

// True when the loader takes `value`, as the file holds it, for the key as it stands (for a
// Number, as the number it reads as); false when it gives the default or, for a Choice, the
// other choice in its place.
bool loader_takes(const Setting& setting, const std::string& value);

// Fills the row's field of `cfg` from `ini`: the value where the loader takes it, else what
// stands in its place.
void load_setting(ProfileFile& ini, const Setting& setting, Language labels, s_cfg& cfg);

// The row's field of `cfg` as the file would hold it.
std::string setting_value(const Setting& setting, const s_cfg& cfg);

// The value the window starts with: what the file holds, or the default where it holds nothing
// (or an empty value that gives the default). A flag shows as "1" or "0", as the loader takes it.
std::string field_value(ProfileFile& ini, const Setting& setting, Language labels);

// Why the window will not take a value. Each names what is wrong, with the offending detail;
// the words for it are made only where it is shown.
struct ValueProblem {
    enum Fault {
        None,
        NotOneLine,       // a line break: the rest would become a line of its own
        AddressMissing,   // no address of the PBX
        AddressBlank,     // a blank in the address
        NotInRange,       // not a whole number of the key's range
        NotAChoice,       // neither of the key's choices
        NotDigits,        // more than eight digits, or something else
        NotAHotKey,       // no key combination the program can take
        NotAFingerprint,  // not the 64 hexadecimal digits of a SHA-256 fingerprint
        NotAWebAddress,   // not an http or https address
        NotAnAccountName, // manager.conf could not hold it as an account's name
        BlanksAtEnds,     // the file's reader would drop blanks at either end
        QuotesAround,     // ... or quotation marks around the whole
        TooLong,          // ... or cut it to `read_length` characters
        ReadOtherwise,    // ... or read it otherwise still
    };
    Fault fault = None;
    std::string value;        // the value refused, as typed: the refusal of a number echoes it
    size_t read_length = 0;   // TooLong: how many characters the reader takes
    size_t value_length = 0;  // TooLong: how many the value has
    explicit operator bool() const { return fault != None; }
};

// Whether the window takes `value` for the row's key: what the loader would not take as it
// stands, or what the program cannot work with (no address).
ValueProblem field_problem(const Setting& setting, const std::string& value);

// Whether the file's reader, given `value` written as a key's value, reads it back exactly.
ValueProblem written_value_problem(const std::string& value);

// The problem in plain words in `language`, in the platform's bytes. `setting` is the key the
// value was typed for; the faults of the written value need none.
std::string problem_text(const ValueProblem& problem, Language language, const Setting* setting = nullptr);

// The rule shown beside a field: its range or choices and its default, in `language`.
std::string rule_text(const Setting& setting, Language language);

// Whether manager.conf can hold `name` as the name of an account, its section "[name]": none of
// the bytes that end or break that line for the PBX's reader (";" starts a comment, "]" ends the
// name, "[" and the control characters), not the PBX's own "general", and no longer than the
// manager keeps (79 bytes). The PBX's login compares the name without regard to case.
bool manager_account_name(const std::string& name);

// Whether `value` is an address a browser may be sent to: "http://" or "https://" (in any case)
// and a host, with no blank or control character anywhere.
bool web_address(const std::string& value);

// The caption of a window group in `language`, in the platform's bytes.
std::string group_caption(SettingGroup group, Language language);

// One column of the window's dial profiles: a key of the sections TEL1 to TEL3.
struct ProfileColumn {
    const char* key;
    Bilingual head;  // the column's head in the window
};
// The columns in the window's order, which is the order the loader checks them in.
enum ProfileColumnIndex { kLabelColumn, kNumberColumn, kChannelColumn, kExtraLinesColumn, kProfileColumns };
// tel_buttonlabel, tel_nr, tel_from, xtra_lines.
extern const ProfileColumn kProfileColumn[kProfileColumns];
// The caption of the window's group of dial profiles, and the rule shown under it.
extern const Bilingual kProfilesCaption;
extern const Bilingual kProfilesHelp;

// The window's line for a profile it would not save, in `language`, naming the section.
std::string profile_problem_text(const std::string& section, ProfileProblem problem, Language language);

// The event log's line for a profile the loader left out: "TEL1 ignored: tel_from is empty".
std::string rejected_profile_line(const RejectedProfile& rejected);

// The notice at start for the profiles the loader left out: a line for each in `language`, then
// where to fix them.
std::string rejected_profiles_notice(const std::vector<RejectedProfile>& rejected, const std::string& settings_file,
                                     Language language);
