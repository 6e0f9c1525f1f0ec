#pragma once
// The request that copies or moves one item between two register files of a
// customer at the central server ("copyitem"), and the reading of its answer.

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "data/base/UlvekTypes.h"

namespace ulvek {

struct TCopyItemRequest {
  bool Move = false;
  int64_t ItemID = 0;
  RawUTF8 Schema;       // the customer schema of both tables
  RawUTF8 SourceTable;  // the name of the source items table at the central server
  RawUTF8 TargetTable;  // the file name of the chosen register file
  bool AddWorkplaces = false;
  bool UseAmounts = false;
};

// The request data, its members in the order the central server reads them.
nlohmann::ordered_json CopyItemBody(const TCopyItemRequest& request);

// The new item of an answer (the data part of a table message): its id and
// product code; Found false when the answer holds no row of the target.
struct TCopiedItem {
  bool Found = false;
  int64_t ID = 0;
  QString ProductCode;
};
TCopiedItem CopiedItemOfAnswer(const nlohmann::ordered_json& answerData, const RawUTF8& targetTable);

}  // namespace ulvek
