#pragma once

namespace vr52 {

// Takes an advisory exclusive lock (flock) on an open device without waiting. Our own
// openings refuse each other through it even as root, whom the device's exclusive mode
// (TIOCEXCL) does not stop, and so do other programs that lock the device the same way. The
// lock ends when the descriptor is closed.
// False when another opening of the device holds the lock. A device or system without such
// locks counts as locked: the lock file and the exclusive mode still guard it. Always true on
// Windows, where the opening itself is exclusive.
bool LockOpenDevice(int descriptor);

}  // namespace vr52
