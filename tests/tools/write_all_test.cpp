#include "write_all.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "line_client.h"
#include "support/hang_limit.h"
#include "unique_fd.h"

namespace vr52::test {
namespace {

std::atomic<int> signalsTaken{0};

void TakeSignal(int) {
    ++signalsTaken;
}

// A pipe, both ends closed at the end.
struct Pipe {
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        readEnd.Reset(ends[0]);
        writeEnd.Reset(ends[1]);
    }
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// A signal that arrives while write(2) waits for room in a full pipe ends that write early with
// part of the bytes taken, the case that a single write misses. Its handler is installed
// without SA_RESTART, as a program's own may be.
TEST(WriteAll, GoesOnAfterASignalCutsAWriteShort) {
    struct sigaction action {};
    action.sa_handler = TakeSignal;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    Pipe pipe;
    const int capacity = ::fcntl(pipe.writeEnd.Get(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    Bytes bytes(static_cast<std::size_t>(capacity) * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);

    std::size_t written = 0;
    int error = 0;
    std::thread writer([&] {
        written = WriteAll(pipe.writeEnd.Get(), bytes);
        error = errno;
    });
    // The pipe is full only once the writer is inside a write that cannot finish yet.
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    int queued = 0;
    while (queued < capacity && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::ioctl(pipe.readEnd.Get(), FIONREAD, &queued), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(queued, capacity);
    ASSERT_EQ(::pthread_kill(writer.native_handle(), SIGUSR1), 0);

    const Bytes arrived = ReadWithin(pipe.readEnd.Get(), bytes.size(), kHangLimit);
    writer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(signalsTaken.load(), 1);
    EXPECT_EQ(written, bytes.size()) << "errno " << error;
    EXPECT_TRUE(arrived == bytes) << arrived.size() << " of " << bytes.size() << " bytes";
}

TEST(WriteAll, ReportsHowFarItGotAndWhyWhenTheFarEndIsGone) {
    const sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
    Pipe pipe;
    pipe.readEnd.Reset();
    const Bytes bytes{1, 2, 3};
    EXPECT_EQ(WriteAll(pipe.writeEnd.Get(), bytes), 0U);
    EXPECT_EQ(errno, EPIPE);
    ::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace vr52::test
