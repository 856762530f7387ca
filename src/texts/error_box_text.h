#pragma once

#include <string>
#include <string_view>

namespace vr52 {

// The text the error box shows for an error message (UTF-8): the message, with a full stop
// appended when it is not empty and its last character sorts above "." in code page 1251.
// Every character outside ASCII counts as above: in 1251 all of them have codes from 0x80 up,
// and a character 1251 cannot write is treated the same so that no message loses its stop.
std::string ErrorBoxText(std::string_view message);

}  // namespace vr52
