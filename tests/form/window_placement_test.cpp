#include "form/window_placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vr52::test {
namespace {

struct PlacementCase {
    int monitorWidth;
    int monitorHeight;
    WindowPosition expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.monitorWidth << "x" << c.monitorHeight;
}

// The window is 338 x 391 with its frame. Expected corners worked out by hand: half the spare
// room, fraction dropped, 0 on an axis where the monitor is smaller than the window.
class CentredWindowPositionTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CentredWindowPositionTest, CentresEachAxisOnItsOwn) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(CentredWindowPosition(c.monitorWidth, c.monitorHeight, 338, 391), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, CentredWindowPositionTest,
    ::testing::Values(PlacementCase{1024, 768, {343, 188}},
                      // Odd spare room 209 is halved down to 104.
                      PlacementCase{800, 600, {231, 104}},
                      // Narrower than the window: left edge 0, the height still centres.
                      PlacementCase{300, 800, {0, 204}},
                      // Lower than the window: top edge 0, the width still centres.
                      PlacementCase{800, 300, {231, 0}},
                      // Exactly the window's size, and one pixel either side of it.
                      PlacementCase{338, 391, {0, 0}}, PlacementCase{337, 390, {0, 0}},
                      PlacementCase{339, 392, {0, 0}}, PlacementCase{340, 393, {1, 1}},
                      PlacementCase{1920, 1080, {791, 344}}, PlacementCase{0, 0, {0, 0}}));

}  // namespace
}  // namespace vr52::test
