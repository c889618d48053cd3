// The XDG autostart entry by which a Linux desktop starts the program at login: a desktop entry
// file in $XDG_CONFIG_HOME/autostart (~/.config/autostart without it) whose Exec line names the
// executable. The text rules are pure; the file is touched only by the last three.
#pragma once

#include <string>

// The entry's file: `config_home` when it is an absolute path (the XDG rule for
// XDG_CONFIG_HOME), else `home`/.config; "" when neither gives a folder.
std::string autostart_entry_file(const char* config_home, const char* home);

// `exe` as the Exec key's value: one argument in double quotes, with the characters that a
// desktop entry wants escaped inside quotes (" ` $ \) escaped, then the value's own string
// escapes (\ as \\) and % doubled; a path with a % is started through /usr/bin/env, which
// GLib needs to take the entry. "" for a path no Exec line can carry (a line break).
std::string desktop_entry_exec(const std::string& exe);

// The program an Exec value starts: its first argument (the second after /usr/bin/env),
// unquoted and unescaped as a desktop reads it; "" when the value is malformed.
std::string desktop_entry_program(const std::string& exec);

// The whole entry for `exe`.
std::string autostart_entry_text(const std::string& exe);

// Whether `entry` (a file's content) starts `exe`: its [Desktop Entry] group names it in Exec
// and neither hides it (Hidden=true) nor is anything but an application.
bool autostart_entry_starts(const std::string& entry, const std::string& exe);

// Whether the file at `file` starts `exe`.
bool autostart_entry_present(const std::string& file, const std::string& exe);
// Writes the entry for `exe`, making the folders it needs (new ones for the owner alone).
bool write_autostart_entry(const std::string& file, const std::string& exe);
// Removes the file when it starts `exe`; an entry of another program stays. True when no entry
// for `exe` is left.
bool remove_autostart_entry(const std::string& file, const std::string& exe);
