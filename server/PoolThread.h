#pragma once
// What the thread registry needs of a background thread.

#include <functional>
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
  // Called by the thread when it ends by itself (set by the registry).
  std::function<void(IPoolThread*)> OnTerminate;
};

}  // namespace ulvek
