#include "decode_subcommand.h"

#include <cstring>
#include <string>
#include <vector>

#include "hex_input.h"
#include "protocol/address_text.h"
#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/read_reply.h"
#include "reader/read_command.h"
#include "reader/regional_settings.h"

namespace vr52 {
namespace {

constexpr char kUsage[] =
    "usage: vr52 decode [--address TEXT] [--json] [HEX...]\n"
    "Decodes a captured 25-byte reply given as hex, either as the arguments or one reply per\n"
    "line on standard input. --address checks the reply against the request for that address;\n"
    "without it only the CRC is checked.\n";

// Batch input is read and written in large blocks: decoding is checked over millions of frames.
constexpr std::size_t kBlockSize = 1 << 20;

struct DecodeOptions {
    std::optional<ReadRequest> request;
    bool json = false;
    std::string hexArguments;
    bool hasHexArguments = false;
};

class Decoder {
  public:
    Decoder(const DecodeOptions& options, std::FILE* out, std::FILE* err)
        : options_(options), separator_(CurrentDecimalSeparator()), out_(out), err_(err) {
        buffer_.reserve(kBlockSize + 4096);
    }

    void Line(std::string_view line, bool numbered) {
        ++lineNumber_;
        if (numbered && IsBlankLine(line)) return;
        const bool wellFormed = DecodeReplyLine(line, options_.request, separator_, outcome_);
        if (!wellFormed) {
            badLines_ = true;
            if (numbered)
                outcome_.error = "line " + std::to_string(lineNumber_) + ": " + outcome_.error;
        }
        Print(numbered);
        if (buffer_.size() >= kBlockSize) Flush();
    }

    void Flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
        std::fflush(out_);
    }

    bool BadLines() const { return badLines_; }

  private:
    void Print(bool numbered) {
        if (options_.json) {
            AppendJson(buffer_, outcome_);
            return;
        }
        if (!outcome_.fields.empty()) {
            if (printedRecords_++ > 0) buffer_ += '\n';
            AppendHuman(buffer_, outcome_);
        }
        if (!outcome_.error.empty()) {
            // Keep stdout and stderr in order for a reader watching both.
            Flush();
            std::string prefix = "vr52: decode: ";
            if (numbered && outcome_.hasAcceptance)
                prefix += "line " + std::to_string(lineNumber_) + ": ";
            std::fprintf(err_, "%s%s\n", prefix.c_str(), outcome_.error.c_str());
        }
    }

    const DecodeOptions& options_;
    const char separator_;
    std::FILE* out_;
    std::FILE* err_;
    std::string buffer_;
    ReadingOutcome outcome_;
    std::size_t lineNumber_ = 0;
    std::size_t printedRecords_ = 0;
    bool badLines_ = false;
};

void DecodeStream(Decoder& decoder, std::FILE* in) {
    std::vector<char> block(kBlockSize);
    std::string pending;
    std::size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) {
        std::string_view data(block.data(), got);
        if (!pending.empty()) {
            const std::size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                pending.append(data);
                continue;
            }
            pending.append(data.substr(0, end));
            decoder.Line(pending, true);
            pending.clear();
            data.remove_prefix(end + 1);
        }
        std::size_t end;
        while ((end = data.find('\n')) != std::string_view::npos) {
            decoder.Line(data.substr(0, end), true);
            data.remove_prefix(end + 1);
        }
        pending.assign(data);
    }
    if (!pending.empty()) decoder.Line(pending, true);
}

}  // namespace

bool DecodeReplyLine(std::string_view line, const std::optional<ReadRequest>& request,
                     char decimalSeparator, ReadingOutcome& outcome) {
    outcome.fields.clear();
    outcome.error.clear();
    outcome.accepted = false;
    outcome.hasAcceptance = false;

    ReadReply reply;
    if (!ParseHexReply(line, reply, outcome.error)) return false;

    outcome.hasAcceptance = true;
    outcome.accepted =
        request ? AcceptReply(*request, reply) : Crc16(reply.data(), reply.size()) == 0;
    if (!outcome.accepted) {
        outcome.error = kRejectedReplyMessage;
        return true;
    }
    try {
        for (const ReadingField field : kReadingFields) {
            outcome.fields.emplace_back(field, DecodeFieldText(reply, field, decimalSeparator));
        }
    } catch (const Exception& error) {
        outcome.error = error.Message();
    }
    return true;
}

int RunDecodeCommand(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    DecodeOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json") {
            options.json = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return 0;
        } else if (argument == "--address") {
            if (i + 1 == argc) {
                std::fprintf(err, "vr52: decode: --address needs a value\n%s", kUsage);
                return 2;
            }
            try {
                options.request = BuildReadRequest(StrToInt(argv[++i]));
            } catch (const Exception& error) {
                std::fprintf(err, "vr52: decode: --address: %s\n", error.what());
                return 2;
            }
        } else if (argument.starts_with("--")) {
            std::fprintf(err, "vr52: decode: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        } else {
            // All the arguments together make one reply: "01 03 14 ..." or 01 03 14 ...
            if (options.hasHexArguments) options.hexArguments += ' ';
            options.hexArguments += argument;
            options.hasHexArguments = true;
        }
    }

    Decoder decoder(options, out, err);
    if (options.hasHexArguments) {
        decoder.Line(options.hexArguments, false);
    } else {
        DecodeStream(decoder, in);
    }
    decoder.Flush();
    return decoder.BadLines() ? 2 : 0;
}

}  // namespace vr52
