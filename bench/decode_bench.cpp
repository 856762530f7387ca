// Cost of turning one received reply into its six texts, as the decode tool does per frame.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "texts/field_texts.h"

namespace {

constexpr std::size_t kReplyCount = 1024;  // a power of two, cycled through by a mask

// Puts a single, cut to its Float24 (low 8 mantissa bits dropped), at the reply offsets of its
// bytes 0, 1 and 2.
void PutFloat24(vr52::ReadReply& reply, float value, int at0, int at1, int at2) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    reply[at0] = static_cast<std::uint8_t>(bits >> 8);
    reply[at1] = static_cast<std::uint8_t>(((bits >> 16) & 0x7FU) | ((bits >> 24) & 0x80U));
    reply[at2] = static_cast<std::uint8_t>(bits >> 23);
}

// Replies a meter could send: counters anywhere in their range, a flow rate from 0 to 100,
// temperatures from -40 to 150, pressures from 0 to 16, frequencies from 0 to 100; all with a
// fitting CRC so that every one is accepted.
std::vector<vr52::ReadReply> MakeReplies() {
    std::mt19937 random(52);
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::uniform_real_distribution<float> flowRate(0.0f, 100.0f);
    std::uniform_real_distribution<float> temperature(-40.0f, 150.0f);
    std::uniform_real_distribution<float> pressure(0.0f, 16.0f);
    std::uniform_real_distribution<float> frequency(0.0f, 100.0f);
    std::vector<vr52::ReadReply> replies(kReplyCount);
    for (vr52::ReadReply& reply : replies) {
        reply[0] = 1;
        reply[1] = 3;
        reply[2] = 20;
        for (int i = 3; i <= 10; ++i) reply[i] = static_cast<std::uint8_t>(byte(random));
        PutFloat24(reply, flowRate(random), 12, 11, 14);
        PutFloat24(reply, temperature(random), 13, 16, 15);
        PutFloat24(reply, pressure(random), 18, 17, 20);
        PutFloat24(reply, frequency(random), 19, 22, 21);
        const std::uint16_t crc = vr52::Crc16(reply.data(), 23);
        reply[23] = static_cast<std::uint8_t>(crc & 0xFFU);
        reply[24] = static_cast<std::uint8_t>(crc >> 8);
    }
    return replies;
}

const std::vector<vr52::ReadReply>& Replies() {
    static const std::vector<vr52::ReadReply> replies = MakeReplies();
    return replies;
}

void BM_DecodeAndFormatReading(benchmark::State& state) {
    const std::vector<vr52::ReadReply>& replies = Replies();
    std::size_t i = 0;
    for (auto _ : state) {
        const vr52::ReadReply& reply = replies[i++ & (kReplyCount - 1)];
        vr52::ReadingTexts texts = vr52::FormatReading(vr52::DecodeReading(reply), ',');
        benchmark::DoNotOptimize(texts);
    }
    state.SetItemsProcessed(state.iterations());
}

// The whole per-frame path of the decode tool: acceptance, then the six texts.
void BM_AcceptDecodeAndFormatReading(benchmark::State& state) {
    const std::vector<vr52::ReadReply>& replies = Replies();
    const vr52::ReadRequest request = vr52::BuildReadRequest(1);
    std::size_t i = 0;
    for (auto _ : state) {
        const vr52::ReadReply& reply = replies[i++ & (kReplyCount - 1)];
        if (!vr52::AcceptReply(request, reply)) {
            state.SkipWithError("a generated reply was rejected");
            break;
        }
        vr52::ReadingTexts texts = vr52::FormatReading(vr52::DecodeReading(reply), ',');
        benchmark::DoNotOptimize(texts);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DecodeAndFormatReading);
BENCHMARK(BM_AcceptDecodeAndFormatReading);

}  // namespace

BENCHMARK_MAIN();
