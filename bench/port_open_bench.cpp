// The opening of the serial port (and its closing) on a pseudo-terminal, on an idle machine and
// on one where other processes hold 60,000 descriptors open: other holders are looked for only
// once an opening has been refused, so both cost the same. Reported at the end: the ratio busy
// / idle of the time per opening, in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "port/posix_com_port.h"

namespace {

constexpr int kHeldDescriptors = 60'000;

// Processes that hold `count` descriptors open between them (of /dev/null) until they are
// ended: each raises its limit as far as it may (root: to `count`; others: to the hard limit),
// and as many are started as the limit asks for.
class DescriptorHolders {
  public:
    explicit DescriptorHolders(int count) {
        while (held_ < count && pids_.size() < 64) {
            const int got = StartOne(count - held_);
            if (got <= 0) break;
            held_ += got;
        }
    }
    ~DescriptorHolders() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    DescriptorHolders(const DescriptorHolders&) = delete;
    DescriptorHolders& operator=(const DescriptorHolders&) = delete;
    int Held() const { return held_; }

  private:
    // Starts a process that holds up to `count`; returns how many it holds.
    int StartOne(int count) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::close(ready[0]);
            const rlim_t wanted = static_cast<rlim_t>(count) + 64;
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            if (limit.rlim_cur < wanted) {
                const rlimit raised{wanted, std::max(wanted, limit.rlim_max)};
                if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
                    limit.rlim_cur = limit.rlim_max;
                    ::setrlimit(RLIMIT_NOFILE, &limit);
                }
            }
            const int null = ::open("/dev/null", O_RDONLY);
            int held = 0;
            while (held < count && ::dup(null) >= 0) ++held;
            const std::string said = std::to_string(held) + "\n";
            [[maybe_unused]] const ssize_t written = ::write(ready[1], said.data(), said.size());
            ::pause();
            ::_exit(0);
        }
        pids_.push_back(pid);
        ::close(ready[1]);
        char said[32] = {};
        const ssize_t got = ::read(ready[0], said, sizeof said - 1);
        ::close(ready[0]);
        return got > 0 ? std::atoi(said) : 0;
    }

    std::vector<pid_t> pids_;
    int held_ = 0;
};

// A pseudo-terminal whose master side this process keeps.
struct Line {
    int master = -1;
    std::string slave;
    Line() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave = ::ptsname(master);
    }
    ~Line() { ::close(master); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
};

double idleSeconds = 0;
double busySeconds = 0;

template <bool kBusy>
void BM_Open(benchmark::State& state) {
    const Line line;
    vr52::PosixComPort port([device = line.slave](int) { return device; });
    std::unique_ptr<DescriptorHolders> holder;
    if constexpr (kBusy) {
        holder = std::make_unique<DescriptorHolders>(kHeldDescriptors);
        state.counters["held_descriptors"] = holder->Held();
        if (holder->Held() < kHeldDescriptors) {
            state.SkipWithError("the holders could not open their descriptors");
            return;
        }
    }
    double total = 0;
    std::int64_t openings = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        port.SetOpen(true);
        port.SetOpen(false);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
        ++openings;
    }
    (kBusy ? busySeconds : idleSeconds) = total / static_cast<double>(openings);
}

BENCHMARK(BM_Open<false>)
    ->Name("open/idle")
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open<true>)
    ->Name("open/60000_descriptors_elsewhere")
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (idleSeconds > 0 && busySeconds > 0) {
        std::printf("opening busy / idle: %.2fx (goal: at most 1.1x)\n", busySeconds / idleSeconds);
    }
    return 0;
}
