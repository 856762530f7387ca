// One `vr52 read` against one `mbpoll` read of the same ten registers, each a program started
// afresh on the same simulated device: the processor time (user + system) and the peak memory
// of the child as wait4 reports them, over kRuns runs of each, taken in turns so that a busy
// machine weighs on both alike. The ratios vr52 / mbpoll are what to watch; both reads are
// checked to have read the worked example's values, so that no failed run counts.
// Each program is started through child_cost.c, which reports its costs: started from this
// benchmark, a child's peak memory would count the benchmark's own until its exec.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/sim_process.h"

extern char** environ;

namespace {

constexpr int kRuns = 50;

const vr52::test::SimProcess* simulator = nullptr;

// The worked example's registers from 0x0104, as the simulator serves them.
const char kRegisters[] = "343B,0012,E240,0001,4CCC,007B,83A2,4000,007F,8448";

struct ChildCost {
    int status = -1;
    double cpuMs = 0;
    long maxRssKiB = 0;
    std::string output;  // standard output and error together
};

// Runs `arguments` (the program looked up in PATH unless a path) to its end through
// child_cost, its output collected and the costs child_cost reports taken off its end.
ChildCost Run(const std::vector<std::string>& arguments) {
    ChildCost cost;
    std::FILE* output = std::tmpfile();
    if (output == nullptr) return cost;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, ::fileno(output), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, ::fileno(output), STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(VR52_CHILD_COST)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // Both programs end by themselves: each waits at most its own one-second timeout.
    int wstatus = 0;
    if (failed == 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus) &&
        WEXITSTATUS(wstatus) == 0) {
        std::rewind(output);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, output)) > 0) {
            cost.output.append(buffer, got);
        }
        const std::size_t line = cost.output.rfind("\nchild_cost: ");
        long micros = 0;
        if (line != std::string::npos &&
            std::sscanf(cost.output.c_str() + line, "\nchild_cost: %d %ld %ld", &cost.status,
                        &micros, &cost.maxRssKiB) == 3) {
            cost.cpuMs = static_cast<double>(micros) / 1e3;
            cost.output.resize(line);
        } else {
            cost.status = -1;
        }
    }
    std::fclose(output);
    return cost;
}

std::vector<std::string> Vr52Read() {
    return {VR52_EXECUTABLE, "read", "--device", simulator->DevicePath(), "--address", "1"};
}

// Function 3 (holding registers, shown in hex), slave 1, ten registers from 0x0104 numbered
// from zero as on the wire, 19200 8N1, RTU, one poll, the same one-second timeout as vr52's.
std::vector<std::string> MbpollRead() {
    return {"mbpoll", "-m",  "rtu", "-a",   "1",  "-t",    "4:hex", "-0",
            "-r",     "260", "-c",  "10",   "-b", "19200", "-d",    "8",
            "-s",     "1",   "-P",  "none", "-1", "-o",    "1",     simulator->DevicePath()};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ReadAgainstMbpoll(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> vr52Cpu, mbpollCpu, vr52Rss, mbpollRss;
        for (int run = 0; run < kRuns; ++run) {
            const ChildCost vr52 = Run(Vr52Read());
            if (vr52.status != 0 || vr52.output.find("123456") == std::string::npos) {
                state.SkipWithError(("vr52 read failed: " + vr52.output).c_str());
                return;
            }
            const ChildCost mbpoll = Run(MbpollRead());
            // The register at 0x0104 and the last one, as mbpoll prints them.
            if (mbpoll.status != 0 || mbpoll.output.find("[260]: \t0x343B") == std::string::npos ||
                mbpoll.output.find("[269]: \t0x8448") == std::string::npos) {
                state.SkipWithError(("mbpoll failed: " + mbpoll.output).c_str());
                return;
            }
            vr52Cpu.push_back(vr52.cpuMs);
            mbpollCpu.push_back(mbpoll.cpuMs);
            vr52Rss.push_back(static_cast<double>(vr52.maxRssKiB));
            mbpollRss.push_back(static_cast<double>(mbpoll.maxRssKiB));
        }
        state.counters["runs"] = kRuns;
        state.counters["vr52_cpu_ms"] = Median(vr52Cpu);
        state.counters["mbpoll_cpu_ms"] = Median(mbpollCpu);
        state.counters["cpu_ratio"] = Median(vr52Cpu) / Median(mbpollCpu);
        state.counters["vr52_maxrss_kib"] = Median(vr52Rss);
        state.counters["mbpoll_maxrss_kib"] = Median(mbpollRss);
        state.counters["maxrss_ratio"] = Median(vr52Rss) / Median(mbpollRss);
    }
}

BENCHMARK(BM_ReadAgainstMbpoll)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const vr52::test::SimProcess sim({"--registers", kRegisters});
    simulator = &sim;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
