#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "port/com_port.h"
#include "protocol/meter_reading.h"
#include "texts/field_texts.h"

namespace vr52 {

// How a read ended.
enum class ReadResult {
    ValuesShown,    // the reply was accepted and all six fields were decoded
    PortInUse,      // the port was open already: nothing was done
    ReplyRejected,  // 25 bytes came, but not the answer to the request
    NoReply,        // fewer than 25 bytes came in time
    // An error ended the read; the outcome holds it as it was raised.
    InvalidAddress,  // EConvertError: the address text is no integer; nothing was sent
    InvalidValue,    // EInvalidOp: an accepted reply held an invalid value
    PortFailed,      // EComPortError of the kind in `portError`
    OtherError,      // anything else; nothing else is raised on the way
};

// Everything a read came to, for the window and the command line alike.
struct ReadOutcome {
    ReadResult result = ReadResult::ValuesShown;
    std::vector<std::uint8_t> request;  // the bytes handed to the port; empty when none were
    // The bytes received in order of arrival: fewer than 25 when the reply came short or the
    // line failed before its end.
    std::vector<std::uint8_t> reply;
    MeterReading reading;     // the values of the decoded fields
    std::size_t decoded = 0;  // fields of kReadingFields decoded, in order, up to an invalid one
    ReadingTexts texts;       // the texts of the decoded fields, by field
    // The message box's text, or the error's; empty when the values were shown.
    std::string message;
    std::optional<ComPortErrorKind> portError;  // PortFailed only
    std::string detail;        // the command line's text: a port error's detail, else the message
    std::exception_ptr error;  // the error as raised; null when none ended the read
};

}  // namespace vr52
