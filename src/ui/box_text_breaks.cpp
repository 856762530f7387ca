#include "ui/box_text_breaks.h"

namespace vr52 {
namespace {

constexpr QChar kZeroWidthSpace(0x200B);

// A break may stand after text[i]: not inside a surrogate pair, not before a combining mark.
bool MayBreakAfter(const QString& text, qsizetype i) {
    if (i + 1 >= text.size()) return false;
    if (text.at(i).isHighSurrogate()) return false;
    return !text.at(i + 1).isMark();
}

}  // namespace

QString WithBreakOpportunities(const QString& text, const QFontMetrics& metrics, QSize room) {
    const int lineWidth = room.width();
    // Wrapped, the text takes at least its width divided into lines of the room's width.
    const qint64 textWidth = metrics.horizontalAdvance(text);
    if (lineWidth <= 0 || textWidth / lineWidth * metrics.lineSpacing() > room.height())
        return text;
    QString result;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        const QStringView word = QStringView(text).mid(start, end - start);
        if (metrics.horizontalAdvance(word.toString()) > lineWidth) {
            result.reserve(text.size() + word.size());
            for (qsizetype i = start; i < end; ++i) {
                result += text.at(i);
                if (i + 1 < end && MayBreakAfter(text, i)) result += kZeroWidthSpace;
            }
        } else {
            result += word;
        }
        // The white space after the word, as it stands.
        while (end < text.size() && text.at(end).isSpace()) result += text.at(end++);
        start = end;
    }
    return result;
}

}  // namespace vr52
