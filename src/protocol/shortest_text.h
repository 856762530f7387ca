#pragma once

#include <string>

namespace vr52 {

// The shortest decimal text that a reader of doubles takes back as exactly `value`
// ("0.09999847412109375", "-20.25", "1e+07", "-0"), always with "." and never rounded for
// display: for records that a program reads again. Every single is exact in a double, and
// JSON parsers, Python, pandas and Prometheus all read numbers as doubles: the shortest text
// of the single itself ("0.099998474") would come back as another double, 1.5e-10 away from
// the device's value. Infinities and NaNs, which no number text can carry, give the window's
// texts "INF", "-INF" and "NAN".
std::string ShortestText(float value);

}  // namespace vr52
