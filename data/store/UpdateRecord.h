#pragma once
// The in-process record of one changed row: what a merge reports per incoming
// row and what WM_UPDATE_NOTIFICATION carries to a window.

#include <cstdint>
#include <vector>

namespace ulvek {

// ukNoChange also marks a row a receiver's grid does not show, and (with
// ID -1) a message whose record could not be read.
enum TUpdateKind : uint8_t { ukAdded = 0, ukDeleted = 1, ukUpdated = 2, ukNoChange = 3 };

struct TUpdateRecord {
  uint8_t Kind = ukNoChange;
  int64_t ID = 0;  // 0 for a row that was skipped; receivers ignore it
  bool operator==(const TUpdateRecord&) const = default;
};

using TUpdateRecordArray = std::vector<TUpdateRecord>;

}  // namespace ulvek
