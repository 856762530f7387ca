// Holds a serial device open the way the reader does, for as long as its standard input stays
// open: the "other program" of the port-in-use tests. Prints "open" once it holds the port.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "reader/serial_port.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: port_holder DEVICE\n", stderr);
        return 2;
    }
    const std::string device = argv[1];
    vr52::ApdComPort port([device](int) { return device; });
    try {
        port.SetOpen(true);
    } catch (const vr52::Exception& error) {
        std::printf("error: %s\n", error.what());
        return 1;
    }
    std::puts("open");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    port.SetOpen(false);
    return 0;
}
