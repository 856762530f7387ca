/*
 * Both overloads pass their bytes to one loop that repeats write until everything is out or no
 * progress is possible.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

namespace vr52 {

namespace {

std::size_t WriteAllOf(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // If 4 of 10 bytes were taken, the next call starts at offset 4 with 6 left.
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) break;
        if (written == 0) {
            // A write of zero bytes sets no errno, so an older value would mislead the caller.
            errno = 0;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

}  // namespace

std::size_t WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    return WriteAllOf(fd, bytes.data(), bytes.size());
}

std::size_t WriteAll(int fd, std::string_view text) {
    return WriteAllOf(fd, text.data(), text.size());
}

}  // namespace vr52
