#pragma once
// Running work on the main thread, and the one waiting helper of the program.
//
// Every wait that must keep windows alive goes through WaitFor/WaitMs: on the
// main thread they run a nested event loop until the event is set or the time
// is up (nested at most a few levels deep, beyond that they simply block); on
// other threads, and in service mode, they block on a condition variable.

#include <condition_variable>
#include <functional>
#include <mutex>

namespace ulvek {

bool IsMainThread();

// Runs fn on the main thread and waits for it; directly when already there or
// when there is no application object. Exceptions of fn reach the caller.
void Synchronize(const std::function<void()>& fn);
// Queues fn to run on the main thread later, without waiting.
void QueueOnMainThread(std::function<void()> fn);
// On the main thread: runs the calls other threads queued or wait for
// (Synchronize, QueueOnMainThread) and nothing else; answers whether any ran.
// For the main thread's own blocking waits on such threads, e.g. a join.
bool RunMainThreadTasks();

// In service mode waits never pump messages.
void SetServiceMode(bool on);
bool ServiceMode();

class TWaitEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const;

 private:
  friend bool WaitFor(TWaitEvent&, int);
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

// Waits until the event is set (true) or timeoutMs passed (false); a negative
// time-out waits without limit.
bool WaitFor(TWaitEvent& event, int timeoutMs);

// Waits ms milliseconds, ending early when stopWhen answers true (checked
// every 10 ms). Pumps messages on the main thread.
void WaitMs(int ms, const std::function<bool()>& stopWhen = {});

// The current nesting depth of pumping waits on the main thread.
int PumpingWaitDepth();

}  // namespace ulvek
