// One read against an honest simulator: the read command as the product runs it (it sleeps
// through the pause and blocks in poll(2) for the reply) beside the same command given a clock
// and a port that spin instead of waiting, as the original program's loops did. Both run in
// this process, in one run, on the same port layer. Reported per read: the time beyond the
// mandated pause and the processor time; at the end, both ratios (product / tight polling).

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "port/posix_com_port.h"
#include "reader/read_meter.h"
#include "reader/read_outcome.h"
#include "support/sim_process.h"

namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::duration;

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The baseline's waits: the pause asks the clock again and again, the reply asks the port.
class SpinningClock final : public vr52::TickClock {
  public:
    std::chrono::milliseconds Now() const override { return vr52::SystemTickClock().Now(); }
    void SleepUntil(std::chrono::milliseconds time) const override {
        while (Now() < time) {
        }
    }
};

class SpinningPort final : public vr52::ComPort {
  public:
    explicit SpinningPort(vr52::ComPort& inner) : inner_(inner) {}
    bool Open() const override { return inner_.Open(); }
    void SetOpen(bool open) override { inner_.SetOpen(open); }
    void SetComNumber(int number) override { inner_.SetComNumber(number); }
    void SetBaud(int baud) override { inner_.SetBaud(baud); }
    void SetParity(vr52::Parity parity) override { inner_.SetParity(parity); }
    void SetDataBits(int dataBits) override { inner_.SetDataBits(dataBits); }
    void PutBlock(const std::uint8_t* data, std::size_t length) override {
        inner_.PutBlock(data, length);
    }
    bool CharReady() override { return inner_.CharReady(); }
    std::uint8_t GetChar() override { return inner_.GetChar(); }
    bool WaitForChar(std::chrono::milliseconds timeout) override {
        const auto deadline = Steady::now() + timeout;
        while (Steady::now() < deadline) {
            if (inner_.CharReady()) return true;
        }
        return false;
    }

  private:
    vr52::ComPort& inner_;
};

// The ports of one benchmark and the pause of the last read.
class BenchRead final : public vr52::ReadObserver {
  public:
    BenchRead(const std::string& device, bool spinning)
        : port_([device](int) { return device; }), spinning_(port_), spin_(spinning) {}

    void Run(const vr52::TickClock& clock) {
        vr52::ComPort& port = spin_ ? static_cast<vr52::ComPort&>(spinning_) : port_;
        const vr52::ReadOutcome outcome =
            vr52::ReadMeter(port, 1, "1", vr52::ReadSettings{}, this, clock);
        if (outcome.result != vr52::ReadResult::ValuesShown) {
            throw std::runtime_error("read failed: " + outcome.message);
        }
        for (std::size_t i = 0; i < outcome.decoded; ++i) {
            benchmark::DoNotOptimize(outcome.texts[i].data());
            ++fieldsShown;
        }
    }
    void Phase(vr52::ReadPhase phase, std::chrono::microseconds took) override {
        if (phase == vr52::ReadPhase::Pause) pause = took;
    }

    int fieldsShown = 0;
    std::chrono::microseconds pause{0};

  private:
    vr52::PosixComPort port_;
    SpinningPort spinning_;
    bool spin_;
};

struct Totals {
    double beyondPause = 0;  // seconds
    double cpu = 0;          // seconds
    std::int64_t reads = 0;
};
Totals productTotals;
Totals pollingTotals;
const vr52::test::SimProcess* simulator = nullptr;

template <bool kTightPolling>
void BM_Read(benchmark::State& state) {
    BenchRead bench(simulator->DevicePath(), kTightPolling);
    const SpinningClock spinningClock;
    Totals& totals = kTightPolling ? pollingTotals : productTotals;
    totals = {};
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Steady::now();
        if constexpr (kTightPolling) {
            bench.Run(spinningClock);
        } else {
            bench.Run(vr52::SystemTickClock());
        }
        const std::chrono::microseconds pause = bench.pause;
        const double wall = duration<double>(Steady::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        state.SetIterationTime(wall);
        totals.beyondPause += wall - duration<double>(pause).count();
        totals.cpu += cpu;
        ++totals.reads;
    }
    if (bench.fieldsShown != 6 * totals.reads) state.SkipWithError("a read showed too little");
    const double reads = static_cast<double>(totals.reads);
    state.counters["beyond_pause_ms"] = totals.beyondPause / reads * 1e3;
    state.counters["cpu_ms"] = totals.cpu / reads * 1e3;
}

BENCHMARK(BM_Read<false>)
    ->Name("read/product")
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read<true>)
    ->Name("read/tight_polling")
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const vr52::test::SimProcess sim;
    simulator = &sim;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (productTotals.reads > 0 && pollingTotals.reads > 0) {
        const auto perRead = [](double total, const Totals& totals) {
            return total / static_cast<double>(totals.reads);
        };
        const double beyond = perRead(productTotals.beyondPause, productTotals) /
                              perRead(pollingTotals.beyondPause, pollingTotals);
        const double cpu =
            perRead(productTotals.cpu, productTotals) / perRead(pollingTotals.cpu, pollingTotals);
        std::printf("time beyond the pause, product / tight polling: %.3f\n", beyond);
        std::printf("processor time per read, product / tight polling: %.4f\n", cpu);
    }
    return 0;
}
