#include "form/form_density.h"

#include <cstdint>

namespace vr52 {

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return 0;
    const std::int64_t product = std::int64_t{number} * numerator;
    const std::int64_t magnitude = (product < 0 ? -product : product);
    const std::int64_t divisor = denominator < 0 ? -std::int64_t{denominator} : denominator;
    const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
    const bool negative = (product < 0) != (denominator < 0);
    return static_cast<int>(negative ? -rounded : rounded);
}

int WindowFontPixelSize(int pixelsPerInch) {
    return MulDiv(13, pixelsPerInch, kDesignPixelsPerInch);
}

DesignedBounds LayoutScale::Bounds(const DesignedBounds& designed) const {
    if (!Scales()) return designed;
    const int left = Of(designed.left);
    const int top = Of(designed.top);
    return {left, top, Of(designed.left + designed.width) - left,
            Of(designed.top + designed.height) - top};
}

DesignedBounds PortChoiceBounds(int groupWidth, int groupHeight, const LayoutScale& scale,
                                int count, int index) {
    // The choices' inset from the frame, and the room below the last for the frame.
    constexpr int kButtonInset = 8;
    constexpr int kBottomRoom = 5;
    const int captionHeight = scale.Of(kGroupCaptionHeight);
    const int inset = scale.Of(kButtonInset);
    const int room = groupHeight - captionHeight - scale.Of(kBottomRoom);
    const int buttonHeight = room / count;
    const int top = captionHeight + 1 + (room % count) / 2;
    return {inset, top + index * buttonHeight, groupWidth - 2 * inset, buttonHeight};
}

}  // namespace vr52
