#pragma once

#include <memory>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace vr52 {

// The reader's side of the line: a pseudo-terminal whose slave the reader opens and closes
// as it likes, or an existing serial device that is always there.
class ReaderLine {
  public:
    // link: when not empty, a symlink that always points at the current slave.
    static std::unique_ptr<ReaderLine> CreatePseudoTerminal(const std::string& link);
    static std::unique_ptr<ReaderLine> OpenDevice(const std::string& path);
    ~ReaderLine();
    ReaderLine(const ReaderLine&) = delete;
    ReaderLine& operator=(const ReaderLine&) = delete;

    enum class Event { Opened, Closed };

    // What the reader should open: the link, the slave or the device.
    const std::string& Path() const { return link_.empty() ? path_ : link_; }
    // Bytes from and to the reader. Poll it only while ReaderHoldsLine(): a pty master with
    // no slave open reports a hang-up on every poll.
    int Fd() const { return fd_.Get(); }
    // Readable when the slave has been opened or closed; -1 when there is no such watch, and
    // then the caller calls TakeEvents() now and then while the reader does not hold the line.
    int WatchFd() const { return watch_.Get(); }
    bool ReaderHoldsLine() const { return opens_ > 0; }

    // The openings and closings by the reader since the last call, in order. Call it when
    // WatchFd() is readable, when Fd() read an error (masterFailed) and, without a watch, now
    // and then. A close and a quick reopen both show, even when the line never looked closed.
    std::vector<Event> TakeEvents(bool masterFailed = false);
    // Throws away what the reader left unread when it closed the line, as closing a real
    // port does, so that its next opening starts empty.
    void DiscardUnread();
    // Takes the line away under the reader and puts up a new one (the link follows).
    // Returns a description for the log.
    std::string HangUp();

  private:
    ReaderLine() = default;
    void OpenPseudoTerminal();
    void OpenDeviceFile();
    void PointLink();
    void Watch();

    bool pseudoTerminal_ = false;
    std::string path_;  // slave or device
    std::string link_;
    UniqueFd fd_;
    UniqueFd watch_;
    int watchId_ = -1;
    int opens_ = 1;  // slave descriptors of the reader's; a device counts as always open
    bool openedUnwatched_ = false;
    bool closeUnconfirmed_ = false;
};

}  // namespace vr52
