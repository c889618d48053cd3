// Time and peak memory of reading and writing back a settings file as large as a broken one
// gets: 10 MiB of empty lines, of comments or of short keys, with the real keys among them. Both
// must be linear in the file's size; the aim is under a second each and under 100 MB at the peak.
//
//   telquorin-settings-bench [MiB]     (default 10)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/profile_file.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double peak_mb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The values written back at exit: the window's place and size and four general keys.
std::vector<ProfileValue> exit_values() {
    return {{"WINDOWPOS", "top", "120"},      {"WINDOWPOS", "left", "220"},
            {"WINDOWPOS", "width", "310"},    {"WINDOWPOS", "height", "90"},
            {"Zorvek", "save_settings", "1"}, {"Zorvek", "debug", "1"},
            {"Zorvek", "language", "english"}, {"Zorvek", "logfile", "calls.log"}};
}

void run(const char* name, const std::string& filler, std::size_t bytes, const std::string& path) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[Zorvek]\r\nasterisk_host=127.0.0.1\r\n";
        std::string block;
        while (block.size() < (1u << 20)) block += filler;
        for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
        out << "[TEL1]\r\ntel_buttonlabel=Desk\r\ntel_nr=201\r\ntel_from=SIP/201\r\n";
    }
    auto start = Clock::now();
    const s_cfg cfg = load_settings(path);
    double load_ms = millis(Clock::now() - start);
    double load_peak = peak_mb();

    start = Clock::now();
    ProfileFile(path).WriteStrings(exit_values());
    double write_ms = millis(Clock::now() - start);
    std::printf("%-22s %6.1f MiB: load %7.1f ms (%d profile), write back %7.1f ms; peak %6.1f MB after load, %6.1f MB after write\n",
                name, static_cast<double>(std::filesystem::file_size(path)) / (1 << 20), load_ms, static_cast<int>(cfg.profiles.size()),
                write_ms, load_peak, peak_mb());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 10;
    std::string path = (std::filesystem::temp_directory_path() / "telquorin-settings-bench.INI").string();
    std::printf("peak memory at start: %.1f MB\n", peak_mb());
    run("empty lines", "\r\n", mib << 20, path);
    run("comments", "; a comment line of some length, as people write them\r\n", mib << 20, path);
    // Keys of [Zorvek] that no reader asks for: every one of them is a line the reader keeps.
    run("short keys", "k=v\r\n", mib << 20, path);
    std::filesystem::remove(path);
    return 0;
}
