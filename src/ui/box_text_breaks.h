#pragma once

#include <QFontMetrics>
#include <QSize>
#include <QString>

namespace vr52 {

// The box's text with a zero-width space between the characters of every word (run without
// white space) wider than `room`'s width in `metrics`, so that word wrapping breaks such a word
// where the line ends instead of making the box as wide as the word. Shorter words stay whole
// and still wrap at their boundaries. A command to type, "(sudo ...)" in our texts, is kept on
// one line where it fits on one, so that it reads as the one command it is. What the text reads
// does not change.
// A text whose wrapped lines would be higher than `room` cannot be shown whole anyway: it is
// returned as it is, since every break opportunity makes Qt's layout of a huge text slower
// (100 KB took seconds more).
QString WithBreakOpportunities(const QString& text, const QFontMetrics& metrics, QSize room);

}  // namespace vr52
