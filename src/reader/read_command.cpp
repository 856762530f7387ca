/*
 * Runs one read through ReadMeter, with an observer on the stack that fills the window from the
 * outcome when the read ends.
 */
#include "reader/read_command.h"

namespace vr52 {
namespace {

class WindowShowing final : public ReadObserver {
  public:
    explicit WindowShowing(ReadWindow& window) : window_(window) {}
    void Ended(const ReadOutcome& outcome) override {
        // Fields are decoded in kReadingFields order, so the first `decoded` entries have new
        // texts: after 2, the rest stay untouched, and a port in use gives 0.
        for (std::size_t i = 0; i < outcome.decoded; ++i) {
            window_.SetFieldText(kReadingFields[i],
                                 outcome.texts[static_cast<std::size_t>(kReadingFields[i])]);
        }
        // An error has its own box, after the closing.
        if (!outcome.error && !outcome.message.empty()) window_.ShowMessage(outcome.message);
    }

  private:
    ReadWindow& window_;
};

}  // namespace

ReadOutcome btReadClick(ReadWindow& window, ComPort& port, int portNumber,
                        const std::string& addressText, const ReadSettings& settings,
                        const TickClock& clock) {
    WindowShowing showing(window);
    return ReadMeter(port, portNumber, addressText, settings, &showing, clock);
}

}  // namespace vr52
