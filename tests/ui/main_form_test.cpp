#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box_watcher.h"
#include "fake_meter_line.h"
#include "protocol/errors.h"
#include "reader/tick_timer.h"
#include "support/fake_port.h"
#include "support/scoped_environment.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using test::BoxWatcher;

using test::ScopedEnvironment;

// The reads' clock for tests: time runs 30 times slower than the machine's, so that the
// one-second bound on a reply passes only when the fake line really hangs, not when a busy
// machine is slow to run its thread; the pause after the request is jumped over.
class PatientClock : public TickClock {
  public:
    std::chrono::milliseconds Now() const override {
        const auto real = std::chrono::steady_clock::now() - start_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(real / 30) + jumped_;
    }
    void SleepUntil(std::chrono::milliseconds time) const override {
        const std::chrono::milliseconds now = Now();
        if (time > now) jumped_ += time - now;
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::chrono::milliseconds jumped_{0};
};

// A shown, active main window. Every port names a device that does not exist, so a read that
// a test did not mean to start ends in the error box, where the box watcher sees it.
class MainFormTest : public ::testing::Test {
  protected:
    MainFormTest()
        : com1_("VR52_COM1", "/nonexistent/vr52-com1"),
          com2_("VR52_COM2", "/nonexistent/vr52-com2"),
          com3_("VR52_COM3", "/nonexistent/vr52-com3"),
          com4_("VR52_COM4", "/nonexistent/vr52-com4") {}

    void SetUp() override {
        form_.SetReadClock(clock_);
        form_.show();
        form_.activateWindow();
        // Qt's default limit of 5 s is within reach of a busy machine; a minute is not.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form_, 60'000));
    }

    QWidget* Focused() const { return QApplication::focusWidget(); }

    // Scrolled to the end in both directions, the last field is in view, whole.
    void ExpectTheLastFieldWholeInViewWhenScrolledToTheEnd() {
        QScrollArea* area = form_.ScrollArea();
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QRect inView(form_.txF->mapTo(area->viewport(), QPoint(0, 0)), form_.txF->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inView))
            << "viewport " << area->viewport()->width() << "x" << area->viewport()->height()
            << ", field at " << inView.x() << "," << inView.y();
    }

    ScopedEnvironment com1_, com2_, com3_, com4_;
    PatientClock clock_;
    TForm1 form_;
};

// ---- Layout -------------------------------------------------------------------------------

struct ControlPlace {
    const char* name;
    std::function<QWidget*(TForm1&)> control;
    QRect designed;  // in the client area
};

void PrintTo(const ControlPlace& place, std::ostream* out) {
    *out << place.name;
}

class ControlGeometryTest : public MainFormTest,
                            public ::testing::WithParamInterface<ControlPlace> {};

