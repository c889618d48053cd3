/*
 * Gives the tests a throwaway folder, whole-file reading and writing, a clock and a desktop to
 * start from. The desktop is the one shared headless() object, so fresh_program() comes before
 * use_clock() and other hooks. TempDir and ChangeDir undo their work in destructors, which pass an
 * error_code so that a failed clean-up does not throw.
 */
#include "test_support.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/headless/headless_desktop.h"

TempDir::TempDir() {
    // create_directory reports an existing folder, so a name taken by another run is skipped
    // (what mkdtemp does, which Windows lacks).
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Exactly full: 15 characters of prefix, 16 hex digits and the closing null make 32.
        char name[32];
        std::snprintf(name, sizeof name, "telquorin-test-%016llx",
                      static_cast<unsigned long long>(random()));
        std::filesystem::path p = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(p)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights from the folder, and without them its entries could not be
    // deleted.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    // Binary, so that Windows does not turn "\n" into "\r\n".
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string read_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

FixedClock::FixedClock(int year, int month, int day, int hour, int minute) {
    Set(year, month, day, hour, minute);
}

void FixedClock::Set(int year, int month, int day, int hour, int minute) {
    now_ = std::tm{};
    // std::tm counts years from 1900 and months from 0: December 2026 becomes 126 and 11. Seconds
    // and weekday stay 0.
    now_.tm_year = year - 1900;
    now_.tm_mon = month - 1;
    now_.tm_mday = day;
    now_.tm_hour = hour;
    now_.tm_min = minute;
}

ChangeDir::ChangeDir(const std::string& dir) {
    old_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}

ChangeDir::~ChangeDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

void fresh_program(const std::string& exe_path) {
    headless().Reset();
    headless().exe_name = exe_path;
}

std::string log_messages(const std::string& path) {
    std::string bytes = read_file(path);
    std::string out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        // A line shorter than a stamp is kept whole, so a missing log comes out as "<missing>\n".
        out += (line.size() >= 17 ? line.substr(17) : line) + "\n";
        pos = end + 2;
    }
    return out;
}

void use_clock(FixedClock& clock) {
    // Held by reference: a later Set() shows at once, and the clock must outlive its use.
    headless().local_now = [&clock] { return clock.LocalNow(); };
}
