// FloatText of both forms against std::to_chars of the same singles, in the same run.
// After the runs, main() prints each FloatText time as a ratio of its to_chars baseline.

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "protocol/float_text.h"

namespace {

constexpr std::size_t kSampleSize = 4096;  // a power of two, cycled through by a mask

// "meter": magnitudes spread log-uniformly over 10^-4 .. 10^6, what the device reports;
// "any": every finite bit pattern equally likely, so mostly huge and tiny values.
std::vector<float> MakeSample(bool meterLike) {
    std::mt19937_64 random(meterLike ? 1 : 2);
    std::uniform_real_distribution<double> decade(-4.0, 6.0);
    std::vector<float> sample;
    while (sample.size() < kSampleSize) {
        float x = 0;
        if (meterLike) {
            x = static_cast<float>(std::pow(10.0, decade(random)));
        } else {
            x = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        }
        if (!std::isfinite(x)) continue;
        sample.push_back(random() % 2 == 0 ? x : -x);
    }
    return sample;
}

const std::vector<float>& Sample(bool meterLike) {
    static const std::vector<float> meter = MakeSample(true);
    static const std::vector<float> any = MakeSample(false);
    return meterLike ? meter : any;
}

template <typename Format>
void RunOverSample(benchmark::State& state, Format format) {
    const std::vector<float>& sample = Sample(state.range(0) != 0);
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        char* end = format(buffer, sample[i++ & (kSampleSize - 1)]);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) != 0 ? "meter" : "any");
}

void BM_FloatTextFixed(benchmark::State& state) {
    RunOverSample(state, [](char* out, float x) {
        return vr52::FloatTextTo(out, x, vr52::TFloatFormat::ffFixed, 7, 3, '.');
    });
}

void BM_FloatTextGeneral(benchmark::State& state) {
    RunOverSample(state, [](char* out, float x) {
        return vr52::FloatTextTo(out, x, vr52::TFloatFormat::ffGeneral, 7, 3, '.');
    });
}

// Shortest round-trip text: the usual baseline for a float-to-text conversion.
void BM_ToCharsShortest(benchmark::State& state) {
    RunOverSample(state, [](char* out, float x) { return std::to_chars(out, out + 64, x).ptr; });
}

// Three decimals like ffFixed (ties to even, and no switch to scientific for huge values).
void BM_ToCharsFixed3(benchmark::State& state) {
    RunOverSample(state, [](char* out, float x) {
        return std::to_chars(out, out + 64, x, std::chars_format::fixed, 3).ptr;
    });
}

// Seven significant digits like ffGeneral.
void BM_ToCharsGeneral7(benchmark::State& state) {
    RunOverSample(state, [](char* out, float x) {
        return std::to_chars(out, out + 64, x, std::chars_format::general, 7).ptr;
    });
}

// Arg 1: meter-like values, arg 0: any finite single.
BENCHMARK(BM_FloatTextFixed)->Arg(1)->Arg(0);
BENCHMARK(BM_FloatTextGeneral)->Arg(1)->Arg(0);
BENCHMARK(BM_ToCharsShortest)->Arg(1)->Arg(0);
BENCHMARK(BM_ToCharsFixed3)->Arg(1)->Arg(0);
BENCHMARK(BM_ToCharsGeneral7)->Arg(1)->Arg(0);

// Keeps the time per value of every run, by run name, to compute the ratios afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                nanoseconds_[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * 1e9 /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        struct Pair {
            const char* measured;
            const char* baseline;
        };
        const Pair pairs[] = {
            {"BM_FloatTextFixed", "BM_ToCharsFixed3"},
            {"BM_FloatTextFixed", "BM_ToCharsShortest"},
            {"BM_FloatTextGeneral", "BM_ToCharsGeneral7"},
            {"BM_FloatTextGeneral", "BM_ToCharsShortest"},
        };
        std::printf("\nTime per value as a ratio of the to_chars baseline of this run:\n");
        for (const char* values : {"/1", "/0"}) {
            for (const Pair& pair : pairs) {
                const auto measured = nanoseconds_.find(std::string(pair.measured) + values);
                const auto baseline = nanoseconds_.find(std::string(pair.baseline) + values);
                if (measured == nanoseconds_.end() || baseline == nanoseconds_.end()) continue;
                std::printf("  %-24s %-6s %6.2f ns  / %-19s %6.2f ns  = %5.2f\n", pair.measured,
                            values[1] == '1' ? "meter" : "any", measured->second, pair.baseline,
                            baseline->second, measured->second / baseline->second);
            }
        }
    }

  private:
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
