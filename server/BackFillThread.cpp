/*
 * Fills a grid with display texts from a worker thread, one pass per timer tick. Each pass takes
 * batches of rows from the grid's port, turns the values into texts and stores them back, and
 * resumeNode_ carries the position to the next pass. Window gets progress messages, and Finish
 * ends the work for good.
 */
#include "server/BackFillThread.h"

#include <QDateTime>
#include <algorithm>

#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"

namespace ulvek {

namespace {
std::string ThreadName() { return "vtBackFill" + std::to_string(QDateTime::currentMSecsSinceEpoch()); }

// A null result is allowed: the first pass then finishes at once.
std::shared_ptr<TGridBackFillPort> PortOf(TBasicData* table) {
  if (!table) return nullptr;
  IGridBinding* grid = table->CurrentGrid();
  return grid ? grid->BackFillPort() : nullptr;
}
}  // namespace

TvtTableBackFillThread::TvtTableBackFillThread(TBasicData* table, bool active, int intervalMs, TMessageTargetPtr window)
    : TvtTableBackFillThread(PortOf(table), table, active, intervalMs, std::move(window)) {}

TvtTableBackFillThread::TvtTableBackFillThread(std::shared_ptr<TGridBackFillPort> port, TBasicData* table, bool active,
                                               int intervalMs, TMessageTargetPtr window)
    : TUlvekTimerThread(ThreadName(), intervalMs), port_(std::move(port)), table_(table) {
  if (table_) {
    list_ = table_->Table;
    language_ = table_->LoadedLanguage;
  }
  // Set before Start, because the worker reads these members as soon as it runs.
  Window = std::move(window);
  Start();
  if (active) SetActive(true);
}

// Called here because the members and the Pass override are already gone when the base destructor
// runs.
TvtTableBackFillThread::~TvtTableBackFillThread() { Terminate(); }

void TvtTableBackFillThread::Finish() {
  // Never reset, so a later tick returns at once even if the timer is made active again.
  done_ = true;
  SetActive(false);
}

void TvtTableBackFillThread::BackFill() {
  if (done_) return;
  busy_ = true;
  ++passes_;
  bool finished = false;
  TBackFillWork work;
  // Asking for no rows checks that the grid is still there and gets RootCount for the pause: 3,000
  // rows give Wait(10), and 30,000 or more give Wait(100).
  if (!port_ || !port_->Take(0, 0, work)) {
    finished = true;
  } else if (resumeNode_ < 0) {
    // a short pause before the first pass lets the grid paint its first rows
    Wait(std::min(100, work.RootCount / 300));
    resumeNode_ = 0;
  }
  int done = 0;
  while (!finished && done < kPassRows) {
    if (StopRequest()) {
      SetActive(false);
      break;
    }
    work = {};
    if (!port_->Take(resumeNode_, std::min(kBatchRows, kPassRows - done), work)) {
      finished = true;
      break;
    }
    if (work.Generation != generation_) {
      // the rows changed since the last batch: start again from the first row
      const bool restart = generation_ != 0 && resumeNode_ > 0;
      generation_ = work.Generation;
      if (restart) {
        resumeNode_ = 0;
        continue;
      }
    }
    if (work.Rows.empty()) {
      finished = true;
      break;
    }
    TBackFillTexts texts;
    texts.Generation = work.Generation;
    texts.Rows.reserve(work.Rows.size());
    for (const TBackFillRow& row : work.Rows) {
      std::vector<QString> cells(work.FieldNames.size());
      for (size_t c = 0; c < work.FieldNames.size() && c < row.Values.size(); ++c) {
        // Null or missing values leave the cell text empty.
        if (row.Null[c]) continue;
        try {
          cells[c] = TStaticVTAction::GetCellText(row.Values[c], language_, table_, list_, work.FieldNames[c],
                                                  static_cast<int>(c), row.ID);
        } catch (...) {
          // One cell that fails falls back to its raw value, so the rest of the batch still gets
          // its texts.
          LogDroppedException("background fill text");
          cells[c] = QString::fromStdString(row.Values[c]);
        }
      }
      texts.Rows.emplace_back(row.ID, std::move(cells));
    }
    done += static_cast<int>(work.Rows.size());
    resumeNode_ = work.NextNode;
    if (!port_->Store(std::move(texts))) {
      finished = true;
      break;
    }
    if (work.NextNode >= work.RootCount) {
      finished = true;
      break;
    }
  }
  busy_ = false;
  // Must come before Finish, which switches the timer off; the last pass therefore posts 100 and
  // then 0.
  if (Active()) PostMessageTo(Window, WM_SEARCH_NOTIFICATION, {}, 100);
  if (finished) {
    PostMessageTo(Window, WM_SEARCH_NOTIFICATION, {}, 0);
    Finish();
  }
}

}  // namespace ulvek
