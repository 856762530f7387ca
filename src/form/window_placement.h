#pragma once

namespace vr52 {

// Top-left corner of the window's outer frame, in screen coordinates.
struct WindowPosition {
    int left = 0;
    int top = 0;

    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// Centres a window of the given outer size on a monitor of the given full size, each axis on
// its own: an axis where the monitor is smaller than the window starts at 0, otherwise the
// spare room is halved with the fraction dropped. The monitor's own origin is not added, so
// the result centres on a monitor that lies at the origin of the screen coordinates.
WindowPosition CentredWindowPosition(int monitorWidth, int monitorHeight, int windowWidth,
                                     int windowHeight);

}  // namespace vr52
