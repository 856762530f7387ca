#include <cstdio>
#include <string_view>

#include "texts/window_program_texts.h"
#include "ui/application.h"

// Answered before any Qt object exists, so neither needs a display.
int main(int argc, char** argv) {
    // The first of the two decides; every other argument is ignored as before.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::fputs(vr52::kReaderUsageText, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("vr52-reader " VR52_VERSION);
            return 0;
        }
    }
    return vr52::RunApplication(argv[0]);
}
