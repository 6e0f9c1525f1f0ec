#pragma once
// A value that several threads read and replace whole (hooks, settings
// copies): every access takes the lock, readers get a copy.

#include <mutex>
#include <utility>

namespace ulvek {

template <class T>
class TGuarded {
 public:
  TGuarded() = default;
  explicit TGuarded(T value) : value_(std::move(value)) {}
  void Set(T value) {
    std::lock_guard g(mutex_);
    value_ = std::move(value);
  }
  T Get() const {
    std::lock_guard g(mutex_);
    return value_;
  }
  // Changes part of the value under the lock.
  template <class F>
  void Update(F change) {
    std::lock_guard g(mutex_);
    change(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace ulvek
