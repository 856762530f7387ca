#pragma once

#include <string>

namespace vr52 {

// The shortest decimal text that reads back as exactly `value` ("0.099998474", "-20.25",
// "1e+20", "-0"), always with "." and never rounded for display: for records that a program
// reads again. Infinities and NaNs, which no number text can carry, give the window's texts
// "INF", "-INF" and "NAN".
std::string ShortestText(float value);

}  // namespace vr52
