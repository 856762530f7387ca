#include "form/window_placement.h"

namespace vr52 {
namespace {

int CentredEdge(int monitorExtent, int windowExtent) {
    if (monitorExtent < windowExtent) return 0;
    return (monitorExtent - windowExtent) / 2;
}

}  // namespace

WindowPosition CentredWindowPosition(int monitorWidth, int monitorHeight, int windowWidth,
                                     int windowHeight) {
    return {CentredEdge(monitorWidth, windowWidth), CentredEdge(monitorHeight, windowHeight)};
}

}  // namespace vr52
