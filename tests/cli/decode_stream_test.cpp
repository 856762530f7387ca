// `vr52 decode` judges a line as it arrives: a line longer than any reply is reported while it
// is still coming and is passed over without being held, so its length costs no memory.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/child_process.h"
#include "support/frame_text.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

const std::string kExampleJson =
    std::string(R"({"accepted":true,)") + test::kWorkedJsonFields + "}";
const std::string kExample = test::FrameText(test::kWorkedReply);

// A guard against a hung test only: the tool answers within milliseconds.
constexpr std::chrono::seconds kReplyBound{60};

TEST(DecodeStream, ALineTooLongForAReplyIsReportedAsItComesAndCostsNoMemory) {
    constexpr std::size_t kBlock = 1 << 20;
    constexpr std::size_t kLineBlocks = 256;
    const std::string digits(kBlock, 'A');

    // `vr52 decode --json` with pipes on its standard input and output.
    test::ChildProcess decode({VR52_EXECUTABLE, "decode", "--json"},
                              test::ChildOptions().InheritError());
    ASSERT_TRUE(decode.Write("01 03 " + digits));
    // The line has not ended, and it need not: 26 bytes are already too many.
    ASSERT_EQ(decode.ReadLine(kReplyBound),
              R"({"error":"line 1: more than 25 bytes; a reply has exactly 25"})");
    for (std::size_t i = 1; i < kLineBlocks; ++i) ASSERT_TRUE(decode.Write(digits));
    // Then the input goes on as usual: a reply, a blank line, a last line without newline.
    ASSERT_TRUE(decode.Write(std::string("\n") + kExample + "\n \t\r\nzz"));
    decode.CloseInput();
    EXPECT_EQ(decode.ReadLine(kReplyBound), kExampleJson);
    EXPECT_EQ(decode.ReadLine(kReplyBound),
              R"({"error":"line 4: column 1: 'z' is not a hexadecimal digit"})");
    EXPECT_EQ(decode.ReadLine(kReplyBound), std::nullopt);

    EXPECT_EQ(decode.Wait(kReplyBound), 2);
    // Holding the line would take all of it, at least 256 MiB.
    EXPECT_LT(decode.MaxResidentKiB(), static_cast<long>(kLineBlocks * kBlock / 2 / 1024));
}

}  // namespace
}  // namespace vr52::test
