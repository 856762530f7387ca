#pragma once

#include "form/form_layout.h"

namespace vr52 {

// The window's layout on a screen of another density than the 96 pixels per inch it was laid
// out for. The window font's character height scales by the density over 96; where the font's
// text height then differs from the design's, every control's edges scale by the ratio of the
// new text height to the design's. The window's outer size does not change: scroll bars give
// access to what no longer fits.

// The design's density.
inline constexpr int kDesignPixelsPerInch = 96;

// number × numerator / denominator, rounded to the nearest integer, halves away from zero, as
// the scaling of a window description does it; 0 for a zero denominator.
int MulDiv(int number, int numerator, int denominator);

// The window font's character height in pixels on a screen of `pixelsPerInch`: 13 at 96.
int WindowFontPixelSize(int pixelsPerInch);

// The scaling of the controls: none when the text heights are equal.
class LayoutScale {
  public:
    LayoutScale() = default;
    LayoutScale(int newTextHeight, int designTextHeight)
        : newTextHeight_(newTextHeight), designTextHeight_(designTextHeight) {}

    bool Scales() const { return newTextHeight_ != designTextHeight_; }
    // A designed length or position.
    int Of(int designed) const {
        return Scales() ? MulDiv(designed, newTextHeight_, designTextHeight_) : designed;
    }
    // A designed rectangle, by its edges: controls that touch stay touching.
    DesignedBounds Bounds(const DesignedBounds& designed) const;

  private:
    int newTextHeight_ = 1;
    int designTextHeight_ = 1;
};

// The port group's parts at the design's density: the caption takes the text's height of the
// group's top; where it starts, and the gap it cuts into the frame line on either side.
inline constexpr int kGroupCaptionHeight = 16;
inline constexpr int kGroupCaptionLeft = 8;
inline constexpr int kGroupCaptionGap = 2;

// Where choice `index` of `count` stands in a port group of this size (scaled already), in the
// group's own coordinates: one column below the caption, the room shared out evenly, what is
// left over split above and below.
DesignedBounds PortChoiceBounds(int groupWidth, int groupHeight, const LayoutScale& scale,
                                int count, int index);

}  // namespace vr52
