/*
 * Runs work at intervals on threads that sleep on a condition variable, and opens files on a
 * detached thread. TTimerThread starts in its constructor and hands each tick to the main thread
 * or posts to a window; TUlvekTimerThread waits for Start and runs the virtual Pass on its own
 * thread. In both, atomics carry the state flags, while the mutex guards the registry data and the
 * sleep. Terminate ends the loop and may be called again, as the destructors do.
 */
#include "server/TimerThreads.h"

#include <QDateTime>
#include <QFileInfo>
#include <chrono>

#include "data/base/LogDropped.h"
#include "data/files/FileUtils.h"

namespace ulvek {
namespace {
std::string TickName(const char* prefix) {
  // Keeps the low 32 bits of the millisecond clock, so names repeat after about 49.7 days and are
  // equal for timers made in the same millisecond.
  return prefix + std::to_string(QDateTime::currentMSecsSinceEpoch() & 0xFFFFFFFF);
}
}  // namespace

// ---------------------------------------------------------------------------

TTimerThread::TTimerThread(TMessageTargetPtr window, bool oneShot, uint32_t ticksBefore, std::function<void()> onTick,
                           int intervalMs)
    : name_(TickName("TTimerThread")),
      window_(std::move(window)),
      onTick_(std::move(onTick)),
      intervalMs_(intervalMs > 0 ? intervalMs : 1),
      ticksBefore_(ticksBefore),
      oneShot_(oneShot) {
  progress_.ThreadIndex = -1;
  thread_ = std::thread([this] { Run(); });
}

TTimerThread::~TTimerThread() { Terminate(); }

void TTimerThread::Run() {
  std::unique_lock g(mutex_);
  while (!stopRequested_) {
    cv_.wait_for(g, std::chrono::milliseconds(intervalMs_), [&] { return stopRequested_.load(); });
    if (stopRequested_) break;
    // Process locks mutex_ itself and may run for long, so it must be entered unlocked.
    g.unlock();
    Process();
    g.lock();
  }
  const bool ended = endedByItself_.load();
  // Released before the notification: the pool calls into this object with its own lock held, so
  // calling the pool with this lock held could deadlock.
  g.unlock();
  finished_.Set();
  if (ended) NotifyTerminated();  // may free this object: nothing after it
}

void TTimerThread::Process() {
  if (!active_) return;
  ++ticks_;
  // tickCount_ starts at 0. With ticksBefore_ 2, the first two passes only count (0 and 1) and the
  // third one fires.
  if (tickCount_ >= ticksBefore_ && !inCallback_) {
    std::function<void()> tick;
    TMessageTargetPtr window;
    TThreadProgressInfo info;
    {
      std::lock_guard g(mutex_);
      // Copies let the tick run without the lock, and onTick_ or window_ can be cleared meanwhile
      // without harming this call.
      tick = onTick_;
      window = window_;
      info = progress_;
    }
    if (tick) {
      inCallback_ = true;
      bool failed = false;
      try {
        Synchronize(tick);
      } catch (...) {
        LogDroppedException("timer tick");
        failed = true;
      }
      inCallback_ = false;
      if (failed) {
        {
          std::lock_guard g(mutex_);
          onTick_ = nullptr;
        }
        EndByItself();
        return;
      }
    } else if (window) {
      PostProgressInfo(window, WM_INFO_NOTIFICATION, info);
    }
    // Read after the callback, so a callback that calls SetFreeOnTerminate decides whether this
    // tick was the last.
    if (oneShot_) {
      {
        std::lock_guard g(mutex_);
        onTick_ = nullptr;
      }
      ++tickCount_;
      EndByItself();
      return;
    }
  }
  ++tickCount_;
}

// Called from Process without mutex_, because Stop locks it. endedByItself_ is what makes Run
// report the end; after a plain Terminate nothing is reported.
void TTimerThread::EndByItself() {
  Stop();
  endedByItself_ = true;
  stopRequested_ = true;
  terminated_ = true;
}

// Final, as nothing sets active_ again. The thread itself goes on sleeping and skipping its passes
// until Terminate.
void TTimerThread::Stop() {
  active_ = false;
  std::lock_guard g(mutex_);
  cv_.notify_all();
}

void TTimerThread::SetFreeOnTerminate(bool value) { oneShot_ = value; }

void TTimerThread::DetachWindow() {
  std::lock_guard g(mutex_);
  window_.reset();
}

TThreadProgressInfo TTimerThread::Progress() const {
  std::lock_guard g(mutex_);
  return progress_;
}

void TTimerThread::Terminate() {
  active_ = false;
  {
    std::lock_guard g(mutex_);
    // Set under the mutex, so the change can't fall between the sleeper's test and its sleep and
    // be missed.
    stopRequested_ = true;
    cv_.notify_all();
  }
  terminated_ = true;
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the last owner let go inside a tick
    return;
  }
  WaitFor(finished_, -1);  // pumps, so a tick waiting for the main thread can end
  thread_.join();
}

