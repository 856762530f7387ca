#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include "box_watcher.h"
#include "protocol/errors.h"
#include "ui/event_handler.h"

namespace vr52 {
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

TEST(MessageBoxText, MarkupIsShownAsItStands) {
    BoxWatcher watcher;
    ShowMessageBox("<b>1</b> & 2");
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text, QStringLiteral("<b>1</b> & 2"));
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

TEST(EventHandlerErrors, AnEmptyMessageStaysEmpty) {
    BoxWatcher watcher;
    RunEventHandler([] { throw Exception(""); });
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text, QString());
}

}  // namespace
}  // namespace vr52
