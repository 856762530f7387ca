#pragma once

#include <cstddef>
#include <string>

namespace vr52 {

// How a read ended when nothing escaped as an exception. Port errors escape as EComPortError
// with their kind, an invalid value in an accepted reply as EInvalidOp, an address that is no
// integer as EConvertError.
enum class ReadResult {
    ValuesShown,    // the reply was accepted and all six fields were filled
    PortInUse,      // the port was open already: nothing was done
    ReplyRejected,  // 25 bytes came, but not the answer to the request
    NoReply,        // fewer than 25 bytes came in time
};

struct ReadOutcome {
    ReadResult result = ReadResult::ValuesShown;
    std::size_t received = 0;  // bytes of the reply that came (NoReply: fewer than 25)
};

// The message box text of an outcome; empty for ValuesShown, which shows none.
std::string ReadOutcomeMessage(const ReadOutcome& outcome);

}  // namespace vr52
