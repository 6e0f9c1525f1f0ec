#pragma once
// The in-process record of one changed row.

#include <cstdint>
#include <vector>

namespace ulvek {

enum TUpdateKind : uint8_t { ukAdded = 0, ukDeleted = 1, ukUpdated = 2, ukNoChange = 3 };

struct TUpdateRecord {
  uint8_t Kind = ukNoChange;
  int64_t ID = 0;  // 0 for a row that was skipped
  bool operator==(const TUpdateRecord&) const = default;
};

using TUpdateRecordArray = std::vector<TUpdateRecord>;

}  // namespace ulvek
