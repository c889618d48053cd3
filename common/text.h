// Small text helpers shared by the settings and the dial.
#pragma once

#include <string>

// Replaces every occurrence of `from` by `to`, left to right, without rescanning inserted text.
std::string replace_all(const std::string& text, const std::string& from, const std::string& to);

// `path` with the extension of its file name (from its last dot on) replaced by `ext`; a name
// without a dot gets `ext` appended.
std::string change_file_ext(const std::string& path, const std::string& ext);
