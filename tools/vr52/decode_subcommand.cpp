#include "decode_subcommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "command_options.h"
#include "command_table.h"
#include "port/regional_settings.h"
#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

constexpr char kUsage[] =
    "usage: vr52 decode [--address TEXT] [--json] [HEX...]\n"
    "Decodes a captured 25-byte reply given as hex, either as the arguments or one reply per\n"
    "line on standard input. --address checks the reply against the request for that address;\n"
    "without it only the CRC is checked.\n"
    "Exit status: 0 every reply decoded (rejected replies and invalid values included); 2 bad\n"
    "options or a line that is not a 25-byte reply; 5 standard input could not be read or the\n"
    "output could not be written.\n";

// Batch input is read in large blocks: decoding is checked over millions of frames.
constexpr std::size_t kBlockSize = 1 << 20;

// Returns 0, or the error number of a failed read.
int DecodeStream(BatchDecoder& decoder, OrderedOutput& output, int in) {
    std::vector<char> block(kBlockSize);
    while (!output.Failed()) {
        // The block's size fits every platform's count type (unsigned int on Windows).
        const auto got = read(in, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        decoder.Feed(std::string_view(block.data(), static_cast<std::size_t>(got)));
        // What this block gave goes out before the wait for more input.
        output.Flush();
    }
    decoder.Finish();
    return 0;
}

}  // namespace

int RunDecodeCommand(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    DecodeSettings settings;
    std::vector<std::string> words;
    CommandLine commandLine("decode", kUsage);
    commandLine.Flag("--json", settings.json);
    commandLine.Value("--address", [&](const std::string& value) {
        try {
            settings.request = BuildReadRequest(StrToInt(value));
        } catch (const Exception& error) {
            throw OptionError("--address: " + error.Message(), false);
        }
    });
    commandLine.Words(words);
    if (const auto status = commandLine.Parse(argc, argv, out, err, kDecodeBadLines)) {
        return *status;
    }
    // All the arguments together make one reply: "01 03 14 ..." or 01 03 14 ...
    std::string hexArguments;
    for (const std::string& word : words) {
        if (&word != &words.front()) hexArguments += ' ';
        hexArguments += word;
    }
    const bool hasHexArguments = !words.empty();
    settings.decimalSeparator = CurrentDecimalSeparator();

    OrderedOutput output(out, err);
    BatchDecoder decoder(settings, output);
    int readError = 0;
    if (hasHexArguments) {
        decoder.DecodeText(hexArguments);
    } else {
        readError = DecodeStream(decoder, output, fileno(in));
    }
    output.Flush();
    if (output.Failed()) {
        // A message cannot be written where writing has just failed.
        if (output.FailedFile() != err) ReportWriteError(err, "decode", output.FailedError());
        return kExitIoError;
    }
    if (readError != 0) {
        std::fprintf(err, "vr52: decode: read error: %s\n", std::strerror(readError));
        return kExitIoError;
    }
    return decoder.BadLines() ? kDecodeBadLines : kDecodeDone;
}

int RunDecodeCommand(int argc, char** argv) {
    return RunDecodeCommand(argc, argv, stdin, stdout, stderr);
}

}  // namespace vr52
