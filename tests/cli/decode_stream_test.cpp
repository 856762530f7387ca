// `vr52 decode` judges a line as it arrives: a line longer than any reply is reported while it
// is still coming and is passed over without being held, so its length costs no memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

extern char** environ;

namespace vr52::cli_test {
namespace {

constexpr char kExampleJson[] =
    R"({"accepted":true,"time":"4660:59","volume":"123456","flowRate":"0.100","temperature":"-20.25","pressure":"1.500","frequency":"50.000"})";
constexpr char kExample[] =
    "01 03 14 34 3B 00 12 E2 40 00 01 4C CC 00 7B 83 A2 40 00 00 7F 84 48 8B D4";

// A guard against a hung test only: the tool answers within milliseconds.
constexpr std::chrono::seconds kReplyBound{60};

// `vr52 decode --json` with pipes on its standard input and output.
class DecodeProcess {
  public:
    DecodeProcess() {
        std::array<int, 2> in{};
        std::array<int, 2> out{};
        if (pipe2(in.data(), O_CLOEXEC) != 0 || pipe2(out.data(), O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char program[] = VR52_EXECUTABLE;
        char command[] = "decode";
        char json[] = "--json";
        char* argv[] = {program, command, json, nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        EXPECT_GT(pid_, 0) << "cannot start " << program;
    }

    ~DecodeProcess() {
        CloseInput();
        if (out_ >= 0) close(out_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Write(std::string_view data) {
        while (!data.empty()) {
            const ssize_t put = write(in_, data.data(), data.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }

    void CloseInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // The next line of output without its newline; nullopt at the end or when nothing has
    // come within kReplyBound.
    std::optional<std::string> ReadLine() {
        const auto deadline = std::chrono::steady_clock::now() + kReplyBound;
        for (;;) {
            const std::size_t end = text_.find('\n');
            if (end != std::string::npos) {
                std::string line = text_.substr(0, end);
                text_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char block[4096];
            const ssize_t got = read(out_, block, sizeof block);
            if (got == 0) return std::nullopt;
            if (got > 0) text_.append(block, static_cast<std::size_t>(got));
        }
    }

    // Exit status and the largest resident size the process reached, in KiB.
    std::pair<int, long> Wait() {
        int status = -1;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) != pid_) return {-1, 0};
        pid_ = -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string text_;
};

TEST(DecodeStream, ALineTooLongForAReplyIsReportedAsItComesAndCostsNoMemory) {
    // The tool may end before the test has written all; that must fail the test, not end it.
    struct IgnoreBrokenPipe {
        IgnoreBrokenPipe() : before(signal(SIGPIPE, SIG_IGN)) {}
        ~IgnoreBrokenPipe() { signal(SIGPIPE, before); }
        sighandler_t before;
    } ignoreBrokenPipe;
    constexpr std::size_t kBlock = 1 << 20;
    constexpr std::size_t kLineBlocks = 256;
    const std::string digits(kBlock, 'A');

    DecodeProcess decode;
    ASSERT_TRUE(decode.Write("01 03 " + digits));
    // The line has not ended, and it need not: 26 bytes are already too many.
    ASSERT_EQ(decode.ReadLine(),
              R"({"error":"line 1: more than 25 bytes; a reply has exactly 25"})");
    for (std::size_t i = 1; i < kLineBlocks; ++i) ASSERT_TRUE(decode.Write(digits));
    // Then the input goes on as usual: a reply, a blank line, a last line without newline.
    ASSERT_TRUE(decode.Write(std::string("\n") + kExample + "\n \t\r\nzz"));
    decode.CloseInput();
    EXPECT_EQ(decode.ReadLine(), kExampleJson);
    EXPECT_EQ(decode.ReadLine(), R"({"error":"line 4: column 1: 'z' is not a hexadecimal digit"})");
    EXPECT_EQ(decode.ReadLine(), std::nullopt);

    const auto [status, maxResidentKiB] = decode.Wait();
    EXPECT_EQ(status, 2);
    // Holding the line would take all of it, at least 256 MiB.
    EXPECT_LT(maxResidentKiB, static_cast<long>(kLineBlocks * kBlock / 2 / 1024));
}

}  // namespace
}  // namespace vr52::cli_test
