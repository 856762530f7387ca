#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTextLayout>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "box_watcher.h"
#include "protocol/errors.h"
#include "texts/port_error_texts.h"
#include "ui/event_handler.h"

namespace vr52::test {
namespace {

using test::BoxWatcher;
using test::SeenBox;

// Both boxes are dismissed by their button, by Enter and by Esc.
class BoxDismissTest : public ::testing::TestWithParam<BoxWatcher::Dismiss> {};

TEST_P(BoxDismissTest, MessageBoxShowsTheTextUnderTheTitleWithoutIcon) {
    BoxWatcher watcher(GetParam());
    ShowMessageBox("Упс. Не то что-то считалось");

    ASSERT_EQ(watcher.Boxes().size(), 1u);
    const SeenBox& box = watcher.Boxes().front();
    EXPECT_EQ(box.title, QString::fromUtf8("Read VR-52"));
    EXPECT_EQ(box.text, QString::fromUtf8("Упс. Не то что-то считалось"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(box.okIsDefaultAndEscape);
    EXPECT_TRUE(box.applicationModal);
}

TEST(BoxCopy, CtrlCCopiesTitleTextAndButtonBetweenRules) {
    BoxWatcher watcher;
    ShowErrorBox("'abc' is not a valid integer value");
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().copied, QStringLiteral("---------------------------\n"
                                                             "Read VR-52\n"
                                                             "---------------------------\n"
                                                             "'abc' is not a valid integer value.\n"
                                                             "---------------------------\n"
                                                             "OK   \n"
                                                             "---------------------------\n"));
}

TEST_P(BoxDismissTest, ErrorBoxShowsTheMessageWithItsFullStopAndTheStopIcon) {
    BoxWatcher watcher(GetParam());
    ShowErrorBox("ie_Open - device already open");

    ASSERT_EQ(watcher.Boxes().size(), 1u);
    const SeenBox& box = watcher.Boxes().front();
    EXPECT_EQ(box.title, QString::fromUtf8("Read VR-52"));
    EXPECT_EQ(box.text, QStringLiteral("ie_Open - device already open."));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(box.applicationModal);
}

INSTANTIATE_TEST_SUITE_P(Ways, BoxDismissTest,
                         ::testing::Values(BoxWatcher::Dismiss::ClickOk,
                                           BoxWatcher::Dismiss::PressEnter,
                                           BoxWatcher::Dismiss::PressEscape));

// Texts that must be readable whole on the test platform's 1024 x 768 screen: wrapped within
// the screen, at word boundaries where the words allow it, nothing cut, nothing added.
struct LongTextCase {
    const char* name;
    std::string message;
};

void PrintTo(const LongTextCase& c, std::ostream* out) {
    *out << c.name;
}

class LongTextTest : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(LongTextTest, ErrorBoxWrapsTheWholeTextWithinTheScreen) {
    BoxWatcher watcher;
    ShowErrorBox(GetParam().message);

    ASSERT_EQ(watcher.Boxes().size(), 1u);
    const SeenBox& box = watcher.Boxes().front();
    EXPECT_TRUE(box.screen.contains(box.frame))
        << "box at " << box.frame.x() << "," << box.frame.y() << " size " << box.frame.width()
        << "x" << box.frame.height();
    // Wrapped to at most half the screen's width, like the system's boxes.
    EXPECT_LE(box.frame.width(), box.screen.width() / 2 + 20);
    EXPECT_TRUE(box.wholeTextShown);
    // What the box reads is the text itself: break opportunities are invisible.
    const QString expected = QString::fromStdString(GetParam().message + ".");
    EXPECT_EQ(QString(box.text).remove(QChar(0x200B)), expected);
    EXPECT_NE(box.copied.indexOf(u'\n' + expected + u'\n'), -1) << box.copied.toStdString();
}

// The address error for a typed text. Built by appending: GCC 12 at -O3 warns falsely
// (-Wrestrict) on "'" + std::string(...).
std::string NotAnInteger(const std::string& typed) {
    std::string message = "'";
    message += typed;
    message += "' is not a valid integer value";
    return message;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongTextTest,
    ::testing::Values(
        // A pasted address of 150 characters without a space.
        LongTextCase{"OneLongWord", NotAnInteger(std::string(150, '9'))},
        // Cyrillic (two bytes a character in UTF-8) and a surrogate pair inside the long word.
        LongTextCase{"CyrillicAndEmoji",
                     NotAnInteger(std::string(40, 'x') + "адрес\xF0\x9F\x98\x80прибора" +
                                  std::string(60, 'y'))},
        // Many words: wrapped at their boundaries.
        LongTextCase{"ManyWords",
                     "'1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 "
                     "25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 "
                     "46 47 48 49 50 51 52 53 54 55 56 57 58 59 60' is not a valid "
                     "integer value"}),
    [](const ::testing::TestParamInfo<LongTextCase>& row) { return row.param.name; });

TEST(MessageBoxText, MarkupIsShownAsItStands) {
    BoxWatcher watcher;
    ShowMessageBox("<b>1</b> & 2");
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    // Taken as rich text, the label would show "1 & 2".
    EXPECT_EQ(watcher.Boxes().front().shownText, QStringLiteral("<b>1</b> & 2"));
}

TEST(EventHandlerErrors, AnEscapingErrorIsShownAndTheWorkBeforeItStaysDone) {
    BoxWatcher watcher;
    int before = 0;
    int after = 0;
    RunEventHandler([&] {
        ++before;
        if (before == 1) throw EInvalidOp();
        ++after;
    });

    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text, QStringLiteral("Invalid floating point operation."));
    EXPECT_EQ(watcher.Boxes().front().icon, QMessageBox::Critical);

    // The next event is handled as usual.
    RunEventHandler([&] { ++after; });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(watcher.Boxes().size(), 1u);
}

// An address typed with a NUL in it: the box shows the whole message, not what() cut there.
TEST(EventHandlerErrors, AMessageWithANulIsShownWhole) {
    BoxWatcher watcher;
    constexpr char kText[] = "'1\0002' is not a valid integer value";
    const std::string message(kText, sizeof kText - 1);
    RunEventHandler([&] { throw EConvertError(message); });
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text, QString::fromStdString(message + "."));
}

TEST(EventHandlerErrors, AnEmptyMessageStaysEmpty) {
    BoxWatcher watcher;
    RunEventHandler([] { throw Exception(""); });
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text, QString());
}

