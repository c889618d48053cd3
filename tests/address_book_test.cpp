// The address book: what the reader takes from the files that contact programs export, what it
// skips, and how a number written any way finds its name.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "calls/address_book.h"
#include "capture/number_rules.h"
#include "test_support.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // name, number

// What one pass over a file gave: the entries in the order the reader handed them out, and the two
// reports taken from the reader after its end.
struct ReadResult {
    Entries entries;
    std::size_t skipped = 0;
    bool no_columns = false;
};

// The reader fed `bytes` in pieces of `piece` bytes.
ReadResult read_book(const std::string& bytes, std::size_t piece) {
    // The reader's callback writes into r by reference, so r is declared before the reader and
    // outlives it. A piece of 0 would never move the loop forward; the last piece is cut to the
    // bytes that are left, and an empty file goes straight to Finish without a Feed.
    ReadResult r;
    AddressBookReader reader([&](const std::string& name, const std::string& number) { r.entries.emplace_back(name, number); });
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    // Only here does the reader learn that no more bytes come: a last line without its line break
    // is still taken, and a card without its END is counted as skipped. The counts are therefore
    // read after this call, not before.
    reader.Finish();
    r.skipped = reader.Skipped();
    r.no_columns = reader.NoColumns();
    return r;
}

// One file and what must come of it. The last two fields have defaults, so a row about a faultless
// file stops after its entries.
struct BookRow {
    // Becomes the end of the test's name, so it must not be null, may hold only letters, digits
    // and underscores, and must be unique within its suite. number_with_letters can stand in both
    // CsvFaults and VCardFaults because the suite's prefix keeps them apart.
    const char* name;
    // The raw bytes, which need not be text. Bytes that include a NUL must be given with their
    // length, as the binary row does with 24, because a string built from a bare char pointer ends
    // at the first NUL.
    std::string file;
    Entries entries;
    std::size_t skipped = 0;
    bool no_columns = false;
};
// GoogleTest finds this by argument type and prints the name in place of the whole row, which can
// hold more than a megabyte.
void PrintTo(const BookRow& r, std::ostream* os) { *os << r.name; }

// Needs no state of its own: the four suites Csv, CsvFaults, VCard and VCardFaults all run the one
// test below with their own rows.
class ReadBook : public ::testing::TestWithParam<BookRow> {};

TEST_P(ReadBook, TakesNamesAndNumbers) {
    const BookRow& row = GetParam();
    // Whole, and a byte at a time: where the pieces of a file end must not matter.
    for (std::size_t piece : {row.file.size() + 1, std::size_t{1}, std::size_t{7}}) {
        const ReadResult r = read_book(row.file, piece);
        // Order counts as well as content: a person's numbers are expected in the order of the
        // file's columns or TEL lines.
        EXPECT_EQ(r.entries, row.entries) << "pieces of " << piece;
        // A bad number costs only itself: Anna's 0800 FLOWERS counts 1 while her mobile number in
        // the same row is still taken. A row that is too long or cut short counts 1 as a whole,
        // and a row lacking a name or a number counts nothing.
        EXPECT_EQ(r.skipped, row.skipped) << "pieces of " << piece;
        // Set when the header offers no name column or no number column. The rows below such a
        // header are not counted as skipped, so those cases expect 0 there.
        EXPECT_EQ(r.no_columns, row.no_columns) << "pieces of " << piece;
    }
}

// Sixteen columns, and a data row must put its commas to match. The title is left out of the name,
// and the fax number is taken like any other.
const std::string kOutlookHead =
    "Title,First Name,Middle Name,Last Name,Suffix,Company,Department,Job Title,Business Street,"
    "Business Phone,Business Phone 2,Home Phone,Mobile Phone,Business Fax,E-mail Address,E-mail Display Name\r\n";
// Has both the parts of a name and a display name; the row using it makes them differ, Robert
// Smith against Bob Smith, to show which one is taken.
const std::string kThunderbirdHead =
    "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone,Home Phone,"
    "Fax Number,Pager Number,Mobile Number,Organization\n";
// Each phone has a label column and a value column, and only the value may be read as a number.
// One value can hold several numbers parted by " ::: ", and each becomes an entry of its own.
const std::string kGoogleHead =
    "First Name,Middle Name,Last Name,Phonetic First Name,Nickname,File As,E-mail 1 - Label,E-mail 1 - Value,"
    "Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Organization Name,Organization Title\n";
