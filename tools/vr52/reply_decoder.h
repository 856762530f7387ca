#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hex_input.h"
#include "ordered_output.h"
#include "protocol/read_request.h"
#include "reading_output.h"

namespace vr52 {

// Decodes one captured reply line into `report` (cleared first). With a request the reply
// must pass the full acceptance check; without one only its CRC is checked. Returns false
// when the line is not a 25-byte reply (report.error then says why).
bool DecodeReplyLine(std::string_view line, const std::optional<ReadRequest>& request,
                     char decimalSeparator, ReadingReport& report);

struct DecodeSettings {
    std::optional<ReadRequest> request;  // none: only the CRC is checked
    bool json = false;
    char decimalSeparator = '.';
};

// `vr52 decode` over captured replies: the fields of each go to standard output, as
// "Caption: text" blocks or one JSON object per reply; what is wrong with a line goes to
// standard error ("vr52: decode: line 2: ..."), or into its JSON object.
class BatchDecoder {
  public:
    BatchDecoder(const DecodeSettings& settings, OrderedOutput& output);

    // The next block of input, one reply per line, cut anywhere. Lines are numbered from 1 and
    // blank ones are skipped. A line is judged as it arrives and is never held whole: one
    // that cannot be a reply is reported at once and the rest of it is passed over.
    void Feed(std::string_view block);
    // The end of the input: a last line without a newline is decoded too.
    void Finish();

    // One reply given whole (the command's arguments), not numbered.
    void DecodeText(std::string_view text);

    // Some line was not a reply.
    bool BadLines() const { return badLines_; }

  private:
    void EndLine();
    void Report(bool numbered);

    const DecodeSettings& settings_;
    OrderedOutput& output_;
    HexReplyParser parser_;
    ReadingReport report_;
    std::size_t lineNumber_ = 1;
    bool lineStarted_ = false;   // some character of the current line has come
    bool lineReported_ = false;  // the current line was refused before its end
    std::size_t printedRecords_ = 0;
    bool badLines_ = false;
};

}  // namespace vr52
