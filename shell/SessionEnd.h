#pragma once
// The end of the session while the program runs: SIGTERM (a shutdown, the
// service manager, kill), SIGHUP (the terminal went away) and SIGINT (Ctrl+C)
// reach the main thread as one call each. The handler itself only writes the
// signal number into a pipe; a socket notifier on the other end makes the
// call from the event loop, so no work is done inside the signal handler.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace ulvek {

class TTerminationSignals : public QObject {
  Q_OBJECT
 public:
  // One object at a time; it restores the previous handlers when destroyed.
  explicit TTerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
  ~TTerminationSignals() override;
  // False when the pipe or the handlers could not be set up.
  bool Active() const { return active_; }
  // The number of signals delivered so far.
  int Count() const { return count_; }

 private:
  void Deliver();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
  bool active_ = false;
  int count_ = 0;
};

}  // namespace ulvek
