#include "reader_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "line_settings.h"
#include "system_error.h"

namespace vr52 {

namespace {

// True while no slave descriptor is open: the master then reports POLLHUP.
bool SlaveClosed(int master) {
    pollfd probe{master, POLLIN, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & POLLHUP) != 0;
}

void Drain(int fd) {
    std::array<char, 4096> buffer{};
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
}

}  // namespace

std::unique_ptr<ReaderLine> ReaderLine::CreatePseudoTerminal(const std::string& link) {
    std::unique_ptr<ReaderLine> line(new ReaderLine());
    line->pseudoTerminal_ = true;
    line->link_ = link;
    line->OpenPseudoTerminal();
    line->PointLink();
    return line;
}

std::unique_ptr<ReaderLine> ReaderLine::OpenDevice(const std::string& path) {
    std::unique_ptr<ReaderLine> line(new ReaderLine());
    line->path_ = path;
    line->OpenDeviceFile();
    return line;
}

ReaderLine::~ReaderLine() {
    if (!link_.empty()) ::unlink(link_.c_str());
}

void ReaderLine::OpenPseudoTerminal() {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!master) throw SystemError("cannot create a pseudo-terminal");
    std::array<char, 128> name{};
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0 ||
        ::ptsname_r(master.Get(), name.data(), name.size()) != 0) {
        throw SystemError("cannot unlock the pseudo-terminal");
    }
    if (::fcntl(master.Get(), F_SETFL, O_NONBLOCK) != 0 ||
        ::fcntl(master.Get(), F_SETFD, FD_CLOEXEC) != 0) {
        throw SystemError("cannot set up the pseudo-terminal");
    }
    const std::string slave = name.data();
    // A fresh slave echoes and edits lines. Open it once to make it raw (the settings stay
    // with the pseudo-terminal); closing it again also puts the master into its "nobody
    // holds the line" state, which a never-opened slave does not show.
    {
        UniqueFd prime(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!prime) throw SystemError("cannot open " + slave);
        SetDeviceLineSettings(prime.Get());
    }
    // Openings and closings of the slave wake us, so nothing polls on a timer. Without
    // inotify the relay falls back to re-checking now and then.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch && ::inotify_add_watch(watch.Get(), slave.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        watch.Reset();
    }
    fd_ = std::move(master);
    watch_ = std::move(watch);
    path_ = slave;
    held_ = false;
}

void ReaderLine::OpenDeviceFile() {
    UniqueFd device(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device) throw SystemError("cannot open " + path_);
    SetDeviceLineSettings(device.Get());
    ::tcflush(device.Get(), TCIOFLUSH);
    fd_ = std::move(device);
    held_ = true;
}

void ReaderLine::PointLink() {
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

bool ReaderLine::Refresh() {
    if (!pseudoTerminal_) return false;
    if (watch_) Drain(watch_.Get());
    const bool held = !SlaveClosed(fd_.Get());
    const bool changed = held != held_;
    held_ = held;
    return changed;
}

void ReaderLine::DiscardUnread() {
    if (!pseudoTerminal_) return;
    // Unread bytes wait in the slave's input queue, which only the slave side can flush.
    UniqueFd slave(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (slave) ::tcflush(slave.Get(), TCIFLUSH);
}

std::string ReaderLine::HangUp() {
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
