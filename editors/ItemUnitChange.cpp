#include "editors/ItemUnitChange.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/numbers/NumberUtils.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonScan.h"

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

// An amount as the database's own JSON functions write a real number: 15
// significant digits, and always a decimal point or an exponent.
void AppendUnitChangeAmount(std::string& out, double value) {
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string_view text(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
  if (text.empty()) text = "0";
  const size_t exponent = text.find('e');
  const std::string_view mantissa = text.substr(0, exponent);
  out += mantissa;
  if (mantissa.find('.') == std::string_view::npos && mantissa.find_first_of("ni") == std::string_view::npos)
    out += ".0";
  if (exponent != std::string_view::npos) out += text.substr(exponent);
}

// The converted document of a row whose counts are all stored as numbers,
// made by replacing only the three amounts in its text (or adding them at
// the end, as the database's json_set does). False for anything else: a
// text that is no plain object, escaped or repeated keys, a count that is no
// number; such rows go the thorough way.
bool ConvertUnitChangeText(std::string_view text, double factor, std::string& out) {
  struct TSpan {
    size_t Begin = std::string_view::npos, End = 0;
    bool Number = false;
  };
  // rsp, skl, prmn, then their counts
  std::array<TSpan, 6> spans;
  constexpr std::string_view kKeys[6] = {"rsp", "skl", "prmn", "rsp_ks", "skl_ks", "prmn_ks"};
  size_t at = JsonSkipWs(text, 0);
  if (at >= text.size() || text[at] != '{') return false;
  at = JsonSkipWs(text, at + 1);
  size_t close = std::string_view::npos;
  if (at < text.size() && text[at] == '}') close = at;
  while (close == std::string_view::npos) {
    if (at >= text.size() || text[at] != '"') return false;
    const size_t keyEnd = JsonSkipValue(text, at);
    if (keyEnd == std::string_view::npos) return false;
    const std::string_view key = text.substr(at + 1, keyEnd - at - 2);
    if (key.find('\\') != std::string_view::npos) return false;
    at = JsonSkipWs(text, keyEnd);
    if (at >= text.size() || text[at] != ':') return false;
    const size_t begin = JsonSkipWs(text, at + 1);
    if (begin >= text.size()) return false;
    const size_t end = JsonSkipValue(text, begin);
    if (end == std::string_view::npos) return false;
    const char first = text[begin];
    for (size_t k = 0; k < spans.size(); ++k)
      if (key == kKeys[k]) {
        if (spans[k].Begin != std::string_view::npos) return false;
        spans[k] = {begin, end, first == '-' || (first >= '0' && first <= '9')};
      }
    at = JsonSkipWs(text, end);
    if (at >= text.size()) return false;
    if (text[at] == '}') close = at;
    else if (text[at] == ',') at = JsonSkipWs(text, at + 1);
    else return false;
  }
  if (JsonSkipWs(text, close + 1) != text.size()) return false;
  std::array<double, 3> amounts{};
  for (size_t k = 0; k < 3; ++k) {
    const TSpan& count = spans[k + 3];
    if (count.Begin == std::string_view::npos || !count.Number) return false;
    double value = 0;
    const char* b = text.data() + count.Begin;
    const char* e = text.data() + count.End;
    const auto [ptr, ec] = std::from_chars(b, e, value);
    if (ec != std::errc() || ptr != e) return false;
    amounts[k] = value * factor;
    if (!std::isfinite(amounts[k])) return false;
  }
  // the amounts in place, in the order they stand; missing ones at the end
  std::array<size_t, 3> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&spans](size_t a, size_t b) { return spans[a].Begin < spans[b].Begin; });
  out.clear();
  out.reserve(text.size() + 48);
  size_t copied = 0;
  bool members = false;
  for (size_t k : order) {
    if (spans[k].Begin == std::string_view::npos) continue;
    out.append(text.substr(copied, spans[k].Begin - copied));
    AppendUnitChangeAmount(out, amounts[k]);
    copied = spans[k].End;
  }
  out.append(text.substr(copied, close - copied));
  for (size_t k = 0; k < close; ++k)
    if (text[k] == '"') {
      members = true;
      break;
    }
  for (size_t k = 0; k < 3; ++k) {
    if (spans[k].Begin != std::string_view::npos) continue;
    if (members) out += ',';
    out += '"';
    out += kKeys[k];
    out += "\":";
    AppendUnitChangeAmount(out, amounts[k]);
    members = true;
  }
  out.append(text.substr(close));
  return true;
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
    std::vector<std::pair<int64_t, std::string>> rows;
    {
      TSqlStatement read(db, "select ID, Data from " + workplaces.TableName + " order by ID");
      while (read.Step()) rows.emplace_back(read.ColumnInt64(0), std::string(read.ColumnText(1)));
    }
    TSqlStatement write(db, "update " + workplaces.TableName + " set Data=? where ID=?");
    // rows whose counts are all stored as numbers change their amounts in
    // their text; when any row is not, every row goes the thorough way below,
    // which reads number texts and says which row or count cannot be converted
    std::vector<std::string> converted(rows.size());
    bool plain = true;
    for (size_t r = 0; r < rows.size() && plain; ++r) plain = ConvertUnitChangeText(rows[r].second, factor, converted[r]);
    if (plain) {
      for (size_t r = 0; r < rows.size(); ++r) {
        write.Bind(1, std::move(converted[r]));
        write.Bind(2, rows[r].first);
        write.Step();
        write.Reset();
      }
      transaction.Commit();
      result.Ok = true;
      result.Rows = static_cast<int>(rows.size());
      return result;
    }
    for (const auto& [id, text] : rows) {
      json doc = ParseJson<json>(text, nullptr, false);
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
