// `vr52 scan` over 247 addresses of which none answers: the time it takes against the bound it
// promises, 247 x (pause + timeout), as a ratio measured in this run. The pause is the longest
// the read may wait before it looks at the reply (its ticks of pause at the worst); the scan
// runs in this process on the same port layer as the program's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/read_timing.h"
#include "reader/tick_timer.h"
#include "scan_subcommand.h"
#include "support/sim_process.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr int kAddresses = 247;
constexpr std::chrono::milliseconds kLongestPause = vr52::LongestTickWait(vr52::kPauseTicks);
constexpr std::chrono::milliseconds kTimeout{200};

const vr52::test::SimProcess* simulator = nullptr;
double lastRatio = 0;

void BM_ScanSilentLine(benchmark::State& state) {
    std::string device = simulator->DevicePath();
    std::string timeout = std::to_string(kTimeout.count());
    std::vector<std::string> arguments = {"scan", "--device", device, "--timeout", timeout};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::FILE* sink = std::fopen("/dev/null", "w");
    const double bound =
        std::chrono::duration<double>(kAddresses * (kLongestPause + kTimeout)).count();
    for (auto _ : state) {
        const auto start = Steady::now();
        const int status =
            vr52::RunScanCommand(static_cast<int>(arguments.size()), argv.data(), sink, sink);
        const double took = std::chrono::duration<double>(Steady::now() - start).count();
        state.SetIterationTime(took);
        if (status != vr52::kScanNothing) state.SkipWithError("an address answered");
        lastRatio = took / bound;
        state.counters["ratio_to_bound"] = lastRatio;
        state.counters["per_address_ms"] = took / kAddresses * 1e3;
    }
    std::fclose(sink);
}

BENCHMARK(BM_ScanSilentLine)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const vr52::test::SimProcess sim({"--silent"});
    simulator = &sim;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "scan of %d silent addresses, time / (%d x (pause %lld ms + timeout %lld ms)): "
        "%.3f\n",
        kAddresses, kAddresses, static_cast<long long>(kLongestPause.count()),
        static_cast<long long>(kTimeout.count()), lastRatio);
    return 0;
}
