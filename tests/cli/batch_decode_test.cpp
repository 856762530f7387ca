// The pieces of `vr52 decode` in-process: hex read in pieces of any size, and output that is
// buffered in blocks yet keeps its lines in order where standard output and error meet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "hex_input.h"
#include "ordered_output.h"
#include "reply_decoder.h"
#include "support/frame_text.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

const std::string kExample = test::FrameText(test::kWorkedReply);

TEST(HexReplyParser, PiecesOfAnySizeGiveTheVerdictOfTheWholeText) {
    // Messages as the whole-text parse has always given them.
    const std::pair<std::string, std::string> cases[] = {
        {kExample, ""},
        {"010314343B0012E24000014CCC007B83A24000007F84488BD4", ""},
        {"", "0 bytes; a reply has exactly 25"},
        {"01", "1 byte; a reply has exactly 25"},
        {std::string(kExample) + " 00", "more than 25 bytes; a reply has exactly 25"},
        {std::string(kExample) + "0", "column 75: a byte needs two hexadecimal digits"},
        {std::string(kExample) + "0g", "column 76: 'g' is not a hexadecimal digit"},
        {"01 0g", "column 5: 'g' is not a hexadecimal digit"},
        {"1 03", "column 1: a byte needs two hexadecimal digits"},
        {"01 0", "column 4: a byte needs two hexadecimal digits"},
        {"01\x01", "column 3: byte 0x01 is not a hexadecimal digit"},
        {"\t01 \xD0", "column 5: byte 0xD0 is not a hexadecimal digit"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        // Every cut into two pieces, and one character at a time.
        for (std::size_t cut = 0; cut <= text.size() + 1; ++cut) {
            SCOPED_TRACE(cut);
            HexReplyParser parser;
            if (cut <= text.size()) {
                parser.Feed(std::string_view(text).substr(0, cut));
                parser.Feed(std::string_view(text).substr(cut));
            } else {
                for (const char c : text) parser.Feed(std::string_view(&c, 1));
            }
            ReadReply reply{};
            std::string error;
            EXPECT_EQ(parser.Finish(reply, error), message.empty());
            EXPECT_EQ(error, message);
            if (message.empty()) {
                EXPECT_EQ(reply[0], 0x01);
                EXPECT_EQ(reply[24], 0xD4);
            }
        }
    }
}

TEST(HexReplyParser, KnowsAtTheFirstWrongCharacterAndStartsAfreshAfterFinish) {
    HexReplyParser parser;
    EXPECT_TRUE(parser.Blank());
    EXPECT_TRUE(parser.Feed(" \t01 03"));
    EXPECT_FALSE(parser.Blank());
    EXPECT_FALSE(parser.Feed(" x"));
    EXPECT_EQ(parser.Error(), "column 9: 'x' is not a hexadecimal digit");
    EXPECT_FALSE(parser.Feed(kExample)) << "the rest of a refused text is not looked at";
    ReadReply reply{};
    std::string error;
    EXPECT_FALSE(parser.Finish(reply, error));
    EXPECT_EQ(error, "column 9: 'x' is not a hexadecimal digit");
    EXPECT_TRUE(parser.Blank());
    EXPECT_TRUE(parser.Feed(kExample));
    EXPECT_TRUE(parser.Finish(reply, error));
}

// A stream that records each write it is given; it can be told to fail them.
struct RecordingFile {
    std::vector<std::string> writes;
    int failWith = 0;
    std::FILE* file = nullptr;

    RecordingFile() {
        cookie_io_functions_t io{};
        io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
            auto& self = *static_cast<RecordingFile*>(cookie);
            if (self.failWith != 0) {
                errno = self.failWith;
                return -1;
            }
            self.writes.emplace_back(data, size);
            return static_cast<ssize_t>(size);
        };
        file = fopencookie(this, "w", io);
        // As standard error is: every fwrite reaches the recorder at once.
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    ~RecordingFile() { std::fclose(file); }
    std::string Text() const {
        std::string text;
        for (const std::string& write : writes) text += write;
        return text;
    }
};

std::string ManyLines(std::size_t count, const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += line + "\n";
    return text;
}

TEST(OrderedOutput, MessagesForManyBadLinesGoOutInFewWrites) {
    RecordingFile out;
    RecordingFile err;
    const DecodeSettings settings;
    OrderedOutput output(out.file, err.file);
    BatchDecoder decoder(settings, output);
    decoder.Feed(ManyLines(10000, "not hex") + kExample + "\n");
    decoder.Finish();
    output.Flush();

    ASSERT_FALSE(output.Failed());
    EXPECT_TRUE(decoder.BadLines());
    const std::string messages = err.Text();
    EXPECT_EQ(messages.substr(0, 63),
              "vr52: decode: line 1: column 1: 'n' is not a hexadecimal digit\n");
    EXPECT_NE(messages.find("vr52: decode: line 10000: column 1:"), std::string::npos);
    // About 640 kB of messages; one write per message was the old cost.
    EXPECT_LE(err.writes.size(), 2u);
    EXPECT_EQ(out.writes.size(), 1u);
    EXPECT_EQ(out.Text().rfind("Время наработки: 4660:59\n", 0), 0u);
}

TEST(OrderedOutput, OneFileGetsTheLinesInTheOrderOfTheInput) {
    RecordingFile both;
    const DecodeSettings settings;
    OrderedOutput output(both.file, both.file);
    BatchDecoder decoder(settings, output);
    decoder.Feed(std::string(kExample) + "\nzz\n" + kExample + "\n0");
    decoder.Finish();
    output.Flush();

    const std::string record =
        "Время наработки: 4660:59\nОбъем: 123456\nРасход: 0.100\nТемпература: -20.25\n"
        "Давление: 1.500\nЧастота: 50.000\n";
    EXPECT_EQ(both.Text(),
              record + "vr52: decode: line 2: column 1: 'z' is not a hexadecimal digit\n" + "\n" +
                  record + "vr52: decode: line 4: column 1: a byte needs two hexadecimal digits\n");
}

TEST(OrderedOutput, TheFirstFailedWriteIsKeptAndNothingIsWrittenAfterIt) {
    RecordingFile out;
    RecordingFile err;
    OrderedOutput output(out.file, err.file);
    out.failWith = ENOSPC;
    output.Out() += "lost\n";
    output.Flush();
    EXPECT_TRUE(output.Failed());
    EXPECT_EQ(output.FailedFile(), out.file);
    EXPECT_EQ(output.FailedError(), ENOSPC);

    out.failWith = 0;
    output.Err() += "after the failure\n";
    output.Out() += "after the failure\n";
    output.Flush();
    EXPECT_TRUE(out.writes.empty());
    EXPECT_TRUE(err.writes.empty());
    EXPECT_EQ(output.FailedError(), ENOSPC);
}

TEST(SameFile, TellsOneFileBehindTwoStreams) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* first = fdopen(ends[1], "w");
    std::FILE* second = fdopen(dup(ends[1]), "w");
    std::FILE* reader = fdopen(ends[0], "r");
    std::FILE* scratch = std::tmpfile();
    std::FILE* otherScratch = std::tmpfile();
    RecordingFile noDescriptor;

    EXPECT_TRUE(SameFile(first, second)) << "two descriptors of one pipe, as with 2>&1";
    EXPECT_TRUE(SameFile(first, reader)) << "both ends are the one pipe";
    EXPECT_TRUE(SameFile(noDescriptor.file, noDescriptor.file));
    EXPECT_FALSE(SameFile(first, scratch));
    EXPECT_FALSE(SameFile(scratch, otherScratch));
    EXPECT_FALSE(SameFile(first, noDescriptor.file));
    for (std::FILE* file : {first, second, reader, scratch, otherScratch}) std::fclose(file);
}

}  // namespace
}  // namespace vr52::test
