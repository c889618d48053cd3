// Names for the numbers that call and are called, from an address book file: the contacts that
// mail programs export as CSV (Outlook, Thunderbird, Google Contacts), or a vCard file (versions
// 3 and 4). The reader works on bytes fed in pieces and holds one record at a time; the book is
// a hash map from a number's key to its name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Reads an address book's bytes and hands over every name with each of its numbers. Which
// format it is, the first bytes tell: "BEGIN:VCARD" (after a byte order mark and blanks) is a
// vCard file, anything else CSV.
//
// CSV: the first row names the columns, separated by commas, semicolons or tabs (whichever the
// row holds most of); fields may be quoted, with doubled quotes inside and line breaks. The
// name is the full-name column ("Name", "Display Name", ...), else first, middle and last
// name, else the company; numbers come from every column whose head names a telephone
// ("Business Phone", "Mobile Number", "Phone 1 - Value", "Telefon privat", ...), Google's
// several numbers in one field (" ::: " between them) each on its own.
// vCard: FN (else N, else ORG) and every TEL, with folded lines, escaped characters and v4's
// "tel:" addresses.
//
// A name is UTF-8 when its bytes are, else taken as Windows-1252. What cannot be read is
// skipped and counted: a number holding letters or more than kMaxDigits digits, a record
// longer than kMaxRecord bytes, a card's numbers past kMaxRecord bytes of them, a row or card
// cut off by the end of the file. The work per byte is bounded: a row costs its own fields,
// whatever the header names.
class AddressBookReader {
public:
    using Sink = std::function<void(const std::string& name, const std::string& number)>;
    static constexpr std::size_t kMaxRecord = 256 * 1024;  // a CSV row, or a vCard line unfolded
    static constexpr std::size_t kMaxName = 100;           // bytes of a name kept; a notice has little room
    static constexpr std::size_t kMaxDigits = 20;

    // Reading stops after the record (a CSV row, a vCard line) at which `cancel`, when given,
    // turns true.
    explicit AddressBookReader(Sink sink, const std::atomic<bool>* cancel = nullptr);
    // The file's next bytes, in pieces of any size.
    void Feed(const char* data, std::size_t size);
    // The end of the file.
    void Finish();

    // Numbers and records that could not be read.
    std::size_t Skipped() const { return skipped_; }
    // The CSV file's first row names no name column or no number column: it is no contact
    // list, and nothing further of it is read.
    bool NoColumns() const { return no_columns_; }
    // Cancelled: nothing further is read.
    bool Stopped() const { return stopped_; }

private:
    enum class Format { Unknown, Csv, VCard };
    enum class Quote { FieldStart, Plain, Quoted, QuoteInQuoted };

    void Decide();
    void FeedCsv(const char* p, std::size_t n);
    void CsvHeader();
    void CsvRecordEnd(bool line_ended);
    void CsvRow(const std::vector<std::string>& fields);
    void FeedVCard(const char* p, std::size_t n);
    void VCardLine();
    void VCardLineRead();
    void VCardEnd();
    void Take(const std::string& name, const std::string& number);
    void RecordDone();

    Sink sink_;
    const std::atomic<bool>* cancel_;
    bool stopped_ = false;
    Format format_ = Format::Unknown;
    std::string start_;  // the first bytes, until the format is known
    std::size_t skipped_ = 0;
    bool no_columns_ = false;

    // CSV: the header row is kept whole until its separator is known.
    bool header_done_ = false;
    bool header_quoted_ = false;
    char separator_ = ',';
    std::size_t header_fields_ = 0;
    std::vector<bool> number_column_;  // by column: whether its head names a telephone
    int full_name_column_ = -1, first_column_ = -1, middle_column_ = -1, last_column_ = -1, company_column_ = -1;
    Quote quote_ = Quote::FieldStart;
    std::string field_;
    std::vector<std::string> fields_;
    std::size_t record_bytes_ = 0;
    bool record_too_long_ = false;
    bool after_cr_ = false;  // a CR ended the last row: an LF right after it belongs to it

    // vCard: the logical line being unfolded, and the card being read.
    std::string line_;
    bool line_ended_ = false;  // its line break came; the next byte tells whether it goes on
    bool line_too_long_ = false;
    bool vcard_after_cr_ = false;
    bool in_card_ = false;
    std::string card_fn_, card_n_, card_org_;
    bool card_name_lost_ = false;  // its FN line was too long to keep
    std::vector<std::string> card_numbers_;
    std::size_t card_number_bytes_ = 0;  // bounded as a record is
};

// The names of a book by number. A number is found under its key (made by the function the book
// is given, the same for the book's numbers and for the numbers asked about), so every way of
// writing one number finds the same name; the first name the file gives a number keeps it.
class AddressBook {
public:
    using KeyOf = std::function<std::string(const std::string& number)>;
    // More numbers than a desk's book holds: the rest are skipped, so memory stays bounded.
    static constexpr std::size_t kMaxNumbers = 300000;

    explicit AddressBook(KeyOf key_of) : key_of_(std::move(key_of)) {}
    // Adds `name` (in the platform's text bytes) for `number`; false when the number gives no
    // key or the book is full. A number already in the book keeps its first name.
    bool Add(const std::string& name, const std::string& number);
    // The name for `number` in whatever form it comes; "" for none.
    const std::string& NameFor(const std::string& number) const;
    std::size_t Numbers() const { return index_.size(); }

private:
    KeyOf key_of_;
    std::unordered_map<std::string, std::uint32_t> index_;  // key -> names_
    std::vector<std::string> names_;                         // each contact's name once
};

// What reading a book's file gave.
struct AddressBookLoad {
    std::shared_ptr<AddressBook> book;  // never null
    bool readable = false;              // the file could be opened and read
    bool no_columns = false;            // a CSV file without name or number columns
    bool not_a_file = false;            // something else stands there (a FIFO, a device, a folder)
    std::size_t skipped = 0;            // numbers and records skipped, full book included
};

// Reads the book at `path` with its keys made by `key_of`, in pieces; stops early, with what it
// has, once `cancel` (when given) turns true. Only a regular file is opened: a FIFO or a device
// would hold the reading for good.
AddressBookLoad load_address_book(const std::string& path, AddressBook::KeyOf key_of,
                                  const std::atomic<bool>* cancel = nullptr);

// The event log's line for a reading: "Address book PATH: N numbers, M skipped", or what kept it
// from being read.
std::string address_book_log_line(const std::string& path, const AddressBookLoad& load);
