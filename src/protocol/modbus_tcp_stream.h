#pragma once

// A received Modbus TCP byte stream taken apart into frames, without I/O: each answer to the
// transaction awaited comes out as the RTU frame that a serial line would have carried, and
// the frames of other transactions (late answers to earlier requests) are skipped and counted,
// so that the link can bound what a gateway that never stops sending costs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/modbus_tcp_frame.h"

namespace vr52 {

class ModbusTcpStream {
  public:
    // The next request goes out as `transaction`: from now on only its frames are answers, and
    // the count of skipped bytes starts anew.
    void Await(std::uint16_t transaction);

    // Takes the bytes that came next; the RTU frame of each whole answer among them, in order.
    // Nothing after a refused header is looked at: the stream has no frame bounds any more.
    std::vector<std::vector<std::uint8_t>> Take(std::span<const std::uint8_t> bytes);

    // Why the stream cannot be taken apart (NotModbus, NoPdu, PduTooLong), once a header was
    // refused; Complete while it can.
    ModbusTcpHeader Fault() const { return fault_; }

    // Bytes of other transactions' frames skipped since the last Await (all of them before
    // the first), the part of one under way included.
    std::size_t SkippedBytes() const { return skipped_; }

    // What has come of an answer under way, as the RTU bytes that a serial line would have
    // brought so far (unit id and PDU, no CRC): empty when its header is not whole yet.
    std::vector<std::uint8_t> PartialAnswer() const;

  private:
    std::optional<std::uint16_t> awaited_;
    // The header under way, or the whole answer under way: at most one frame.
    std::vector<std::uint8_t> pending_;
    std::size_t answerBytes_ = 0;  // the answer's whole size once its header has come
    std::size_t skipping_ = 0;     // bytes still to skip of another transaction's frame
    std::size_t skipped_ = 0;
    ModbusTcpHeader fault_ = ModbusTcpHeader::Complete;
};

}  // namespace vr52
