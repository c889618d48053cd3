// The settings record and its loading from the settings file beside the executable.
#pragma once

#include <string>
#include <vector>

// One of the user's own phones: the one that rings first when a call is placed.
struct Profile {
    std::string label;        // tel_buttonlabel: the button's caption
    int number = 0;           // tel_nr: the phone's extension, any positive number
    std::string channel;      // tel_from: the channel the PBX rings first
    std::string extra_lines;  // xtra_lines, with "\r\n" turned into real line breaks
};

// Every setting; the defaults are those of a missing settings file.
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
    std::string language;
    std::string logfile;
    std::string label_showhide = "ShowHide";
    std::string label_dial = "Dial";
    std::string label_exit = "Exit";
    std::string label_settings;  // the tray item that opens the settings window; by language
    std::string asterisk_host;
    int asterisk_port = 5038;
    std::string context = "from-internal";
    std::string user = "Telquorin";
    std::string secret;
    std::vector<Profile> profiles;  // the accepted ones, at most three, in file order
    // One line per profile section that the file gives but that cannot be used, such as
    // "TEL1 ignored: tel_from is empty"; a section without any of its keys is no profile.
    std::vector<std::string> rejected_profiles;

    // Dialling rules, all empty unless set: numbers are then dialled as their digits.
    std::string international_prefix;  // what a leading "+" becomes (00, 011)
    std::string country_code;          // the user's own country (49)
    std::string national_prefix;       // what the own country's code becomes (0)
    std::string outside_line;          // put before numbers longer than internal_length digits
    int internal_length = 0;
    std::string number_pick = "all";  // "all": every digit of a copied text; "phone": one number
    std::string link_action = "dial";  // a number from a link: "dial" it at once, or "fill" the field only
};

// Reads the settings file at `ini_path`: every setting it gives, the default for the others,
// and the dial profiles it holds that are usable. Never fails: whatever is unusable gives its
// default, and a missing file gives every default.
s_cfg load_settings(const std::string& ini_path);

// What keeps a profile from being used, in the settings file's words ("tel_from is empty"), or
// "" when it is usable. `number` is the tel_nr value as written.
std::string profile_problem(const std::string& label, const std::string& number, const std::string& channel);

// The window's width when the file gives none: the number field shows.
constexpr int kDefaultWidth = 300;

// The settings file of an executable: its full path with ".INI" as extension.
std::string settings_file_name(const std::string& exe_name);
