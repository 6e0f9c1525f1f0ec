#pragma once
// What the thread registry needs of a background thread.

#include <functional>
#include <mutex>
#include <string>

namespace ulvek {

class IPoolThread {
 public:
  virtual ~IPoolThread() = default;
  // Stops the thread and waits for it.
  virtual void Terminate() = 0;
  virtual bool Terminated() const = 0;
  // The registry index and random id carried in the progress record.
  virtual void SetRegistryEntry(int index, const std::string& id) = 0;
  virtual int RegistryIndex() const = 0;
  virtual std::string RegistryId() const = 0;
  // The end notification: set by the registry, called by a thread that ends
  // by itself. The call may free the thread, so it must be the thread's last
  // touch of its own object.
  void SetOnTerminate(std::function<void(IPoolThread*)> fn) {
    std::lock_guard g(onTerminateMutex_);
    onTerminate_ = std::move(fn);
  }
  void NotifyTerminated() {
    std::function<void(IPoolThread*)> fn;
    {
      std::lock_guard g(onTerminateMutex_);
      fn = onTerminate_;
    }
    if (fn) fn(this);
  }

 private:
  std::mutex onTerminateMutex_;
  std::function<void(IPoolThread*)> onTerminate_;
};

}  // namespace ulvek
