#pragma once
// What the data store needs of a grid bound to one of its data sets. The
// table views implement it; the data store only keeps the bindings of a
// visual data set and forwards changes to the current one.

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/store/UpdateRecord.h"

namespace ulvek {

class TGridTree;
class TGridTextCache;

// Rows handed from a grid to its background fill: the grid's row id and the
// raw values of the bound result's fields, copied while the grid's rows
// cannot change. Generation counts the grid's changes of rows (adds, deletes,
// a new result, a sort); texts worked out for an older generation are
// dropped.
struct TBackFillRow {
  int64_t ID = 0;
  std::vector<std::string> Values;
  std::vector<bool> Null;
};
struct TBackFillWork {
  uint64_t Generation = 0;
  int RootCount = 0;  // rows of the grid
  int NextNode = 0;   // where the next batch starts
  std::vector<std::string> FieldNames;
  std::vector<TBackFillRow> Rows;
};
struct TBackFillTexts {
  uint64_t Generation = 0;
  std::vector<std::pair<int64_t, std::vector<QString>>> Rows;  // row id, text per column
};

// The grid side of the background fill.
class IGridBackFill {
 public:
  virtual ~IGridBackFill() = default;
  // Copies up to maxRows rows from node fromNode on; called with the port's lock held.
  virtual void TakeBackFillRows(int fromNode, int maxRows, TBackFillWork& work) = 0;
  // Hands worked-out texts to the grid, which stores them on its own thread
  // later; called with the port's lock held, from any thread.
  virtual void StoreBackFillTexts(TBackFillTexts texts) = 0;
};

// Shared by a grid and its background fill so that the worker never reaches
// a grid that is gone: the grid detaches itself before it goes, and changes
// its rows only under Mutex, which every call of the worker holds.
class TGridBackFillPort {
 public:
  explicit TGridBackFillPort(IGridBackFill* grid) : grid_(grid) {}
  std::mutex Mutex;
  void Detach() {
    std::lock_guard lock(Mutex);
    grid_ = nullptr;
  }
  // False when the grid is gone.
  bool Take(int fromNode, int maxRows, TBackFillWork& work) {
    std::lock_guard lock(Mutex);
    if (!grid_) return false;
    grid_->TakeBackFillRows(fromNode, maxRows, work);
    return true;
  }
  bool Store(TBackFillTexts texts) {
    std::lock_guard lock(Mutex);
    if (!grid_) return false;
    grid_->StoreBackFillTexts(std::move(texts));
    return true;
  }

 private:
  IGridBackFill* grid_;
};

class IGridBinding {
 public:
  virtual ~IGridBinding() = default;
  // Reloads and refreshes the changed rows (main thread).
  virtual void ApplyUpdates(const TUpdateRecordArray& updates) {}
  // Passes a changed row to the form that shows the grid when it is an
  // application form; false when there is no such form.
  virtual bool RemoteUpdate(uint8_t kind, const TUpdateRecord& update) { return false; }
  virtual void ShowIDs(const std::vector<int64_t>& ids) {}
  virtual void HideIDs(const std::vector<int64_t>& ids) {}
  // Waits (at most a second) while the grid's refresh is pending.
  virtual void WaitForRefresh() {}
  // True when the grid has a column of the given type.
  virtual bool HasColumnType(int type) const { return false; }
  // The rows and columns of the grid; nullptr before it shows any.
  virtual TGridTree* Tree() { return nullptr; }
  // The grid's filter event: root node count, visible count and two more values.
  virtual void FilterChanged(int rootCount, int visibleCount, int a, int b) {}
  // True when Esc was pressed on the grid's form since the form last reset
  // its key; the key is reset (a long filter run stops on it).
  virtual bool TakeEscapeKey() { return false; }
  // The grid's text cache (item column texts); nullptr when it keeps none.
  virtual TGridTextCache* Cache() { return nullptr; }
  // The way in for the grid's background fill; nullptr when it has none.
  virtual std::shared_ptr<TGridBackFillPort> BackFillPort() { return nullptr; }
};

}  // namespace ulvek
