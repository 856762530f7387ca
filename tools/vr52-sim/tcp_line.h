#pragma once

#include <memory>

#include "loopback_endpoint.h"
#include "reader_line.h"

namespace vr52 {

// The reader's line as a gateway's TCP port on the loopback: a connection is an opening of
// the line, its end a closing. One connection is served at a time; another one is accepted
// and closed at once, so that its reader sees the connection end rather than wait for a
// reply that never comes. Throws SystemError when the port cannot be served (taken, say).
// Its path is the link that a reader of the framing opens (LinkText).
std::unique_ptr<ReaderLine> ServeLoopbackTcp(const LoopbackEndpoint& where, ReaderFraming framing);

}  // namespace vr52