TEST_P(ControlGeometryTest, StandsAtItsDesignedPlace) {
    QWidget* control = GetParam().control(form_);
    const QRect designed = GetParam().designed;
    const QRect actual(control->mapTo(&form_, QPoint(0, 0)), control->size());
    EXPECT_EQ(actual.topLeft(), designed.topLeft());
    EXPECT_EQ(actual.height(), designed.height());
    if (qobject_cast<QLabel*>(control) != nullptr) {
        // Labels size themselves to their text. Liberation Sans has Arial's metrics, but its
        // rendering rounds advances a little differently: within 2 pixels. A wrong font or
        // size is off by 4 and more.
        EXPECT_NEAR(actual.width(), designed.width(), 2);
    } else {
        EXPECT_EQ(actual.width(), designed.width());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlGeometryTest,
    ::testing::Values(
        ControlPlace{"rgPort", [](TForm1& f) -> QWidget* { return f.rgPort; }, {104, 24, 121, 105}},
        ControlPlace{"btRead", [](TForm1& f) -> QWidget* { return f.btRead; }, {128, 144, 75, 25}},
        ControlPlace{"Label1", [](TForm1& f) -> QWidget* { return f.Label1; }, {24, 168, 95, 16}},
        ControlPlace{
            "txNumPrib", [](TForm1& f) -> QWidget* { return f.txNumPrib; }, {24, 184, 65, 24}},
        ControlPlace{"Label2", [](TForm1& f) -> QWidget* { return f.Label2; }, {24, 208, 103, 16}},
        ControlPlace{"Label3", [](TForm1& f) -> QWidget* { return f.Label3; }, {152, 208, 41, 16}},
        ControlPlace{"txTime", [](TForm1& f) -> QWidget* { return f.txTime; }, {24, 224, 105, 24}},
        ControlPlace{"txV", [](TForm1& f) -> QWidget* { return f.txV; }, {152, 224, 121, 24}},
        ControlPlace{"Label4", [](TForm1& f) -> QWidget* { return f.Label4; }, {24, 248, 45, 16}},
        ControlPlace{"Label5", [](TForm1& f) -> QWidget* { return f.Label5; }, {152, 248, 77, 16}},
        ControlPlace{"txQ", [](TForm1& f) -> QWidget* { return f.txQ; }, {24, 264, 105, 24}},
        ControlPlace{"txT", [](TForm1& f) -> QWidget* { return f.txT; }, {152, 264, 121, 24}},
        ControlPlace{"Label6", [](TForm1& f) -> QWidget* { return f.Label6; }, {24, 288, 58, 16}},
        ControlPlace{"Label7", [](TForm1& f) -> QWidget* { return f.Label7; }, {152, 288, 47, 16}},
        ControlPlace{"txP", [](TForm1& f) -> QWidget* { return f.txP; }, {24, 304, 105, 24}},
        ControlPlace{"txF", [](TForm1& f) -> QWidget* { return f.txF; }, {152, 304, 121, 24}}),
    [](const ::testing::TestParamInfo<ControlPlace>& row) { return row.param.name; });

TEST_F(MainFormTest, WindowHasItsOuterSizeCaptionFontAndFrame) {
    // The test platform draws a frame: the outer size includes it.
    ASSERT_FALSE(form_.windowHandle()->frameMargins().isNull());
    EXPECT_EQ(form_.frameGeometry().size(), QSize(338, 391));
    EXPECT_EQ(form_.windowTitle(), QString::fromUtf8("Читаем из VR-52"));
    const Qt::WindowFlags flags = form_.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(form_.windowState().testFlag(Qt::WindowMaximized));

    // Arial, or the font with its metrics, at a character height of 13 pixels, in every control.
    for (QWidget* control : std::initializer_list<QWidget*>{form_.btRead, form_.Label3, form_.txF,
                                                            form_.rgPort->Button(2)}) {
        const QFontInfo font(control->font());
        EXPECT_TRUE(font.family() == "Arial" || font.family() == "Liberation Sans")
            << font.family().toStdString();
        EXPECT_EQ(font.pixelSize(), 13);
        EXPECT_FALSE(font.bold());
        EXPECT_FALSE(font.italic());
    }
    // The face has the colour of buttons.
    EXPECT_EQ(form_.ScrollArea()->widget()->palette().color(QPalette::Window),
              form_.btRead->palette().color(QPalette::Button));
}

TEST_F(MainFormTest, CaptionsAndTextsAreAsDesignedAndTheFieldsStartEmpty) {
    EXPECT_EQ(form_.rgPort->title(), QString::fromUtf8("№ COM-порта"));
    ASSERT_EQ(form_.rgPort->Count(), 4);
    const char* const choices[] = {"COM-1", "COM-2", "COM-3", "COM-4"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form_.rgPort->Button(i)->text(), choices[i]);
    EXPECT_EQ(form_.btRead->text(), QString::fromUtf8("Прочитать"));
    EXPECT_EQ(form_.Label1->text(), QString::fromUtf8("Адрес прибора:"));
    EXPECT_EQ(form_.Label2->text(), QString::fromUtf8("Время наработки"));
    EXPECT_EQ(form_.Label3->text(), QString::fromUtf8("Объем"));
    EXPECT_EQ(form_.Label4->text(), QString::fromUtf8("Расход"));
    EXPECT_EQ(form_.Label5->text(), QString::fromUtf8("Температура"));
    EXPECT_EQ(form_.Label6->text(), QString::fromUtf8("Давление"));
    EXPECT_EQ(form_.Label7->text(), QString::fromUtf8("Частота"));

    EXPECT_TRUE(form_.txNumPrib->text().isEmpty());
    EXPECT_FALSE(form_.txNumPrib->isReadOnly());
    for (QLineEdit* field : {form_.txTime, form_.txV, form_.txQ, form_.txT, form_.txP, form_.txF}) {
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(field->isReadOnly());
    }
    EXPECT_EQ(form_.rgPort->ItemIndex(), 0);
    EXPECT_EQ(form_.PortNumber(), 1);
}

TEST_F(MainFormTest, PortGroupCaptionSitsOnTheFrameLineAndTheChoicesSpreadInsideTheFrame) {
    TRadioGroup* group = form_.rgPort;
    const QImage picture = group->grab().toImage();
    const QRgb face = picture.pixel(picture.width() / 2, 2);
    // The frame's top line, found where the caption does not cover it: at the right end.
    const int column = picture.width() - 10;
    int frameTop = -1;
    for (int y = 0; y < picture.height() && frameTop < 0; ++y) {
        if (picture.pixel(column, y) != face) frameTop = y;
    }
    int frameBottom = -1;
    for (int y = picture.height() - 1; y >= 0 && frameBottom < 0; --y) {
        if (picture.pixel(column, y) != face) frameBottom = y;
    }
    ASSERT_GE(frameTop, 0) << "no frame drawn";
    // The caption's text is 16 pixels high: the line runs through it, not below it.
    EXPECT_GT(frameTop, 2);
    EXPECT_LT(frameTop, 14);
    // Caption pixels to the left of the caption's end, in the caption's band.
    bool captionDrawn = false;
    for (int x = 8; x < 60 && !captionDrawn; ++x) {
        for (int y = 0; y < 16 && !captionDrawn; ++y)
            captionDrawn = qGray(picture.pixel(x, y)) < 100;
    }
    EXPECT_TRUE(captionDrawn);

    // Inside the frame, below the caption, clear of its lines, at equal steps.
    ASSERT_EQ(group->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QRect choice = group->Button(i)->geometry();
        EXPECT_GE(choice.top(), 16);
        EXPECT_GT(choice.left(), 1);
        EXPECT_LT(choice.right(), picture.width() - 2);
        EXPECT_LT(choice.bottom(), frameBottom - 1);
        if (i > 0) {
            EXPECT_EQ(choice.top() - group->Button(i - 1)->geometry().top(),
                      group->Button(1)->geometry().top() - group->Button(0)->geometry().top());
        }
    }
    EXPECT_EQ(group->size(), QSize(121, 105));
}

// ---- Screen density ----------------------------------------------------------------------------

// On a denser screen the window font grows by the density over 96 (13 px: 16 at 120 dpi, 20 at
// 144), and the controls by the growth of the font's text height: Liberation Sans (Arial's
// metrics) is 15 pixels high at 13 px, 17 at 16 px and 22 at 20 px, so by 17/15 and 22/15, each
// edge rounded half away from zero. The outer size stays; scroll bars reach the rest.
struct DensityCase {
    int dpi;
    int fontPixels;
    QRect rgPort;
    QRect btRead;
    QRect txNumPrib;
    QRect txF;
};

void PrintTo(const DensityCase& c, std::ostream* out) {
    *out << c.dpi << " dpi";
}

class DensityTest : public MainFormTest, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(DensityTest, FontScalesByTheDensityAndControlsByTheTextHeightInTheSameOuterSize) {
    const DensityCase& density = GetParam();
    form_.SetDensity(density.dpi);
    QApplication::processEvents();

    for (QWidget* control : std::initializer_list<QWidget*>{form_.btRead, form_.Label3, form_.txF,
                                                            form_.rgPort->Button(2)}) {
        EXPECT_EQ(QFontInfo(control->font()).pixelSize(), density.fontPixels);
    }
    const auto placeOf = [&](const QWidget* control) {
        return QRect(control->mapTo(&form_, QPoint(0, 0)), control->size());
    };
    EXPECT_EQ(placeOf(form_.rgPort), density.rgPort);
    EXPECT_EQ(placeOf(form_.btRead), density.btRead);
    EXPECT_EQ(placeOf(form_.txNumPrib), density.txNumPrib);
    EXPECT_EQ(placeOf(form_.txF), density.txF);
    // A label is as high as the scaled text, above its box, and as wide as its text.
    EXPECT_EQ(form_.Label1->geometry().bottom() + 1, density.txNumPrib.top());
    EXPECT_EQ(form_.Label1->width(),
              form_.Label1->fontMetrics().horizontalAdvance(form_.Label1->text()));
    // The port group's choices stay inside its frame, below its caption.
    const TRadioGroup* group = form_.rgPort;
    EXPECT_GE(group->Button(0)->geometry().top(), group->CaptionRect().bottom());
    EXPECT_LE(group->Button(3)->geometry().bottom(), group->FrameRect().bottom());

    EXPECT_EQ(form_.frameGeometry().size(), QSize(338, 391));
    // Where the controls no longer fit, scroll bars reach the last field, whole.
    QScrollArea* area = form_.ScrollArea();
    const bool larger = density.txF.right() >= area->viewport()->width();
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), larger);
    ExpectTheLastFieldWholeInViewWhenScrolledToTheEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DensityTest,
    ::testing::Values(DensityCase{96, 13, QRect(104, 24, 121, 105), QRect(128, 144, 75, 25),
                                  QRect(24, 184, 65, 24), QRect(152, 304, 121, 24)},
                      // 13.5 px is 13 px again: nothing moves.
                      DensityCase{99, 13, QRect(104, 24, 121, 105), QRect(128, 144, 75, 25),
                                  QRect(24, 184, 65, 24), QRect(152, 304, 121, 24)},
                      DensityCase{120, 16, QRect(118, 27, 137, 119), QRect(145, 163, 85, 29),
                                  QRect(27, 209, 74, 27), QRect(172, 345, 137, 27)},
                      DensityCase{144, 20, QRect(153, 35, 177, 154), QRect(188, 211, 110, 37),
                                  QRect(35, 270, 96, 35), QRect(223, 446, 177, 35)}),
    [](const ::testing::TestParamInfo<DensityCase>& row) {
        return std::to_string(row.param.dpi) + "dpi";
    });

