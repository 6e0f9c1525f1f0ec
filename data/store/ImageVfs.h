#pragma once
// A database whose file is a fixed buffer of the caller: the online backup
// writes a database image straight into memory the caller owns, and the
// caller hears of every write as it happens, so that it can start on the
// parts of the image that are already final while the rest is still copied.

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace ulvek {

class TImageTarget {
 public:
  TImageTarget(char* data, size_t capacity) : data_(data), capacity_(capacity) {}
  virtual ~TImageTarget() = default;
  TImageTarget(const TImageTarget&) = delete;
  TImageTarget& operator=(const TImageTarget&) = delete;

  char* Data() const { return data_; }
  size_t Capacity() const { return capacity_; }
  // The file's size: the end of the furthest write (or the truncation).
  size_t Size() const { return size_.load(std::memory_order_acquire); }

 protected:
  // On the connection's thread, after bytes [offset, offset + n) were written.
  virtual void Written(size_t offset, size_t n) {
    (void)offset;
    (void)n;
  }

 private:
  friend struct TImageFileAccess;
  char* data_;
  size_t capacity_;
  std::atomic<size_t> size_{0};
};

// A new, empty database of its own connection whose file is target's buffer:
// no journal, and writes beyond the buffer fail with SQLITE_FULL. The target
// must outlive the connection. Null, with why, when it cannot be opened.
sqlite3* OpenImageDatabase(TImageTarget& target, std::string& why);

}  // namespace ulvek
