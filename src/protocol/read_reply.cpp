#include "protocol/read_reply.h"

#include "protocol/crc16.h"
#include "protocol/float24.h"

namespace vr52 {

bool AcceptReply(const ReadRequest& request, const ReadReply& reply) {
    if (Crc16(reply.data(), reply.size()) != 0) return false;
    return reply[0] == request[0] || reply[1] == request[1];
}

// The register bytes form a little-endian record once each register's two bytes are swapped,
// which is why the reply offsets below jump around.
std::uint16_t DecodeTimeMajor(const ReadReply& reply) {
    return static_cast<std::uint16_t>(reply[6] * 256U + reply[3]);
}

std::uint8_t DecodeTimeMinor(const ReadReply& reply) {
    return reply[4];
}

std::int32_t DecodeVolume(const ReadReply& reply) {
    const std::uint32_t bits = (std::uint32_t{reply[9]} << 24) | (std::uint32_t{reply[10]} << 16) |
                               (std::uint32_t{reply[7]} << 8) | std::uint32_t{reply[8]};
    return static_cast<std::int32_t>(bits);
}

float DecodeFlowRate(const ReadReply& reply) {
    return DecodeFloat24(reply[12], reply[11], reply[14]);
}
float DecodeTemperature(const ReadReply& reply) {
    return DecodeFloat24(reply[13], reply[16], reply[15]);
}
float DecodePressure(const ReadReply& reply) {
    return DecodeFloat24(reply[18], reply[17], reply[20]);
}
float DecodeFrequency(const ReadReply& reply) {
    return DecodeFloat24(reply[19], reply[22], reply[21]);
}

MeterReading DecodeReading(const ReadReply& reply) {
    MeterReading reading;
    reading.timeMajor = DecodeTimeMajor(reply);
    reading.timeMinor = DecodeTimeMinor(reply);
    reading.volume = DecodeVolume(reply);
    reading.flowRate = DecodeFlowRate(reply);
    reading.temperature = DecodeTemperature(reply);
    reading.pressure = DecodePressure(reply);
    reading.frequency = DecodeFrequency(reply);
    return reading;
}

}  // namespace vr52
