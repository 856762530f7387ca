#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reader_line.h"
#include "unique_fd.h"

namespace vr52 {

// A line of the terminal kind: a pseudo-terminal whose slave the reader opens and closes as
// it likes, or an existing serial device that is always there.
class TerminalLine final : public ReaderLine {
  public:
    // link: when not empty, a symlink that always points at the current slave.
    static std::unique_ptr<TerminalLine> CreatePseudoTerminal(const std::string& link);
    static std::unique_ptr<TerminalLine> OpenDevice(const std::string& path);
    ~TerminalLine() override;

    const std::string& Path() const override { return link_.empty() ? path_ : link_; }
    // A pty master with no slave open reports a hang-up on every poll.
    int Fd() const override { return fd_.Get(); }
    int WatchFd() const override { return watch_.Get(); }
    bool ReaderHoldsLine() const override { return opens_ > 0; }
    // A close and a quick reopen both show, even when the line never looked closed.
    std::vector<Event> TakeEvents(bool readerGone = false) override;
    void DiscardUnread() override;
    // A pseudo-terminal is replaced by a new one (the link follows); a device is reopened.
    std::string HangUp() override;

  private:
    TerminalLine() = default;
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
