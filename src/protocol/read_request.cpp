/*
 * Lays out the request in wire order, then seals it with a CRC, which has to be computed after the
 * other bytes are set.
 */
#include "protocol/read_request.h"

#include "protocol/crc16.h"

namespace vr52 {

ReadRequest BuildReadRequest(std::int32_t address) {
    // Going through unsigned makes negative addresses wrap: -1 sends 0xFF.
    ReadRequest request{static_cast<std::uint8_t>(static_cast<std::uint32_t>(address) & 0xFFU),
                        kReadFunction,
                        static_cast<std::uint8_t>(kFirstRegister >> 8),
                        static_cast<std::uint8_t>(kFirstRegister & 0xFFU),
                        static_cast<std::uint8_t>(kRegisterCount >> 8),
                        static_cast<std::uint8_t>(kRegisterCount & 0xFFU),
                        0,
                        0};
    // Covers six bytes, leaving out the two CRC places.
    const std::uint16_t crc = Crc16(request.data(), 6);
    request[6] = static_cast<std::uint8_t>(crc & 0xFFU);
    request[7] = static_cast<std::uint8_t>(crc >> 8);
    return request;
}

}  // namespace vr52
