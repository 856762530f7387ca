#include "terminal_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "device_line.h"
#include "pseudo_terminal.h"
#include "system_error.h"

namespace vr52 {

namespace {

// True while no slave descriptor is open: the master then reports POLLHUP.
bool SlaveClosed(int master) {
    pollfd probe{master, POLLIN, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & POLLHUP) != 0;
}

// Event masks of the watch, oldest first.
std::vector<std::uint32_t> ReadWatch(int watch) {
    std::vector<std::uint32_t> masks;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t count = ::read(watch, buffer.data(), buffer.size());
        if (count <= 0) return masks;
        for (ssize_t at = 0; at < count;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            masks.push_back(event.mask);
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

}  // namespace

std::unique_ptr<TerminalLine> TerminalLine::CreatePseudoTerminal(const std::string& link) {
    std::unique_ptr<TerminalLine> line(new TerminalLine());
    line->pseudoTerminal_ = true;
    line->link_ = link;
    line->OpenPseudoTerminal();
    line->PointLink();
    return line;
}

std::unique_ptr<TerminalLine> TerminalLine::OpenDevice(const std::string& path) {
    std::unique_ptr<TerminalLine> line(new TerminalLine());
    line->path_ = path;
    line->OpenDeviceFile();
    return line;
}

TerminalLine::~TerminalLine() {
    if (!link_.empty()) ::unlink(link_.c_str());
}

void TerminalLine::OpenPseudoTerminal() {
    PseudoTerminal line = vr52::OpenPseudoTerminal(true);
    // A fresh slave echoes and edits lines. Open it once to make it raw (the settings stay
    // with the pseudo-terminal); closing it again also puts the master into its "nobody
    // holds the line" state, which a never-opened slave does not show.
    OpenDeviceLine(line.slavePath);
    // Openings and closings of the slave wake us, so nothing polls on a timer. Without
    // inotify the relay falls back to re-checking now and then.
    fd_ = std::move(line.master);
    path_ = std::move(line.slavePath);
    opens_ = 0;
    openedUnwatched_ = false;
    closeUnconfirmed_ = false;
    watch_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch_) Watch();
}

void TerminalLine::OpenDeviceFile() {
    UniqueFd device = OpenDeviceLine(path_, O_NONBLOCK);
    ::tcflush(device.Get(), TCIOFLUSH);
    fd_ = std::move(device);
    opens_ = 1;
}

void TerminalLine::PointLink() {
    if (link_.empty()) return;
    // Renaming over the old link swaps it in one step: a reader never finds it missing.
    const std::string fresh = link_ + ".new";
    ::unlink(fresh.c_str());
    if (::symlink(path_.c_str(), fresh.c_str()) != 0) throw SystemError("cannot create " + fresh);
    if (::rename(fresh.c_str(), link_.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        throw SystemError("cannot create " + link_, error);
    }
}

std::vector<ReaderLine::Event> TerminalLine::TakeEvents(bool readerGone) {
    std::vector<Event> events;
    if (!pseudoTerminal_) {
        if (readerGone) throw SystemError("reading " + path_);
        return events;
    }
    auto opened = [&] {
        if (opens_++ == 0) events.push_back({Event::Kind::Opened, {}});
    };
    auto closed = [&] {
        opens_ = 0;
        closeUnconfirmed_ = false;
        events.push_back({Event::Kind::Closed, {}});
    };
    if (openedUnwatched_) {
        openedUnwatched_ = false;
        opened();
    }
    if (watch_) {
        for (const std::uint32_t mask : ReadWatch(watch_.Get())) {
            if ((mask & IN_OPEN) != 0) {
                // The close we could not confirm was the first half of a quick reopening.
                if (closeUnconfirmed_) closed();
                opened();
            }
            if ((mask & IN_CLOSE) == 0 || opens_ == 0) continue;
            if (opens_ > 1) {
                --opens_;
            } else if (SlaveClosed(fd_.Get())) {
                closed();
            } else {
                // Either the close is still under way (the watch reports it first), or the
                // watch merged two openings that came unread one after the other and another
                // holder remains. The master's hang-up or the next opening will tell.
                closeUnconfirmed_ = true;
            }
        }
    }
    // The master's own word settles it when the watch is missing or has miscounted.
    const bool slaveClosed = SlaveClosed(fd_.Get());
    if ((readerGone || closeUnconfirmed_ || !watch_) && slaveClosed && opens_ > 0) {
        closed();
    } else if (!watch_ && !slaveClosed && opens_ == 0) {
        opened();
    }
    return events;
}

void TerminalLine::DiscardUnread() {
    if (!pseudoTerminal_) return;
    // Unread bytes wait in the slave's input queue, which only the slave side can flush. The
    // watch is off meanwhile: its event for our opening could merge with the reader's.
    if (watch_) ::inotify_rm_watch(watch_.Get(), watchId_);
    {
        UniqueFd slave(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (slave) ::tcflush(slave.Get(), TCIFLUSH);
    }
    if (watch_) Watch();
    // An opening while the watch was off shows only in the master's state.
    openedUnwatched_ = opens_ == 0 && !SlaveClosed(fd_.Get());
}

void TerminalLine::Watch() {
    watchId_ = ::inotify_add_watch(watch_.Get(), path_.c_str(), IN_OPEN | IN_CLOSE);
    if (watchId_ < 0) watch_.Reset();
}

std::string TerminalLine::HangUp() {
    fd_.Reset();
    watch_.Reset();
    if (pseudoTerminal_) {
        const std::string old = path_;
        OpenPseudoTerminal();
        PointLink();
        return "line hung up: " + old + " closed, new line " + path_ +
               (link_.empty() ? std::string() : " behind " + link_);
    }
    OpenDeviceFile();
    return "line hung up: " + path_ + " closed and opened again";
}

}  // namespace vr52
