#pragma once

namespace vr52 {

// The commands that use the serial line (`vr52 read`). On Linux they live in a program of
// their own, so that `vr52` itself, and with it `vr52 decode`, loads no Qt: `vr52` hands such
// a command over whole, and the line program takes the place of this process with the same
// arguments, standard streams and process id. This returns only when it could not be started,
// after saying so; the status is then 127, as shells report a program they cannot run. On
// Windows the command runs in this process and this returns its status.
int RunLineProgram(char** argv);

}  // namespace vr52
