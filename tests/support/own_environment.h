#pragma once

// Every test program of ours brings its own environment: before main() it takes the caller's
// terminal type, locale, home and XDG folders, temporary folder and display away and puts its
// own in their place, so that neither the test nor the children it starts see what the caller
// happened to have. Its folders lie in one scratch folder of this process alone, removed when
// the program ends: two runs of the tests side by side never share a file.
//
//   TERM=dumb            a test that wants a terminal's live output names its TERM
//   LANG=C.UTF-8         no LC_* nor LANGUAGE: a test that wants a locale sets LC_ALL
//   HOME, XDG_*_HOME, XDG_CONFIG_DIRS, XDG_RUNTIME_DIR, TMPDIR   folders in the scratch folder
//   DISPLAY, WAYLAND_DISPLAY    none: a test that needs a display starts its own X server

#include <filesystem>

namespace vr52::test {

// This process's scratch folder (made with mkdtemp below the caller's temporary folder; others
// may pass through it to its "tmp", which TMPDIR names, but not list or write it).
const std::filesystem::path& ProcessScratch();

}  // namespace vr52::test
