#include "reader/read_outcome.h"

#include "texts/texts.h"

namespace vr52 {

std::string ReadOutcomeMessage(const ReadOutcome& outcome) {
    switch (outcome.result) {
        case ReadResult::ValuesShown:
            return {};
        case ReadResult::PortInUse:
            return kPortInUseMessage;
        case ReadResult::ReplyRejected:
            return kRejectedReplyMessage;
        case ReadResult::NoReply:
            return NoReplyMessage(outcome.received);
    }
    return {};
}

}  // namespace vr52