// ---- Placement ------------------------------------------------------------------------------

TEST_F(MainFormTest, FormCreateCentresOnTheFirstMonitor) {
    // The test platform's one monitor is 1024 x 768, where the window's corner is 343, 188.
    ASSERT_EQ(QGuiApplication::screens().first()->geometry().size(), QSize(1024, 768));
    form_.move(TForm1::kDesignedLeft, TForm1::kDesignedTop);
    form_.FormCreate();
    EXPECT_EQ(form_.frameGeometry().topLeft(), QPoint(343, 188));
}

TEST_F(MainFormTest, WithoutAMonitorThePlacementFailsAndTheDesignedPositionStays) {
    form_.move(TForm1::kDesignedLeft, TForm1::kDesignedTop);
    try {
        form_.PlaceOnFirstMonitor(std::nullopt);
        FAIL() << "no error without a monitor";
    } catch (const Exception& error) {
        // The text the error box shows.
        EXPECT_EQ(error.Message(), "There is no display monitor");
    }
    EXPECT_EQ(form_.frameGeometry().topLeft(), QPoint(488, 127));
}

// ---- Keyboard and focus ------------------------------------------------------------------

TEST_F(MainFormTest, FocusStartsOnTheSelectedPortChoice) {
    EXPECT_EQ(Focused(), form_.rgPort->Button(0));
    EXPECT_TRUE(form_.rgPort->Button(0)->isChecked());
}

