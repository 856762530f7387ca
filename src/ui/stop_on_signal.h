#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vr52 {

class TForm1;

// Ends the program the clean way when a stop signal (SIGINT, SIGTERM, SIGHUP) comes, whatever
// it is doing: every box shown is ended, a read under way runs to its end (the port's waits
// wake and the read closes its port, which removes the lock file), then the event loop quits.
// The signal handlers themselves are installed by InstallStopSignals().
class StopOnSignal : public QObject {
  public:
    explicit StopOnSignal(TForm1& form);

  private:
    void Stop();

    TForm1& form_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vr52
