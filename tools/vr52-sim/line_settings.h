#pragma once

namespace vr52 {

// Raw 19200 baud, 8 data bits, no parity, 1 stop bit, no flow control: every byte passes
// unchanged, none is echoed or translated. Throws SystemError when fd is no terminal.
void SetDeviceLineSettings(int fd);

}  // namespace vr52
