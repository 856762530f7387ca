#pragma once

// A window that stands in for the real one in the read command's unit tests, logging into the
// fake port's log what it is shown.

#include <map>
#include <string>
#include <vector>

#include "reader/read_window.h"
#include "support/fake_port.h"
#include "texts/texts.h"

namespace vr52::test {

class FakeWindow final : public ReadWindow {
  public:
    explicit FakeWindow(std::vector<std::string>& log) : log_(log) {}

    std::map<ReadingField, std::string> fields;
    std::vector<std::string> messages;

    void SetFieldText(ReadingField field, const std::string& text) override {
        log_.push_back(std::string(RowOf(field).editBox) + " " + text);
        fields[field] = text;
    }
    // Boxes are logged with their text.
    void ShowMessage(const std::string& text) override {
        log_.push_back("Message " + text);
        messages.push_back(text);
    }

  private:
    std::vector<std::string>& log_;
};

}  // namespace vr52::test
