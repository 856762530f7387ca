#pragma once

#include <optional>
#include <string>

#include "port/com_port.h"
#include "port/device_holders.h"
#include "port/port_access.h"

namespace vr52 {

// The mapping of the system's failures (errno) to the kinds of EComPortError and their texts;
// the probes of the device that tell some of them apart are in port_access.h.

// The error for a failed opening or setup of `device`, `error` the errno of the call that
// failed. A refusal that access(2) does not share (`accessError`, its errno for reading and
// writing, 0 when allowed) comes from another holder, as does EBUSY (another opening's
// exclusive mode); `group` owns the device, with what joining it would do for the user (no
// advice when unknown).
EComPortError OpenError(int error, const std::string& device, int accessError,
                        const DeviceGroupAccess& group = {});

// The error for an opening that another process refused, one that has `device` (the name the
// port was given) open: "ie_Open - device already open", and for the command line who holds
// it, `holder`'s number and program, or "another program" when the holder cannot be seen.
EComPortError DeviceHeldError(const std::string& device, const std::optional<DeviceHolder>& holder);

// The error for an opening that another holder of the device refused: "ie_Open - device
// already open". When the refusal came from the lock file `lockFile` whose owner has ended
// and that this user may not remove (`ownerEnded`), the error names the lock file and how to
// free the port instead, since no program holds the device.
EComPortError PortBusyError(const std::string& lockFile = "", bool ownerEnded = false);

// The error for a lock file that keeps the port closed (lock_file.h): "ie_Open - device already
// open", and for the command line what stands at `lockFile` (`what`, as LookAtLockFile says).
EComPortError LockInTheWayError(const std::string& lockFile, const std::string& what,
                                bool notALockFile);

// The error for a wait on the line that a stop signal ended ("interrupted by SIGTERM").
EComPortError InterruptedError(int signal);

// The error for line settings that the opened device refuses: the line was never ready, so
// nothing was sent.
EComPortError SetupError(const std::string& device, const std::string& systemReason);

// The error for a failure on an open line, `error` the errno of the read or write: a hang-up
// (the device or the pseudo-terminal went away) or anything else.
EComPortError LineError(int error, const std::string& device);

// The error for a line whose other end has gone: a hang-up seen by poll(2), or a read of none.
EComPortError HangUpError(const std::string& device);

}  // namespace vr52
