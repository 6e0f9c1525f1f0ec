/*
 * Turns each row of an answer into at most one insert, update or delete, chosen by the row's state
 * and by whether its key is already stored. IntOf and TextOf first level out the JSON types, so
 * numbers and texts are read alike. The caller's maxDate, the row count and the OnUpdate handler
 * are touched only after the commit, so a stopped or failed run leaves them as they were.
 */
#include "server/RowMerge.h"

#include <charconv>
#include <stdexcept>

#include "data/DataSets.h"
#include "data/Database.h"

namespace ulvek {
namespace {

// Text is read up to the first character that is no digit: "42x" gives 42. Text without a leading
// number or beyond 64 bits gives 0, as do null, booleans and fractions.
int64_t IntOf(const nlohmann::ordered_json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    int64_t r = 0;
    std::from_chars(s.data(), s.data() + s.size(), r);
    return r;
  }
  return 0;
}

// Other values are written as JSON, so a state of 0 or "0" marks a deleted row alike.
std::string TextOf(const nlohmann::ordered_json& v, const char* fallback) {
  if (v.is_null()) return fallback;
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

}  // namespace

void ApplyRows(TBasicData& ds, const nlohmann::ordered_json& rows, int64_t& maxDate, TUpdateRecordArray& updates,
               bool merge, const std::function<bool()>& stop) {
  updates.clear();
  if (!rows.is_array() || rows.empty()) return;
  ds.EnsureTable();
  TSqlDatabase& db = ds.DB();
  const bool multi = ds.IsMultiLang();
  const std::string key = multi ? "rowid" : "ID";
  const std::string& t = ds.TableName;
  TSqlTransaction tx(db);
  updates.assign(rows.size(), TUpdateRecord{});
  int64_t max = maxDate;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (stop && stop()) {
      updates.clear();
      return;  // rolled back by the transaction guard
    }
    const auto& row = rows[i];
    if (!row.is_object()) throw std::runtime_error("row is not an object");
    const std::string lang = TextOf(row.value("lang", nlohmann::ordered_json()), "A");
    // Skipped before its stamp is looked at, so such a row does not raise maxDate.
    if (ds.HasFlag(rfNoAllLanguage) && lang == "A") continue;
    const int64_t id = IntOf(row.value("id", nlohmann::ordered_json()));
    const int64_t stamp = IntOf(row.value("lastmodifieddate", nlohmann::ordered_json()));
    const bool deleted = TextOf(row.value("state", nlohmann::ordered_json()), "1") == "0";
    updates[i].ID = id;
    updates[i].Kind = ukNoChange;
    max = std::max(max, stamp);
    TSqlParams where{id};
    std::string cond = key + "=?";
    if (multi) {
      cond += " and Lang=?";
      where.push_back(lang);
    }
    // Without merge nothing is looked up: deleted rows are passed over and the others inserted.
    const bool exists = merge && db.Scalar("select 1 from " + t + " where " + cond, where).has_value();
    if (deleted) {
      if (exists && db.Execute("delete from " + t + " where " + cond, where) > 0) updates[i].Kind = ukDeleted;
      continue;
    }
    const std::string data = TextOf(row.value("data", nlohmann::ordered_json()), "{}");
    const std::string indexChar = TextOf(row.value("indexchar", nlohmann::ordered_json()), "");
    const int64_t indexInt = IntOf(row.value("indexint", nlohmann::ordered_json()));
    if (exists) {
      TSqlParams p{data, stamp, indexChar, indexInt};
      // The key values go last, matching the order of the question marks.
      p.insert(p.end(), where.begin(), where.end());
      if (db.Execute("update " + t + " set Data=?,LastModifiedDate=?,IndexChar=?,IndexInt=? where " + cond, p) > 0)
        updates[i].Kind = ukUpdated;
    } else {
      db.Execute("insert into " + t + "(" + key + ",Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)",
                 {id, lang, data, stamp, indexChar, indexInt});
      updates[i].Kind = ukAdded;
    }
  }
  tx.Commit();
  maxDate = max;
  ds.UpdateRowCount();
  if (ds.OnUpdate) ds.OnUpdate(ds.Table, updates);
}

}  // namespace ulvek