// The lines into which the box's label breaks its text, as the label draws it: word-wrapped
// within its contents' width in its font.
std::vector<QString> ShownLines(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(label.contentsRect().width());
    layout.endLayout();
    std::vector<QString> lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.push_back(label.text().mid(line.textStart(), line.textLength()));
    }
    return lines;
}

// What a reader sees of a shown line: without the invisible joiners and breaks, spaces as
// spaces.
QString AsRead(QString line) {
    return line.remove(QChar(0x2060)).remove(QChar(0x200B)).replace(QChar(0x00A0), u' ');
}

// Wherever the line ends, a command the user is told to type stands whole on one line: with
// device names of every length, the line's end falls at every place of the command. (A command
// wider than a line, of a device name of 40 characters, breaks as any text does.)
TEST(BoxCommands, ACommandToTypeIsNeverBrokenAcrossLines) {
    const struct {
        const char* name;
        int longestDevice;
        std::function<std::string(const std::string& device)> message;
        std::function<std::string(const std::string& device)> command;
    } texts[] = {
        {"join the group", 60,
         [](const std::string& device) {
             return AccessRefusedJoinText(device, "Permission denied", "dialout");
         },
         [](const std::string&) { return std::string("(sudo usermod -aG dialout $USER)"); }},
        {"remove a stale lock", 16,
         [](const std::string& device) { return StaleLockText("/run/lock/LCK.." + device); },
         [](const std::string& device) { return "(sudo rm /run/lock/LCK.." + device + ")"; }},
    };
    for (const auto& text : texts) {
        for (int length = 1; length <= text.longestDevice; ++length) {
            const std::string device =
                "ttyUSB" + std::string(static_cast<std::size_t>(length), 'x');
            SCOPED_TRACE(std::string(text.name) + ", device name of " + std::to_string(length + 6));
            const QString command = QString::fromStdString(text.command(device));
            std::vector<QString> lines;
            BoxWatcher watcher(BoxWatcher::Dismiss::PressEnter, [&] {
                const QWidget* box = QApplication::activeModalWidget();
                const auto* label = box != nullptr
                                        ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))
                                        : nullptr;
                if (label != nullptr) lines = ShownLines(*label);
            });
            ShowErrorBox(text.message(device));

            ASSERT_FALSE(lines.empty());
            QString whole;
            bool onOneLine = false;
            for (const QString& line : lines) {
                whole += AsRead(line);
                onOneLine = onOneLine || AsRead(line).contains(command);
            }
            // The lines read the whole text, and the command is on one of them.
            ASSERT_TRUE(whole.simplified().contains(command)) << whole.toStdString();
            QString shown;
            for (const QString& line : lines) shown += u'[' + AsRead(line) + u']';
            EXPECT_TRUE(onOneLine) << shown.toStdString();
        }
    }
}

}  // namespace
}  // namespace vr52::test
