#pragma once

#include <string>
#include <vector>

namespace vr52 {

// The reader's side of the line, as the relay sees it: bytes in and out on one descriptor,
// and the reader's openings and closings of it. A pseudo-terminal or a serial device
// (terminal_line.h), or a loopback TCP port (tcp_line.h).
class ReaderLine {
  public:
    virtual ~ReaderLine() = default;
    ReaderLine(const ReaderLine&) = delete;
    ReaderLine& operator=(const ReaderLine&) = delete;

    // What happened to the line; detail says who, for the log (empty for a terminal).
    struct Event {
        enum class Kind {
            Opened,
            Closed,
            Refused,  // a second reader turned away while one holds the line
        };
        Kind kind;
        std::string detail;
    };

    // What the reader should open: the link, the slave, the device or tcp://HOST:PORT.
    virtual const std::string& Path() const = 0;
    // Bytes from and to the reader. Poll it only while ReaderHoldsLine().
    virtual int Fd() const = 0;
    // Readable when the line has been opened or closed; -1 when there is no such watch, and
    // then the caller calls TakeEvents() now and then while the reader does not hold the line.
    virtual int WatchFd() const = 0;
    virtual bool ReaderHoldsLine() const = 0;

    // The openings and closings by the reader since the last call, in order. Call it when
    // WatchFd() is readable, when Fd() read an error or its end (readerGone) and, without a
    // watch, now and then.
    virtual std::vector<Event> TakeEvents(bool readerGone = false) = 0;
    // Throws away what the reader left unread when it closed the line, as closing a real
    // port does, so that its next opening starts empty.
    virtual void DiscardUnread() = 0;
    // Takes the line away under the reader, ready for its next opening. Returns a
    // description for the log.
    virtual std::string HangUp() = 0;

  protected:
    ReaderLine() = default;
};

}  // namespace vr52
