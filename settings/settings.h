// The settings record and its loading from the settings file beside the executable.
#pragma once

#include <cstdint>
#include <string>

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
    std::string label_showhide;
    std::string label_dial;
    std::string label_exit;
    std::string asterisk_host;
    int asterisk_port = 0;
    std::string context;
    std::string user;
    std::string secret;
    std::string tel_buttonlabel[3];
    std::uint8_t tel_valid[3] = {0, 0, 0};
    int tel_nr[3] = {0, 0, 0};
    std::string tel_from[3];
    std::string xtra_lines[3];
};

extern s_cfg cfg;
extern int tel_count;

// The defaults that hold before the settings file is read.
void set_default_settings();
// Reads the settings file into cfg and accepts and packs the dial profiles into tel_count.
// Never fails: whatever is unusable gives its default.
void load_settings(const std::string& ini_path);

// `path` with the extension of its file name (from its last dot on) replaced by `ext`; a name
// without a dot gets `ext` appended.
std::string change_file_ext(const std::string& path, const std::string& ext);
// The settings file of an executable: its full path with ".INI" as extension.
std::string settings_file_name(const std::string& exe_name);

// Replaces every occurrence of `from` by `to`, left to right, without rescanning inserted text.
std::string replace_all(const std::string& text, const std::string& from, const std::string& to);
