// `vr52 poll` of several meters on one bus against an honest simulator, run in this process on
// the same port layer as the program's: 3 meters every 1 s for 300 cycles, against 1 meter on
// the same schedule measured in the same run as the baseline. Reported from the records: the
// largest distance of a cycle's start (its first read) from start + n × interval, and the
// processor time per read, each for both and as the ratio of 3 meters to 1. The line is held
// open for the whole poll, so a read costs the exchange alone, not an opening of the port.
//
// VR52_BENCH_CYCLES and VR52_BENCH_EVERY_MS shorten a run (the defaults take about 10 minutes).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "poll_records.h"
#include "support/sim_process.h"

namespace {

const vr52::test::SimProcess* simulator = nullptr;

long long Setting(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::atoll(text);
}

using vr52::bench::RunPoll;
using vr52::bench::TimestampMs;

struct PollFigures {
    double cpuMsPerRead = 0;
    long long maxCycleDistanceMs = 0;
    double cycleSeconds = 0;  // from the first cycle's start to the last one's
};

// One poll of `addresses` (one meter per comma) for `cycles` cycles every `everyMs`; nullopt,
// with the reason in `error`, when a read failed or records are missing.
std::optional<PollFigures> Poll(const std::string& addresses, std::size_t meters, long long cycles,
                                long long everyMs, std::string& error) {
    std::FILE* records = std::tmpfile();
    const auto [status, cpu] = RunPoll(
        {"--device", simulator->DevicePath(), "--address", addresses, "--every",
         std::to_string(everyMs) + "ms", "--count", std::to_string(cycles), "--format", "jsonl"},
        records);
    if (status != 0) {
        std::fclose(records);
        error = "the poll failed";
        return std::nullopt;
    }
    std::rewind(records);
    std::vector<long long> starts;
    std::size_t reads = 0;
    std::size_t good = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, records) != nullptr) {
        const std::string record = line;
        // A cycle starts with its first meter's read.
        if (reads % meters == 0) starts.push_back(TimestampMs(record));
        ++reads;
        if (record.find("\"outcome\":\"values read\"") != std::string::npos) ++good;
    }
    std::fclose(records);
    const auto expected = static_cast<std::size_t>(cycles) * meters;
    if (reads != expected || good != expected) {
        error = "reads missing or failed";
        return std::nullopt;
    }
    PollFigures figures;
    for (std::size_t n = 0; n < starts.size(); ++n) {
        const long long due = starts.front() + static_cast<long long>(n) * everyMs;
        figures.maxCycleDistanceMs =
            std::max(figures.maxCycleDistanceMs, std::llabs(starts[n] - due));
    }
    figures.cpuMsPerRead = cpu / static_cast<double>(reads) * 1e3;
    figures.cycleSeconds = static_cast<double>(starts.back() - starts.front()) / 1e3;
    return figures;
}

void BM_BusPoll(benchmark::State& state) {
    const long long cycles = Setting("VR52_BENCH_CYCLES", 300);
    const long long everyMs = Setting("VR52_BENCH_EVERY_MS", 1000);
    for (auto _ : state) {
        std::string error;
        const std::optional<PollFigures> one = Poll("1", 1, cycles, everyMs, error);
        const std::optional<PollFigures> three =
            one ? Poll("1,2,3", 3, cycles, everyMs, error) : std::nullopt;
        if (!one || !three) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(one->cycleSeconds + three->cycleSeconds);
        state.counters["cycles"] = static_cast<double>(cycles);
        state.counters["every_ms"] = static_cast<double>(everyMs);
        state.counters["cpu_ms_per_read_1"] = one->cpuMsPerRead;
        state.counters["cpu_ms_per_read_3"] = three->cpuMsPerRead;
        state.counters["cpu_per_read_3_to_1"] = three->cpuMsPerRead / one->cpuMsPerRead;
        state.counters["max_cycle_distance_ms_1"] = static_cast<double>(one->maxCycleDistanceMs);
        state.counters["max_cycle_distance_ms_3"] = static_cast<double>(three->maxCycleDistanceMs);
        // Against the interval: how much of it the worst start used up.
        state.counters["max_cycle_distance_per_interval_3"] =
            static_cast<double>(three->maxCycleDistanceMs) / static_cast<double>(everyMs);
    }
}

BENCHMARK(BM_BusPoll)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const vr52::test::SimProcess sim({"--address", "1,2,3"});
    simulator = &sim;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
