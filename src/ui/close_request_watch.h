#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace vr52 {

// Tells when the window system asks a top-level window to close (its close button, Alt+F4),
// even while a modal box blocks that window: Qt then drops the request without a close event,
// yet a close asked for during a read must take effect once the read and its box are done.
// Sees the X11 protocol message; on other platforms it tells nothing.
class CloseRequestWatch : public QAbstractNativeEventFilter {
  public:
    CloseRequestWatch(const QWidget& window, std::function<void()> onRequest);
    ~CloseRequestWatch() override;
    CloseRequestWatch(const CloseRequestWatch&) = delete;
    CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    const QWidget& window_;
    std::function<void()> onRequest_;
    std::uint32_t protocolsAtom_ = 0;
    std::uint32_t deleteWindowAtom_ = 0;
};

}  // namespace vr52
