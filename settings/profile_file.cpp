#include "settings/profile_file.h"

#include <cstdio>
#include <filesystem>

#include "common/file_bytes.h"
#include "platform/application.h"
#include "platform/file_system.h"

namespace {

constexpr size_t kMaxValue = 2047;  // what a 2048-byte buffer of the Windows functions holds

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// What the Windows functions hand back is a C string: a value ends at a NUL byte.
std::string until_nul(const std::string& s) { return s.substr(0, s.find('\0')); }

std::string value_of(const std::string& raw) {
    std::string v = trim(until_nul(raw));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    if (v.size() > kMaxValue) v.resize(kMaxValue);
    return v;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_break(const ProfileLine& line) { return line.next > line.end; }

std::string break_of(const std::string& bytes, const ProfileLine& line) {
    return bytes.substr(line.end, line.next - line.end);
}

// The line break of the file's first line that has one; CR LF, as the Windows functions write,
// for a file without any.
std::string first_break(const std::string& bytes) {
    size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos) return "\r\n";
    return bytes.compare(at, 2, "\r\n") == 0 ? "\r\n" : bytes.substr(at, 1);
}

// The break that ends the file's last line; empty when that line has none.
std::string last_break(const std::string& bytes) {
    if (bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r')) return std::string();
    if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) return "\r\n";
    return bytes.substr(bytes.size() - 1);
}

// Puts `text` as a line of its own after `line`. A last line without a break keeps that style:
// the break goes before the new line, which becomes the last one.
std::string insert_after(const std::string& bytes, const ProfileLine& line, const std::string& text) {
    if (!has_break(line)) return bytes.substr(0, line.end) + first_break(bytes) + text + bytes.substr(line.end);
    // The same break as the line before: a lone CR followed by an LF would join two lines.
    return bytes.substr(0, line.next) + text + break_of(bytes, line) + bytes.substr(line.next);
}

}  // namespace

std::string profile_with_value(const std::string& bytes, const std::string& section,
                               const std::string& key, const std::string& value) {
    const std::vector<ProfileLine> lines = parse_profile(bytes);
    const std::string key_line = key + "=" + value;

    size_t header = 0;
    while (header < lines.size() && !(lines[header].kind == ProfileLine::Section && same_name(lines[header].name, section)))
        ++header;
    if (header == lines.size()) {
        const std::string section_line = "[" + section + "]";
        if (bytes.empty()) return section_line + "\r\n" + key_line + "\r\n";
        const std::string last = last_break(bytes);
        if (last.empty()) {
            const std::string eol = first_break(bytes);
            return bytes + eol + section_line + eol + key_line;
        }
        return bytes + section_line + last + key_line + last;
    }

    // The reader takes the first section of the name and in it the first key of the name.
    size_t last_key = header;
    for (size_t i = header + 1; i < lines.size() && lines[i].kind != ProfileLine::Section; ++i) {
        if (lines[i].kind != ProfileLine::Key) continue;
        if (same_name(lines[i].name, key)) {
            size_t from = lines[i].value_begin;
            while (from < lines[i].end && is_blank(bytes[from])) ++from;
            return bytes.substr(0, from) + value + bytes.substr(lines[i].end);
        }
        last_key = i;
    }
    // After the last key, so that blank lines and comments before the next section stay with it.
    return insert_after(bytes, lines[last_key], key_line);
}

std::vector<ProfileLine> parse_profile(const std::string& bytes) {
    std::vector<ProfileLine> lines;
    size_t pos = 0;
    const size_t n = bytes.size();
    while (pos < n) {
        ProfileLine line;
        line.begin = pos;
        size_t end = pos;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        line.end = end;
        size_t next = end;
        if (next < n && bytes[next] == '\r') ++next;
        if (next < n && bytes[next] == '\n' && (next == end || bytes[next - 1] == '\r')) ++next;
        line.next = next;

        size_t s = pos;
        while (s < end && is_blank(bytes[s])) ++s;
        if (s < end && bytes[s] == '[') {
            size_t close = end;  // the last "]" of the line, searched within the line only
            while (close > s && bytes[close - 1] != ']') --close;
            if (close > s + 1) {
                --close;
                line.kind = ProfileLine::Section;
                line.name = trim(until_nul(bytes.substr(s + 1, close - s - 1)));
            }
        } else if (s < end && bytes[s] != ';') {
            size_t eq = s;
            while (eq < end && bytes[eq] != '=') ++eq;
            if (eq < end) {
                line.kind = ProfileLine::Key;
                line.name = trim(until_nul(bytes.substr(s, eq - s)));
                line.value_begin = eq + 1;
                line.value = value_of(bytes.substr(eq + 1, end - eq - 1));
            }
        }
        // Blank lines, comments and other text matter to no reader or writer; leaving them out
        // keeps a file of a million empty lines from costing a million records.
        if (line.kind != ProfileLine::Other) lines.push_back(std::move(line));
        pos = next;
    }
    return lines;
}

bool parse_int32(const std::string& text, std::int32_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    // Accumulate the magnitude; one past the largest positive value is allowed for the minimum.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = base == 16 ? hex_digit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > limit) return false;
    }
    out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                   : static_cast<std::int32_t>(value);
    return true;
}

void ProfileFile::Load() {
    if (loaded_) return;
    loaded_ = true;
    read_file_bytes(path_, bytes_);
    lines_ = parse_profile(bytes_);
}

bool find_profile_value(const std::vector<ProfileLine>& lines, const std::string& section,
                        const std::string& key, std::string& value) {
    bool in_section = false;
    bool section_seen = false;
    for (const ProfileLine& line : lines) {
        if (line.kind == ProfileLine::Section) {
            if (in_section) return false;  // only the first section of that name is read
            in_section = same_name(line.name, section) && !section_seen;
            section_seen = section_seen || in_section;
        } else if (in_section && line.kind == ProfileLine::Key && same_name(line.name, key)) {
            value = line.value;
            return true;
        }
    }
    return false;
}

bool ProfileFile::Find(const std::string& section, const std::string& key, std::string& value) {
    Load();
    return find_profile_value(lines_, section, key, value);
}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& default_value) {
    std::string value;
    return Find(section, key, value) ? value : default_value;
}

std::int32_t ProfileFile::ReadInteger(const std::string& section, const std::string& key,
                                      std::int32_t default_value) {
    std::string text;
    std::int32_t value = 0;
    if (!Find(section, key, text) || !parse_int32(text, value)) return default_value;
    return value;
}

void ProfileFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    WriteStrings({{section, key, value}});
}

void ProfileFile::WriteStrings(const std::vector<ProfileValue>& values) {
    const EIniFileException refused("Unable to write to " + path_);
    // The file as it is now, so that changes made to it since it was read survive.
    std::string current;
    if (!read_file_bytes(path_, current)) {
        // Only an absent file may be taken as empty; one that exists but cannot be read would
        // lose its content.
        std::error_code ec;
        if (std::filesystem::status(path_, ec).type() != std::filesystem::file_type::not_found) throw refused;
    }
    std::string updated = std::move(current);
    for (const ProfileValue& v : values) updated = profile_with_value(updated, v.section, v.key, v.value);
    if (!replace_file_content(path_, updated)) throw refused;
    bytes_ = std::move(updated);
    lines_ = parse_profile(bytes_);
    loaded_ = true;
}
