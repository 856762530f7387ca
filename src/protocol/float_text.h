#pragma once

#include <cstddef>
#include <string>

namespace vr52 {

enum class TFloatFormat { ffFixed, ffGeneral };

// Longest text FloatText can produce: 13 characters for precision 7 and digits 3
// ("-1.175494E-38"), exactly 32 for precision 15 and digits 15 ("-999999986991104." and 15
// zeros). No terminating zero is written.
inline constexpr std::size_t kMaxFloatTextLength = 32;

// Text of a single-precision value, decided on its exact binary value: round half away from
// zero to at most `precision` significant digits; ffFixed shows `digits` decimals and turns
// scientific above 10^precision, ffGeneral is plain from 1E-4 to below 10^precision.
// Infinities give "INF"/"-INF", every NaN "NAN"; no "-0" ever. The program always passes
// precision 7 and digits 3; other values are clamped to precision 1..15 and digits 0..15, and
// ffFixed with digits 0 shows no separator.
std::string FloatText(float value, TFloatFormat format, int precision, int digits,
                      char decimalSeparator);

// Same text written to `out` (at least kMaxFloatTextLength bytes); returns the end. For
// callers that format millions of values and cannot afford an allocation each.
char* FloatTextTo(char* out, float value, TFloatFormat format, int precision, int digits,
                  char decimalSeparator);

}  // namespace vr52
