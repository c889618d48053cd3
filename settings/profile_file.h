// Our reader of Windows profile files (INI), with the rules of the Windows profile functions:
// section and key names match without regard to case; a value is the text after the first "=",
// blanks trimmed at both ends and one pair of matching quotes removed, at most 2047 characters;
// the first of two equal sections, and within it the first of two equal keys, is the one read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line of a profile file as found in its bytes.
struct ProfileLine {
    enum Kind { Other, Section, Key };
    Kind kind = Other;
    std::string name;       // section or key name, blanks trimmed
    std::string value;      // a key's value as read (trimmed, unquoted, cut to 2047)
    size_t begin = 0;       // offset of the line's first byte
    size_t end = 0;         // offset just past its content (before the line break)
    size_t next = 0;        // offset of the next line (past the line break)
    size_t value_begin = 0; // for a key: offset of the first byte after "="
};

// File bytes with the places of their sections and keys. Line breaks are CR LF, LF or CR alone;
// leading blanks of a line are skipped. A line "[name]" starts a section (a line with "[" and
// no "]" is neither a section nor a key); a line with "=" is a key; ";" starts a comment.
// Lines that are neither a section nor a key are not listed.
//
// A listed line costs 8 bytes beside its own: names and values are taken from the bytes when
// asked for, so that a broken file of millions of short keys stays about twice its size.
class ParsedProfile {
public:
    explicit ParsedProfile(std::string bytes = std::string());

    const std::string& Bytes() const { return bytes_; }
    // The sections and keys, in file order.
    size_t LineCount() const { return index_.size(); }
    ProfileLine Line(size_t i) const;
    // The value of `key` in `section`: the first section of that name, in it the first key of
    // that name. False when the section or the key is absent.
    bool Find(const std::string& section, const std::string& key, std::string& value) const;

private:
    std::string bytes_;
    // Per line: its offset in the upper 48 bits, a section flag and 15 bits of its name's hash,
    // which spare reading the bytes of almost every name that is not the one asked for.
    std::vector<std::uint64_t> index_;
};

// Parses a whole value as a signed 32-bit integer: optional sign, then decimal digits or
// hexadecimal digits behind "$", "0x" or "0X". False for anything else or out of range.
bool parse_int32(const std::string& text, std::int32_t& out);

// `bytes` with `key` of `section` set to `value`, every other byte kept: the value of the key
// where the reader finds it is replaced (blanks after the "=" stay); a missing key is added after
// the section's last key, a missing section at the end. An added line ends like the line before
// it, or like the file's first line where that one is the last without a break (which it stays);
// a file without any line break gets CR LF. `value` is written as it is, on one line.
std::string profile_with_value(const std::string& bytes, const std::string& section,
                               const std::string& key, const std::string& value);

// One value to write: `value` for `key` in `section`.
struct ProfileValue {
    std::string section;
    std::string key;
    std::string value;
};

// A settings file by name. Opening touches nothing. The first read reads the file, and every
// later read answers from that copy, so a load sees one state of the file; a write starts from
// the file as it is at that moment.
class ProfileFile {
public:
    explicit ProfileFile(std::string path) : path_(std::move(path)) {}
    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& default_value);
    // The value parsed as a whole (see parse_int32), or the default.
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t default_value);
    // Writes one value (see profile_with_value), creating the file when it is absent. The file
    // is replaced whole or not at all; raises EIniFileException naming the file when the file
    // system refuses.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Writes several values with one replacement of the file, in the order given.
    void WriteStrings(const std::vector<ProfileValue>& values);

    // The value of `key` in `section`; false when the file, the section or the key is absent,
    // which tells an absent key from an empty one.
    bool Find(const std::string& section, const std::string& key, std::string& value);

private:
    void Load();

    std::string path_;
    bool loaded_ = false;
    ParsedProfile parsed_;
};
