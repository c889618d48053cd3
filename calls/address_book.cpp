#include "calls/address_book.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "common/text.h"

namespace {

// So many first bytes decide the format: a byte order mark, some blank lines, "BEGIN:VCARD".
constexpr std::size_t kFormatBytes = 64;
constexpr std::size_t kReadPiece = 64 * 1024;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = lower(c);
    return out;
}

bool starts_with_nocase(const std::string& s, std::size_t at, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i)
        if (at + i >= s.size() || lower(s[at + i]) != lower(prefix[i])) return false;
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A field's text in UTF-8: as it is when it is UTF-8, else read as Windows-1252.
std::string as_utf8(const std::string& bytes) { return valid_utf8(bytes) ? bytes : utf8_from_cp1252(bytes); }

// A name as a notice shows it: in UTF-8, on one line, blanks run together, at most kMaxName
// bytes cut at a character's start.
std::string clean_name(const std::string& bytes) {
    const std::string text = as_utf8(bytes);
    std::string out;
    for (char c : text) {
        const bool space = static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ';
        if (space) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.size() > AddressBookReader::kMaxName) {
        std::size_t cut = AddressBookReader::kMaxName;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    return out;
}

// Whether `s` reads as a telephone number: an optional leading "+", digits (1 to kMaxDigits),
// and between them only blanks (the no-break space too) and "-", "/", ".", "(", ")".
bool number_text(const std::string& s) {
    std::size_t digits = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '+') {
            if (digits > 0) return false;
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) {
            ++i;
        } else if (!(c == ' ' || c == '\t' || c == 0xA0 || c == '-' || c == '/' || c == '.' || c == '(' ||
                     c == ')')) {
            return false;
        }
    }
    return digits >= 1 && digits <= AddressBookReader::kMaxDigits;
}

// The heads of the columns, compared in lower case. Outlook, Thunderbird and Google write them
// in the language of the program that exported them; English and German are known here.
const char* const kFullNameHeads[] = {"name", "display name", "full name", "anzeigename",
                                      "vollst\xC3\xA4ndiger name"};
const char* const kFirstNameHeads[] = {"first name", "given name", "vorname"};
const char* const kMiddleNameHeads[] = {"middle name", "additional name", "weitere vornamen", "zweiter vorname"};
const char* const kLastNameHeads[] = {"last name", "family name", "nachname"};
const char* const kCompanyHeads[] = {"company", "organization", "organization name", "organization 1 - name",
                                     "firma", "organisation"};
// A column holds numbers when its head holds one of these words ("Business Phone", "Mobile
// Number", "Phone 1 - Value", "Tel. dienstlich", "Mobiltelefon", "Fax geschäftlich") and is not
// one of Google's columns for a number's kind ("Phone 1 - Label", "Phone 1 - Type").
const char* const kNumberWords[] = {"phone", "mobile", "fax", "pager", "telefon", "tel.", "mobil",
                                    "handy", "callback", "isdn"};

template <std::size_t N>
bool head_is(const std::string& head, const char* const (&heads)[N]) {
    return std::find(std::begin(heads), std::end(heads), head) != std::end(heads);
}

bool number_head(const std::string& head) {
    const auto ends_with = [&](const char* tail) {
        const std::string t = tail;
        return head.size() >= t.size() && head.compare(head.size() - t.size(), t.size(), t) == 0;
    };
    if (ends_with("label") || ends_with("type")) return false;
    for (const char* word : kNumberWords)
        if (head.find(word) != std::string::npos) return true;
    return false;
}

// A vCard value with its escapes taken out: "\," "\;" "\\" and "\n" (a line break, which a
// name shows as a blank).
std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 'n' || next == 'N' ? ' ' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The parts of a structured vCard value (N, ORG), split at the semicolons that are not escaped.
std::vector<std::string> components(const std::string& value) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            parts.back() += value.substr(i, 2);
            ++i;
        } else if (value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    for (std::string& p : parts) p = trimmed(unescaped(p));
    return parts;
}

std::string joined(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

}  // namespace

AddressBookReader::AddressBookReader(Sink sink, const std::atomic<bool>* cancel)
    : sink_(std::move(sink)), cancel_(cancel) {}

void AddressBookReader::RecordDone() {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) stopped_ = true;
}

void AddressBookReader::Feed(const char* data, std::size_t size) {
    if (no_columns_ || stopped_ || size == 0) return;
    if (format_ == Format::Unknown) {
        const std::size_t take = std::min(size, kFormatBytes - std::min(kFormatBytes, start_.size()));
        start_.append(data, take);
        data += take;
        size -= take;
        if (start_.size() < kFormatBytes) return;
        Decide();
    }
    if (format_ == Format::Csv) FeedCsv(data, size);
    else FeedVCard(data, size);
}

