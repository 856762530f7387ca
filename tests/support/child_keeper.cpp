// A test program in miniature for the support's own tests: it starts a child as a test would
// and keeps it until its input ends, or it tells the environment it brought along.
//   child_keeper main|thread|forked   starts a child (from the main thread, from a thread
//                                     that has ended since, or as a forked copy), prints its
//                                     pid and waits for the end of its input
//   child_keeper environment          prints its scratch folder and the variables it set
//   child_keeper wait                 the child: waits until a signal ends it
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "support/child_process.h"
#include "support/own_environment.h"

namespace {

using vr52::test::ChildOptions;
using vr52::test::ChildProcess;

[[noreturn]] void WaitForEver() {
    for (;;) ::pause();
}

// Tells the child's pid, then keeps it until the input ends.
int KeepUntilTheInputEnds(const ChildProcess& child) {
    std::cout << child.Pid() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}

int Keep(std::string_view how, const char* self) {
    if (how == "forked") {
        const ChildProcess child =
            ChildProcess::Forked([]() -> int { WaitForEver(); }, ChildOptions().InheritAll());
        return KeepUntilTheInputEnds(child);
    }
    std::unique_ptr<ChildProcess> child;
    auto start = [&] {
        child = std::make_unique<ChildProcess>(std::vector<std::string>{self, "wait"},
                                               ChildOptions().InheritAll());
    };
    if (how == "main") {
        start();
    } else if (how == "thread") {
        std::thread(start).join();
    } else {
        return 2;
    }
    return KeepUntilTheInputEnds(*child);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view what = argv[1];
    if (what == "wait") WaitForEver();
    if (what == "environment") {
        std::cout << "scratch=" << vr52::test::ProcessScratch().string() << '\n';
        for (const char* name :
             {"TERM", "LANG", "LC_ALL", "LC_NUMERIC", "LANGUAGE", "HOME", "XDG_CONFIG_HOME",
              "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR", "TMPDIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            std::cout << name << '=' << (value != nullptr ? value : "(none)") << '\n';
        }
        return 0;
    }
    return Keep(what, argv[0]);
}
