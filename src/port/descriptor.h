#pragma once

// POSIX systems only: what the looks at lock files and at other holders of a device open.

#include <unistd.h>

namespace vr52 {

// A descriptor of the system's, closed when it goes; -1 for none.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace vr52