TEST_F(MainFormTest, TabWalksPortAddressButtonAndValuesThenWrapsBothWays) {
    // Walking from COM-3 also shows that the selected choice, not the first, is the stop.
    QTest::keyClick(Focused(), Qt::Key_Down);
    QTest::keyClick(Focused(), Qt::Key_Down);
    ASSERT_EQ(Focused(), form_.rgPort->Button(2));

    const std::vector<QWidget*> order = {form_.rgPort->Button(2),
                                         form_.txNumPrib,
                                         form_.btRead,
                                         form_.txTime,
                                         form_.txV,
                                         form_.txQ,
                                         form_.txT,
                                         form_.txP,
                                         form_.txF};
    for (std::size_t step = 1; step <= order.size(); ++step) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused(), order[step % order.size()]) << "after Tab number " << step;
    }
    for (std::size_t step = 1; step <= order.size(); ++step) {
        QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Focused(), order[(order.size() - step) % order.size()])
            << "after Shift+Tab number " << step;
    }
}

// The focused port choice shows its focus cue at once, not only after Tab has been used: drawn,
// it differs from the same choice, checked as well, without focus.
TEST_F(MainFormTest, TheFocusCueShowsFromTheStartAndMovesWithTheArrowKeys) {
    const auto drawnWithAndWithoutFocus = [&](QRadioButton* choice) {
        EXPECT_EQ(Focused(), choice);
        const QImage focused = choice->grab().toImage();
        form_.txV->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = choice->grab().toImage();
        choice->setFocus(Qt::OtherFocusReason);
        return focused != unfocused;
    };
    EXPECT_TRUE(drawnWithAndWithoutFocus(form_.rgPort->Button(0))) << "no cue at the start";
    QTest::keyClick(Focused(), Qt::Key_Down);
    EXPECT_TRUE(drawnWithAndWithoutFocus(form_.rgPort->Button(1))) << "no cue after Down";
}