// The first bytes, without a byte order mark, go to the format they show.
void AddressBookReader::Decide() {
    std::string first;
    first.swap(start_);
    if (first.compare(0, 3, "\xEF\xBB\xBF") == 0) first.erase(0, 3);
    std::size_t at = 0;
    while (at < first.size() && (blank(first[at]) || first[at] == '\r' || first[at] == '\n')) ++at;
    format_ = starts_with_nocase(first, at, "BEGIN:VCARD") ? Format::VCard : Format::Csv;
    if (format_ == Format::Csv) FeedCsv(first.data(), first.size());
    else FeedVCard(first.data(), first.size());
}

void AddressBookReader::Finish() {
    if (format_ == Format::Unknown) {
        if (start_.empty()) return;
        Decide();
    }
    if (no_columns_ || stopped_) return;
    if (format_ == Format::Csv) {
        // A file of its header alone names its columns all the same.
        if (!header_done_) {
            CsvHeader();
            return;
        }
        // A file that ends inside quotes was cut off in the middle of a row.
        if (quote_ == Quote::Quoted) {
            ++skipped_;
            return;
        }
        if (!field_.empty() || !fields_.empty() || quote_ != Quote::FieldStart || record_too_long_) CsvRecordEnd(false);
        return;
    }
    if (!line_.empty() || line_too_long_) VCardLine();
    // A card without its END line was cut off: its last number may be too.
    if (in_card_) ++skipped_;
}

// --- CSV ---

void AddressBookReader::FeedCsv(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n && !no_columns_ && !stopped_; ++i) {
        const char c = p[i];
        if (after_cr_) {
            after_cr_ = false;
            if (c == '\n') continue;
        }
        if (!header_done_) {
            // The header row whole, as it stands: its separator is the one it holds most of.
            const bool ends = !header_quoted_ && (c == '\n' || c == '\r');
            if (c == '"') header_quoted_ = !header_quoted_;
            if (!ends) {
                field_ += c;
                if (field_.size() > kMaxRecord) no_columns_ = true;
                continue;
            }
            after_cr_ = c == '\r';
            CsvHeader();
            continue;
        }
        if (++record_bytes_ > kMaxRecord && !record_too_long_) {
            record_too_long_ = true;
            field_.clear();
            fields_.clear();
        }
        switch (quote_) {
        case Quote::FieldStart:
            if (c == '"') {
                quote_ = Quote::Quoted;
                continue;
            }
            quote_ = Quote::Plain;
            [[fallthrough]];
        case Quote::Plain:
            if (c == separator_) {
                if (!record_too_long_) fields_.push_back(std::move(field_));
                field_.clear();
                quote_ = Quote::FieldStart;
            } else if (c == '\n' || c == '\r') {
                after_cr_ = c == '\r';
                CsvRecordEnd(true);
            } else if (!record_too_long_) {
                field_ += c;
            }
            continue;
        case Quote::Quoted:
            if (c == '"') quote_ = Quote::QuoteInQuoted;
            else if (!record_too_long_) field_ += c;
            continue;
        case Quote::QuoteInQuoted:
            if (c == '"') {  // a doubled quote stands for one
                if (!record_too_long_) field_ += c;
                quote_ = Quote::Quoted;
            } else if (c == separator_) {
                if (!record_too_long_) fields_.push_back(std::move(field_));
                field_.clear();
                quote_ = Quote::FieldStart;
            } else if (c == '\n' || c == '\r') {
                after_cr_ = c == '\r';
                CsvRecordEnd(true);
            } else {  // text after the closing quote: kept, as spreadsheets do
                if (!record_too_long_) field_ += c;
                quote_ = Quote::Plain;
            }
            continue;
        }
    }
}

