#include "ui/box_text_breaks.h"

namespace vr52 {
namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kNoBreakSpace(0x00A0);
constexpr QChar kWordJoiner(0x2060);

// A break may stand after text[i]: not inside a surrogate pair, not before a combining mark.
bool MayBreakAfter(const QString& text, qsizetype i) {
    if (i + 1 >= text.size()) return false;
    if (text.at(i).isHighSurrogate()) return false;
    return !text.at(i + 1).isMark();
}

// The end (one past the closing parenthesis) of a command to type that starts at `start`:
// "(sudo ...)", as our texts give them; -1 when none starts there.
qsizetype CommandEnd(const QString& text, qsizetype start) {
    static const QString kOpening = QStringLiteral("(sudo ");
    if (QStringView(text).mid(start).left(kOpening.size()) != kOpening) return -1;
    const qsizetype close = text.indexOf(u')', start + kOpening.size());
    return close < 0 ? -1 : close + 1;
}

// The command as one unbreakable run: Qt's line breaking would otherwise break it after a
// hyphen or a slash ("usermod -" / "aG").
void AppendUnbreakable(QString& result, QStringView command) {
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        result += c == u' ' ? kNoBreakSpace : c;
        if (i + 1 < command.size() && !c.isHighSurrogate() && !command.at(i + 1).isMark())
            result += kWordJoiner;
    }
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
    qsizetype commandEnd = -1;  // the end of the command being broken as words
    while (start < text.size()) {
        if (start >= commandEnd) {
            const qsizetype end = CommandEnd(text, start);
            const QStringView command = QStringView(text).mid(start, end - start);
            if (end > 0 && metrics.horizontalAdvance(command.toString()) <= lineWidth) {
                AppendUnbreakable(result, command);
                start = end;
                continue;
            }
            // A command wider than a line breaks like any other text.
            commandEnd = end;
        }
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