struct ArrowCase {
    const char* name;
    std::vector<Qt::Key> keys;
    int itemIndex;
};

void PrintTo(const ArrowCase& arrows, std::ostream* out) {
    *out << arrows.name;
}

class PortArrowTest : public MainFormTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(PortArrowTest, ArrowKeysMoveTheChoiceAndTheFocusWithIt) {
    for (Qt::Key key : GetParam().keys) QTest::keyClick(Focused(), key);
    EXPECT_EQ(form_.rgPort->ItemIndex(), GetParam().itemIndex);
    EXPECT_EQ(form_.PortNumber(), GetParam().itemIndex + 1);
    EXPECT_EQ(Focused(), form_.rgPort->Button(GetParam().itemIndex));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form_.rgPort->Button(i)->isChecked(), i == GetParam().itemIndex);
        // Only the selected choice is a tab stop.
        EXPECT_EQ((form_.rgPort->Button(i)->focusPolicy() & Qt::TabFocus) != 0,
                  i == GetParam().itemIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PortArrowTest,
    ::testing::Values(ArrowCase{"Down", {Qt::Key_Down}, 1}, ArrowCase{"Right", {Qt::Key_Right}, 1},
                      ArrowCase{"DownDown", {Qt::Key_Down, Qt::Key_Down}, 2},
                      ArrowCase{"DownThenUp", {Qt::Key_Down, Qt::Key_Up}, 0},
                      ArrowCase{"UpWrapsToLast", {Qt::Key_Up}, 3},
                      ArrowCase{"LeftWrapsToLast", {Qt::Key_Left}, 3},
                      ArrowCase{"FourDownsComeBack",
                                {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down},
                                0}),
    [](const ::testing::TestParamInfo<ArrowCase>& row) { return row.param.name; });

TEST_F(MainFormTest, ValueFieldsTakeFocusAndCopyButDoNotChange) {
    for (ReadingField field : kReadingFields) {
        SCOPED_TRACE(static_cast<int>(field));
        QLineEdit* edit = form_.FieldEdit(field);
        form_.SetFieldText(field, "-20.25");
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(Focused(), edit);

        QTest::keyClicks(edit, "78");
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("-20.25"));

        QApplication::clipboard()->clear();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("-20.25"));
    }
}

TEST_F(MainFormTest, EnterInTheAddressAndEscapeStartNoRead) {
    BoxWatcher watcher;
    form_.txNumPrib->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form_.txNumPrib, "1");
    QTest::keyClick(form_.txNumPrib, Qt::Key_Return);
    QTest::keyClick(form_.txNumPrib, Qt::Key_Enter);
    QTest::keyClick(form_.txNumPrib, Qt::Key_Escape);
    form_.txV->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form_.txV, Qt::Key_Escape);
    QTest::keyClick(form_.txV, Qt::Key_Return);
    QTest::keyClick(&form_, Qt::Key_Escape);

    // A read would have failed on the missing port and shown the error box.
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_TRUE(form_.isVisible());
    EXPECT_EQ(form_.txNumPrib->text(), QStringLiteral("1"));
}

