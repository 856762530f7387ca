#pragma once

#include <string>

namespace vr52 {

// Device opened for port number n (1 to 4): the value of the environment variable VR52_COM<n>
// when it is set and not empty, so that a technician can point a port at /dev/ttyACM0,
// /dev/ttyS0, a pseudo-terminal or COM7; otherwise the default: /dev/ttyUSB<n-1>, because the
// first USB serial adapter is what users plug in as the first port, and "COM<n>" on Windows.
std::string PortDeviceName(int number);

// What PortDeviceName gives when no variable is set: "COM<n>" on Windows, else
// /dev/ttyUSB<n-1>.
std::string DefaultPortDeviceName(int number);

// How the default names port n in a usage text: "/dev/ttyUSB<N-1>", "COM<N>" on Windows.
extern const char kDefaultPortPattern[];

// The value of VR52_COM<n> when it is set and not empty ; else "".
std::string PortEnvironmentDevice(int number);

// "VR52_COM<n>": the variable PortDeviceName looks at.
std::string PortEnvironmentVariable(int number);

}  // namespace vr52
