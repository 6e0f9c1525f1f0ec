/*
 * Prepares the rows of a long grid on a timer thread, pass by pass. Each pass asks the main thread
 * for the row count, then works in batches: catalogue texts are made on the worker, while
 * measuring and other texts go through OnMainThread. resumeNode_ and totalHeight_ carry the
 * progress from one pass to the next, and rowCounter_ starts again with each. After the last row
 * the scroll height is set, the window is told and Finish ends the work for good.
 */
#include "server/SearchThread.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>

#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/store/DataSets.h"
#include "platform/MainThread.h"

namespace ulvek {

namespace {
std::string ThreadName() { return "Search" + std::to_string(QDateTime::currentMSecsSinceEpoch()); }

std::shared_ptr<TGridBackFillPort> BackFillPortOf(TBasicData* dataSet) {
  if (!dataSet) return nullptr;
  IGridBinding* grid = dataSet->CurrentGrid();
  return grid ? grid->BackFillPort() : nullptr;
}
}  // namespace

TSearchThread::TSearchThread(std::shared_ptr<TSearchRowsPort> rows, std::shared_ptr<TGridBackFillPort> backFill,
                             LoadData list, int intervalMs, TMessageTargetPtr window, bool active)
    : TUlvekTimerThread(ThreadName(), intervalMs), rows_(std::move(rows)), backFill_(std::move(backFill)), list_(list) {
  // Set before Start, so the running worker finds its window in place.
  Window = std::move(window);
  Start();
  if (active) SetActive(true);
}

TSearchThread::TSearchThread(TBasicData* dataSet, std::shared_ptr<TSearchRowsPort> rows, int intervalMs,
                             TMessageTargetPtr window)
    : TSearchThread(std::move(rows), BackFillPortOf(dataSet), dataSet ? static_cast<LoadData>(dataSet->Table) : ldNone,
                    intervalMs, std::move(window)) {}

TSearchThread::~TSearchThread() { Terminate(); }

void TSearchThread::Terminate() {
  // Raised before the base class ends the thread, so a worker waiting in OnMainThread notices it
  // at its next wake-up, after about 20 ms.
  abort_ = true;
  TUlvekTimerThread::Terminate();
}

bool TSearchThread::OnMainThread(std::function<void(ISearchRows&)> fn) {
  // A call of our own rather than Synchronize: the main thread may be the one
  // that ends this thread, and must not wait for a call it will never run.
  // The call runs under its lock, so an abandoning worker waits for a call
  // that is running (it reaches the worker's locals) and cancels one that is not.
  struct TCall {
    std::mutex Mutex;
    std::condition_variable Cv;
    bool Done = false;
    bool Abandoned = false;
  };
  // Shared with the queued call, which may still be run after the worker has given up and
  // returned.
  auto call = std::make_shared<TCall>();
  QueueOnMainThread([call, port = rows_, fn = std::move(fn)] {
    std::lock_guard g(call->Mutex);
    if (call->Abandoned) return;
    if (ISearchRows* rows = port ? port->Rows() : nullptr) {
      try {
        fn(*rows);
      } catch (...) {
        LogDroppedException("search preparation");
      }
    }
    // Set even when fn threw or the grid was detached, otherwise the worker would wait on until
    // aborted.
    call->Done = true;
    call->Cv.notify_all();
  });
  std::unique_lock g(call->Mutex);
  while (!call->Done) {
    if (abort_) {
      call->Abandoned = true;
      return false;
    }
    call->Cv.wait_for(g, std::chrono::milliseconds(20));
  }
  // A call that ran still counts as failed when the grid has been detached or the thread told to
  // end.
  return !abort_ && rows_ && rows_->Attached();
}

void TSearchThread::FillCatalogueTexts(int from, int count) {
  if (!backFill_) return;
  TBackFillWork work;
  if (!backFill_->Take(from, count, work)) return;
  TBackFillTexts texts;
  // The generation of the taken work goes back unchanged with its texts.
  texts.Generation = work.Generation;
  for (const TBackFillRow& row : work.Rows) {
    std::vector<QString> cells(row.Values.size());
    for (size_t c = 0; c < row.Values.size(); ++c)
      if (!row.Null[c]) cells[c] = QString::fromStdString(row.Values[c]);
    texts.Rows.emplace_back(row.ID, std::move(cells));
  }
  backFill_->Store(std::move(texts));
}

void TSearchThread::Finish() {
  done_ = true;
  SetActive(false);
}

void TSearchThread::Process() {
  if (done_ || abort_) return;
  if (!rows_ || !rows_->Attached()) {
    // the grid is gone: nothing is left to prepare
    Finish();
    return;
  }
  busy_ = true;
  ++passes_;
  rowCounter_ = 0;
  const bool catalogue = list_ == ldEccs;
  const int firstRows = catalogue ? kFirstRowsCatalogue : kFirstRows;
  int root = 0;
  bool ended = !OnMainThread([&root](ISearchRows& rows) { root = rows.RootCount(); });
  if (!ended && resumeNode_ < 0) {
    totalHeight_ = 0;
    Wait(50);
    resumeNode_ = 0;
    PostMessageTo(Window, WM_SEARCH_NOTIFICATION, {}, 100);
  }
  bool announced = false;
  // With 250,000 rows the passes start at nodes 0, 120,000 and 240,000; a full pass is 60 batches
  // of 2,000, and the third has 10,000 rows left.
  while (!ended && rowCounter_ < kPassRows && resumeNode_ < root) {
    const int from = resumeNode_;
    const int count = std::min({kBatchRows, kPassRows - rowCounter_.load(), root - from});
    try {
      if (catalogue) FillCatalogueTexts(from, count);
      int height = 0;
      if (!OnMainThread([&](ISearchRows& rows) { height = rows.PrepareRows(from, count, !catalogue); })) {
        ended = true;
        break;
      }
      totalHeight_ += height;
    } catch (...) {
      // a failed batch counts as worked on: the next pass goes on after it
      LogDroppedException("search preparation pass");
      resumeNode_ = from + count;
      break;
    }
    rowCounter_ += count;
    resumeNode_ = from + count;
    if (!announced && rowCounter_ >= firstRows) {
      announced = true;
      PostMessageTo(Window, WM_SEARCH_NOTIFICATION, {}, 100);
    }
    // resumeNode_ already points behind the finished batch, so a later pass would go on there
    // without repeating rows.
    if (StopRequest()) {
      SetActive(false);
      break;
    }
  }
  bool last = false;
  // Also reached with an empty grid: 0 >= 0 ends the first pass, with a scroll height of 40.
  if (!ended && resumeNode_ >= root) {
    resumeNode_ = -1;
    const int height = totalHeight_ + 40;
    OnMainThread([height](ISearchRows& rows) { rows.EnsureScrollHeight(height); });
    last = true;
  }
  busy_ = false;
  // A pass that was cut short posts no end message. If the grid was detached, the next pass sees
  // that and calls Finish.
  if (ended || abort_) return;
  if (last) {
    PostMessageTo(Window, WM_SEARCH_NOTIFICATION, {}, 0);
    Finish();
  }
}

}  // namespace ulvek
