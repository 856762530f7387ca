#include "protocol/modbus_tcp_stream.h"

#include <algorithm>

namespace vr52 {

void ModbusTcpStream::Await(std::uint16_t transaction) {
    awaited_ = transaction;
    skipped_ = 0;
}

std::vector<std::vector<std::uint8_t>> ModbusTcpStream::Take(std::span<const std::uint8_t> bytes) {
    std::vector<std::vector<std::uint8_t>> answers;
    while (!bytes.empty() && fault_ == ModbusTcpHeader::Complete) {
        if (skipping_ > 0) {
            const std::size_t skip = std::min(skipping_, bytes.size());
            skipping_ -= skip;
            skipped_ += skip;
            bytes = bytes.subspan(skip);
            continue;
        }
        // The header first, then, for an answer, the rest of its frame: never more than one
        // frame is held.
        const std::size_t wanted = answerBytes_ > 0 ? answerBytes_ : kMbapHeaderBytes;
        const std::size_t take = std::min(wanted - pending_.size(), bytes.size());
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<long>(take));
        bytes = bytes.subspan(take);
        if (pending_.size() < wanted) break;
        if (answerBytes_ > 0) {
            // Measured by the same header, so it converts.
            if (std::optional<std::vector<std::uint8_t>> rtu = RtuFromModbusTcp(pending_)) {
                answers.push_back(std::move(*rtu));
            }
            pending_.clear();
            answerBytes_ = 0;
            continue;
        }
        const ModbusTcpFrameSize size = ModbusTcpFrameLength(pending_);
        if (size.header != ModbusTcpHeader::Complete) {
            fault_ = size.header;
            pending_.clear();
            break;
        }
        // A late answer to an earlier request is no answer to this one.
        if (awaited_ != ModbusTcpTransactionId(pending_)) {
            skipped_ += pending_.size();
            skipping_ = size.bytes - pending_.size();
            pending_.clear();
            continue;
        }
        answerBytes_ = size.bytes;
    }
    return answers;
}

std::vector<std::uint8_t> ModbusTcpStream::PartialAnswer() const {
    if (answerBytes_ == 0) return {};
    // From the unit id, the header's last byte, which stands as the RTU frame's address.
    return {pending_.begin() + kMbapHeaderBytes - 1, pending_.end()};
}

}  // namespace vr52
