#include "ui_win/dialog_template.h"

namespace vr52 {
namespace {

void PutDword(std::vector<std::uint16_t>& words, std::uint32_t value) {
    words.push_back(static_cast<std::uint16_t>(value & 0xFFFFu));
    words.push_back(static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

// DLGTEMPLATE: style, extended style, item count, x, y, cx, cy; then menu, class and caption.
DialogTemplate::DialogTemplate(std::uint32_t style, const std::wstring& caption) {
    PutDword(words_, style);
    PutDword(words_, 0);
    countAt_ = words_.size();
    words_.push_back(0);
    for (int i = 0; i < 4; ++i) words_.push_back(0);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the dialog class
    AppendWords(caption);
}

void DialogTemplate::AppendWords(const std::wstring& text) {
    for (const wchar_t c : text) words_.push_back(static_cast<std::uint16_t>(c));
    words_.push_back(0);
}

void DialogTemplate::AlignTo(std::size_t bytes) {
    while ((words_.size() * sizeof(std::uint16_t)) % bytes != 0) words_.push_back(0);
}

// DLGITEMTEMPLATE, DWORD-aligned: style, extended style, x, y, cx, cy, id; then class, text
// and no creation data.
void DialogTemplate::Add(const DialogItem& item) {
    AlignTo(4);
    PutDword(words_, item.style);
    PutDword(words_, item.extendedStyle);
    for (int i = 0; i < 4; ++i) words_.push_back(0);
    words_.push_back(item.id);
    AppendWords(item.windowClass);
    AppendWords(item.text);
    words_.push_back(0);
    words_[countAt_] = ++count_;
}

const void* DialogTemplate::Data() {
    AlignTo(4);
    return words_.data();
}

}  // namespace vr52
