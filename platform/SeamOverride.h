#pragma once
// Test seam: guards that put fakes into the seam registry for the life of a
// test and restore what was connected before in their destructors, so that no
// test leaves a seam changed for the next.

#include <memory>

#include "platform/Seams.h"

namespace ulvek {

// Connects a fake to one seam (nullptr: the null object) while it lives.
template <class I>
class TSeamOverride {
 public:
  explicit TSeamOverride(std::shared_ptr<I> fake) : previous_(TSeam<I>::Exchange(std::move(fake))) {}
  ~TSeamOverride() { TSeam<I>::Exchange(std::move(previous_)); }
  TSeamOverride(const TSeamOverride&) = delete;
  TSeamOverride& operator=(const TSeamOverride&) = delete;

 private:
  std::shared_ptr<I> previous_;
};

// Remembers every seam's object and restores them all in its destructor: for
// tests that run the program's start-up (which connects everything).
class TSeamsSnapshot {
 public:
  TSeamsSnapshot();
  ~TSeamsSnapshot();
  TSeamsSnapshot(const TSeamsSnapshot&) = delete;
  TSeamsSnapshot& operator=(const TSeamsSnapshot&) = delete;

 private:
  struct TSaved;
  std::unique_ptr<TSaved> saved_;
};

}  // namespace ulvek