void AddressBookReader::CsvHeader() {
    header_done_ = true;
    std::string row;
    row.swap(field_);
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (char c : row) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == ',') ++commas;
        else if (!quoted && c == ';') ++semicolons;
        else if (!quoted && c == '\t') ++tabs;
    }
    separator_ = semicolons > commas && semicolons >= tabs ? ';' : tabs > commas ? '\t' : ',';
    // The row's fields as any other row's.
    std::vector<std::string> heads;
    std::string head;
    quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (c == '"') {
            if (quoted && i + 1 < row.size() && row[i + 1] == '"') {
                head += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == separator_ && !quoted) {
            heads.push_back(head);
            head.clear();
        } else {
            head += c;
        }
    }
    heads.push_back(head);
    header_fields_ = heads.size();
    number_column_.assign(heads.size(), false);
    bool numbers = false;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const std::string h = lowered(trimmed(as_utf8(heads[i])));
        const int col = static_cast<int>(i);
        if (head_is(h, kFullNameHeads) && full_name_column_ < 0) full_name_column_ = col;
        else if (head_is(h, kFirstNameHeads) && first_column_ < 0) first_column_ = col;
        else if (head_is(h, kMiddleNameHeads) && middle_column_ < 0) middle_column_ = col;
        else if (head_is(h, kLastNameHeads) && last_column_ < 0) last_column_ = col;
        else if (head_is(h, kCompanyHeads) && company_column_ < 0) company_column_ = col;
        else if (number_head(h)) number_column_[i] = numbers = true;
    }
    const bool named = full_name_column_ >= 0 || first_column_ >= 0 || last_column_ >= 0 || company_column_ >= 0;
    if (!named || !numbers) no_columns_ = true;
}

void AddressBookReader::CsvRecordEnd(bool line_ended) {
    if (!record_too_long_) fields_.push_back(std::move(field_));
    field_.clear();
    std::vector<std::string> fields;
    fields.swap(fields_);
    const bool too_long = record_too_long_;
    quote_ = Quote::FieldStart;
    record_bytes_ = 0;
    record_too_long_ = false;
    if (too_long) {
        ++skipped_;
    } else if (!line_ended && fields.size() < header_fields_) {
        // A last row without its line break and short of fields was cut off by the end of the file.
        ++skipped_;
    } else {
        CsvRow(fields);
    }
    RecordDone();
}

void AddressBookReader::CsvRow(const std::vector<std::string>& fields) {
    const auto field = [&](int col) { return col >= 0 && col < static_cast<int>(fields.size()) ? fields[col] : std::string(); };
    std::string name = clean_name(field(full_name_column_));
    if (name.empty())
        name = clean_name(joined({trimmed(field(first_column_)), trimmed(field(middle_column_)), trimmed(field(last_column_))}));
    if (name.empty()) name = clean_name(field(company_column_));
    // The row's own fields, not the header's number columns: a header may name thousands of
    // them, and every short row would cost them all.
    const std::size_t columns = std::min(fields.size(), number_column_.size());
    for (std::size_t col = 0; col < columns; ++col) {
        if (!number_column_[col]) continue;
        const std::string& value = fields[col];
        // Google writes several numbers of one kind into one field.
        for (std::size_t at = 0; at <= value.size();) {
            std::size_t end = value.find(":::", at);
            if (end == std::string::npos) end = value.size();
            const std::string number = trimmed(value.substr(at, end - at));
            at = end + 3;
            if (number.empty()) continue;
            if (!number_text(number)) ++skipped_;
            else if (!name.empty()) Take(name, number);
        }
    }
}

// --- vCard ---

void AddressBookReader::FeedVCard(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n && !stopped_; ++i) {
        const char c = p[i];
        if (vcard_after_cr_) {
            vcard_after_cr_ = false;
            if (c == '\n') continue;
        }
        if (line_ended_) {
            line_ended_ = false;
            // A line that starts with a blank goes on with the one before (folding).
            if (blank(c)) continue;
            VCardLine();
        }
        if (c == '\r' || c == '\n') {
            vcard_after_cr_ = c == '\r';
            line_ended_ = true;
            continue;
        }
        if (line_.size() < kMaxRecord) line_ += c;
        else line_too_long_ = true;
    }
}

void AddressBookReader::VCardLine() {
    VCardLineRead();
    RecordDone();
}