class ReadKeyTest : public MainFormTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(ReadKeyTest, KeyOnTheFocusedButtonReadsAndAFailedReadLeavesTheWindowUsable) {
    BoxWatcher watcher;
    form_.btRead->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form_.btRead, GetParam());

    // The port of "COM-1" does not exist: the error reached the error box with its full stop.
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text,
              QStringLiteral("ie_BadId - Specified comport doesn't exist."));
    EXPECT_EQ(watcher.Boxes().front().icon, QMessageBox::Critical);
    EXPECT_TRUE(form_.isVisible());
    EXPECT_FALSE(form_.ApdComPort1.Open());

    // And the button reads again.
    QTest::keyClick(form_.btRead, GetParam());
    EXPECT_EQ(watcher.Boxes().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadKeyTest,
                         ::testing::Values(Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter));

// ---- Scrolling ------------------------------------------------------------------------------

TEST_F(MainFormTest, ASmallWindowScrollsAndKeepsTheControlsInPlace) {
    QScrollArea* area = form_.ScrollArea();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    form_.resize(200, 150);
    QApplication::processEvents();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    // Positions on the scrolled face do not change.
    EXPECT_EQ(form_.txF->pos(), QPoint(152, 304));
    EXPECT_EQ(form_.rgPort->pos(), QPoint(104, 24));

    // Scrolled to the end, the last field is in view, whole.
    ExpectTheLastFieldWholeInViewWhenScrolledToTheEnd();

    form_.resize(338, 391);
    QApplication::processEvents();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}

// ---- Reads through the window ---------------------------------------------------------------

// The worked example's request for device 1 and the reply it gets.
const std::vector<std::uint8_t>& kRequestForDevice1 = test::kWorkedRequest;
const std::vector<std::uint8_t>& kWorkedExampleReply = test::kWorkedReply;

std::vector<std::string> FieldTexts(const TForm1& form) {
    std::vector<std::string> texts;
    for (ReadingField field : kReadingFields)
        texts.push_back(form.FieldEdit(field)->text().toStdString());
    return texts;
}

TEST_F(MainFormTest, ChosenPortIsReadAndEachFieldGetsItsTextWithTheSeparatorOfThatRead) {
    test::FakeMeterLine line;
    ScopedEnvironment com3("VR52_COM3", line.DevicePath());
    ScopedEnvironment locale("LC_ALL", "C");
    BoxWatcher watcher;

    QTest::keyClick(Focused(), Qt::Key_Down);
    QTest::keyClick(Focused(), Qt::Key_Down);
    form_.txNumPrib->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form_.txNumPrib, "1");
    form_.btRead->setFocus(Qt::TabFocusReason);

    line.AnswerNextRequest(kWorkedExampleReply);
    QTest::keyClick(form_.btRead, Qt::Key_Space);
    EXPECT_EQ(line.TakenRequest(), kRequestForDevice1);
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_EQ(FieldTexts(form_), (std::vector<std::string>{"4660:59", "123456", "0.100", "-20.25",
                                                           "1.500", "50.000"}));

    // The regional settings changed: the next read shows Russian decimal commas.
    const ScopedEnvironment russian("LC_ALL", "ru_RU.UTF-8");
    line.AnswerNextRequest(kWorkedExampleReply);
    QTest::keyClick(form_.btRead, Qt::Key_Space);
    EXPECT_EQ(line.TakenRequest(), kRequestForDevice1);
    EXPECT_EQ(FieldTexts(form_), (std::vector<std::string>{"4660:59", "123456", "0,100", "-20,25",
                                                           "1,500", "50,000"}));
}

TEST_F(MainFormTest, ABadAddressIsShownAsAnErrorAndTheNextReadWorks) {
    test::FakeMeterLine line;
    ScopedEnvironment com1("VR52_COM1", line.DevicePath());
    ScopedEnvironment locale("LC_ALL", "C");
    BoxWatcher watcher;

    form_.txNumPrib->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(form_.txNumPrib, "abc");
    QTest::mouseClick(form_.btRead, Qt::LeftButton);
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text, QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_EQ(FieldTexts(form_), std::vector<std::string>(6));
    EXPECT_FALSE(form_.ApdComPort1.Open());

    form_.txNumPrib->clear();
    QTest::keyClicks(form_.txNumPrib, "1");
    line.AnswerNextRequest(kWorkedExampleReply);
    QTest::mouseClick(form_.btRead, Qt::LeftButton);
    EXPECT_EQ(line.TakenRequest(), kRequestForDevice1);
    EXPECT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(FieldTexts(form_), (std::vector<std::string>{"4660:59", "123456", "0.100", "-20.25",
                                                           "1.500", "50.000"}));
}

