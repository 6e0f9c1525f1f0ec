#include "editors/ItemUnitChange.h"

#include <charconv>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "data/numbers/NumberUtils.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kUnitChangeKeys[3] = {"rsp", "skl", "prmn"};

// A package count as stored: a number, or a number text with a point or a comma.
std::optional<double> UnitChangeCount(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  std::string text = v.get<std::string>();
  for (char& c : text)
    if (c == ',') c = '.';
  const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  double value = 0;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> PackageSizeInBaseUnit(std::string_view unit, double size) {
  if (UnitIndex(unit) < 0) return std::nullopt;
  return QuantityToBaseUnit(unit, size);
}

TUnitChangeResult ConvertWorkplaceRows(TBasicData& workplaces, double factor) {
  TUnitChangeResult result;
  TSqlDatabase& db = workplaces.DB();
  try {
    workplaces.EnsureTable();
    TSqlTransaction transaction(db);
    // rows whose counts are all stored as numbers change in one statement;
    // when any row is not, the change goes row by row, which reads number
    // texts and says which row or count cannot be converted
    const std::string table = workplaces.TableName;
    int numbered = -1;
    try {
      numbered = db.Execute(
          "update " + table +
          " set Data=json_set(Data,'$.rsp',json_extract(Data,'$.rsp_ks')*?1,"
          "'$.skl',json_extract(Data,'$.skl_ks')*?1,'$.prmn',json_extract(Data,'$.prmn_ks')*?1)"
          " where json_type(Data,'$.rsp_ks') in ('integer','real') and json_type(Data,'$.skl_ks') in ('integer','real')"
          " and json_type(Data,'$.prmn_ks') in ('integer','real')",
          {factor});
    } catch (const ESqlError&) {
      // a row that is no JSON document stops the statement: the row-by-row way names it
    }
    const std::optional<std::string> total = db.Scalar("select count(*) from " + table);
    if (total && *total == std::to_string(numbered)) {
      transaction.Commit();
      result.Ok = true;
      result.Rows = numbered;
      return result;
    }
    // some row is not all numbers: every row again, one by one (the rows
    // converted above come out the same); a failure rolls all of it back
    std::vector<std::pair<int64_t, std::string>> rows;
    {
      TSqlStatement read(db, "select ID, Data from " + workplaces.TableName + " order by ID");
      while (read.Step()) rows.emplace_back(read.ColumnInt64(0), std::string(read.ColumnText(1)));
    }
    TSqlStatement write(db, "update " + workplaces.TableName + " set Data=? where ID=?");
    for (const auto& [id, text] : rows) {
      json doc = json::parse(text, nullptr, false);
      if (!doc.is_object()) {
        result.Error = Err_data_parse;
        result.Argument = std::to_string(id);
        return result;  // the transaction rolls back
      }
      for (const char* key : kUnitChangeKeys) {
        const std::string countKey = std::string(key) + "_ks";
        const std::optional<double> count = doc.contains(countKey) ? UnitChangeCount(doc[countKey]) : std::nullopt;
        if (!count) {
          result.Error = Err_Invalid_number;
          result.Argument = countKey;
          return result;
        }
        doc[key] = *count * factor;
      }
      write.Bind({doc.dump(), id});
      write.Step();
      write.Reset();
      ++result.Rows;
    }
    transaction.Commit();
    result.Ok = true;
  } catch (const std::exception& e) {
    result = TUnitChangeResult{};
    result.Error = Err_sql_server;
    result.Argument = e.what();
  }
  return result;
}

}  // namespace ulvek
