#pragma once

// What the standard streams' guard needs of the system; standard_streams_posix.cpp and
// standard_streams_win.cpp give it.

namespace vr52 {

// True when standard descriptor `fd` is not open (or the process was started without it).
bool StandardDescriptorClosed(int fd);

// Opens the null device for reading only (`forReading`) or writing only: the stand-in.
int OpenNullDevice(bool forReading);

void CloseDescriptor(int fd);

// Puts the three standard descriptors into binary mode where the system has a text mode.
void UseBinaryStandardStreams();

// Has the console, where there is one, show the output's bytes as UTF-8.
void UseUtf8Console();

}  // namespace vr52
