#pragma once

// POSIX systems only: what the looks at lock files, at other holders of a device and the
// record files' walk of a path open.

#include <unistd.h>

#include <utility>

namespace vr52 {

// A descriptor of the system's, closed when it goes; -1 for none.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    // Hands the descriptor to another owner (fdopen, say), which then closes it.
    int Release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

}  // namespace vr52
