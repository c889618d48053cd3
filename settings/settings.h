// The settings record and its loading from the settings file beside the executable.
#pragma once

#include <string>
#include <vector>

#include "texts/language.h"

// One of the user's own phones: the one that rings first when a call is placed.
struct Profile {
    std::string label;        // tel_buttonlabel: the button's caption
    int number = 0;           // tel_nr: the phone's extension, any positive number
    std::string channel;      // tel_from: the channel the PBX rings first
    std::string extra_lines;  // xtra_lines, with "\r\n" turned into real line breaks
};

// What keeps a dial profile from being used: the first of its keys that cannot be.
enum class ProfileProblem {
    None,
    LabelEmpty,         // tel_buttonlabel is empty
    NumberNotPositive,  // tel_nr is not a positive whole number
    ChannelEmpty,       // tel_from is empty
};

// A profile section that the file gives but that cannot be used.
struct RejectedProfile {
    std::string section;  // "TEL1" to "TEL3"
    ProfileProblem problem = ProfileProblem::None;
    bool operator==(const RejectedProfile& other) const { return section == other.section && problem == other.problem; }
};

// Every setting, as load_settings fills it: the defaults and rules are those of the settings
// table (settings/settings_table.h).
struct s_cfg {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int debug = 0;
    int save_settings = 0;
    int stay_on_top = 0;
    int visible_on_start = 0;
    int horizontal_layout = 0;
    std::string language;  // "german" or "english": names the label section and the texts' language
    std::string logfile;
    std::string label_showhide;
    std::string label_dial;
    std::string label_exit;
    std::string label_settings;  // the tray item that opens the settings window
    std::string label_recent;    // the tray item that opens the recent calls
    std::string asterisk_host;
    int asterisk_port = 0;
    std::string context;
    std::string user;
    std::string secret;
    // "file": the secret stands in the file; "keychain": in the system's keychain (a secret the
    // file holds all the same still counts, until Save moves it)
    std::string secret_store;
    std::string auth;  // "plain": the secret in the login; "md5": a key made from the manager's challenge
    int tls = 0;       // the manager is spoken to over TLS
    // The PBX certificate's SHA-256 fingerprint that alone is trusted over TLS, as written; empty:
    // the certificate must be valid for asterisk_host and come from one of the system's CAs.
    std::string tls_fingerprint;
    std::vector<Profile> profiles;  // the accepted ones, at most three, in file order
    // The profile sections that the file gives but that cannot be used; a section without any
    // of its keys is no profile.
    std::vector<RejectedProfile> rejected_profiles;
    // The keys whose value the file gives but that would break what the program makes of it, so
    // that their default stands in their place: the user, which names the account in the PBX's
    // manager.conf. The program says so at start, naming the key and the file.
    std::vector<std::string> refused_keys;

    // Dialling rules, all empty unless set: numbers are then dialled as their digits.
    std::string international_prefix;  // what a leading "+" becomes (00, 011)
    std::string country_code;          // the user's own country (49)
    std::string national_prefix;       // what the own country's code becomes (0)
    std::string outside_line;          // put before numbers longer than internal_length digits
    int internal_length = 0;
    std::string number_pick;  // "all": every digit of a copied text; "phone": one number
    std::string link_action;  // a number from a link: "dial" it at once, or "fill" the field only
    std::string hotkey;         // the key that takes the selected text ("Ctrl+Alt+D"); "" for none
    std::string hotkey_action;  // the selection's number: "dial" it at once, or "fill" the field only
    int watch_calls = 0;      // a standing manager session announces the calls that ring an own phone
    int incoming_fill = 1;    // such a caller's number goes into the number field
    int keep_calls = 500;     // the most calls the calls file keeps; 0: none, and no file
    std::string address_book;  // a CSV or vCard file whose names go with the callers' numbers; "" for none
    std::string lookup_url;    // an http(s) address with $NUMBER, opened for a caller; "" for none
};

// Reads the settings file at `ini_path`: every setting it gives, the default for the others,
// and the dial profiles it holds that are usable. Never fails: whatever is unusable gives its
// default, and a missing file gives every default but the language: a first start speaks
// `without_file`, the desktop's language, and so do the labels' defaults. A file that exists
// without the key reads as german all the same.
s_cfg load_settings(const std::string& ini_path, Language without_file = Language::German);

// True when nothing at all stands at `ini_path`: a first start, whose settings file Save creates.
bool settings_file_missing(const std::string& ini_path);

// What keeps a profile from being used, or None when it is usable. `number` is the tel_nr value
// as written.
ProfileProblem profile_problem(const std::string& label, const std::string& number, const std::string& channel);

// The manager port a file without the key asterisk_port gives: the manager's TLS port with `tls`.
int default_manager_port(bool tls);

// The settings file of an executable: its full path with ".INI" as extension.
std::string settings_file_name(const std::string& exe_name);
