#include "data/LocalRows.h"

#include "data/DataSets.h"
#include "data/Database.h"

namespace ulvek {

// The row merge (TBasicData::ApplyUpdates) is being built beside this; until
// it is merged, the rows are added here with the same defaults it gives
// missing columns.
bool WriteLocalRows(TBasicData& ds, const nlohmann::ordered_json& rows) {
  if (!rows.is_array() || !ds.RecordClass) return false;
  try {
    ds.EnsureTable();
    TSqlDatabase& db = ds.DB();
    TSqlTransaction tx(db);
    for (const auto& row : rows) {
      if (!row.is_object()) return false;
      TSqlValue id = std::monostate{};
      if (auto it = row.find("id"); it != row.end() && it->is_number_integer()) id = it->get<int64_t>();
      std::string data = "{}";
      if (auto it = row.find("data"); it != row.end()) data = it->is_string() ? it->get<std::string>() : it->dump();
      std::string lang = row.value("lang", std::string("A"));
      int64_t stamp = row.value("lastmodifieddate", int64_t{0});
      std::string indexChar = row.value("indexchar", std::string());
      int64_t indexInt = row.value("indexint", int64_t{0});
      db.Execute("insert into " + ds.TableName +
                     "(" + (ds.IsMultiLang() ? "rowid" : "ID") +
                     ",Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
                 {id, lang, data, stamp, indexChar, indexInt});
    }
    tx.Commit();
  } catch (const std::exception&) {
    return false;
  }
  ds.UpdateRowCount();
  return true;
}

}  // namespace ulvek
