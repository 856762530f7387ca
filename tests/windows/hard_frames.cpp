// Writes replies, one per line as hex, whose values are the hard cases of the number texts: every
// exponent (zero and subnormals, infinities, quiet and signalling NaNs) with both signs, ties at
// the third decimal, carries through all digits, the boundaries of the scientific layout, and
// replies with a broken CRC or function byte. The same lines fed to `vr52 decode` built for two
// systems must give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "protocol/crc16.h"

namespace {

// A Float24 keeps the sign, the exponent and the top 15 mantissa bits of a single.
std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::vector<std::uint32_t> HardValues() {
    std::vector<std::uint32_t> values;
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
        for (std::uint32_t mantissa :
             {0x0000u, 0x0001u, 0x0010u, 0x0100u, 0x2000u, 0x4000u, 0x4001u, 0x7FFFu}) {
            for (std::uint32_t sign : {0u, 1u}) {
                values.push_back(sign << 31 | exponent << 23 | mantissa << 8);
            }
        }
    }
    // Sixteenths are exact: every k/16 that ends in 5 at the fourth decimal is a tie at the third.
    for (int k = -4100; k <= 4100; ++k) values.push_back(Bits(static_cast<float>(k) / 16.0f));
    for (float value :
         {0.1f,           21.53f,     1234.5678f, 0.0005f,     -0.0005f,    0.0004999f,
          -0.0004999f,    0.0095f,    99.9995f,   9.9999995f,  12345.0625f, 123456.7f,
          999999.94f,     1234567.5f, 9999999.0f, 12345678.0f, 1e7f,        1e20f,
          3.4028235e38f,  1e-4f,      1.2345e-4f, 1e-5f,       1e-6f,       1.234567e-5f,
          1.1754944e-38f, 9.99f,      99.99f,     999.9995f,   0.9995f,     9999999.5f}) {
        values.push_back(Bits(value));
        values.push_back(Bits(-value));
    }
    return values;
}

void Put(std::uint8_t* reply, int low, int high, int exponentAt, std::uint32_t bits) {
    const std::uint32_t mantissa = bits >> 8 & 0x7FFF;
    reply[low] = static_cast<std::uint8_t>(mantissa & 0xFF);
    reply[high] = static_cast<std::uint8_t>((bits >> 31) << 7 | mantissa >> 8);
    reply[exponentAt] = static_cast<std::uint8_t>(bits >> 23 & 0xFF);
}

}  // namespace

int main() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::vector<std::uint32_t> values = HardValues();
    std::uint32_t noise = 0x9E3779B9u;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint8_t reply[25] = {0x01, 0x03, 0x14};
        for (int at = 3; at < 23; ++at) {
            noise = noise * 1664525u + 1013904223u;
            reply[at] = static_cast<std::uint8_t>(noise >> 24);
        }
        // Each value in turn as flow rate, temperature, pressure and frequency; the four of a
        // reply come from far apart, so that a signalling NaN, which ends a reply's decoding,
        // does not hide its neighbours.
        const std::size_t quarter = values.size() / 4;
        Put(reply, 12, 11, 14, values[i]);
        Put(reply, 13, 16, 15, values[(i + quarter) % values.size()]);
        Put(reply, 18, 17, 20, values[(i + 2 * quarter) % values.size()]);
        Put(reply, 19, 22, 21, values[(i + 3 * quarter) % values.size()]);
        if (i % 101 == 50) reply[1] = 0x83;  // an exception reply's function byte
        const std::uint16_t crc = vr52::Crc16(reply, 23);
        reply[23] = static_cast<std::uint8_t>(crc & 0xFF);
        reply[24] = static_cast<std::uint8_t>(crc >> 8);
        if (i % 97 == 13) reply[24] ^= 0x01;  // a broken CRC
        for (int at = 0; at < 25; ++at) std::printf(at == 0 ? "%02X" : " %02X", reply[at]);
        std::printf("\n");
    }
    return 0;
}
