// Callers' names from the address book and the look-up address, as the user meets them: the
// program on the headless desktop, its notices, its menu, the browser it opens, and the book
// read again when its file changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/recent_calls_form.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "test_support.h"
#include "tools/listener_process.h"

namespace {

using std::chrono::milliseconds;

// An em dash in UTF-8 between two blanks, as the notices set it before the phone's name.
const char kDash[] = " \xE2\x80\x94 ";
// German numbers: "+49 30 1234567", "0049 30 1234567" and "030 1234567" are one number.
const std::string kRules =
    "international_prefix=00\ncountry_code=49\nnational_prefix=0\noutside_line=0\ninternal_length=3\n";
// Bob's number contains letters and is skipped, which is why the log expects "1 numbers, 1
// skipped". Alice's number is in national form, so finding her by +49 or 0049 needs the rules
// above.
const std::string kBook = "First Name,Last Name,Company,Business Phone,Mobile Phone\r\n"
                          "Alice,Example,Example Ltd,030 1234567,\r\n"
                          "Bob,Ode,,,0800 CALL BOB\r\n";

// Builds the whole program around a temporary folder that holds its settings, log and address
// book, and lets each test act on it through the headless desktop. A test writes the book first
// and then calls Start(), which writes the settings, creates the application and the program and
// waits for the book. Results are read from outside: notices, log lines, menu items and opened
// addresses. The parameterised fixtures below derive from it.
class CallerNames : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_program(dir / "telquorin");
        use_clock(clock);
    }
    // The program holds on to the application it was built with, so it goes first. The listener is
    // destroyed later, with the fixture, and so is still there while the program shuts down.
    void TearDown() override {
        program.reset();
        app.reset();
    }

    // The program with `more` settings and, where `listener_options` are given, the listener as
    // its PBX with the session standing; returns once the address book was read.
    void Start(const std::string& more, const std::vector<std::string>* listener_options = nullptr) {
        // Used when no listener is asked for: watch_calls is left out and the host points at port
        // 1 on this machine.
        std::string pbx = "asterisk_host=127.0.0.1\nasterisk_port=1\n";
        // The pointer decides, not the content: null means no listener, while an empty vector
        // starts one with no options.
        if (listener_options) {
            // Started before the settings are written, because they have to name the port it
            // listens on.
            listener = std::make_unique<ListenerProcess>(manager_listener_exe(), dir.path(), *listener_options);
            pbx = "watch_calls=1\nasterisk_host=127.0.0.1\nasterisk_port=" + std::to_string(listener->port()) + "\n";
        }
        // `more` lands in the main section ahead of the number rules, so each line in it must end
        // with a line break and must not open a section. A missing break would join its last
        // setting to international_prefix.
        write_file(ini(), "[Zorvek]\n" + more + kRules + pbx + "user=dialer\nsecret=s3cret\ndebug=1\nlogfile=" + log() +
                              "\n[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n");
        ::chmod(ini().c_str(), 0600);
        app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        program = std::make_unique<Program>(*app);
        if (listener) {
            // The session's times are set before WatchCalls() is called, and the outcome wait
            // before any test dials.
            SessionTimes times;
            times.first_spread = milliseconds(0);
            RunningProgram->Session.SetTimes(times);
            RunningProgram->WatchCalls();
            RunningProgram->Call.outcome_wait = milliseconds(1500);
        }
        // A failed ASSERT leaves only Start(), not the test that called it, so the test's own
        // checks still run after it.
        ASSERT_TRUE(BookRead());
    }
    // Tells that no reading is under way, not that one took place. Tests that care which of the
    // two it was count the "Address book" lines in the log.
    bool BookRead() {
        return headless().PumpUntil([] { return !RunningProgram->ReadingAddressBook(); }, 10000);
    }
    std::string log() const { return dir / "Telquorin.log"; }
    std::string ini() const { return dir / "telquorin.INI"; }
    std::string book() const { return dir / "contacts.csv"; }
    // The texts of all notices so far, in the desktop's order, so that a test can compare the full
    // list and an extra notice fails it.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const auto& b : headless().balloons) out.push_back(b.text);
        return out;
    }
    // The log's lines that begin with `start`; a match further along a line does not count.
    std::vector<std::string> logged(const std::string& start) const {
        std::vector<std::string> lines;
        const std::string text = log_messages(log());
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            // A last line without a line break still counts: it ends at the text's end, and the
            // next start lies beyond it, which ends the loop.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            if (line.compare(0, start.size(), start) == 0) lines.push_back(line);
            at = end + 1;
        }
        return lines;
    }

    TempDir dir;
    FixedClock clock{2026, 12, 15, 8, 30};
    std::unique_ptr<ListenerProcess> listener;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<Program> program;  // goes before the application
};

