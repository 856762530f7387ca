#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/read_reply.h"

namespace vr52 {

// A captured reply typed as hex: pairs of hex digits, blanks between pairs optional
// ("01 03 14 ..." or "010314..."), read as it arrives in pieces of any size. It keeps no text,
// so a line of any length costs the same memory, and the verdict on a text that cannot be a
// reply is known at its first wrong character: a line longer than any reply is refused at its
// 26th byte, not at its end.
class HexReplyParser {
  public:
    // Takes the next piece of the text. Returns false once the text cannot be a reply; Error()
    // then says why, and later pieces are ignored.
    bool Feed(std::string_view piece);
    // Ends the text: true with the reply when it held exactly 25 bytes, else false with
    // `error` saying why. The parser is then ready for the next text.
    bool Finish(ReadReply& reply, std::string& error);

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Nothing but blanks so far (such lines are skipped in batch input).
    bool Blank() const { return blank_; }

  private:
    void Fail(std::string message);

    ReadReply reply_{};
    std::size_t count_ = 0;   // bytes complete
    std::size_t column_ = 0;  // characters taken so far
    int high_ = -1;           // first digit of a byte whose second digit has not come yet
    bool blank_ = true;
    std::string error_;
};

// The whole text at once; on failure `error` says what is wrong with it.
bool ParseHexReply(std::string_view text, ReadReply& reply, std::string& error);

}  // namespace vr52
