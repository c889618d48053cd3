// An address book of 100,000 contacts, as Outlook exports it (CSV, two numbers each) and as a
// vCard file: how long reading it takes (the aim: 300 ms), how long finding a caller's name
// takes (the aim: 1 µs, with the key made from the number as it comes), and how much memory the
// book holds (the aim: 50 MB). The reading runs beside the window; the window's own share is
// taking the finished book, a pointer's swap.
//
// Then two hostile files, whose cost must stay in line with their size.
//
//   telquorin-address-book-bench [contacts]     (default 100000)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calls/address_book.h"
#include "capture/number_rules.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The bytes the allocator has handed out now, in MB: what the book holds is the difference.
double heap_mb() { return static_cast<double>(mallinfo2().uordblks) / 1e6; }

const DialRules kGermany{"00", "49", "0", "0", 4};

std::string number_of(std::size_t i, bool mobile) {
    char text[32];
    if (mobile) std::snprintf(text, sizeof text, "+49 171 %07zu", i);
    else std::snprintf(text, sizeof text, "030 %07zu", i);
    return text;
}

void write_csv(const std::string& path, std::size_t contacts) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "\"Title\",\"First Name\",\"Middle Name\",\"Last Name\",\"Suffix\",\"Company\",\"Department\",\"Job Title\","
           "\"Business Phone\",\"Home Phone\",\"Mobile Phone\",\"E-mail Address\",\"Notes\"\r\n";
    for (std::size_t i = 0; i < contacts; ++i) {
        out << "\"\",\"Anna" << i << "\",\"\",\"M\xC3\xBCller-Example\",\"\",\"Example Ltd\",\"Sales\",\"Manager\",\""
            << number_of(i, false) << "\",\"\",\"" << number_of(i, true) << "\",\"anna" << i
            << "@example.com\",\"Met at the fair, \"\"call back\"\"\"\r\n";
    }
}

void write_vcard(const std::string& path, std::size_t contacts) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < contacts; ++i) {
        out << "BEGIN:VCARD\r\nVERSION:4.0\r\nN:M\xC3\xBCller-Example;Anna" << i << ";;;\r\nFN:Anna" << i
            << " M\xC3\xBCller-Example\r\nORG:Example Ltd;Sales\r\nTEL;VALUE=uri;TYPE=work:tel:" << number_of(i, false)
            << "\r\nTEL;TYPE=cell:" << number_of(i, true) << "\r\nEMAIL:anna" << i << "@example.com\r\nEND:VCARD\r\n";
    }
}

void run(const char* name, const std::string& path, std::size_t contacts) {
    // As the program keys its book: the rules without the outside line, which no key holds.
    DialRules rules = kGermany;
    rules.outside_line.clear();
    const auto key_of = [rules](const std::string& number) { return caller_key(number.c_str(), rules); };
    // The best of three readings: the machine is shared.
    double best_ms = 1e9;
    double added_mb = 0;
    AddressBookLoad load;
    for (int run = 0; run < 3; ++run) {
        load = AddressBookLoad{};
        const double before = heap_mb();
        const auto start = Clock::now();
        load = load_address_book(path, key_of);
        best_ms = std::min(best_ms, millis(Clock::now() - start));
        added_mb = heap_mb() - before;
    }

    // Callers as the PBX gives them, the half of them not in the book.
    std::vector<std::string> callers;
    for (std::size_t i = 0; i < 1000; ++i) {
        const std::size_t n = (i * 7919) % (2 * contacts);
        char text[32];
        std::snprintf(text, sizeof text, "+4930%07zu", n);
        callers.push_back(text);
    }
    const int rounds = 1000;
    std::size_t found = 0;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const std::string& caller : callers) found += load.book->NameFor(caller).empty() ? 0 : 1;
    const double lookup_us = millis(Clock::now() - start) * 1000.0 / (rounds * callers.size());

    std::printf("%-6s %7zu contacts, %5.1f MiB: %7zu numbers, %zu skipped; read in %6.1f ms (aim 300); "
                "lookup %5.3f us (aim 1; %zu of %zu found); book %5.1f MB (aim 50)\n",
                name, contacts, static_cast<double>(std::filesystem::file_size(path)) / (1 << 20),
                load.book->Numbers(), load.skipped, best_ms, lookup_us, found / rounds, callers.size(), added_mb);
}

// Hostile files, which must cost about what their size costs: a 300 KB CSV file whose header
// names 25,000 number columns above 150,000 empty rows, and a vCard file of one card with 2
// million TEL lines (about 40 MB). Figures: the time, and the heap the reading took at its
// highest (the book and the card held).
void run_hostile(const std::string& dir) {
    const std::string columns = dir + "/telquorin-bench-columns.csv";
    {
        std::ofstream out(columns, std::ios::binary | std::ios::trunc);
        out << "Name";
        for (int i = 0; i < 25000; ++i) out << ",Phone";
        out << "\n" << std::string(150000, '\n');
    }
    const std::string tels = dir + "/telquorin-bench-tels.vcf";
    {
        std::ofstream out(tels, std::ios::binary | std::ios::trunc);
        out << "BEGIN:VCARD\r\nFN:Anna Example\r\n";
        for (int i = 0; i < 2000000; ++i) out << "TEL:030 1234567\r\n";
        out << "END:VCARD\r\n";
    }
    for (const std::string& path : {columns, tels}) {
        const double before = heap_mb();
        double highest = before;
        std::size_t numbers = 0;
        const auto start = Clock::now();
        // The reader alone, fed as the loader feeds it, so that the heap can be watched as it goes.
        AddressBookReader reader([&](const std::string&, const std::string&) { ++numbers; });
        std::ifstream in(path, std::ios::binary);
        std::vector<char> piece(64 * 1024);
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            reader.Feed(piece.data(), static_cast<std::size_t>(in.gcount()));
            highest = std::max(highest, heap_mb());
        }
        reader.Finish();
        std::printf("hostile %-32s %6.1f MiB: read in %8.1f ms, %zu numbers, %zu skipped, heap at most %6.1f MB\n",
                    std::filesystem::path(path).filename().string().c_str(),
                    static_cast<double>(std::filesystem::file_size(path)) / (1 << 20), millis(Clock::now() - start),
                    numbers, reader.Skipped(), highest - before);
        std::filesystem::remove(path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t contacts = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string csv = dir + "/telquorin-bench-contacts.csv";
    const std::string vcf = dir + "/telquorin-bench-contacts.vcf";
    write_csv(csv, contacts);
    write_vcard(vcf, contacts);
    run("CSV", csv, contacts);
    run("vCard", vcf, contacts);
    std::filesystem::remove(csv);
    std::filesystem::remove(vcf);
    run_hostile(dir);
    return 0;
}
