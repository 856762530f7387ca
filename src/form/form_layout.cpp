#include "form/form_layout.h"

#include <algorithm>
#include <array>

#include "texts/texts.h"

namespace vr52 {
namespace {

using enum FormControlKind;

FormControl Value(std::string_view name, DesignedBounds bounds, int tabOrder, ReadingField field) {
    return {name, ValueEdit, bounds, "", tabOrder, field};
}

FormControl ValueLabel(std::string_view name, int left, int top, int width, ReadingField field) {
    return {name, Label, {left, top, width, 16}, RowOf(field).caption, -1, field};
}

}  // namespace

std::span<const FormControl> FormControls() {
    using F = ReadingField;
    static const std::array<FormControl, 16> controls = {{
        {"btRead", ReadButton, {128, 144, 75, 25}, kReadButtonCaption, 2, std::nullopt},
        {"rgPort", PortGroup, {104, 24, 121, 105}, kPortGroupCaption, 0, std::nullopt},
        {"txNumPrib", AddressEdit, {24, 184, 65, 24}, "", 1, std::nullopt},
        {"Label1", Label, {24, 168, 95, 16}, kAddressCaption, -1, std::nullopt},
        Value("txTime", {24, 224, 105, 24}, 3, F::Time),
        Value("txV", {152, 224, 121, 24}, 4, F::Volume),
        Value("txQ", {24, 264, 105, 24}, 5, F::FlowRate),
        Value("txT", {152, 264, 121, 24}, 6, F::Temperature),
        ValueLabel("Label2", 24, 208, 103, F::Time),
        ValueLabel("Label3", 152, 208, 41, F::Volume),
        ValueLabel("Label4", 24, 248, 45, F::FlowRate),
        ValueLabel("Label5", 152, 248, 77, F::Temperature),
        ValueLabel("Label6", 24, 288, 58, F::Pressure),
        ValueLabel("Label7", 152, 288, 47, F::Frequency),
        Value("txP", {24, 304, 105, 24}, 7, F::Pressure),
        Value("txF", {152, 304, 121, 24}, 8, F::Frequency),
    }};
    return controls;
}

DesignedBounds FormControlsExtent() {
    DesignedBounds extent;
    for (const FormControl& control : FormControls()) {
        // A label's width follows its text, which stays inside the boxes' columns.
        if (control.kind == Label) continue;
        extent.width = std::max(extent.width, control.bounds.left + control.bounds.width);
        extent.height = std::max(extent.height, control.bounds.top + control.bounds.height);
    }
    return extent;
}

const FormControl* FindFormControl(std::string_view name) {
    for (const FormControl& control : FormControls()) {
        if (control.name == name) return &control;
    }
    return nullptr;
}

}  // namespace vr52
