// Throughput of extract_digits on texts as large as anyone pastes: a log file (mostly letters,
// numbers here and there), letters with one number at the end, and one long run of digits. The
// first and the last hold more digits than a number, which is seen after their first bytes; the
// second is read to its end.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "capture/number_field.h"
#include "capture/number_rules.h"

namespace {

constexpr std::size_t kTextBytes = 64u << 20;

// Log-like lines: words of letters, now and then a time, a port or an extension number.
std::string log_text() {
    static const char* const words[] = {"Connecting", "to", "manager", "Dial", "from", "SIP",
                                        "Disconnected", "the", "caller", "queue", "Action",
                                        "Originate", "Context", "internal", "Channel", "Priority"};
    std::mt19937 random(20261215);
    std::string text;
    text.reserve(kTextBytes + 64);
    while (text.size() < kTextBytes) {
        if (random() % 8 == 0) {
            text += std::to_string(random() % 100000);
        } else {
            text += words[random() % (sizeof words / sizeof *words)];
        }
        text += random() % 12 == 0 ? "\r\n" : " ";
    }
    text.resize(kTextBytes);
    return text;
}

// Words without a digit and one telephone number at the very end: the whole text is scanned,
// since no part of it holds more digits than a number has.
std::string one_number_text() {
    std::string text;
    text.reserve(kTextBytes + 64);
    while (text.size() < kTextBytes) text += "Please call back when you are at your desk. ";
    text.resize(kTextBytes - 16);
    text += "+49 30 1234567";
    return text;
}

std::string digit_text() {
    std::string text(kTextBytes, '0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('0' + i * 7 % 10);
    return text;
}

void run(benchmark::State& state, const std::string& text) {
    // One number kept across runs, as the program keeps tel_to.
    std::string target = "0";
    for (auto _ : state) {
        bool replaced = extract_digits(text.c_str(), target);
        benchmark::DoNotOptimize(replaced);
        benchmark::DoNotOptimize(target.data());
    }
    // Shown as bytes_per_second in binary units: 1G/s is 1 GiB/s, 1024 MiB/s.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["digits"] = static_cast<double>(target.size());
}

void BM_ExtractDigits_LogText(benchmark::State& state) {
    static const std::string text = log_text();
    run(state, text);
}

void BM_ExtractDigits_OneNumberAtTheEnd(benchmark::State& state) {
    static const std::string text = one_number_text();
    run(state, text);
}

void BM_ExtractDigits_AllDigits(benchmark::State& state) {
    static const std::string text = digit_text();
    run(state, text);
}

// number_pick=phone: the one run that looks most like a telephone number.
void run_pick(benchmark::State& state, const std::string& text) {
    FoundNumber found;
    for (auto _ : state) {
        bool picked = pick_phone_number(text.c_str(), found);
        benchmark::DoNotOptimize(picked);
        benchmark::DoNotOptimize(found.digits.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["digits"] = static_cast<double>(found.digits.size());
}

void BM_PickPhone_LogText(benchmark::State& state) {
    static const std::string text = log_text();
    run_pick(state, text);
}

void BM_PickPhone_OneNumberAtTheEnd(benchmark::State& state) {
    static const std::string text = one_number_text();
    run_pick(state, text);
}

void BM_PickPhone_AllDigits(benchmark::State& state) {
    static const std::string text = digit_text();
    run_pick(state, text);
}

}  // namespace

BENCHMARK(BM_ExtractDigits_LogText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractDigits_OneNumberAtTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractDigits_AllDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickPhone_LogText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickPhone_OneNumberAtTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickPhone_AllDigits)->Unit(benchmark::kMillisecond);
