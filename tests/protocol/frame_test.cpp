// Request frames and the CRC. Expected frames and CRCs come from an independent CRC-16/MODBUS
// generator (the catalogue check value of "123456789" is 0x4B37) and the device's documentation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/read_request.h"

namespace vr52::test {
namespace {

// Checks the CRC-16/MODBUS computation and the read request built on it, by fixed values and by a
// property. The CRC tests cover a whole buffer, a count shorter than the buffer and a byte-by-byte
// run. The request tests compare complete frames and rely on the fact that a frame followed by its
// own CRC, low byte first, has an overall CRC of 0.
TEST(Crc16, CatalogueCheckValueAndEmptyInput) {
    const char* digits = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(digits), std::strlen(digits)), 0x4B37);
    EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
}

TEST(Crc16, CountLimitsTheBytesTaken) {
    const std::uint8_t bytes[] = {0x31, 0x32, 0x33, 0xAA, 0xBB};
    const std::uint8_t prefix[] = {0x31, 0x32, 0x33};
    EXPECT_EQ(Crc16(bytes, 3), Crc16(prefix, 3));
    // Taking in 0xAA as a fourth byte has to change the result, so a computation that stopped too
    // early would fail here.
    EXPECT_NE(Crc16(bytes, 4), Crc16(bytes, 3));
}

TEST(Crc16, StepIsOneByteOfTheWholeComputation) {
    // Whoever feeds the bytes one at a time supplies the start value 0xFFFF; the six bytes are the
    // request for address 1 without its CRC.
    std::uint16_t crc = 0xFFFF;
    const std::uint8_t bytes[] = {0x01, 0x03, 0x01, 0x04, 0x00, 0x0A};
    for (const std::uint8_t byte : bytes) crc = Crc16Step(crc, byte);
    EXPECT_EQ(crc, 0xF085);  // sent as 85 F0
}

struct RequestCase {
    std::int32_t address;
    ReadRequest expected;
};

class BuildReadRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(BuildReadRequestTest, GivesTheDocumentedFrameWhoseOverallCrcIsZero) {
    const RequestCase& c = GetParam();
    const ReadRequest request = BuildReadRequest(c.address);
    EXPECT_EQ(request, c.expected);
    EXPECT_EQ(Crc16(request.data(), request.size()), 0);
}

// The address goes into the frame as its low byte: 257 is 0x101 and gives the frame of 1, -1 gives
// that of 255, and 256 and the smallest int32 give that of 0. The smallest value is written as a
// subtraction because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    DocumentedAddresses, BuildReadRequestTest,
    testing::Values(RequestCase{1, {0x01, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x85, 0xF0}},
                    RequestCase{247, {0xF7, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x91, 0x66}},
                    RequestCase{0, {0x00, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x84, 0x21}},
                    RequestCase{256, {0x00, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x84, 0x21}},
                    RequestCase{257, {0x01, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x85, 0xF0}},
                    RequestCase{-1, {0xFF, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x90, 0x2E}},
                    RequestCase{255, {0xFF, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x90, 0x2E}},
                    RequestCase{-2147483647 - 1,
                                {0x00, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x84, 0x21}}));

TEST(BuildReadRequest, EveryAddressByteGetsAFrameThatChecksOut) {
    for (int address = 0; address < 256; ++address) {
        SCOPED_TRACE(address);
        const ReadRequest request = BuildReadRequest(address);
        EXPECT_EQ(request[0], address);
        EXPECT_EQ(Crc16(request.data(), request.size()), 0);
    }
}

}  // namespace
}  // namespace vr52::test