void TTimerThread::SetRegistryEntry(int index, const std::string& id) {
  std::lock_guard g(mutex_);
  progress_.ThreadIndex = index;
  // An empty id leaves the old one, which the pool's renumbering relies on.
  if (!id.empty()) progress_.ThreadId = id;
}

int TTimerThread::RegistryIndex() const {
  std::lock_guard g(mutex_);
  return progress_.ThreadIndex;
}

std::string TTimerThread::RegistryId() const {
  std::lock_guard g(mutex_);
  return progress_.ThreadId;
}

// ---------------------------------------------------------------------------

TUlvekTimerThread::TUlvekTimerThread(std::string name, int intervalMs)
    : name_(std::move(name)), intervalMs_(intervalMs > 0 ? intervalMs : 1) {}

TUlvekTimerThread::~TUlvekTimerThread() { Terminate(); }

// Kept out of the base constructor because Run calls the virtual Pass, which needs the derived
// object complete. For the same reason a derived class whose Pass uses its own members has to call
// Terminate in its own destructor.
void TUlvekTimerThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void TUlvekTimerThread::Run() {
  std::unique_lock g(mutex_);
  while (!quit_) {
    // Only quit_ cuts this sleep short; a worker made active begins when the current period ends.
    cv_.wait_for(g, std::chrono::milliseconds(intervalMs_), [&] { return quit_.load(); });
    if (quit_) break;
    if (!active_) continue;
    inPass_ = true;
    g.unlock();
    try {
      Pass();
    } catch (...) {
      LogDroppedException("timer pass");
      // A failed pass leaves the thread alive but idle until SetActive(true).
      active_ = false;
    }
    g.lock();
    inPass_ = false;
    if (stopRequest_) {
      stopRequest_ = false;
      active_ = false;
    }
  }
}

// Must not be called with true from inside Pass: it would wait for inPass_ to clear, which happens
// only after Pass returns.
void TUlvekTimerThread::SetActive(bool value) {
  if (value)
    while (inPass_) Wait(50);
  active_ = value;
  std::lock_guard g(mutex_);
  cv_.notify_all();
}

// Also wakes an idle worker for one pass, so that Pass can see the request; Run then clears both
// flags.
void TUlvekTimerThread::Cancel() {
  stopRequest_ = true;
  active_ = true;
}

void TUlvekTimerThread::Wait(int ms) {
  if (PumpMessages) {
    WaitMs(ms);
  } else {
    std::unique_lock g(mutex_);
    cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return quit_.load(); });
  }
}

void TUlvekTimerThread::Terminate() {
  {
    std::lock_guard g(mutex_);
    quit_ = true;
    cv_.notify_all();
  }
  terminated_ = true;
  if (!thread_.joinable()) return;
  // A thread can't join itself, so a call from inside a pass detaches. Otherwise the caller waits
  // for the running pass to end.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  else thread_.join();
}

void TUlvekTimerThread::SetRegistryEntry(int index, const std::string& id) {
  std::lock_guard g(mutex_);
  index_ = index;
  if (!id.empty()) id_ = id;
}

int TUlvekTimerThread::RegistryIndex() const {
  std::lock_guard g(mutex_);
  return index_;
}

std::string TUlvekTimerThread::RegistryId() const {
  std::lock_guard g(mutex_);
  return id_;
}

// ---------------------------------------------------------------------------

QString ExecuteTarget(const QString& fileName, const QString& folder) {
  if (!folder.isEmpty()) return folder;
  if (fileName.endsWith(QStringLiteral(".i6z"), Qt::CaseInsensitive)) return QFileInfo(fileName).absolutePath();
  return fileName;
}

void StartExecuteThread(const QString& fileName, const QString& folder) {
  QString target = ExecuteTarget(fileName, folder);
  if (target.isEmpty()) return;
  // The target is captured by value because the thread outlives this call.
  std::thread([target] { ExecuteFile(target); }).detach();
}

}  // namespace ulvek
