#include "ordered_output.h"

#include <sys/stat.h>

#include "standard_streams.h"

namespace vr52 {
namespace {

// Large enough that a batch of millions of lines costs few system calls.
constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

OrderedOutput::OrderedOutput(std::FILE* out, std::FILE* err)
    : out_{out, {}}, err_{err, {}}, sameFile_(SameFile(out, err)) {}

std::string& OrderedOutput::Take(Stream& stream, Stream& other) {
    if (sameFile_ && !other.buffer.empty()) Write(other);
    if (stream.buffer.size() >= kBlockSize) Write(stream);
    return stream.buffer;
}

void OrderedOutput::Flush() {
    Write(out_);
    Write(err_);
}

void OrderedOutput::Write(Stream& stream) {
    if (!Failed() && !stream.buffer.empty()) {
        if (const int error = WriteWhole(stream.file, stream.buffer); error != 0) {
            failedFile_ = stream.file;
            failedError_ = error;
        }
    }
    stream.buffer.clear();
}

bool SameFile(std::FILE* a, std::FILE* b) {
    if (a == b) return true;
    const int fileA = fileno(a);
    const int fileB = fileno(b);
    struct stat statA {};
    struct stat statB {};
    if (fileA < 0 || fileB < 0 || fstat(fileA, &statA) != 0 || fstat(fileB, &statB) != 0) {
        return false;
    }
    return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

}  // namespace vr52
