// The test support's own guards: a hung child is killed at its limit, and so is what it left
// in its group; what a child wrote is all there once it has ended (even when a process that
// escaped its group holds its pipes); a write to a child that does not read ends at its bound;
// the environment reaches the child as asked, and the scoped environment puts back what it found;
// a child ends with the test program that started it, even when that is killed; every test
// program brings its own environment and scratch folder.

#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "support/own_environment.h"
#include "support/readable.h"
#include "support/scoped_environment.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcessTest, AChildStillRunningAtItsLimitIsKilledAndSaysSo) {
    ChildProcess child({"sleep", "600"});
    // The limit is what only a hang reaches; sleep 600 is that hang.
    EXPECT_EQ(child.Wait(100ms), 128 + SIGKILL);
    EXPECT_NE(child.ErrorText().find("[killed: still running after 1 s]"), std::string::npos)
        << child.ErrorText();
    EXPECT_EQ(child.WaitFor(0ms), std::optional<int>(128 + SIGKILL)) << "the status stays";
}

TEST(ChildProcessTest, ExitStatusAndSignalAreTold) {
    EXPECT_EQ(RunToEnd({"sh", "-c", "exit 3"}).status, 3);
    EXPECT_EQ(RunToEnd({"sh", "-c", "kill -TERM $$"}).status, 128 + SIGTERM);
    EXPECT_EQ(ChildProcess::Forked([] { return 7; }).Wait(), 7);
    ChildProcess stopped({"sleep", "600"});
    EXPECT_EQ(stopped.Terminate(), 128 + SIGTERM);
}

TEST(ChildProcessTest, EverythingWrittenIsThereOnceTheChildHasEnded) {
    // The shell leaves a process behind that holds both pipes open after the shell has ended,
    // in a session of its own, out of reach of the end of the shell's group.
    ChildProcess child({"sh", "-c",
                        "printf 'first\\nsecond'; printf 'to err'>&2; setsid sleep 600 & echo \" "
                        "$!\" >&2"});
    ASSERT_EQ(child.Wait(), 0);
    const std::string err = child.ErrorText();
    const std::size_t space = err.rfind(' ');
    ASSERT_NE(space, std::string::npos) << err;
    const pid_t leftBehind = std::stoi(err.substr(space + 1));
    ASSERT_EQ(::kill(leftBehind, SIGKILL), 0);

    EXPECT_EQ(child.OutputText(), "first\nsecond");
    EXPECT_EQ(err.substr(0, space), "to err");
    EXPECT_EQ(child.ReadLine(0ms), "first");
    EXPECT_EQ(child.ReadLine(0ms), std::nullopt) << "a last line without newline is no line";
}

TEST(ChildProcessTest, WhatTheChildLeftInItsGroupEndsWithIt) {
    // The shell starts a process that outlives it, as a program may leave a helper behind.
    ChildProcess child({"sh", "-c", "sleep 600 >/dev/null 2>&1 & echo $!"});
    ASSERT_EQ(child.Wait(), 0);
    const pid_t leftBehind = std::stoi(child.OutputText());
    // A process descriptor stays its own even after the pid is reused; none means it has gone.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, leftBehind, 0));
    if (process < 0) {
        EXPECT_EQ(errno, ESRCH);
        return;
    }
    const bool ended = WaitReadable(process, kHangLimit);
    ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
    ::close(process);
    EXPECT_TRUE(ended) << "the process the child left behind still runs";
}

TEST(ChildProcessTest, LinesAndInputGoBothWays) {
    ChildProcess cat({"cat"});
    ASSERT_TRUE(cat.Write("one\ntw"));
    EXPECT_EQ(cat.ReadLine(kHangLimit), "one");
    ASSERT_TRUE(cat.Write("o\n"));
    EXPECT_EQ(cat.ReadLine(kHangLimit), "two");
    EXPECT_EQ(cat.Wait(), 0) << "Wait closes the input, so cat ends";
    EXPECT_FALSE(cat.Write("x")) << "nobody reads any more; no SIGPIPE ends the test";
}

TEST(ChildProcessTest, AWriteToAChildThatDoesNotReadEndsAtItsBound) {
    ChildProcess deaf({"sleep", "600"});
    // More than a pipe holds. In a copy of this process, so that a write that hangs fails the
    // test instead; the bound is what only a hang reaches, and sleep 600 is that hang.
    ChildProcess writing =
        ChildProcess::Forked([&] { return deaf.Write(std::string(1 << 20, 'x'), 100ms) ? 1 : 0; },
                             ChildOptions().InheritAll());
    const std::optional<int> status = writing.WaitFor(kHangLimit);
    if (!status) writing.Kill();
    ASSERT_TRUE(status.has_value()) << "the write hung";
    EXPECT_EQ(*status, 0) << "the write said it got through";
}

