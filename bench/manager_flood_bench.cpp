// A manager that floods the dial with other calls' events, as fast as loopback carries them,
// while the dial waits for its call's outcome, which never comes. Prints the program's memory
// before the dial and at its peak, how long the dial took to give up on the outcome (its wait is
// 40 s), the longest turn of the window's loop, and then, with a wait far longer than the flood,
// the memory after `seconds` of flood and how long the program takes to end.
//
//   telquorin-flood-bench [seconds]     (default 60)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/program.h"
#include "platform/application.h"
#include "platform/headless/headless_desktop.h"
#include "tools/listener_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double millis_of(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A figure of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double status_mib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return -1;
}

// How many bytes the listener's connection `n` flooded, once it has ended.
double flooded_mib(const ListenerProcess& listener, int n) {
    const std::string prefix = "[" + std::to_string(n) + "] flooded ";
    if (!listener.WaitForLine(prefix, 10000)) return -1;
    return std::atof(listener.Lines(prefix).front().c_str() + prefix.size()) / (1024.0 * 1024.0);
}

struct Run {
    Clock::duration took{};
    Clock::duration longest_turn{};
    double peak_rss_mib = 0;
};

// Clicks Dial and turns the loop until the dial is over or `limit` has passed, sampling the
// memory as it goes. A turn runs everything posted so far.
Run dial_under_flood(Clock::duration limit) {
    Run run;
    const Clock::time_point start = Clock::now();
    headless().Click(*Form1->Button2);
    Clock::time_point sampled = start;
    while (RunningProgram->Dialing() && Clock::now() - start < limit) {
        const Clock::time_point t0 = Clock::now();
        if (headless().RunPosted(0))
            run.longest_turn = std::max(run.longest_turn, Clock::now() - t0);
        else
            ::usleep(500);
        if (Clock::now() - sampled > std::chrono::milliseconds(100)) {
            sampled = Clock::now();
            run.peak_rss_mib = std::max(run.peak_rss_mib, status_mib("VmRSS"));
        }
    }
    run.took = Clock::now() - start;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int flood_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    std::string dir = (std::filesystem::temp_directory_path() / "telquorin-bench-XXXXXX").string();
    if (!::mkdtemp(&dir[0])) return 1;
    int failures = 0;
    {
        ListenerProcess listener(manager_listener_exe(), dir, {"--flood-events", "0", "--no-events"});
        std::FILE* ini = std::fopen((dir + "/telquorin.INI").c_str(), "wb");
        std::fprintf(ini,
                     "[Zorvek]\nasterisk_host=127.0.0.1\nasterisk_port=%d\nuser=dialer\nsecret=s3cret\n"
                     "[TEL1]\ntel_buttonlabel=Desk\ntel_nr=201\ntel_from=SIP/201\n",
                     listener.port());
        std::fclose(ini);

        headless().exe_name = dir + "/telquorin";
        auto app = std::make_unique<TApplication>();
        app->SetTitle("Telquorin");
        auto program = std::make_unique<Program>(*app);
        Form1->tel_selected = 1;
        Form1->tel_to = "49301234567";
        const double idle = status_mib("VmRSS");
        std::printf("memory before the dial: %.1f MiB\n\n", idle);

        std::printf("the outcome awaited (%lld s) under endless other events\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(RunningProgram->Call.outcome_wait).count()));
        Run waited = dial_under_flood(std::chrono::seconds(120));
        if (RunningProgram->Dialing()) ++failures;
        const double first_mib = flooded_mib(listener, 1);
        std::printf("  the dial gave up after        %8.2f s\n", seconds_of(waited.took));
        std::printf("  events taken                  %8.0f MiB (%.0f MiB/s)\n", first_mib,
                    first_mib / seconds_of(waited.took));
        std::printf("  peak memory                   %8.1f MiB (%+.1f MiB)\n", waited.peak_rss_mib,
                    waited.peak_rss_mib - idle);
        std::printf("  longest turn of the loop      %8.1f ms\n\n", millis_of(waited.longest_turn));

        std::printf("%d s of endless other events, then the program ends\n", flood_seconds);
        RunningProgram->Call.outcome_wait = std::chrono::hours(1);
        Run flooded = dial_under_flood(std::chrono::seconds(flood_seconds));
        if (!RunningProgram->Dialing()) ++failures;
        const Clock::time_point exit_start = Clock::now();
        headless().ChooseMenuItem(*Form1->TrayMenu3);
        app.reset();
        const Clock::duration exit_took = Clock::now() - exit_start;
        const double second_mib = flooded_mib(listener, 2);
        std::printf("  events taken                  %8.0f MiB (%.0f MiB/s)\n", second_mib,
                    second_mib / seconds_of(flooded.took));
        std::printf("  peak memory                   %8.1f MiB (%+.1f MiB)\n", flooded.peak_rss_mib,
                    flooded.peak_rss_mib - idle);
        std::printf("  longest turn of the loop      %8.1f ms\n", millis_of(flooded.longest_turn));
        std::printf("  the program ended after       %8.1f ms\n", millis_of(exit_took));
        std::printf("\npeak memory of the whole run: %.1f MiB\n", status_mib("VmHWM"));
    }
    std::filesystem::remove_all(dir);
    if (failures) std::printf("%d runs did not end as they should\n", failures);
    return failures ? 1 : 0;
}
