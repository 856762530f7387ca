#include "sim_log.h"

#include <unistd.h>

#include <mutex>

#include "write_all.h"

namespace vr52 {

void LogLine(const std::string& line) {
    static std::mutex mutex;
    const std::string text = line + '\n';
    const std::lock_guard lock(mutex);
    // A failed write is let go: nobody reads the log any more, and serving goes on.
    WriteAll(STDERR_FILENO, text);
}

}  // namespace vr52
