#pragma once
// The rows a grid shows, as the texts the user sees, turned into a report
// table, with total rows of the summed amount columns.

#include <memory>
#include <vector>

#include "data/DataSets.h"
#include "data/GridTree.h"

namespace ulvek {

// Tables[0]: the visible rows and columns; Tables[1]: the total rows.
void BuildViewReportTable(TGridTree& tree, const RawUTF8& language, LoadData list, bool fill,
                          const std::vector<int64_t>& ids, const RawUTF8& options,
                          std::vector<std::unique_ptr<TSQLUlvekTableDB>>& tables);

}  // namespace ulvek
