#include "sim_log.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace vr52 {

void LogLine(const std::string& line) {
    static std::mutex mutex;
    const std::string text = line + '\n';
    const std::lock_guard lock(mutex);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nobody reads the log any more; serving goes on
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace vr52
