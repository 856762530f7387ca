#pragma once

#include <windows.h>

namespace vr52 {

// The application's own window, as the platform of the window's design has one: never seen
// itself, it carries the task bar's button with the application's title, "Read VR-52", while
// the main window, which it owns, keeps its own caption. Minimising the main window minimises
// this one, which hides the windows it owns; restoring it from the task bar brings them back.
HWND CreateApplicationWindow();

}  // namespace vr52
