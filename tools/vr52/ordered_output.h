#pragma once

#include <cstdio>
#include <string>

namespace vr52 {

// Standard output and standard error of a command that writes many lines to both, each
// buffered in large blocks. When the two are one file (a terminal, `2>&1`, one pipe), taking
// the buffer of one first writes out what the other holds, so the lines keep their order;
// otherwise each is written when its block is full or at Flush(). The first write that fails
// is kept with its cause, and whatever comes after it is dropped.
class OrderedOutput {
  public:
    OrderedOutput(std::FILE* out, std::FILE* err);

    // The buffer to append whole lines to.
    std::string& Out() { return Take(out_, err_); }
    std::string& Err() { return Take(err_, out_); }
    // Writes what both hold; for a pause in the input and for the end.
    void Flush();

    bool Failed() const { return failedFile_ != nullptr; }
    // The stream whose write failed and the error number it failed with.
    std::FILE* FailedFile() const { return failedFile_; }
    int FailedError() const { return failedError_; }

  private:
    struct Stream {
        std::FILE* file;
        std::string buffer;
    };
    std::string& Take(Stream& stream, Stream& other);
    void Write(Stream& stream);

    Stream out_;
    Stream err_;
    bool sameFile_;
    std::FILE* failedFile_ = nullptr;
    int failedError_ = 0;
};

// Whether two streams write to one file, so that the order of their writes is what a reader
// sees. False when either has no file descriptor.
bool SameFile(std::FILE* a, std::FILE* b);

}  // namespace vr52