void AddressBookReader::VCardLineRead() {
    std::string line;
    line.swap(line_);
    const bool too_long = line_too_long_;
    line_too_long_ = false;
    // NAME;PARAM=...;PARAM="...":value, with an optional "group." before the name; the value
    // starts at the first colon outside quotes.
    std::size_t colon = std::string::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) {
        if (too_long && in_card_) ++skipped_;
        return;
    }
    std::size_t name_end = line.find(';');
    if (name_end == std::string::npos || name_end > colon) name_end = colon;
    std::string name = lowered(line.substr(0, name_end));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
    const std::string value = line.substr(colon + 1);

    if (name == "begin" && lowered(trimmed(value)) == "vcard") {
        // A card that never ended was cut off.
        if (in_card_) ++skipped_;
        in_card_ = true;
        card_fn_.clear();
        card_n_.clear();
        card_org_.clear();
        card_name_lost_ = false;
        card_numbers_.clear();
        card_number_bytes_ = 0;
        return;
    }
    if (!in_card_) return;
    if (name == "end" && lowered(trimmed(value)) == "vcard") {
        VCardEnd();
        return;
    }
    if (too_long) {
        // A photo or a note may be long; a name or number that long is no name or number.
        if (name == "fn") card_name_lost_ = true;
        if (name == "tel" || name == "fn") ++skipped_;
        return;
    }
    if (name == "fn") {
        card_fn_ = unescaped(value);
    } else if (name == "n") {
        const std::vector<std::string> n = components(value);  // family; given; additional; ...
        const auto part = [&](std::size_t i) { return i < n.size() ? n[i] : std::string(); };
        card_n_ = joined({part(1), part(2), part(0)});
    } else if (name == "org") {
        card_org_ = components(value).front();
    } else if (name == "tel") {
        std::string number = trimmed(value);
        if (starts_with_nocase(number, 0, "tel:")) {
            number.erase(0, 4);
            number = number.substr(0, number.find(';'));  // ";ext=..." and other parameters
        }
        number = trimmed(number);
        // A card is held until its END line: its numbers are bounded as one record is, or a
        // file of one card with endless TEL lines would be held whole.
        if (card_number_bytes_ + number.size() > kMaxRecord) {
            ++skipped_;
            return;
        }
        card_number_bytes_ += number.size() + 1;
        card_numbers_.push_back(std::move(number));
    }
}

void AddressBookReader::VCardEnd() {
    in_card_ = false;
    std::string name = card_name_lost_ ? std::string() : clean_name(card_fn_);
    if (name.empty() && !card_name_lost_) name = clean_name(card_n_);
    if (name.empty() && !card_name_lost_) name = clean_name(card_org_);
    for (const std::string& number : card_numbers_) {
        if (number.empty()) continue;
        if (!number_text(number)) ++skipped_;
        else if (!name.empty()) Take(name, number);
    }
}

void AddressBookReader::Take(const std::string& name, const std::string& number) { sink_(name, number); }

// --- the book ---

bool AddressBook::Add(const std::string& name, const std::string& number) {
    if (index_.size() >= kMaxNumbers) return false;
    std::string key = key_of_(number);
    if (key.empty()) return false;
    // A contact's numbers come one after the other: its name is kept once.
    const bool new_name = names_.empty() || names_.back() != name;
    const auto added = index_.try_emplace(std::move(key), static_cast<std::uint32_t>(names_.size() - (new_name ? 0 : 1)));
    if (added.second && new_name) names_.push_back(name);
    return true;
}

const std::string& AddressBook::NameFor(const std::string& number) const {
    static const std::string none;
    if (index_.empty()) return none;
    const auto it = index_.find(key_of_(number));
    return it == index_.end() ? none : names_[it->second];
}

AddressBookLoad load_address_book(const std::string& path, AddressBook::KeyOf key_of, const std::atomic<bool>* cancel) {
    AddressBookLoad load;
    load.book = std::make_shared<AddressBook>(std::move(key_of));
    AddressBook& book = *load.book;
    std::size_t refused = 0;
    AddressBookReader reader(
        [&](const std::string& name, const std::string& number) {
            if (!book.Add(native_from_utf8(name), number)) ++refused;
        },
        cancel);
    if (path.empty()) return load;
    // Opening a FIFO waits for a writer, and reading a device may never end.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        load.not_a_file = true;
        return load;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return load;
    std::vector<char> piece(kReadPiece);
    bool failed = false;
    for (;;) {
        if (cancel && cancel->load()) break;
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), f);
        if (got > 0) reader.Feed(piece.data(), got);
        if (reader.NoColumns() || reader.Stopped()) break;
        if (got < piece.size()) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    std::fclose(f);
    reader.Finish();
    load.readable = !failed;
    load.no_columns = reader.NoColumns();
    load.skipped = reader.Skipped() + refused;
    return load;
}

std::string address_book_log_line(const std::string& path, const AddressBookLoad& load) {
    if (load.not_a_file) return "Address book " + path + " is not a regular file";
    if (!load.readable) return "Address book " + path + " cannot be read";
    if (load.no_columns) return "Address book " + path + ": no name and number columns";
    return "Address book " + path + ": " + std::to_string(load.book->Numbers()) + " numbers, " +
           std::to_string(load.skipped) + " skipped";
}
