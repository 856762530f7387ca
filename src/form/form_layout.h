#pragma once

// The main window as designed, for every window that shows it (Qt's on Linux, the Win32 one on
// Windows): its size and place, its font and the controls, one row each, so that the windows
// cannot drift apart. Positions and sizes are pixels at 96 pixels per inch, where the window
// font's text height is 16 pixels (form_density.h scales them for other screens).

#include <optional>
#include <span>
#include <string_view>

#include "protocol/meter_reading.h"

namespace vr52 {

struct DesignedBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const DesignedBounds&, const DesignedBounds&) = default;
};

// Outer size, frame and caption bar included.
inline constexpr int kFormOuterWidth = 338;
inline constexpr int kFormOuterHeight = 391;
// Where the window stands until FormCreate has placed it.
inline constexpr int kFormDesignedLeft = 488;
inline constexpr int kFormDesignedTop = 127;
// The window font: Arial, character height 13 pixels at 96 pixels per inch.
inline constexpr char kFormFontFace[] = "Arial";
inline constexpr int kFormFontPixels = 13;
// The design's text height of that font.
inline constexpr int kFormDesignTextHeight = 16;

enum class FormControlKind {
    PortGroup,    // the radio group of the four ports
    ReadButton,   // runs a read
    AddressEdit,  // the device's address, typed by the user
    ValueEdit,    // one of the six values: read-only, takes focus, its text can be copied
    Label,        // sizes itself to its text: `width` is that at the design font
};

struct FormControl {
    std::string_view name;  // the member's name: "btRead"
    FormControlKind kind;
    DesignedBounds bounds;
    const char* caption;                // the group's, button's or label's text; "" for an edit box
    int tabOrder;                       // 0 first; -1 for a label, which takes no focus
    std::optional<ReadingField> field;  // the value a value box or its label is about
};

// Every control of the window, in the order in which the window declares them.
std::span<const FormControl> FormControls();

// The right and bottom edges farthest out: the area the controls cover, which scrolls when the
// window is made smaller.
DesignedBounds FormControlsExtent();

// The row of `name`; nullptr for none.
const FormControl* FindFormControl(std::string_view name);

}  // namespace vr52