// ---------------------------------------------------------------- the notices

struct IncomingRow {
    const char* name;
    // Four fields parted by "|": channel, caller's number, caller's name and how the call ends.
    // The name may be empty.
    std::string call;  // as the listener's --incoming takes it
    std::string language;
    std::vector<std::string> notices;
    // In English whatever the language setting: the German row expects "on Desk" here but "auf
    // Desk" in its notices.
    std::string logged;  // the log's Incoming line
};
void PrintTo(const IncomingRow& r, std::ostream* os) { *os << r.name; }

// CallerNames is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class IncomingName : public CallerNames, public ::testing::WithParamInterface<IncomingRow> {};

TEST_P(IncomingName, ShowsInTheRingingAndMissedNotices) {
    const IncomingRow& row = GetParam();
    const std::vector<std::string> options{"--incoming", row.call, "--incoming-after", "300"};
    // The book has to be there before Start(), which returns only when the reading is over.
    write_file(book(), kBook);
    Start("address_book=" + book() + "\nlanguage=" + row.language + "\n", &options);
    // Two notices are due, one for the ringing and one for the missed call. If they do not come in
    // time, the log is printed with the failure.
    ASSERT_TRUE(headless().PumpUntil([&] { return notices().size() >= 2; }, 10000)) << log_messages(log());
    EXPECT_EQ(notices(), row.notices);
    EXPECT_EQ(logged("Incoming"), std::vector<std::string>{row.logged});
    EXPECT_EQ(logged("Address book"), std::vector<std::string>{"Address book " + book() + ": 1 numbers, 1 skipped"});
}

// Names are matched on the international form: with 00, 49 and 0 as prefixes, both 0049301234567
// and the book's 030 1234567 come to +49301234567. The notice shows the number as it came in, not
// that form. 7654321 is not in the book, so there the PBX's name is used.
INSTANTIATE_TEST_SUITE_P(
    Calls, IncomingName,
    ::testing::ValuesIn(std::vector<IncomingRow>{
        {"book_name_wins_over_the_pbxs",
         "SIP/201|+49 30 1234567|EXAMPLE LTD|NOANSWER",
         "english",
         {std::string("Call from Alice Example, +49 30 1234567") + kDash + "on Desk",
          std::string("Missed call from Alice Example, +49 30 1234567") + kDash + "on Desk"},
         "Incoming +49 30 1234567 Alice Example on Desk"},
        {"pbx_name_where_the_book_has_none",
         "SIP/201|+49 30 7654321|Carol Jones|NOANSWER",
         "english",
         {std::string("Call from Carol Jones, +49 30 7654321") + kDash + "on Desk",
          std::string("Missed call from Carol Jones, +49 30 7654321") + kDash + "on Desk"},
         "Incoming +49 30 7654321 Carol Jones on Desk"},
        {"book_name_where_the_pbx_gives_none_in_german",
         "SIP/201|0049301234567||NOANSWER",
         "german",
         {std::string("Anruf von Alice Example, 0049301234567") + kDash + "auf Desk",
          std::string("Verpasster Anruf von Alice Example, 0049301234567") + kDash + "auf Desk"},
         "Incoming 0049301234567 Alice Example on Desk"},
    }),
    [](const auto& row) { return std::string(row.param.name); });

struct DialRow {
    const char* name;
    std::string language;
    std::string notice;
};
void PrintTo(const DialRow& r, std::ostream* os) { *os << r.name; }

class DialName : public CallerNames, public ::testing::WithParamInterface<DialRow> {};

