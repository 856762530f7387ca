#pragma once

// The meter documentation's worked example, shared by the tests of every layer: the request for
// address 1, the reply to it, the texts it shows, and texts the fields hold before a read.

#include <cstdint>
#include <string>
#include <vector>

namespace vr52::test {

using Bytes = std::vector<std::uint8_t>;

// Function 3, ten registers from 0x0104, then the CRC.
inline const Bytes kWorkedRequest = {0x01, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x85, 0xF0};

inline const Bytes kWorkedReply = {0x01, 0x03, 0x14, 0x34, 0x3B, 0x00, 0x12, 0xE2, 0x40,
                                   0x00, 0x01, 0x4C, 0xCC, 0x00, 0x7B, 0x83, 0xA2, 0x40,
                                   0x00, 0x00, 0x7F, 0x84, 0x48, 0x8B, 0xD4};
inline const std::vector<std::string> kWorkedTexts = {"4660:59", "123456", "0.100",
                                                      "-20.25",  "1.500",  "50.000"};
// Its fields in a `vr52 --json` object: the window's texts, then the exact values.
inline constexpr char kWorkedJsonFields[] =
    R"("time":"4660:59","volume":"123456","flowRate":"0.100","temperature":"-20.25",)"
    R"("pressure":"1.500","frequency":"50.000",)"
    R"("values":{"timeMajor":4660,"timeMinor":59,"volume":123456,)"
    R"("flowRate":0.09999847412109375,"temperature":-20.25,"pressure":1.5,"frequency":50})";
inline const std::vector<std::string> kOldTexts = {"old time", "old V", "old Q",
                                                   "old T",    "old P", "old F"};

}  // namespace vr52::test
