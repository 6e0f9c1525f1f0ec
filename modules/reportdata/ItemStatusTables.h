#pragma once
// The item status tables of the list report: for every item of the current
// register file the components that stand on one of the chosen lists, per
// workplace or all together, and the name of a workplace by its id.

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

class TSQLUlvekTableDB;

// One result table: the status rows of one workplace (Number = its id) or
// of all items (Number 0).
struct TItemStatusTable {
  int64_t Number = 0;
  std::unique_ptr<TSQLUlvekTableDB> Rows;
};

// The status rows of the items of the current register file (only the
// given ids when any are given) for the list codes ("," separated): JSON
// objects {prod_id, nazev_prod, i, e, c, text, hm, list, statusl}.
nlohmann::ordered_json ItemStatusRows(const RawUTF8& listCodes, const RawUTF8& language,
                                      const std::vector<int64_t>& itemIds = {});
// The ids of the items of the current register file whose workplace list
// ("aou") holds the workplace, in row order.
std::vector<int64_t> ItemsOfWorkplace(int64_t workplaceId);
// The tables of the list report: none without list codes; per workplace one
// table for each workplace with rows; else one table of all items. Progress
// goes to the window (WM_REPORT_PROGRESS).
std::vector<TItemStatusTable> CreateItemStatusTables(bool perWorkplace, const RawUTF8& listCodes,
                                                     const RawUTF8& language, const TMessageTargetPtr& window);

// The name ("aou") of the workplace of the current register file, else the id text.
QString GetAouNameById(const QString& id);

}  // namespace ulvek
