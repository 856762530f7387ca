#pragma once

#include <QApplication>
#include <memory>

namespace vr52 {

// Creates the application object, which starts Qt's platform (the connection to the display),
// with Qt's own high-density scaling off: the window follows the screen's density by its own
// rule. When no platform can start, Qt ends the process with abort(); instead, this says on
// standard error why (a platform plugin that does not exist, by name; a display that cannot
// be reached, with Qt's reason) and ends the process with exit code 0. Qt's messages of a start
// that succeeds are passed on as usual.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv);

}  // namespace vr52
