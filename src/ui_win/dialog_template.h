#pragma once

// A dialog template built in memory, for CreateDialogIndirect: the dialog manager then gives
// the controls the tab order of the template and the keyboard of a Windows dialog (Tab, the
// arrow keys within a group).

#include <cstdint>
#include <string>
#include <vector>

namespace vr52 {

struct DialogItem {
    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    std::uint16_t id = 0;
    std::wstring windowClass;  // "BUTTON", "EDIT", "STATIC"
    std::wstring text;
};

class DialogTemplate {
  public:
    DialogTemplate(std::uint32_t style, const std::wstring& caption);
    // Items in tab order. Positions are set in pixels once the dialog exists.
    void Add(const DialogItem& item);
    // The template, DWORD-aligned, as CreateDialogIndirect takes it.
    const void* Data();

  private:
    void AppendWords(const std::wstring& text);
    void AlignTo(std::size_t bytes);

    std::vector<std::uint16_t> words_;
    std::uint16_t count_ = 0;
    std::size_t countAt_ = 0;
};

}  // namespace vr52
