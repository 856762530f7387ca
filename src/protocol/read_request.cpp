#include "protocol/read_request.h"

#include "protocol/crc16.h"

namespace vr52 {

ReadRequest BuildReadRequest(std::int32_t address) {
    ReadRequest request{static_cast<std::uint8_t>(static_cast<std::uint32_t>(address) & 0xFFU),
                        0x03,
                        0x01,
                        0x04,
                        0x00,
                        0x0A,
                        0,
                        0};
    const std::uint16_t crc = Crc16(request.data(), 6);
    request[6] = static_cast<std::uint8_t>(crc & 0xFFU);
    request[7] = static_cast<std::uint8_t>(crc >> 8);
    return request;
}

}  // namespace vr52