// The field holds the number as it is dialled, outside line and all.
TEST_P(DialName, ShowsInTheCallingNotice) {
    // Empty but passed by address, so Start() still runs a listener, one without special options.
    const std::vector<std::string> options;
    write_file(book(), kBook);
    Start("address_book=" + book() + "\nlanguage=" + GetParam().language + "\n", &options);
    // Dialling waits until the log says that calls are watched, so the click meets a session that
    // is already up.
    ASSERT_TRUE(headless().PumpUntil([&] { return !logged("Watching calls").empty(); }, 10000));
    Form1->tel_selected = 1;
    Form1->tel_to = "00301234567";
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    // Must stop the test when there is no notice, since front() on an empty vector is undefined.
    ASSERT_FALSE(notices().empty());
    // Only the first notice is compared; others may follow as the call goes on.
    EXPECT_EQ(notices().front(), GetParam().notice);
}

INSTANTIATE_TEST_SUITE_P(Languages, DialName,
                         ::testing::ValuesIn(std::vector<DialRow>{
                             {"english", "english", "Calling Alice Example, 00301234567 from Desk"},
                             {"german", "german", "Rufe Alice Example, 00301234567 von Desk aus an"},
                         }),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------- reading the file again

TEST_F(CallerNames, TheBookIsReadAgainOnlyWhenItsFileChanged) {
    write_file(book(), kBook);
    Start("address_book=" + book() + "\nlanguage=english\n");
    // The book holds 030 1234567, so this also shows that the name is found by another way of
    // writing the number.
    EXPECT_EQ(program->NameFor("+49301234567"), "Alice Example");

    // With the file untouched no reading starts, and BookRead() alone would not show that; the
    // single log line does.
    program->CheckAddressBook();
    ASSERT_TRUE(BookRead());
    EXPECT_EQ(logged("Address book").size(), 1u) << "read again though nothing changed";

    // Other headings and other rows: the columns are worked out anew as well, with one Name column
    // in place of first and last name. 201 has the internal length of three digits and is found as
    // it stands.
    write_file(book(), "Name,Phone\nAlice Renamed,+49 30 1234567\nDan Wu,201\n");
    program->CheckAddressBook();
    ASSERT_TRUE(BookRead());
    EXPECT_EQ(program->NameFor("030 1234567"), "Alice Renamed");
    EXPECT_EQ(program->NameFor("201"), "Dan Wu");
    EXPECT_EQ(logged("Address book").back(), "Address book " + book() + ": 2 numbers, 0 skipped");

    // A vanished file counts as a change too. The names read before are dropped rather than kept,
    // and the user is told.
    std::remove(book().c_str());
    program->CheckAddressBook();
    ASSERT_TRUE(BookRead());
    EXPECT_EQ(program->NameFor("030 1234567"), "");
    EXPECT_EQ(logged("Address book").back(), "Address book " + book() + " cannot be read");
    // The complete list of notices, so this also shows that the two good readings before gave
    // none.
    EXPECT_EQ(notices(), std::vector<std::string>{"The address book " + book() +
                                                  " cannot be read, so callers show without its names. Check "
                                                  "address_book in " + ini() + "."});
}

TEST_F(CallerNames, AFileWithoutNameOrNumberColumnsIsToldAtStart) {
    // The file can be read and has a row, but neither heading stands for a name or a number, which
    // is a different message from a file that cannot be read.
    write_file(book(), "E-mail,Notes\nanna@example.com,hello\n");
    Start("address_book=" + book() + "\nlanguage=german\n");
    EXPECT_EQ(logged("Address book"), std::vector<std::string>{"Address book " + book() + ": no name and number columns"});
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the "f" and "e" of "fen" are hex digits.
    EXPECT_EQ(notices(), std::vector<std::string>{
                             "Das Adressbuch " + book() + " hat keine Spalten f\xC3\xBCr Namen und Telefonnummern und "
                             "liefert daher keine Namen. Pr\xC3\xBC" "fen Sie address_book in " + ini() + "."});
}

#ifndef _WIN32
// A FIFO in the book's place would hold the reading for good, and nothing would say why the
// names are missing.
TEST_F(CallerNames, AFifoInPlaceOfTheBookIsNotReadAndIsTold) {
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
    // Start() returning with its wait fulfilled shows that the program looked at the kind of file
    // first.
    ASSERT_EQ(::mkfifo(book().c_str(), 0600), 0);
    Start("address_book=" + book() + "\nlanguage=english\n");
    EXPECT_EQ(logged("Address book"), std::vector<std::string>{"Address book " + book() + " is not a regular file"});
    EXPECT_EQ(notices(), std::vector<std::string>{"The address book " + book() +
                                                  " is not a file (a pipe, a device or a folder stands there), so it "
                                                  "is not read and callers show without names. Check address_book "
                                                  "in " + ini() + "."});
}
#endif

TEST_F(CallerNames, WithoutABookNoNameAndNoReading) {
    // No address_book setting is no fault: nothing is read, nothing is logged and a number simply
    // has no name.
    Start("language=english\n");
    EXPECT_EQ(program->NameFor("030 1234567"), "");
    EXPECT_TRUE(logged("Address book").empty());
}

// ---------------------------------------------------------------- the look-up address

struct LookUpRow {
    const char* name;
    std::string lookup_url;  // as the file holds it
    std::string number;
    // Empty where no browser may be opened at all.
    std::vector<std::string> opened;
};
void PrintTo(const LookUpRow& r, std::ostream* os) { *os << r.name; }

class LookUp : public CallerNames, public ::testing::WithParamInterface<LookUpRow> {};

// Calls LookUp() directly, so no listener is needed. The notices must stay empty for every row,
// including those that open nothing: no number, no address or a refused scheme passes in silence.
TEST_P(LookUp, OpensTheAddressWithTheInternationalNumber) {
    Start("lookup_url=" + GetParam().lookup_url + "\n");
    program->LookUp(GetParam().number);
    EXPECT_EQ(headless().opened_urls, GetParam().opened);
    EXPECT_TRUE(notices().empty());
}

// $NUMBER marks where the number goes. It is put in percent-encoded, so its leading "+" arrives as
// %2B and not as the blank that a bare "+" means in a query.
const std::string kCrm = "https://crm.example.com/search?phone=$NUMBER";

// Traced by the rules: 030 1 loses its national 0 and gains 49, giving +49301; 001 212 555 0100
// loses 00 and becomes +12125550100; 201 has the internal length and stays unchanged. The
// placeholder is replaced wherever it stands, and an address without one is opened as it is.
INSTANTIATE_TEST_SUITE_P(
    Addresses, LookUp,
    ::testing::ValuesIn(std::vector<LookUpRow>{
        {"national", kCrm, "030 1234567", {"https://crm.example.com/search?phone=%2B49301234567"}},
        {"as_the_pbx_sends_it", kCrm, "+49301234567", {"https://crm.example.com/search?phone=%2B49301234567"}},
        {"abroad_with_00", kCrm, "001 212 555 0100", {"https://crm.example.com/search?phone=%2B12125550100"}},
        {"internal_stays_as_it_is", kCrm, "201", {"https://crm.example.com/search?phone=201"}},
        {"every_placeholder", "http://crm.local/$NUMBER/calls?n=$NUMBER", "030 1",
         {"http://crm.local/%2B49301/calls?n=%2B49301"}},
        {"no_placeholder", "https://crm.example.com/", "030 1", {"https://crm.example.com/"}},
        {"no_number", kCrm, "", {}},
        {"no_address", "", "030 1234567", {}},
        {"another_scheme_is_never_opened", "file:///etc/$NUMBER", "030 1234567", {}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CallerNames, ABrowserThatCannotBeOpenedIsTold) {
    Start("lookup_url=" + kCrm + "\nlanguage=english\n");
    // Makes the desktop refuse to open addresses. The notice then names the full address with the
    // number filled in, so the user can see what was tried.
    headless().open_url_fails = true;
    program->LookUp("030 1234567");
    EXPECT_EQ(notices(), std::vector<std::string>{
                             "The browser could not be opened for https://crm.example.com/search?phone=%2B49301234567. "
                             "Check lookup_url in " + ini() + " and the desktop's default browser."});
}

// Captions in menu order, so comparing them checks each item's place as well as its text.
std::vector<std::string> menu_captions() {
    std::vector<std::string> captions;
    for (TMenuItem* item : Form1->PopupMenu1->Items) captions.push_back(item->Caption());
    return captions;
}

TEST_F(CallerNames, TheMenuLooksUpTheLastCaller) {
    const std::vector<std::string> options{"--incoming", "SIP/201|+49 30 7654321||NOANSWER", "--incoming-after", "300"};
    Start("lookup_url=" + kCrm + "\nlanguage=english\n", &options);
    EXPECT_EQ(menu_captions(), (std::vector<std::string>{"ShowHide", "Dial", "Recent calls\xE2\x80\xA6", "Look up caller",
                                                         "Settings\xE2\x80\xA6", "Exit"}));
    // The item is there from the start but disabled, as there is no caller to look up yet.
    EXPECT_FALSE(Form1->TrayMenuLookUp->Enabled);
    // The first notice announces the ringing call, so the item has to be enabled by then and not
    // only when the call is over.
    ASSERT_TRUE(headless().PumpUntil([&] { return !notices().empty(); }, 10000));
    EXPECT_TRUE(Form1->TrayMenuLookUp->Enabled);
    headless().ChooseMenuItem(*Form1->TrayMenuLookUp);
    EXPECT_EQ(headless().opened_urls, std::vector<std::string>{"https://crm.example.com/search?phone=%2B49307654321"});
}

TEST_F(CallerNames, WithoutALookUpAddressTheMenuHasNoLookUpItem) {
    Start("language=german\n");
    // Searches for the item itself, not its caption, so the result does not depend on the
    // language.
    EXPECT_EQ(std::count(Form1->PopupMenu1->Items.begin(), Form1->PopupMenu1->Items.end(), Form1->TrayMenuLookUp), 0);
}

// A click on the notice of a call that comes in looks the caller up. The recent calls show the
// book's names and offer Look up for every row: a dialled number by the number as the user
// knows it, not with the outside line and prefixes the PBX needed.
TEST_F(CallerNames, TheNoticeAndTheRecentCallsLookUp) {
    write_file(book(), kBook);
    const std::vector<std::string> options{"--incoming", "SIP/201|+49 30 7654321||ANSWER", "--incoming-after", "300"};
    Start("address_book=" + book() + "\nlookup_url=" + kCrm + "\nlanguage=english\n", &options);
    // Waits for the answered call in the log, so the click comes after the call was picked up and
    // must still look the caller up.
    ASSERT_TRUE(headless().PumpUntil([&] { return !logged("Answered").empty(); }, 10000)) << log_messages(log());
    ASSERT_TRUE(headless().ClickNotice());
    EXPECT_EQ(headless().opened_urls, std::vector<std::string>{"https://crm.example.com/search?phone=%2B49307654321"});

    // Typed as the user knows it; the program adds the outside line, which is why the list below
    // shows 00301234567.
    headless().Type(*Form1->Edit1, "030 1234567");
    headless().Click(*Form1->Button2);
    ASSERT_TRUE(headless().PumpUntil([] { return !RunningProgram->Dialing(); }, 10000));
    RunningProgram->OpenRecentCalls();
    TRecentCallsForm& list = *RunningProgram->RecentForm;
    const auto& rows = headless().Shown(list.CallList->Handle())->rows;
    // The incoming call and the dialled one, newest first, so row 0 is the dialled call.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(0).at(2), "00301234567");  // as dialled
    EXPECT_EQ(rows.at(0).at(3), "Alice Example");
    EXPECT_EQ(std::count(list.RowMenu->Items.begin(), list.RowMenu->Items.end(), list.LookUpItem), 1);
    EXPECT_EQ(list.LookUpItem->Caption(), "Look up");
    // The right click picks the row that the menu item then acts on.
    headless().RightClickRow(*list.CallList, 0);
    headless().ChooseMenuItem(*list.LookUpItem);
    // The last address opened, since the notice's look-up is still in the list. Taking the listed
    // 00301234567 as an ordinary number would have given %2B301234567.
    EXPECT_EQ(headless().opened_urls.back(), "https://crm.example.com/search?phone=%2B49301234567");
}

TEST_F(CallerNames, WithoutALookUpAddressTheRecentCallsOfferNoLookUp) {
    Start("language=english\n");
    RunningProgram->OpenRecentCalls();
    TRecentCallsForm& list = *RunningProgram->RecentForm;
    // The recent calls window follows the same rule as the tray menu: with no look-up address the
    // item is left out, not merely disabled.
    EXPECT_EQ(std::count(list.RowMenu->Items.begin(), list.RowMenu->Items.end(), list.LookUpItem), 0);
}

}  // namespace
