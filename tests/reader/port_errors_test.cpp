// The system's open and line errors to the kinds and messages the user sees. A refusal that
// access(2) on the device does not share comes from another holder.

#include "port/port_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "texts/port_error_texts.h"

namespace vr52::test {
namespace {

// Feeds system error numbers, and words from other processes, to the error functions and compares
// the resulting kind, exact text and opening-or-later class. OpenError and LineError are kept
// apart because the same errno can mean different things before and after the port is open. Each
// table row runs under SCOPED_TRACE, so a failure names its case. The cases share no state and
// need no real device: the paths are only text to be put into messages.
TEST(PortErrorsTest, OpenFailuresByKind) {
    const struct {
        const char* name;
        int error;  // of the opening
        // Zero means that access(2) allows the device. It decides what EACCES means: with 0 the
        // port is busy, with ENOENT the device has gone, and with EACCES the user lacks the
        // permission.
        int accessError;
        ComPortErrorKind kind;
        // Compared whole, so a change of wording must be made here too. The missing and busy texts
        // carry no path, while the other two kinds name the device and the system's reason.
        std::string message;
    } cases[] = {
        {"missing device", ENOENT, ENOENT, ComPortErrorKind::NoSuchPort,
         "ie_BadId - Specified comport doesn't exist"},
        {"no hardware behind the device", ENXIO, 0, ComPortErrorKind::NoSuchPort,
         "ie_BadId - Specified comport doesn't exist"},
        {"another opening's exclusive mode", EBUSY, 0, ComPortErrorKind::PortBusy,
         "ie_Open - device already open"},
        {"refused although access(2) allows it", EACCES, 0, ComPortErrorKind::PortBusy,
         "ie_Open - device already open"},
        {"vanished after the attempt", EACCES, ENOENT, ComPortErrorKind::NoSuchPort,
         "ie_BadId - Specified comport doesn't exist"},
        {"user may not open it", EACCES, EACCES, ComPortErrorKind::AccessRefused,
         "access to /dev/ttyUSB0 refused: Permission denied; this user may not open the port"},
        {"not a serial line", ENOTTY, 0, ComPortErrorKind::CannotOpen,
         "cannot open /dev/ttyUSB0: Inappropriate ioctl for device"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // No group is passed, so a refused access must end without any advice.
        const EComPortError error = OpenError(row.error, "/dev/ttyUSB0", row.accessError);
        EXPECT_EQ(error.Kind(), row.kind);
        // `vr52 read` tells "cannot open" from "line lost" by this.
        EXPECT_TRUE(IsOpeningError(error.Kind()));
        EXPECT_EQ(error.Message(), row.message);
        if (row.kind == ComPortErrorKind::AccessRefused) {
            EXPECT_EQ(error.Message().find("ie_Open"), std::string::npos);
        }
    }
}

// The device's group is named only where joining it, or logging in again, opens the device.
TEST(PortErrorsTest, RefusedAccessAdvisesTheDevicesGroupOnlyWhereItHelps) {
    // The part common to all rows. Advice is appended after a colon; with GroupAdvice::None the
    // message is exactly this.
    const std::string refused =
        "access to /dev/ttyS0 refused: Permission denied; this user may not open the port";
    const struct {
        const char* name;
        // A known group is not enough to be named: "root" with None must leave the message as bare
        // as an empty group does.
        const char* group;
        GroupAdvice advice;
        std::string message;
    } cases[] = {
        {"dialout's device, user not in dialout", "dialout", GroupAdvice::Join,
         refused +
             ": add the user to the dialout group (sudo usermod -aG dialout $USER) and log in "
             "again"},
        {"uucp's device, user not in uucp", "uucp", GroupAdvice::Join,
         refused +
             ": add the user to the uucp group (sudo usermod -aG uucp $USER) and log in again"},
        {"user added to dialout after logging in", "dialout", GroupAdvice::LogInAgain,
         refused + ": the user was added to the dialout group after this session began; log in "
                   "again"},
        {"joining no group helps", "root", GroupAdvice::None, refused},
        {"group unknown", "", GroupAdvice::None, refused},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Both error numbers stay EACCES in every row, so only the group and the advice can change
        // the text.
        const EComPortError error =
            OpenError(EACCES, "/dev/ttyS0", EACCES, DeviceGroupAccess{row.group, row.advice});
        EXPECT_EQ(error.Kind(), ComPortErrorKind::AccessRefused);
        EXPECT_EQ(error.Message(), row.message);
    }
}

// Names that other processes wrote reach the command line's text as plain text of a bounded
// length. The byte sequences are UTF-8's own rules (RFC 3629), not our program's output.
TEST(PortErrorsTest, ForeignWordsAreShownCleanAndBounded) {
    // Exactly 64 bytes, the longest word shown without a cut.
    const std::string a64(64, 'a');
    const struct {
        const char* name;
        // Some literals are split before a "b" because a hex escape would otherwise take that
        // letter as another digit.
        std::string word;
        std::string shown;
    } cases[] = {
        {"a plain name", "minicom", "minicom"},
        {"escape (C0)", "\x1b[31mred", "?[31mred"},
        {"delete",
         "a\x7f"
         "b",
         "a?b"},
        {"next line (C1, two bytes)",
         "a\xc2\x85"
         "b",
         "a?b"},
        {"right-to-left override",
         "a\xe2\x80\xae"
         "b",
         "a?b"},
        {"line separator",
         "a\xe2\x80\xa8"
         "b",
         "a?b"},
        {"overlong slash", "\xc0\xaf", "??"},
        {"overlong three-byte form", "\xe0\x80\xaf", "???"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"cut short at the end", "ab\xe2\x82", "ab??"},
        {"a lone continuation byte", "\x80x", "?x"},
        {"Cyrillic", "счётчик", "счётчик"},
        {"four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"exactly the bound", a64, a64},
        {"one byte over", a64 + "b", a64 + "..."},
        {"a character across the bound stays whole", a64.substr(1) + "й", a64.substr(1) + "..."},
        {"controls count as one byte each", std::string(70, '\n'), std::string(64, '?') + "..."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ForeignWordText(row.word), row.shown);
    }
}

TEST(PortErrorsTest, FailuresOnTheOpenLine) {
    // ENXIO here means a hang-up, though OpenError turns the same number into NoSuchPort.
    for (const int systemError : {EIO, ENXIO, ENODEV}) {
        const EComPortError error = LineError(systemError, "/dev/pts/3");
        EXPECT_EQ(error.Kind(), ComPortErrorKind::HungUp);
        EXPECT_EQ(error.Message(), "the line /dev/pts/3 was lost (hang-up)");
        EXPECT_FALSE(IsOpeningError(error.Kind()));
    }
    // A hang-up noticed without an errno must read the same as one reported by a failed call.
    EXPECT_EQ(HangUpError("/dev/pts/3").Message(), "the line /dev/pts/3 was lost (hang-up)");
    // An errno outside the hang-up group falls to the general kind, which still counts as a
    // failure after opening.
    const EComPortError other = LineError(ENOSPC, "/dev/pts/3");
    EXPECT_EQ(other.Kind(), ComPortErrorKind::LineFailed);
    EXPECT_FALSE(IsOpeningError(other.Kind()));
    // Settings that the opened device refuses: nothing was sent yet.
    EXPECT_TRUE(IsOpeningError(SetupError("/dev/pts/3", "Invalid argument").Kind()));
    // A stop by a signal must not be reported as a port that could not be opened.
    EXPECT_FALSE(IsOpeningError(InterruptedError(SIGTERM).Kind()));
}

}  // namespace
}  // namespace vr52::test
