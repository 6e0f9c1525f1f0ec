#pragma once
// What the data store needs of a grid bound to one of its data sets. The
// table views implement it; the data store only keeps the bindings of a
// visual data set and forwards changes to the current one.

#include <cstdint>
#include <vector>

#include "data/store/UpdateRecord.h"

namespace ulvek {

class TGridTree;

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
};

}  // namespace ulvek
