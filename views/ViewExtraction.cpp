// Placeholder: replaced wholesale by its owner.
#include "views/ViewExtraction.h"

namespace ulvek {

void BuildViewReportTable(TGridTree&, const RawUTF8&, LoadData, bool, const std::vector<int64_t>&, const RawUTF8&,
                          std::vector<std::unique_ptr<TSQLUlvekTableDB>>& tables) {
  tables.clear();
  tables.push_back(TSQLUlvekTableDB::CreateEmpty());
  tables.push_back(TSQLUlvekTableDB::CreateEmpty());
}

}  // namespace ulvek
