#pragma once

#include <string>

namespace vr52 {

// Modal message box: the title as caption, no icon, the text and one "OK" that Enter, Esc and
// the close button all press. Returns when the user has dismissed it.
void ShowMessageBox(const std::string& text);

// Modal error box for an error's message: the text of ErrorBoxText, the title as caption, the
// stop icon and one "OK". All windows of the program wait until it is dismissed.
void ShowErrorBox(const std::string& message);

// Ends every box that is shown as its OK would. Once a stop signal has come, no box is shown:
// both functions above return at once.
void EndOpenBoxes();

}  // namespace vr52
