/*
 * Checks a reply frame and turns its bytes into numbers. Field decoders address the device's
 * record, not the frame: each record offset goes through RecordByte, which undoes the byte swap
 * within registers. They do not check the frame themselves, so AcceptReply has to come first.
 */
#include "protocol/read_reply.h"

#include "protocol/crc16.h"
#include "protocol/float24.h"
#include "protocol/reading_record.h"

namespace vr52 {

bool AcceptReply(const ReadRequest& request, const ReadReply& reply) {
    // A CRC taken over a frame including its own CRC, low byte first, comes out as 0.
    if (Crc16(reply.data(), reply.size()) != 0) return false;
    return reply[0] == request[0] || reply[1] == request[1];
}

namespace {

// Record byte 0 is reply[4] and byte 1 is reply[3].
std::uint8_t RecordByte(const ReadReply& reply, std::size_t at) {
    return reply[ReplyOffsetOf(at)];
}

float RecordFloat24(const ReadReply& reply, std::size_t at) {
    return DecodeFloat24(RecordByte(reply, at), RecordByte(reply, at + 1),
                         RecordByte(reply, at + 2));
}

}  // namespace

std::uint16_t DecodeTimeMajor(const ReadReply& reply) {
    // Record bytes 2 and 1: 0x12 and 0x34 give 0x12 * 256 + 0x34 = 4660.
    return static_cast<std::uint16_t>(RecordByte(reply, kTimeMajorAt + 1) * 256U +
                                      RecordByte(reply, kTimeMajorAt));
}

std::uint8_t DecodeTimeMinor(const ReadReply& reply) {
    return RecordByte(reply, kTimeMinorAt);
}

std::int32_t DecodeVolume(const ReadReply& reply) {
    std::uint32_t bits = 0;
    // The body sees i = 3, 2, 1, 0, so the most significant byte goes in first; four bytes of 0xFF
    // give -1.
    for (std::size_t i = 4; i-- > 0;) bits = (bits << 8) | RecordByte(reply, kVolumeAt + i);
    return static_cast<std::int32_t>(bits);
}

float DecodeFlowRate(const ReadReply& reply) {
    return RecordFloat24(reply, kFlowRateAt);
}
float DecodeTemperature(const ReadReply& reply) {
    return RecordFloat24(reply, kTemperatureAt);
}
float DecodePressure(const ReadReply& reply) {
    return RecordFloat24(reply, kPressureAt);
}
float DecodeFrequency(const ReadReply& reply) {
    return RecordFloat24(reply, kFrequencyAt);
}

void DecodeField(const ReadReply& reply, ReadingField field, MeterReading& reading) {
    switch (field) {
        case ReadingField::Time:
            reading.timeMajor = DecodeTimeMajor(reply);
            reading.timeMinor = DecodeTimeMinor(reply);
            return;
        case ReadingField::Volume:
            reading.volume = DecodeVolume(reply);
            return;
        case ReadingField::FlowRate:
            reading.flowRate = DecodeFlowRate(reply);
            return;
        case ReadingField::Temperature:
            reading.temperature = DecodeTemperature(reply);
            return;
        case ReadingField::Pressure:
            reading.pressure = DecodePressure(reply);
            return;
        case ReadingField::Frequency:
            reading.frequency = DecodeFrequency(reply);
            return;
    }
}

MeterReading DecodeReading(const ReadReply& reply) {
    MeterReading reading;
    // A throw here leaves before the return, so the caller gets no partly filled reading.
    for (const ReadingField field : kReadingFields) DecodeField(reply, field, reading);
    return reading;
}

}  // namespace vr52
