#pragma once

#include <QFontMetrics>
#include <QString>

namespace vr52 {

// The box's text with a zero-width space between the characters of every word (run without
// white space) wider than `lineWidth` in `metrics`, so that word wrapping breaks such a word
// where the line ends instead of making the box as wide as the word. Shorter words stay whole
// and still wrap at their boundaries. What the text reads does not change.
QString WithBreakOpportunities(const QString& text, const QFontMetrics& metrics, int lineWidth);

}  // namespace vr52
