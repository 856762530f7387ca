#pragma once

#include <string>

#include "protocol/meter_reading.h"

namespace vr52 {

// What a read shows in the window.
class ReadWindow {
  public:
    virtual ~ReadWindow() = default;
    virtual void SetFieldText(ReadingField field, const std::string& text) = 0;
    // The box of a read that ended without values and without an error.
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace vr52