// Gives the full name beside its parts, and says Type where the head above says Label.
const std::string kOldGoogleHead = "Name,Given Name,Additional Name,Family Name,Phone 1 - Type,Phone 1 - Value\n";
// Longer than the reader accepts for a row or a name, so what contains it is dropped and counted,
// unless it sits in a part the reader does not need. Defined before kPhotoLine, which is built
// from it when the program starts.
const std::string kMegabyte(1024 * 1024, 'x');

// Well-formed tables with comma, semicolon or tab between the fields. Names come out as UTF-8
// whatever the file used: the single byte FC in the German row becomes C3 BC. A line break inside
// quotes turns into a space, and a doubled quote into one. The literal with E4 is split in two
// because the f after it would otherwise be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Csv, ReadBook,
    ::testing::ValuesIn(std::vector<BookRow>{
        {"outlook_first_middle_last_and_every_phone",
         kOutlookHead + "Dr.,Alice,B.,Example,,Example Ltd,,,,+49 30 1234567,,030 7654321,0171 2345678,+49 30 1234568,"
                        "alice@example.com,Alice Example (alice@example.com)\r\n",
         {{"Alice B. Example", "+49 30 1234567"},
          {"Alice B. Example", "030 7654321"},
          {"Alice B. Example", "0171 2345678"},
          {"Alice B. Example", "+49 30 1234568"}}},
        {"outlook_company_without_a_person",
         kOutlookHead + ",,,,,Example Ltd,,,,030 1234560,,,,,,\r\n", {{"Example Ltd", "030 1234560"}}},
        {"thunderbird_display_name_wins",
         kThunderbirdHead + "Robert,Smith,Bob Smith,,bob@example.com,,,(030) 123-4567,,,,0171/2345678,Example\n",
         {{"Bob Smith", "(030) 123-4567"}, {"Bob Smith", "0171/2345678"}}},
        {"google_values_not_labels_and_several_in_one_field",
         kGoogleHead + "Carol,,Jones,,,,,,Mobile,+49 171 2345678 ::: +49 160 1234567,Work,030.1234567,,\n",
         {{"Carol Jones", "+49 171 2345678"}, {"Carol Jones", "+49 160 1234567"}, {"Carol Jones", "030.1234567"}}},
        {"old_google_full_name", kOldGoogleHead + "Dave Miller,Dave,,Miller,Home,030 111\n",
         {{"Dave Miller", "030 111"}}},
        {"german_outlook_semicolons_in_windows_1252",
         "Vorname;Nachname;Firma;Telefon gesch\xE4" "ftlich;Mobiltelefon\r\nJ\xFCrgen;M\xFCller;;030 1234567;\r\n",
         {{"J\xC3\xBCrgen M\xC3\xBCller", "030 1234567"}}},
        {"german_thunderbird_heads",
         "Vorname,Nachname,Anzeigename,Tel. dienstlich,Tel. privat,Mobil-Tel.-Nr.\n,,Eva Braun,030 1,,0171 2\n",
         {{"Eva Braun", "030 1"}, {"Eva Braun", "0171 2"}}},
        {"utf8_with_byte_order_mark",
         "\xEF\xBB\xBFName,Phone 1 - Value\nZo\xC3\xAB Fran\xC3\xA7ois,030 1234567\n",
         {{"Zo\xC3\xAB Fran\xC3\xA7ois", "030 1234567"}}},
        {"quotes_doubled_and_a_line_break_inside",
         "\"Name\",\"Mobile Phone\"\n\"Anna \"\"Nan\"\" Lee\r\nSales\",\"0171 2345678\"\n",
         {{"Anna \"Nan\" Lee Sales", "0171 2345678"}}},
        {"quoted_separator_in_a_name",
         "\"Name\";\"Mobile Phone\"\n\"Lee; Anna\";\"0171 2345678\"\n", {{"Lee; Anna", "0171 2345678"}}},
        {"tab_separated", "Name\tBusiness Phone\nAnna Lee\t030 1234567\n", {{"Anna Lee", "030 1234567"}}},
        {"mac_line_ends", "Name,Mobile\rAnna Lee,0171 2345678\rBen Ode,0171 3\r",
         {{"Anna Lee", "0171 2345678"}, {"Ben Ode", "0171 3"}}},
        {"no_break_space_and_joiners",
         "Name,Phone\nAnna Lee,+49\xC2\xA0(0)30/123-45.67\n", {{"Anna Lee", "+49\xC2\xA0(0)30/123-45.67"}}},
        {"last_line_without_its_line_break", "Name,Phone\nAnna Lee,0301234567", {{"Anna Lee", "0301234567"}}},
        {"header_alone", "Name,Phone\n", {}},
        {"empty_file", "", {}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// What is skipped and counted; the good rows around it still load.
INSTANTIATE_TEST_SUITE_P(
    CsvFaults, ReadBook,
    ::testing::ValuesIn(std::vector<BookRow>{
        {"number_with_letters", "Name,Phone,Mobile\nAnna Lee,0800 FLOWERS,0171 2345678\n",
         {{"Anna Lee", "0171 2345678"}}, 1},
        {"plus_inside_a_number", "Name,Phone\nAnna Lee,030+123\nBen Ode,030 4\n", {{"Ben Ode", "030 4"}}, 1},
        {"more_digits_than_a_number_has", "Name,Phone\nAnna Lee,012345678901234567890\nBen Ode,030 4\n",
         {{"Ben Ode", "030 4"}}, 1},
        {"a_row_of_a_megabyte", "Name,Phone\nAnna Lee,030 1\nBen " + kMegabyte + ",030 2\nCai Wu,030 3\n",
         {{"Anna Lee", "030 1"}, {"Cai Wu", "030 3"}}, 1},
        {"a_quoted_megabyte_with_line_breaks",
         "Name,Phone\n\"" + kMegabyte + "\n" + kMegabyte + "\",030 2\nCai Wu,030 3\n", {{"Cai Wu", "030 3"}}, 1},
        {"last_row_cut_short", "Name,Company,Phone\nAnna Lee,Example,030 1\nBen Ode,Exa", {{"Anna Lee", "030 1"}}, 1},
        {"file_ends_inside_quotes", "Name,Phone\nAnna Lee,030 1\n\"Ben Ode,030 2\n", {{"Anna Lee", "030 1"}}, 1},
        {"nameless_rows_are_no_fault", "Name,Phone\n,030 1\n\n,,,\nAnna Lee,\n", {}, 0},
        {"no_name_column", "Phone,Fax\n030 1,030 2\n", {}, 0, true},
        {"no_number_column", "Name,E-mail\nAnna Lee,anna@example.com\n", {}, 0, true},
        {"google_labels_are_no_numbers", "Name,Phone 1 - Label,Phone 1 - Type\nAnna Lee,Mobile,Mobile\n", {}, 0, true},
        {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0", 24) + kMegabyte, {}, 0,
         true},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// One line of over a megabyte in a property that gives neither name nor number. Its length must
// cost nothing, whereas a name of that length loses its card.
const std::string kPhotoLine = "PHOTO;ENCODING=b;TYPE=JPEG:" + kMegabyte + "\r\n";

// Unfolding removes the line break and exactly one blank or tab: of the two blanks before "Jones-"
// the second stays and parts the names. A tel: URI loses its scheme in either case and everything
// from ";ext=12" on. Without FN, the name is put together from N as given, middle and family name,
// so Ode;Ben;J.;Dr. gives "Ben J. Ode"; without N too, the first part of ORG serves.
INSTANTIATE_TEST_SUITE_P(
    VCard, ReadBook,
    ::testing::ValuesIn(std::vector<BookRow>{
        {"version_3",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Example;Alice;;;\r\nFN:Alice Example\r\nTEL;TYPE=WORK,VOICE:+49 30 "
         "1234567\r\nTEL;TYPE=CELL:0171 2345678\r\nEND:VCARD\r\n",
         {{"Alice Example", "+49 30 1234567"}, {"Alice Example", "0171 2345678"}}},
        {"version_4_tel_uri",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Bob Smith\nTEL;VALUE=uri;TYPE=\"voice,work\":tel:+1-212-555-0100;ext=12\n"
         "TEL;VALUE=uri:TEL:+49-30-1234567\nEND:VCARD\n",
         {{"Bob Smith", "+1-212-555-0100"}, {"Bob Smith", "+49-30-1234567"}}},
        {"folded_lines",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carol\r\n  Jones-\r\n\tMiller\r\nTEL:030\r\n 1234567\r\nEND:VCARD\r\n",
         {{"Carol Jones-Miller", "0301234567"}}},
        {"escapes_groups_and_lower_case",
         "begin:vcard\nversion:3.0\nfn:Lee\\, Anna\\nSales\nitem1.tel;type=pref:030 1\nend:vcard\n",
         {{"Lee, Anna Sales", "030 1"}}},
        {"name_from_n_then_org",
         "BEGIN:VCARD\nN:Ode;Ben;J.;Dr.;\nTEL:030 1\nEND:VCARD\nBEGIN:VCARD\nORG:Example Ltd;Sales\nTEL:030 2\nEND:VCARD\n",
         {{"Ben J. Ode", "030 1"}, {"Example Ltd", "030 2"}}},
        {"windows_1252_name", "BEGIN:VCARD\nFN:J\xFCrgen\nTEL:030 1\nEND:VCARD\n", {{"J\xC3\xBCrgen", "030 1"}}},
        {"byte_order_mark_and_blank_lines", "\xEF\xBB\xBF\r\n\r\nBEGIN:VCARD\nFN:Anna\nTEL:030 1\nEND:VCARD\n",
         {{"Anna", "030 1"}}},
        {"a_long_photo_is_no_fault",
         "BEGIN:VCARD\r\nFN:Anna\r\n" + kPhotoLine + "TEL:030 1\r\nEND:VCARD\r\n", {{"Anna", "030 1"}}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// A card gives its numbers only once its END line is reached. If the file ends first, or another
// BEGIN comes, the open card is dropped; each of those here holds one number and counts 1. TEL and
// FN lines outside a card are passed over uncounted.
INSTANTIATE_TEST_SUITE_P(
    VCardFaults, ReadBook,
    ::testing::ValuesIn(std::vector<BookRow>{
        {"card_cut_off_by_the_end",
         "BEGIN:VCARD\nFN:Anna\nTEL:030 1\nEND:VCARD\nBEGIN:VCARD\nFN:Ben\nTEL:030 2", {{"Anna", "030 1"}}, 1},
        {"card_without_end_before_the_next",
         "BEGIN:VCARD\nFN:Anna\nTEL:030 1\nBEGIN:VCARD\nFN:Ben\nTEL:030 2\nEND:VCARD\n", {{"Ben", "030 2"}}, 1},
        {"number_with_letters", "BEGIN:VCARD\nFN:Anna\nTEL:030 CALL ME\nTEL:030 1\nEND:VCARD\n", {{"Anna", "030 1"}}, 1},
        {"a_name_of_a_megabyte",
         "BEGIN:VCARD\nFN:" + kMegabyte + "\nTEL:030 1\nEND:VCARD\nBEGIN:VCARD\nFN:Ben\nTEL:030 2\nEND:VCARD\n",
         {{"Ben", "030 2"}}, 1},
        {"lines_outside_a_card", "BEGIN:VCARD\nFN:Anna\nEND:VCARD\nTEL:030 1\nFN:Ben\n", {}, 0},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadBookNames, AreOneLineAndCutAtACharacter) {
    // The single leading byte puts every two-byte ü at an odd offset, so a cut after an even
    // number of bytes splits one.
    std::string long_name = "a";
    for (int i = 0; i < 80; ++i) long_name += "\xC3\xBC";  // the limit falls inside a ü
    const ReadResult r = read_book("Name,Phone\n\"  Anna\t\tLee \r\n \",030 1\n\"" + long_name + "\",030 2\n", 3);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].first, "Anna Lee");
    // One byte less than the limit, since half a ü must not stay. With a limit of 10, say, the a
    // and four ü fill 9 bytes and a fifth would need 11, so 9 are kept. This holds while kMaxName
    // is even and below the 161 bytes of the name.
    EXPECT_EQ(r.entries[1].first, long_name.substr(0, AddressBookReader::kMaxName - 1));
}

// ------------------------------------------------------------------ finding names

const DialRules kGermany{"00", "49", "0", "0", 4};

// Numbers are compared by the key that caller_key makes under the German rules, not by their
// spelling, so one entry answers for the national and the international form alike.
AddressBook german_book() {
    AddressBook book([](const std::string& n) { return caller_key(n.c_str(), kGermany); });
    book.Add("Alice Example", "+49 30 1234567");
    book.Add("Bob Abroad", "+1 212 555 0100");
    book.Add("Reception", "201");
    book.Add("Second Alice", "030 1234567");  // the same number: the first name stays
    return book;
}

// A number as it might arrive and the name expected for it; an empty name means that the book has
// none.
struct FindRow {
    const char* name;
    std::string number;
    std::string found;
};
void PrintTo(const FindRow& r, std::ostream* os) { *os << r.name; }

class FindName : public ::testing::TestWithParam<FindRow> {};

TEST_P(FindName, InWhateverFormTheNumberComes) {
    const AddressBook book = german_book();
    EXPECT_EQ(book.NameFor(GetParam().number), GetParam().found);
}

// The first four rows spell one number in four ways and must all reach the same entry. The
// internal 201 is found only as it stands: +201 is a number abroad and 0201 a national one, so
// neither may borrow the name Reception.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FindName,
    ::testing::ValuesIn(std::vector<FindRow>{
        {"as_written", "+49 30 1234567", "Alice Example"},
        {"national", "030 1234567", "Alice Example"},
        {"with_00", "0049301234567", "Alice Example"},
        {"as_the_pbx_sends_it", "+49301234567", "Alice Example"},
        {"abroad_with_00", "0012125550100", "Bob Abroad"},
        {"internal", "201", "Reception"},
        {"internal_digits_abroad_are_another_number", "+201", ""},
        {"internal_digits_nationally_are_another_number", "0201", ""},
        {"unknown", "030 7654321", ""},
        {"no_digits", "anonymous", ""},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AddressBookLimits, AFullBookTakesNoMoreAndCountsThem) {
    // With the number itself as the key, each i takes a place of its own; numbers that shared a
    // key would not fill the book.
    AddressBook book([](const std::string& n) { return n; });
    // ASSERT ends the test at the first refusal, where EXPECT would report every further one.
    for (std::size_t i = 0; i < AddressBook::kMaxNumbers; ++i) ASSERT_TRUE(book.Add("A", std::to_string(i)));
    EXPECT_FALSE(book.Add("B", "x"));
    EXPECT_EQ(book.Numbers(), AddressBook::kMaxNumbers);
}

// A card is held until its END line: one card of endless TEL lines must not be held whole.
TEST(AddressBookLimits, ACardKeepsNoMoreNumbersThanARecordHolds) {
    const std::string tel = "TEL:030 1234567\r\n";  // 11 bytes of number, and one for its place
    // A thousand lines more than fit, at 12 bytes a number. The division rounds down: a limit of
    // 1200 bytes would hold 100 numbers, and the card would then have 1100 lines.
    const std::size_t lines = AddressBookReader::kMaxRecord / 12 + 1000;
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Lee\r\n";
    for (std::size_t i = 0; i < lines; ++i) card += tel;
    card += "END:VCARD\r\n";
    const ReadResult r = read_book(card, 64 * 1024);
    EXPECT_EQ(r.entries.size(), AddressBookReader::kMaxRecord / 12);
    // Each number beyond the limit is counted singly, so none vanishes unreported. The numbers are
    // all alike, which also shows that the reader passes repeats on and leaves them to the book.
    EXPECT_EQ(r.entries.size() + r.skipped, lines);
}

// ------------------------------------------------------------------ the file

AddressBook::KeyOf german_keys() {
    // Captures nothing, since kGermany lives as long as the program, so a book may keep this
    // function after the call returns.
    return [](const std::string& n) { return caller_key(n.c_str(), kGermany); };
}

TEST(AddressBookFile, LoadsAndTellsTheLogWhatItRead) {
    TempDir dir;
    const std::string path = dir / "contacts.csv";
    write_file(path, "Name,Phone\nAnna Lee,030 1234567\nBen Ode,030 CALL\nCai Wu,+49 30 7654321\n");
    const AddressBookLoad load = load_address_book(path, german_keys());
    EXPECT_TRUE(load.readable);
    // The file has 030 1234567. The lookup must go through the same key function as the loading
    // did, or the two spellings would not meet.
    EXPECT_EQ(load.book->NameFor("+4930 1234567"), "Anna Lee");
    EXPECT_EQ(load.book->NameFor("0307654321"), "Cai Wu");
    // The 2 is what the book holds; the 1 is Ben's number, which has letters in it.
    EXPECT_EQ(address_book_log_line(path, load), "Address book " + path + ": 2 numbers, 1 skipped");
}

TEST(AddressBookFile, TellsWhatKeptItFromBeingRead) {
    TempDir dir;
    const AddressBookLoad missing = load_address_book(dir / "missing.vcf", german_keys());
    EXPECT_FALSE(missing.readable);
    // The book is there, though empty, even when the file could not be read, so a caller can look
    // names up without testing the pointer first.
    EXPECT_EQ(missing.book->Numbers(), 0u);
    EXPECT_EQ(address_book_log_line(dir / "missing.vcf", missing), "Address book " + (dir / "missing.vcf") + " cannot be read");

    write_file(dir / "mail.csv", "Name,E-mail\nAnna Lee,anna@example.com\n");
    const AddressBookLoad mail = load_address_book(dir / "mail.csv", german_keys());
    EXPECT_TRUE(mail.no_columns);
    // Here the reason takes the place of the counts: "0 numbers, 0 skipped" would not tell the
    // user what is wrong with the file.
    EXPECT_EQ(address_book_log_line(dir / "mail.csv", mail),
              "Address book " + (dir / "mail.csv") + ": no name and number columns");
}

#ifndef _WIN32
// Opening a FIFO waits for a writer for good; a device may never end.
TEST(AddressBookFile, ReadsOnlyARegularFile) {
    TempDir dir;
    const std::string fifo = dir / "contacts.csv";
    // Without the FIFO the first path would simply be missing, which is another case with another
    // log line, so the test stops here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO carries the name of an ordinary address book, so the kind of file must decide and
    // not its ending. Nothing ever writes to it: a load that opened it and waited would hang the
    // test rather than fail it.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path()}) {
        const AddressBookLoad load = load_address_book(path, german_keys());
        EXPECT_TRUE(load.not_a_file) << path;
        EXPECT_FALSE(load.readable) << path;
        EXPECT_EQ(address_book_log_line(path, load), "Address book " + path + " is not a regular file");
    }
}
#endif

// The whole file fits one piece of the reading: the request to stop is heard after the record
// that was being read, not only between pieces.
TEST(AddressBookFile, StopsAfterTheRecordAtWhichItWasCancelled) {
    TempDir dir;
    write_file(dir / "contacts.csv", "Name,Phone\nAnna Lee,030 1234567\nBen Ode,030 7654321\nCai Wu,030 5550000\n");
    write_file(dir / "contacts.vcf", "BEGIN:VCARD\r\nFN:Anna Lee\r\nTEL:030 1234567\r\nEND:VCARD\r\n"
                                     "BEGIN:VCARD\r\nFN:Ben Ode\r\nTEL:030 7654321\r\nEND:VCARD\r\n");
    for (const char* name : {"contacts.csv", "contacts.vcf"}) {
        // A fresh flag for each file, because the key function leaves it set. It is declared
        // before the load, whose book may keep a function that refers to it.
        std::atomic<bool> cancel{false};
        // The settings change while the first number goes into the book.
        const auto key_then_cancel = [&cancel](const std::string& n) {
            // Runs inside the load, while the first record is being taken, so the moment of the
            // request is exact and needs no second thread.
            cancel = true;
            return caller_key(n.c_str(), kGermany);
        };
        const AddressBookLoad load = load_address_book(dir / name, key_then_cancel, &cancel);
        // Not 0, because the record in hand is finished, and not more, because the next one is not
        // begun. The CSV row and the card must behave alike.
        EXPECT_EQ(load.book->Numbers(), 1u) << name;
    }
}

TEST(AddressBookFile, StopsWhenCancelled) {
    TempDir dir;
    write_file(dir / "contacts.csv", "Name,Phone\nAnna Lee,030 1234567\n");
    // Set before the load begins, so not even the first record may go in; the test above covers a
    // request that comes midway.
    std::atomic<bool> cancel{true};
    const AddressBookLoad load = load_address_book(dir / "contacts.csv", german_keys(), &cancel);
    EXPECT_EQ(load.book->Numbers(), 0u);
}

}  // namespace
