#pragma once
// The background fill of a grid: works out the display texts of every cell
// of a grid bound to a table ahead of painting, in passes of 50,000 rows, so
// that a large register file sorts and searches over ready texts. The texts
// come from the table views' text rule (TStaticVTAction::GetCellText) and go
// to the grid, which stores them on its own thread; the worker holds no row
// across a change of the grid's rows (it works by row id and the grid's
// generation count).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "data/base/UlvekTypes.h"
#include "data/store/GridBinding.h"
#include "server/TimerThreads.h"

namespace ulvek {

class TBasicData;

class TvtTableBackFillThread : public TUlvekTimerThread {
 public:
  static constexpr int kPassRows = 50000;
  static constexpr int kBatchRows = 1000;

  // Made on the main thread: finds the grid bound to the table now.
  TvtTableBackFillThread(TBasicData* table, bool active, int intervalMs, TMessageTargetPtr window);
  // The same for a given grid port (a grid that is not a data set's).
  TvtTableBackFillThread(std::shared_ptr<TGridBackFillPort> port, TBasicData* table, bool active, int intervalMs,
                         TMessageTargetPtr window);
  ~TvtTableBackFillThread() override;

  bool Busy() const { return busy_.load(); }
  // The last row was done (or the grid is gone or empty): no more passes.
  bool Done() const { return done_.load(); }
  int Passes() const { return passes_.load(); }
  int ResumeNode() const { return resumeNode_.load(); }

 protected:
  void Pass() override { BackFill(); }

 private:
  // One pass: the next kPassRows rows from ResumeNode on.
  void BackFill();
  void Finish();

  std::shared_ptr<TGridBackFillPort> port_;
  TBasicData* table_;
  LoadData list_ = ldNone;
  RawUTF8 language_;
  uint64_t generation_ = 0;
  std::atomic<int> resumeNode_{-1};  // -1: from the first row after the start pause
  std::atomic<bool> busy_{false};
  std::atomic<bool> done_{false};
  std::atomic<int> passes_{0};
};

}  // namespace ulvek
