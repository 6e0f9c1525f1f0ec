#pragma once
// The search preparation of a long grid: works through every row of a grid
// in passes of 120,000 rows so that the quick search and the scroll bar of a
// list of more than 500,000 rows do not wait for texts and heights. The
// missing cell texts and the row heights are worked out on the main thread
// (the grid's own text rule and measure), a batch at a time; only the
// substance catalogue's texts, which are its raw values, are made on the
// worker through the grid's back-fill port. It says by WM_SEARCH_NOTIFICATION
// when the first rows are ready (LParam 100) and when the last is (LParam 0).

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/GridBinding.h"
#include "server/TimerThreads.h"

namespace ulvek {

class TBasicData;

// The grid side of the search preparation; every call comes on the main thread.
class ISearchRows {
 public:
  virtual ~ISearchRows() = default;
  // The grid's rows.
  virtual int RootCount() = 0;
  // Works out the missing texts (unless texts is false) and measures the
  // heights of count rows from node from on; the sum of their heights.
  virtual int PrepareRows(int from, int count, bool texts) = 0;
  // The scroll height of the grid is at least this.
  virtual void EnsureScrollHeight(int height) = 0;
};

// Shared by a grid and its search thread: the grid detaches itself before it
// goes, and every call of the worker reaches it only through here.
class TSearchRowsPort {
 public:
  explicit TSearchRowsPort(ISearchRows* rows) : rows_(rows) {}
  void Detach() {
    std::lock_guard g(mutex_);
    rows_ = nullptr;
  }
  bool Attached() const {
    std::lock_guard g(mutex_);
    return rows_ != nullptr;
  }
  // On the main thread only; nullptr once detached.
  ISearchRows* Rows() const {
    std::lock_guard g(mutex_);
    return rows_;
  }

 private:
  mutable std::mutex mutex_;
  ISearchRows* rows_;
};

class TSearchThread : public TUlvekTimerThread {
 public:
  static constexpr int kPassRows = 120000;
  static constexpr int kBatchRows = 2000;
  static constexpr int kFirstRows = 2000;            // first rows announced after these
  static constexpr int kFirstRowsCatalogue = 50000;  // of the substance catalogue
  // Lists of more rows than this search with the thread's help.
  static constexpr int kThreadRows = 500000;
  static bool NeedsThread(int64_t rows) { return rows > kThreadRows; }

  // rows: the grid's preparation; backFill: its port (for the catalogue's
  // texts, may be none); list: the table; active: starts at once.
  TSearchThread(std::shared_ptr<TSearchRowsPort> rows, std::shared_ptr<TGridBackFillPort> backFill, LoadData list,
                int intervalMs, TMessageTargetPtr window, bool active = true);
  // The same for a data set's current grid, found now (the back-fill port of it).
  TSearchThread(TBasicData* dataSet, std::shared_ptr<TSearchRowsPort> rows, int intervalMs, TMessageTargetPtr window);
  ~TSearchThread() override;

  bool Busy() const { return busy_.load(); }
  bool Done() const { return done_.load(); }
  int Passes() const { return passes_.load(); }
  int ResumeNode() const { return resumeNode_.load(); }
  int RowCounter() const { return rowCounter_.load(); }
  int TotalHeight() const { return totalHeight_.load(); }

  void Terminate() override;

 protected:
  void Pass() override { Process(); }

 private:
  // One pass: up to kPassRows rows from ResumeNode on.
  void Process();
  // Runs fn on the main thread and waits for it; false when the thread was
  // told to end meanwhile (fn then finds the port detached or runs for nothing).
  bool OnMainThread(std::function<void(ISearchRows&)> fn);
  void FillCatalogueTexts(int from, int count);
  void Finish();

  std::shared_ptr<TSearchRowsPort> rows_;
  std::shared_ptr<TGridBackFillPort> backFill_;
  LoadData list_ = ldNone;
  std::atomic<bool> abort_{false};
  std::atomic<int> resumeNode_{-1};  // -1: none, the next pass starts from the first row
  std::atomic<int> rowCounter_{0};
  std::atomic<int> totalHeight_{0};
  std::atomic<bool> busy_{false};
  std::atomic<bool> done_{false};
  std::atomic<int> passes_{0};
};

}  // namespace ulvek
