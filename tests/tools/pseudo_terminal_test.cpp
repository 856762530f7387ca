#include "pseudo_terminal.h"

#include <termios.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <numeric>
#include <vector>

#include "device_line.h"
#include "line_client.h"
#include "unique_fd.h"
#include "write_all.h"

namespace vr52::test {
namespace {

Bytes EveryByteValue() {
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// A terminal left as it comes echoes, turns CR into LF, LF into CR LF and takes 0x03 for an
// interrupt: a frame would arrive changed. Every byte value must pass both ways unchanged and
// nothing may come back unasked.
TEST(PseudoTerminal, EveryByteValuePassesBothWaysUnchanged) {
    const PseudoTerminal terminal = OpenPseudoTerminal();
    const UniqueFd slave = OpenDeviceLine(terminal.slavePath);
    const Bytes bytes = EveryByteValue();

    ASSERT_EQ(WriteAll(terminal.master.Get(), bytes), bytes.size());
    EXPECT_EQ(ReadWithin(slave.Get(), bytes.size(), kHangLimit), bytes);

    ASSERT_EQ(WriteAll(slave.Get(), bytes), bytes.size());
    EXPECT_EQ(ReadWithin(terminal.master.Get(), bytes.size(), kHangLimit), bytes);
}

TEST(PseudoTerminal, NonBlockingMasterReportsAnEmptyLineInsteadOfWaiting) {
    const PseudoTerminal terminal = OpenPseudoTerminal(true);
    const UniqueFd slave = OpenDeviceLine(terminal.slavePath);
    std::uint8_t byte = 0;
    errno = 0;
    EXPECT_EQ(::read(terminal.master.Get(), &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
}

// The meter's line: 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control.
TEST(DeviceLine, IsSetToTheMetersSettings) {
    const PseudoTerminal terminal = OpenPseudoTerminal();
    const UniqueFd line = OpenDeviceLine(terminal.slavePath);
    termios settings{};
    ASSERT_EQ(::tcgetattr(line.Get(), &settings), 0);
    EXPECT_EQ(::cfgetispeed(&settings), B19200);
    EXPECT_EQ(::cfgetospeed(&settings), B19200);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0U);
}

TEST(DeviceLine, ANonTerminalIsRefusedAndAMissingPathNamed) {
    EXPECT_THROW(
        {
            try {
                OpenDeviceLine("/dev/null");
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()).rfind("not a serial line: ", 0), 0U) << e.what();
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(
        {
            try {
                OpenDeviceLine("/dev/pts/no-such-line");
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "cannot open /dev/pts/no-such-line: No such file or directory");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
}  // namespace vr52::test