TEST(ChildProcessTest, TheChildGetsTheEnvironmentAsAsked) {
    const ScopedEnvironment kept("VR52_SUPPORT_KEPT", "kept");
    const ScopedEnvironment removed("VR52_SUPPORT_REMOVED", "there");
    const ScopedEnvironment replaced("VR52_SUPPORT_REPLACED", "old");
    const Finished run =
        RunToEnd({"sh", "-c",
                  "echo \"$VR52_SUPPORT_KEPT ${VR52_SUPPORT_REMOVED-unset} "
                  "$VR52_SUPPORT_REPLACED $VR52_SUPPORT_ADDED\""},
                 ChildOptions()
                     .With({"VR52_SUPPORT_REPLACED=new", "VR52_SUPPORT_ADDED=added"})
                     .Without({"VR52_SUPPORT_REMOVED"}));
    EXPECT_EQ(run.out, "kept unset new added\n");
}

// A test program killed with SIGKILL (a test run cut short, a hung program ended by hand) takes
// the child it started along: started from the main thread, from a thread that has ended since,
// or forked.
TEST(ChildProcessTest, AChildEndsWithTheTestProgramEvenWhenThatIsKilled) {
    for (const char* how : {"main", "thread", "forked"}) {
        SCOPED_TRACE(how);
        ChildProcess keeper({CHILD_KEEPER, how});
        const std::optional<std::string> line = keeper.ReadLine(kHangLimit);
        ASSERT_TRUE(line.has_value()) << keeper.ErrorText();
        const pid_t grandchild = std::stoi(*line);
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
        ASSERT_GE(process, 0) << "the child is gone while its test program still runs";
        EXPECT_FALSE(WaitReadable(process, 0ms)) << "the child ended before its test program";

        ASSERT_EQ(::kill(keeper.Pid(), SIGKILL), 0);
        EXPECT_EQ(keeper.Wait(), 128 + SIGKILL);
        const bool ended = WaitReadable(process, kHangLimit);
        ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
        ::close(process);
        EXPECT_TRUE(ended) << "the child outlived its killed test program";
    }
}

// Whatever the caller had, a test program and its children see the environment it brings, in
// a scratch folder of that program alone.
TEST(OwnEnvironmentTest, ATestProgramSetsItsOwnAndTwoGetTwoFolders) {
    auto run = [] {
        const Finished finished = RunToEnd(
            {CHILD_KEEPER, "environment"},
            ChildOptions().With({"TERM=xterm-256color", "LC_ALL=ru_RU.UTF-8", "LC_NUMERIC=de_DE",
                                 "LANG=ru_RU.UTF-8", "LANGUAGE=ru", "HOME=/nonexistent",
                                 "XDG_CONFIG_HOME=/nonexistent", "XDG_RUNTIME_DIR=/nonexistent",
                                 "TMPDIR=" + ProcessScratch().string(), "DISPLAY=:7",
                                 "WAYLAND_DISPLAY=wayland-7"}));
        EXPECT_EQ(finished.status, 0) << finished.err;
        std::map<std::string, std::string> values;
        std::istringstream lines(finished.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    };
    std::map<std::string, std::string> first = run();
    const std::map<std::string, std::string> second = run();
    const std::filesystem::path scratch = first["scratch"];
    EXPECT_EQ(scratch.parent_path(), ProcessScratch()) << "below the caller's TMPDIR";
    EXPECT_NE(first["scratch"], second.at("scratch"));
    EXPECT_FALSE(std::filesystem::exists(scratch)) << "removed when the program ended";

    const std::map<std::string, std::string> expected = {
        {"TERM", "dumb"},
        {"LANG", "C.UTF-8"},
        {"LC_ALL", "(none)"},
        {"LC_NUMERIC", "(none)"},
        {"LANGUAGE", "(none)"},
        {"HOME", (scratch / "home").string()},
        {"XDG_CONFIG_HOME", (scratch / "config").string()},
        {"XDG_CONFIG_DIRS", (scratch / "system-config").string()},
        {"XDG_RUNTIME_DIR", (scratch / "runtime").string()},
        {"TMPDIR", (scratch / "tmp").string()},
        {"DISPLAY", "(none)"},
        {"WAYLAND_DISPLAY", "(none)"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(first[name], value) << name;
}

TEST(ScopedEnvironmentTest, PutsBackTheOldValueOrNone) {
    const char* name = "VR52_SUPPORT_SCOPED";
    ::unsetenv(name);
    {
        const ScopedEnvironment outer(name, "outer");
        {
            const ScopedEnvironment inner(name, std::nullopt);
            EXPECT_EQ(std::getenv(name), nullptr);
        }
        ASSERT_NE(std::getenv(name), nullptr);
        EXPECT_STREQ(std::getenv(name), "outer");
        {
            const ScopedEnvironment empty(name, "");
            EXPECT_STREQ(std::getenv(name), "");
        }
        EXPECT_STREQ(std::getenv(name), "outer");
    }
    EXPECT_EQ(std::getenv(name), nullptr);
}

TEST(WaitReadableTest, TellsDataAndTheEndApartFromNothing) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(WaitReadable(fds[0], 0ms));
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(WaitReadable(fds[0], kHangLimit));
    char byte = 0;
    ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    EXPECT_FALSE(WaitReadable(fds[0], 0ms));
    ::close(fds[1]);
    EXPECT_TRUE(WaitReadable(fds[0], kHangLimit)) << "the end of the pipe is news too";
    ::close(fds[0]);
}

}  // namespace
}  // namespace vr52::test
