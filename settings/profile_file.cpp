#include "settings/profile_file.h"

#include <cstdio>
#include <cstring>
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

// Where a line's parts stand; what a ProfileLine holds, without copying any bytes.
struct LineShape {
    ProfileLine::Kind kind = ProfileLine::Other;
    size_t begin = 0, end = 0, next = 0;
    size_t name_begin = 0, name_end = 0;  // the name, cut at a NUL and trimmed
    size_t value_begin = 0;
};

// The name between `from` and `to`: what the Windows functions see is a C string, trimmed.
void set_name(const std::string& bytes, size_t from, size_t to, LineShape& line) {
    const char* nul = static_cast<const char*>(std::memchr(bytes.data() + from, '\0', to - from));
    if (nul) to = static_cast<size_t>(nul - bytes.data());
    while (from < to && is_blank(bytes[from])) ++from;
    while (to > from && is_blank(bytes[to - 1])) --to;
    line.name_begin = from;
    line.name_end = to;
}

LineShape shape_at(const std::string& bytes, size_t pos) {
    LineShape line;
    const size_t n = bytes.size();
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
            line.kind = ProfileLine::Section;
            set_name(bytes, s + 1, close - 1, line);
        }
    } else if (s < end && bytes[s] != ';') {
        size_t eq = s;
        while (eq < end && bytes[eq] != '=') ++eq;
        if (eq < end) {
            line.kind = ProfileLine::Key;
            set_name(bytes, s, eq, line);
            line.value_begin = eq + 1;
        }
    }
    return line;
}

bool has_name(const std::string& bytes, const LineShape& line, const std::string& name) {
    if (line.name_end - line.name_begin != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (lower(bytes[line.name_begin + i]) != lower(name[i])) return false;
    return true;
}

constexpr std::uint64_t kSectionFlag = 1u << 15;
constexpr std::uint64_t kHashBits = kSectionFlag - 1;

// FNV-1a of the lower-case name, folded to the bits an index entry has room for.
std::uint64_t name_hash(const char* name, size_t size) {
    std::uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(lower(name[i]));
        h *= 16777619u;
    }
    return (h ^ (h >> 15)) & kHashBits;
}

std::uint64_t name_hash(const std::string& name) { return name_hash(name.data(), name.size()); }

bool has_break(const LineShape& line) { return line.next > line.end; }

std::string break_of(const std::string& bytes, const LineShape& line) {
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

// `bytes` with its range [from, to) replaced by the pieces, built in one allocation: a settings
// file may be megabytes long, and each write of a value copies it once.
std::string spliced(const std::string& bytes, size_t from, size_t to, const std::string& a,
                    const std::string& b = std::string(), const std::string& c = std::string()) {
    std::string out;
    out.reserve(bytes.size() - (to - from) + a.size() + b.size() + c.size());
    out.append(bytes, 0, from).append(a).append(b).append(c).append(bytes, to, std::string::npos);
    return out;
}

// Puts `text` as a line of its own after `line`. A last line without a break keeps that style:
// the break goes before the new line, which becomes the last one.
std::string insert_after(const std::string& bytes, const LineShape& line, const std::string& text) {
    if (!has_break(line)) return spliced(bytes, line.end, line.end, first_break(bytes), text);
    // The same break as the line before: a lone CR followed by an LF would join two lines.
    return spliced(bytes, line.next, line.next, text, break_of(bytes, line));
}

}  // namespace

std::string profile_with_value(const std::string& bytes, const std::string& section,
                               const std::string& key, const std::string& value) {
    const std::string key_line = key + "=" + value;
    const size_t n = bytes.size();

    // The reader takes the first section of the name and in it the first key of the name.
    size_t pos = 0;
    LineShape last_key;
    bool found = false;
    while (pos < n && !found) {
        last_key = shape_at(bytes, pos);
        found = last_key.kind == ProfileLine::Section && has_name(bytes, last_key, section);
        pos = last_key.next;
    }
    if (!found) {
        const std::string section_line = "[" + section + "]";
        if (bytes.empty()) return section_line + "\r\n" + key_line + "\r\n";
        const std::string last = last_break(bytes);
        if (last.empty()) {
            const std::string eol = first_break(bytes);
            return spliced(bytes, n, n, eol + section_line, eol, key_line);
        }
        return spliced(bytes, n, n, section_line + last, key_line, last);
    }

    while (pos < n) {
        const LineShape line = shape_at(bytes, pos);
        if (line.kind == ProfileLine::Section) break;
        if (line.kind == ProfileLine::Key) {
            if (has_name(bytes, line, key)) {
                size_t from = line.value_begin;
                while (from < line.end && is_blank(bytes[from])) ++from;
                return spliced(bytes, from, line.end, value);
            }
            last_key = line;
        }
        pos = line.next;
    }
    // After the last key, so that blank lines and comments before the next section stay with it.
    return insert_after(bytes, last_key, key_line);
}

ParsedProfile::ParsedProfile(std::string bytes) : bytes_(std::move(bytes)) {
    // Counted first, so that the index is made once at its final size.
    size_t count = 0;
    for (size_t pos = 0; pos < bytes_.size();) {
        const LineShape line = shape_at(bytes_, pos);
        if (line.kind != ProfileLine::Other) ++count;
        pos = line.next;
    }
    index_.reserve(count);
    for (size_t pos = 0; pos < bytes_.size();) {
        const LineShape line = shape_at(bytes_, pos);
        if (line.kind != ProfileLine::Other)
            index_.push_back(static_cast<std::uint64_t>(line.begin) << 16 |
                             (line.kind == ProfileLine::Section ? kSectionFlag : 0) |
                             name_hash(bytes_.data() + line.name_begin, line.name_end - line.name_begin));
        pos = line.next;
    }
}

ProfileLine ParsedProfile::Line(size_t i) const {
    const LineShape shape = shape_at(bytes_, static_cast<size_t>(index_[i] >> 16));
    ProfileLine line;
    line.kind = shape.kind;
    line.name = bytes_.substr(shape.name_begin, shape.name_end - shape.name_begin);
    if (shape.kind == ProfileLine::Key) line.value = value_of(bytes_.substr(shape.value_begin, shape.end - shape.value_begin));
    line.begin = shape.begin;
    line.end = shape.end;
    line.next = shape.next;
    line.value_begin = shape.value_begin;
    return line;
}

bool ParsedProfile::Find(const std::string& section, const std::string& key, std::string& value) const {
    const std::uint64_t section_entry = kSectionFlag | name_hash(section);
    const std::uint64_t key_entry = name_hash(key);
    const size_t n = index_.size();
    auto has = [&](size_t i, const std::string& name) {
        return has_name(bytes_, shape_at(bytes_, static_cast<size_t>(index_[i] >> 16)), name);
    };
    size_t i = 0;
    while (i < n && !((index_[i] & 0xFFFF) == section_entry && has(i, section))) ++i;
    for (++i; i < n && !(index_[i] & kSectionFlag); ++i) {
        if ((index_[i] & 0xFFFF) != key_entry || !has(i, key)) continue;
        const LineShape line = shape_at(bytes_, static_cast<size_t>(index_[i] >> 16));
        value = value_of(bytes_.substr(line.value_begin, line.end - line.value_begin));
        return true;
    }
    return false;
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
    std::string bytes;
    read_file_bytes(path_, bytes);
    parsed_ = ParsedProfile(std::move(bytes));
}

bool ProfileFile::Find(const std::string& section, const std::string& key, std::string& value) {
    Load();
    return parsed_.Find(section, key, value);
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
    parsed_ = ParsedProfile(std::move(updated));
    loaded_ = true;
}
