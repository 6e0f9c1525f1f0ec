#pragma once
// The small thread classes beside the registry: a timer that calls a form at
// an interval, the base of the table views' grid workers, and the opening of
// a file or folder without blocking the window.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "data/base/ThreadMessages.h"
#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "server/PoolThread.h"

namespace ulvek {

// Calls OnTick on the main thread every interval (from the TicksBefore-th
// tick on), or posts its progress record (1024) to its window when it has no
// OnTick. A one-shot timer stops after its first call. An exception in OnTick
// stops the timer for good.
class TTimerThread : public IPoolThread {
 public:
  TTimerThread(TMessageTargetPtr window, bool oneShot, uint32_t ticksBefore, std::function<void()> onTick,
               int intervalMs);
  ~TTimerThread() override;

  // Active false, no more ticks.
  void Stop();
  void SetFreeOnTerminate(bool value);
  void DetachWindow();

  bool Active() const { return active_.load(); }
  bool OneShot() const { return oneShot_.load(); }
  uint32_t Ticks() const { return ticks_.load(); }
  uint32_t TickCount() const { return tickCount_.load(); }
  const std::string& Name() const { return name_; }
  TThreadProgressInfo Progress() const;

  void Terminate() override;
  bool Terminated() const override { return terminated_.load(); }
  void SetRegistryEntry(int index, const std::string& id) override;
  int RegistryIndex() const override;
  std::string RegistryId() const override;

 private:
  void Run();
  void Process();
  void EndByItself();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string name_;
  TMessageTargetPtr window_;
  std::function<void()> onTick_;
  TThreadProgressInfo progress_;
  int intervalMs_;
  uint32_t ticksBefore_;
  std::atomic<bool> oneShot_;
  std::atomic<bool> active_{true};
  std::atomic<bool> inCallback_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> endedByItself_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<uint32_t> ticks_{0};
  std::atomic<uint32_t> tickCount_{0};
  TWaitEvent finished_;
  std::thread thread_;
};

// The base of the grid workers of the table views: a pass runs every period
// while the worker is active; Cancel asks the running pass to stop.
class TUlvekTimerThread : public IPoolThread {
 public:
  TUlvekTimerThread(std::string name, int intervalMs);
  ~TUlvekTimerThread() override;

  // Waits (50 ms steps) while a pass runs before activating.
  void SetActive(bool value);
  bool Active() const { return active_.load(); }
  // StopRequest and Active: the next pass sees the request and stops.
  void Cancel();
  bool StopRequest() const { return stopRequest_.load(); }
  // Waits ms milliseconds: pumping the window messages when PumpMessages is set.
  void Wait(int ms);
  std::atomic<bool> PumpMessages{false};
  TMessageTargetPtr Window;
  const std::string& Name() const { return name_; }
  bool InPass() const { return inPass_.load(); }

  void Terminate() override;
  bool Terminated() const override { return terminated_.load(); }
  void SetRegistryEntry(int index, const std::string& id) override;
  int RegistryIndex() const override;
  std::string RegistryId() const override;

 protected:
  // One pass of the worker; runs on its own thread while Active.
  virtual void Pass() {}
  // Starts the worker thread; called by the most derived constructor.
  void Start();

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string name_;
  int intervalMs_;
  int index_ = -1;
  std::string id_;
  std::atomic<bool> active_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> inPass_{false};
  std::atomic<bool> quit_{false};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// Opens a file or a folder with the desktop on a thread of its own. Without a
// folder, a ".i6z" file opens its folder. Returns at once.
void StartExecuteThread(const QString& fileName, const QString& folder);
// The target the execute thread opens (exposed for tests): the folder, or the file.
QString ExecuteTarget(const QString& fileName, const QString& folder);

}  // namespace ulvek
