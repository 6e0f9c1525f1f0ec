/*
 * Carries calls from other threads to the main thread and lets that thread wait while its windows
 * stay alive. A task goes into a locked queue and a Qt event wakes a dispatcher on the main
 * thread, which empties the queue; Synchronize adds a wait and hands exceptions back. Waits run a
 * nested event loop or block, as CanPump decides. Code that pumps here must expect other handlers
 * and queued tasks to run before the wait returns.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <thread>

#include "platform/ProcessMessages.h"

namespace ulvek {
namespace {
std::atomic<bool> gServiceMode{false};
constexpr int kMaxPumpDepth = 8;
constexpr int kPollMs = 5;  // how often a pumping wait looks at its event
int gPumpDepth = 0;         // main thread only

// The thread test comes before the depth test because gPumpDepth is a plain int that other threads
// must not read. Depths 0 to 7 may pump, so with eight levels open a ninth wait blocks.
bool CanPump() {
  return !gServiceMode.load() && QCoreApplication::instance() && IsMainThread() && gPumpDepth < kMaxPumpDepth;
}

struct DepthGuard {
  DepthGuard() { ++gPumpDepth; }
  ~DepthGuard() { --gPumpDepth; }
};
}  // namespace

bool IsMainThread() {
  auto* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

namespace {

// Calls for the main thread wait in our own queue; the dispatcher, living on
// the main thread, is only woken through Qt's queue. Tasks are queued and the
// wake-up posted under the queue's lock, and the dispatcher takes that lock
// before anything else, so the hand-over is visible to the thread sanitizer.
struct MainQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

MainQueue& TheMainQueue() {
  static MainQueue queue;
  return queue;
}

bool RunQueuedTasks() {
  bool ran = false;
  for (;;) {
    std::function<void()> task;
    {
      // The lock is dropped before the task runs, so a task may queue further calls or pump a
      // nested loop without deadlock. One wake-up can drain several tasks; the later events then
      // find the queue empty.
      std::lock_guard g(TheMainQueue().mutex);
      if (TheMainQueue().tasks.empty()) return ran;
      task = std::move(TheMainQueue().tasks.front());
      TheMainQueue().tasks.pop_front();
    }
    task();
    ran = true;
  }
}

class TMainDispatcher : public QObject {
 protected:
  void customEvent(QEvent*) override { RunQueuedTasks(); }
};

const QEvent::Type kDispatchEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
std::mutex gDispatcherMutex;
QPointer<TMainDispatcher> gDispatcher;

void PostToMainThread(QCoreApplication* app, std::function<void()> task) {
  TMainDispatcher* dispatcher;
  {
    std::lock_guard g(gDispatcherMutex);
    if (!gDispatcher) {
      gDispatcher = new TMainDispatcher;
      // The first caller may be a worker thread, and Qt delivers an event in the thread its
      // receiver belongs to.
      gDispatcher->moveToThread(app->thread());
    }
    dispatcher = gDispatcher;
  }
  std::lock_guard g(TheMainQueue().mutex);
  TheMainQueue().tasks.push_back(std::move(task));
  QCoreApplication::postEvent(dispatcher, new QEvent(kDispatchEvent));
}

}  // namespace

void Synchronize(const std::function<void()>& fn) {
  auto* app = QCoreApplication::instance();
  if (!app || IsMainThread()) {
    fn();
    return;
  }
  struct Call {
    std::mutex mutex;
    std::condition_variable cv;
    std::exception_ptr error;
    bool done = false;
  };
  // Shared with the task, because the waiter may return while the task is still releasing the
  // mutex. Capturing fn by reference is sound since the caller stays here until done is set.
  auto call = std::make_shared<Call>();
  PostToMainThread(app, [call, &fn] {
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard g(call->mutex);
    call->error = error;
    call->done = true;
    call->cv.notify_all();
  });
  std::unique_lock g(call->mutex);
  // This wait does not pump: it ends once the main thread handles events or calls
  // RunMainThreadTasks.
  call->cv.wait(g, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
}

void QueueOnMainThread(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  PostToMainThread(app, std::move(fn));
}

bool RunMainThreadTasks() { return IsMainThread() && RunQueuedTasks(); }

void SetServiceMode(bool on) { gServiceMode = on; }
bool ServiceMode() { return gServiceMode.load(); }

void TWaitEvent::Set() {
  std::lock_guard g(mutex_);
  set_ = true;
  cv_.notify_all();
}

void TWaitEvent::Reset() {
  std::lock_guard g(mutex_);
  set_ = false;
}

bool TWaitEvent::IsSet() const {
  std::lock_guard g(mutex_);
  return set_;
}

bool WaitFor(TWaitEvent& ev, int timeoutMs) {
  if (!CanPump()) {
    std::unique_lock g(ev.mutex_);
    if (timeoutMs < 0) {
      ev.cv_.wait(g, [&] { return ev.set_; });
      return true;
    }
    return ev.cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return ev.set_; });
  }
  if (ev.IsSet()) return true;
  // The loop looks at the event itself every few milliseconds: no other
  // thread ever touches the loop, and the event is read under its mutex.
  DepthGuard depth;
  QEventLoop loop;
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer tick;
  tick.setInterval(kPollMs);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (ev.IsSet() || (timeoutMs >= 0 && elapsed.elapsed() >= timeoutMs)) loop.quit();
  });
  tick.start();
  loop.exec();
  // Asks the event again instead of reporting why the loop ended, so one set right at the deadline
  // still counts as true.
  return ev.IsSet();
}

void WaitMs(int ms, const std::function<bool()>& stopWhen) {
  if (ms <= 0) return;
  if (!CanPump()) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (stopWhen && stopWhen()) return;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      // With a condition the sleep is cut into slices: 25 ms becomes roughly 10, 10 and 5, with
      // stopWhen asked before each.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(stopWhen ? 10 : ms)));
    }
    return;
  }
  DepthGuard depth;
  QEventLoop loop;
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer tick;
  tick.setInterval(stopWhen ? 10 : ms);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (elapsed.elapsed() >= ms || (stopWhen && stopWhen())) loop.quit();
  });
  tick.start();
  loop.exec();
}

void ProcessMessages() {
  if (!CanPump()) return;
  // Counts as a level too, so handlers that call back into this function stop nesting at the
  // limit.
  DepthGuard depth;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int PumpingWaitDepth() { return gPumpDepth; }

}  // namespace ulvek