TEST_F(MainFormTest, AReadThroughAGivenPortShowsTheWorkedExample) {
    // No line at all: the port is a fake that answers with the worked example.
    std::vector<std::string> log;
    const test::FakeClock clock{std::chrono::milliseconds(1100)};
    test::FakePort port{clock, log};
    port.reply = test::AllAt(std::chrono::milliseconds(20), kWorkedExampleReply);
    form_.SetReadClock(clock);
    form_.SetReadPort(port);
    ScopedEnvironment locale("LC_ALL", "C");
    BoxWatcher watcher;

    QTest::keyClick(Focused(), Qt::Key_Down);
    form_.txNumPrib->setText(QStringLiteral("1"));
    QTest::mouseClick(form_.btRead, Qt::LeftButton);

    EXPECT_EQ(port.sent, kRequestForDevice1);
    EXPECT_EQ(log.front(), "SetComNumber 2");
    // The window's own port names a missing device: had the read used it, its error box would show.
    EXPECT_TRUE(watcher.Boxes().empty());
    EXPECT_EQ(FieldTexts(form_), (std::vector<std::string>{"4660:59", "123456", "0.100", "-20.25",
                                                           "1.500", "50.000"}));
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(log.back(), "Close");
}

// ---- Qt's own texts ----------------------------------------------------------------------------

// The texts of an edit box's context menu, without accelerator marks and shortcuts.
QStringList ContextMenuTexts(QLineEdit* edit) {
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        texts << action->text().section(u'\t', 0, 0).remove(u'&');
    }
    return texts;
}

TEST_F(MainFormTest, EditBoxContextMenusSpeakRussian) {
    // Qt's Russian words for these commands, checked by hand against the installed translation.
    const QStringList editable = ContextMenuTexts(form_.txNumPrib);
    for (const char* text : {"Отменить действие", "Вставить", "Выделить всё"})
        EXPECT_TRUE(editable.contains(QString::fromUtf8(text)))
            << editable.join(", ").toStdString();
    const QStringList readOnly = ContextMenuTexts(form_.txV);
    EXPECT_TRUE(readOnly.contains(QString::fromUtf8("Копировать")))
        << readOnly.join(", ").toStdString();
    for (const QString& text : editable + readOnly) {
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << text.toStdString();
    }
}

// ---- Closing during a read --------------------------------------------------------------------

TEST_F(MainFormTest, ACloseAskedWhileTheReadShowsItsBoxTakesEffectOnceTheReadIsDone) {
    test::FakeMeterLine line;
    ScopedEnvironment com1("VR52_COM1", line.DevicePath());
    bool closedDuringTheRead = true;
    bool portOpenWhileTheBoxWasShown = false;
    // The user closes the window while the read's message box is up.
    BoxWatcher watcher(BoxWatcher::Dismiss::PressEnter, [&] {
        portOpenWhileTheBoxWasShown = form_.ApdComPort1.Open();
        form_.close();
        closedDuringTheRead = !form_.isVisible();
    });
    form_.txNumPrib->setText(QStringLiteral("1"));

    // A reply that fails its check: the message box comes while the port is still open.
    std::vector<std::uint8_t> rejected = kWorkedExampleReply;
    rejected.at(rejected.size() - 1) ^= 0xFF;
    line.AnswerNextRequest(rejected);
    QTest::mouseClick(form_.btRead, Qt::LeftButton);

    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes().front().text, QString::fromUtf8("Упс. Не то что-то считалось"));
    EXPECT_TRUE(portOpenWhileTheBoxWasShown);
    EXPECT_FALSE(closedDuringTheRead);
    // The read and its box are done: now the window is closed, with the port.
    EXPECT_FALSE(form_.isVisible());
    EXPECT_FALSE(form_.ApdComPort1.Open());
}

TEST_F(MainFormTest, ACloseWithoutAReadClosesAtOnce) {
    form_.close();
    EXPECT_FALSE(form_.isVisible());
}

}  // namespace
}  // namespace vr52::test
