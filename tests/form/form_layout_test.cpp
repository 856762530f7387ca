// The window's design as both windows take it: every control once, the tab order, the texts,
// the area the controls cover and their scaling on another screen density.
#include "form/form_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "form/form_density.h"
#include "texts/texts.h"

namespace vr52::test {
namespace {

TEST(FormLayout, DeclaresEveryControlOnceInTheWindowsOrder) {
    std::vector<std::string> names;
    for (const FormControl& control : FormControls()) names.emplace_back(control.name);
    EXPECT_EQ(names, (std::vector<std::string>{"btRead", "rgPort", "txNumPrib", "Label1", "txTime",
                                               "txV", "txQ", "txT", "Label2", "Label3", "Label4",
                                               "Label5", "Label6", "Label7", "txP", "txF"}));
    EXPECT_EQ(FindFormControl("ApdComPort1"), nullptr);  // not visible: no control
    ASSERT_NE(FindFormControl("txQ"), nullptr);
    EXPECT_EQ(FindFormControl("txQ")->bounds, (DesignedBounds{24, 264, 105, 24}));
}

TEST(FormLayout, TabOrderRunsFromThePortGroupThroughTheValuesAndLabelsTakeNone) {
    std::vector<std::pair<int, std::string>> stops;
    for (const FormControl& control : FormControls()) {
        if (control.kind == FormControlKind::Label) {
            EXPECT_EQ(control.tabOrder, -1) << control.name;
        } else {
            stops.emplace_back(control.tabOrder, std::string(control.name));
        }
    }
    std::sort(stops.begin(), stops.end());
    std::vector<std::string> order;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        EXPECT_EQ(stops[i].first, static_cast<int>(i)) << "gap or repeat at " << stops[i].second;
        order.push_back(stops[i].second);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"rgPort", "txNumPrib", "btRead", "txTime", "txV",
                                               "txQ", "txT", "txP", "txF"}));
}

TEST(FormLayout, TextsAreTheWindowsAndEachValueHasItsBoxAndLabel) {
    EXPECT_STREQ(FindFormControl("btRead")->caption, kReadButtonCaption);
    EXPECT_STREQ(FindFormControl("rgPort")->caption, kPortGroupCaption);
    EXPECT_STREQ(FindFormControl("Label1")->caption, kAddressCaption);
    std::set<ReadingField> boxes;
    for (const FormControl& control : FormControls()) {
        if (control.kind == FormControlKind::ValueEdit) {
            ASSERT_TRUE(control.field) << control.name;
            EXPECT_EQ(control.name, RowOf(*control.field).editBox);
            EXPECT_STREQ(control.caption, "");
            boxes.insert(*control.field);
        } else if (control.kind == FormControlKind::Label && control.field) {
            EXPECT_STREQ(control.caption, RowOf(*control.field).caption) << control.name;
            // Each label stands right above its box.
            const FormControl* box = FindFormControl(RowOf(*control.field).editBox);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(control.bounds.left, box->bounds.left) << control.name;
            EXPECT_EQ(control.bounds.top + control.bounds.height, box->bounds.top) << control.name;
        }
    }
    EXPECT_EQ(boxes.size(), kReadingFields.size());
}

TEST(FormLayout, ControlsCoverUpToTheFrequencyBox) {
    const DesignedBounds extent = FormControlsExtent();
    EXPECT_EQ(extent.width, 152 + 121);
    EXPECT_EQ(extent.height, 304 + 24);
}

TEST(FormDensity, FontAndControlsScaleAsTheDesignSays) {
    const struct {
        int pixelsPerInch;
        int fontPixels;
    } fonts[] = {{96, 13}, {120, 16}, {144, 20}, {72, 10}};
    for (const auto& row : fonts) {
        EXPECT_EQ(WindowFontPixelSize(row.pixelsPerInch), row.fontPixels) << row.pixelsPerInch;
    }
    // Text height 16 to 20: by the edges, so that touching controls keep touching.
    const LayoutScale scale(20, 16);
    EXPECT_EQ(scale.Bounds({24, 208, 103, 16}), (DesignedBounds{30, 260, 129, 20}));
    EXPECT_EQ(scale.Bounds({24, 224, 105, 24}), (DesignedBounds{30, 280, 131, 30}));
    // The same height: the design as it is.
    EXPECT_EQ(LayoutScale(16, 16).Bounds({24, 224, 105, 24}), (DesignedBounds{24, 224, 105, 24}));
    // Halves away from zero, as a window description is scaled.
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 3, 0), 0);
}

}  // namespace
}  // namespace vr52::test
