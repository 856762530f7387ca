// Any bytes as a gateway's Modbus TCP stream, cut into pieces where the input says: the same
// answers, fault and count of skipped bytes come out wherever TCP cuts the stream, every answer
// is an RTU frame that Modbus TCP carries back to a frame of the awaited transaction found
// whole in the stream, and what is held stays within one frame.
// Input: two bytes of the awaited transaction, one byte that picks the cuts, then the stream.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/modbus_tcp_frame.h"
#include "protocol/modbus_tcp_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

struct Result {
    std::vector<Bytes> answers;
    vr52::ModbusTcpHeader fault;
    std::size_t skipped;
    Bytes partial;
};

// The stream taken in pieces of 1 to `step` bytes (all at once for step 0).
Result TakeInPieces(std::uint16_t awaited, std::span<const std::uint8_t> stream, unsigned step) {
    vr52::ModbusTcpStream taker;
    taker.Await(awaited);
    Result result;
    std::size_t at = 0;
    unsigned piece = 0;
    while (at < stream.size()) {
        const std::size_t size = step == 0 ? stream.size() : 1 + (piece++ * 7919U) % step;
        const std::span<const std::uint8_t> part =
            stream.subspan(at, std::min(size, stream.size() - at));
        at += part.size();
        for (Bytes& answer : taker.Take(part)) result.answers.push_back(std::move(answer));
        Check(taker.PartialAnswer().size() <= 1 + vr52::kMaxPduBytes, "more than a frame held");
    }
    result.fault = taker.Fault();
    result.skipped = taker.SkippedBytes();
    result.partial = taker.PartialAnswer();
    return result;
}

bool Contains(std::span<const std::uint8_t> stream, const Bytes& frame) {
    return std::search(stream.begin(), stream.end(), frame.begin(), frame.end()) != stream.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto awaited = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    const unsigned step = data[2];
    const std::span<const std::uint8_t> stream(data + 3, size - 3);

    const Result whole = TakeInPieces(awaited, stream, 0);
    const Result cut = TakeInPieces(awaited, stream, step);
    Check(cut.answers == whole.answers, "the answers depend on where the stream is cut");
    Check(cut.fault == whole.fault, "the fault depends on where the stream is cut");
    Check(cut.skipped == whole.skipped, "the skipped count depends on where the stream is cut");
    Check(cut.partial == whole.partial, "the part under way depends on where the stream is cut");

    Check(whole.skipped <= stream.size(), "more skipped than came");
    std::size_t answered = 0;
    for (const Bytes& rtu : whole.answers) {
        Check(rtu.size() >= vr52::kMinRtuFrameBytes && rtu.size() <= vr52::kMaxRtuFrameBytes,
              "an answer of no RTU frame's length");
        Check(vr52::Crc16(rtu.data(), rtu.size()) == 0, "an answer whose CRC does not fit");
        const std::optional<Bytes> frame = vr52::ModbusTcpFromRtu(rtu, awaited);
        Check(frame.has_value() && Contains(stream, *frame),
              "an answer that is no frame of the awaited transaction in the stream");
        answered += frame->size();
    }
    Check(answered + whole.skipped <= stream.size(), "more framed than came");
    return 0;
}
