#pragma once

#include <array>
#include <cstdint>

#include "protocol/meter_reading.h"
#include "protocol/read_request.h"

namespace vr52 {

// Address, function, byte count, ten registers high byte first, CRC low byte first.
using ReadReply = std::array<std::uint8_t, 25>;

// CRC must fit; then the address byte OR the function byte must match the request.
// Either match is enough: devices that answer from another address still pass.
bool AcceptReply(const ReadRequest& request, const ReadReply& reply);

// One decoder per field, so that a caller can decode and show them one at a time.
std::uint16_t DecodeTimeMajor(const ReadReply& reply);
std::uint8_t DecodeTimeMinor(const ReadReply& reply);
std::int32_t DecodeVolume(const ReadReply& reply);
float DecodeFlowRate(const ReadReply& reply);     // throws EInvalidOp on a signalling NaN
float DecodeTemperature(const ReadReply& reply);  // likewise
float DecodePressure(const ReadReply& reply);     // likewise
float DecodeFrequency(const ReadReply& reply);    // likewise

// Decodes just `field` into its members of `reading`, leaving the others; throws like that
// field's decoder. Lets a caller show each field before the next one is decoded.
void DecodeField(const ReadReply& reply, ReadingField field, MeterReading& reading);

// All fields in order; the first failing field's EInvalidOp propagates.
MeterReading DecodeReading(const ReadReply& reply);

}  // namespace vr52
