// `vr52 poll` against an honest simulator, 600 reads every 0.25 s, run in this process on the
// same port layer as the program's. Reported from the records it writes: how far any read
// started from start + n × interval (the drift a schedule that sleeps "an interval after the
// last read" would let grow by a read's length each time), how many reads started late, and
// the processor time per read beside the interval it may use.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "poll_records.h"
#include "support/sim_process.h"

namespace {

constexpr int kReads = 600;
constexpr std::chrono::milliseconds kInterval{250};

const vr52::test::SimProcess* simulator = nullptr;

using vr52::bench::RunPoll;
using vr52::bench::TimestampMs;

void BM_PollSchedule(benchmark::State& state) {
    const std::string every = std::to_string(kInterval.count()) + "ms";
    for (auto _ : state) {
        std::FILE* records = std::tmpfile();
        const auto [status, cpu] =
            RunPoll({"--device", simulator->DevicePath(), "--address", "1", "--every", every,
                     "--count", std::to_string(kReads), "--format", "jsonl"},
                    records);
        if (status != 0) {
            std::fclose(records);
            state.SkipWithError("the poll failed");
            break;
        }

        std::rewind(records);
        std::vector<long long> starts;
        std::vector<bool> onTime;
        int late = 0;
        int good = 0;
        char line[4096];
        while (std::fgets(line, sizeof line, records) != nullptr) {
            const std::string record = line;
            starts.push_back(TimestampMs(record));
            onTime.push_back(record.find("\"lateMs\":0,") != std::string::npos);
            if (!onTime.back()) ++late;
            if (record.find("\"outcome\":\"values read\"") != std::string::npos) ++good;
        }
        std::fclose(records);
        if (starts.size() != kReads || good != kReads) {
            state.SkipWithError("reads missing or failed");
            break;
        }

        // Late reads (after an overrun) are noted as such; the others show how exactly the
        // sleep ends on the grid.
        long long drift = 0;
        long long onTimeDrift = 0;
        std::vector<long long> drifts;
        for (std::size_t n = 0; n < starts.size(); ++n) {
            const long long due = starts.front() + static_cast<long long>(n) * kInterval.count();
            drifts.push_back(std::llabs(starts[n] - due));
            drift = std::max(drift, drifts.back());
            if (onTime[n]) onTimeDrift = std::max(onTimeDrift, drifts.back());
        }
        std::sort(drifts.begin(), drifts.end());
        state.SetIterationTime(static_cast<double>(starts.back() - starts.front()) / 1e3);
        state.counters["reads"] = static_cast<double>(starts.size());
        state.counters["max_drift_ms"] = static_cast<double>(drift);
        state.counters["median_drift_ms"] = static_cast<double>(drifts[drifts.size() / 2]);
        state.counters["p99_drift_ms"] = static_cast<double>(drifts[drifts.size() * 99 / 100]);
        state.counters["max_drift_on_time_ms"] = static_cast<double>(onTimeDrift);
        state.counters["max_drift_per_interval"] =
            static_cast<double>(drift) / static_cast<double>(kInterval.count());
        state.counters["late_reads"] = late;
        state.counters["cpu_ms_per_read"] = cpu / kReads * 1e3;
        state.counters["cpu_per_interval"] =
            cpu / kReads / std::chrono::duration<double>(kInterval).count();
    }
}

BENCHMARK(BM_PollSchedule)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const vr52::test::SimProcess sim;
    simulator = &sim;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
