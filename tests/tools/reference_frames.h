#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "support/worked_example.h"

namespace vr52::test {

// The reading 4660:59, 123456, 0.09999847412109375, -20.25, 1.5, 50 as the meter's manual
// gives it: the request for address 1, the ten registers and the whole reply (the worked
// example's).
inline const std::vector<std::uint8_t>& kRequestAddress1 = kWorkedRequest;
inline constexpr std::array<std::uint16_t, 10> kReferenceRegisters{
    0x343B, 0x0012, 0xE240, 0x0001, 0x4CCC, 0x007B, 0x83A2, 0x4000, 0x007F, 0x8448};
inline const std::vector<std::uint8_t>& kReferenceReply = kWorkedReply;

// The request the reader sends for `address` (only its low 8 bits travel).
inline std::vector<std::uint8_t> RequestFor(std::int32_t address) {
    const ReadRequest request = BuildReadRequest(address);
    return std::vector<std::uint8_t>(request.begin(), request.end());
}

// The reply a device at address gives for these registers, built here from the reply table
// rather than by the simulator's code: registers high byte first, the CRC low byte first.
inline std::vector<std::uint8_t> ReplyFrom(std::uint8_t address,
                                           const std::array<std::uint16_t, 10>& registers) {
    std::vector<std::uint8_t> reply{address, 0x03, 20};
    for (const std::uint16_t value : registers) {
        reply.push_back(static_cast<std::uint8_t>(value >> 8));
        reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    const std::uint16_t crc = Crc16(reply.data(), reply.size());
    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    return reply;
}

// The Modbus TCP frames of a gateway in front of these devices, built here from the MBAP
// rules: transaction id and protocol id 0, high byte first; the length of what follows (unit
// id and PDU); the unit id; the PDU of the RTU frame, without address and CRC.
inline std::vector<std::uint8_t> ModbusTcpRequestFor(std::uint16_t transaction, std::uint8_t unit) {
    return {static_cast<std::uint8_t>(transaction >> 8),
            static_cast<std::uint8_t>(transaction & 0xFF),
            0x00,
            0x00,
            0x00,
            0x06,  // unit id, function, first register, count
            unit,
            0x03,
            0x01,
            0x04,
            0x00,
            0x0A};
}

inline std::vector<std::uint8_t> ModbusTcpReplyFrom(
    std::uint16_t transaction, std::uint8_t unit, const std::array<std::uint16_t, 10>& registers) {
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(transaction >> 8),
                                    static_cast<std::uint8_t>(transaction & 0xFF),
                                    0x00,
                                    0x00,
                                    0x00,
                                    0x17,  // 23: unit id, function, byte count, 20 data bytes
                                    unit,
                                    0x03,
                                    20};
    for (const std::uint16_t value : registers) {
        reply.push_back(static_cast<std::uint8_t>(value >> 8));
        reply.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return reply;
}

// The four Float24 fields by their `--snan` name, each with its decoder.
struct Float24Field {
    const char* name;
    float (*decode)(const ReadReply&);
};
inline constexpr std::array<Float24Field, 4> kFloat24Fields{{
    {"flow", DecodeFlowRate},
    {"temperature", DecodeTemperature},
    {"pressure", DecodePressure},
    {"frequency", DecodeFrequency},
}};

// Only the chosen field fails to decode; every other Float24 field decodes.
inline void ExpectOnlyFieldFails(const ReadReply& reply, const Float24Field& chosen) {
    for (const Float24Field& other : kFloat24Fields) {
        if (other.decode == chosen.decode) {
            EXPECT_THROW(other.decode(reply), EInvalidOp) << other.name;
        } else {
            EXPECT_NO_THROW(other.decode(reply)) << other.name;
        }
    }
}

}  // namespace vr52::test
