/*
 * Converts filter conditions to JSON and back. For writing, each record becomes an object with its
 * fields in a fixed order, and the finished array is dumped as compact text. For reading, the text
 * is parsed and each object of the array fills a fresh record through small typed readers. Those
 * readers share one rule: a missing or null member leaves the target as it was and counts as
 * success, while a value of the wrong kind fails and drops the whole condition.
 */
#include "views/FilterSavedForm.h"

#include <cmath>
#include <limits>

#include "data/text/JsonUtils.h"

namespace ulvek {

namespace {

bool ReadText(const nlohmann::ordered_json& doc, std::string_view name, RawUTF8& out) {
  const auto* v = FindMemberNoCase(doc, name);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool ReadText(const nlohmann::ordered_json& doc, std::string_view name, QString& out) {
  RawUTF8 text;
  if (!ReadText(doc, name, text)) return false;
  out = QString::fromStdString(text);
  return true;
}

// Both bounds are allowed. A number written with a fraction, even 5.0, is no integer to the parser
// and fails; out is written only after the range check.
bool ReadInteger(const nlohmann::ordered_json& doc, std::string_view name, int64_t low, int64_t high, int64_t& out) {
  const auto* v = FindMemberNoCase(doc, name);
  if (!v || v->is_null()) return true;
  if (!v->is_number_integer()) return false;
  const int64_t value = v->get<int64_t>();
  if (value < low || value > high) return false;
  out = value;
  return true;
}

bool ReadNumber(const nlohmann::ordered_json& doc, std::string_view name, double& out) {
  const auto* v = FindMemberNoCase(doc, name);
  if (!v || v->is_null()) return true;
  if (!v->is_number()) return false;
  out = v->get<double>();
  return true;
}

// The current value of out goes in first, so an absent member writes back the same enumerator. The
// caller passes the last valid number as high: with high 4, the numbers 0 to 4 are taken, and 5 or
// -1 fails before the cast.
template <typename TEnum>
bool ReadEnum(const nlohmann::ordered_json& doc, std::string_view name, int64_t high, TEnum& out) {
  int64_t value = static_cast<int64_t>(out);
  if (!ReadInteger(doc, name, 0, high, value)) return false;
  out = static_cast<TEnum>(value);
  return true;
}

// May leave f half filled when it returns false, so the caller must throw that record away.
bool ReadCondition(const nlohmann::ordered_json& doc, TFilterRecord& f) {
  if (!doc.is_object()) return false;
  int64_t column = f.Column;
  bool ok =
      ReadInteger(doc, "Column", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), column);
  // The cast loses nothing: column holds either the record's own value or one inside the int32
  // bounds given above.
  f.Column = static_cast<int32_t>(column);
  ok = ok && ReadText(doc, "srJSON", f.srJSON) && ReadText(doc, "srColTyp", f.srColTyp) &&
       ReadText(doc, "srLDName", f.srLDName) && ReadEnum(doc, "srLD", LoadDataCount - 1, f.srLD) &&
       ReadEnum(doc, "VTFunction", vtfValueText, f.VTFunction) && ReadText(doc, "FilterCaption", f.FilterCaption) &&
       ReadText(doc, "Description", f.Description) && ReadText(doc, "FieldName", f.FieldName) &&
       ReadEnum(doc, "FilterType", fEccsTxt, f.FilterType) && ReadEnum(doc, "SearchType", fsEccs, f.SearchType) &&
       ReadText(doc, "FilterValue", f.FilterValue) && ReadNumber(doc, "FilterValueDouble", f.FilterValueDouble) &&
       ReadText(doc, "FilterShowValue", f.FilterShowValue) && ReadText(doc, "DBFilterName", f.DBFilterName);
  if (!ok) return false;
  if (const auto* active = FindMemberNoCase(doc, "Active"); active && !active->is_null()) {
    if (!active->is_boolean()) return false;
    f.Active = active->get<bool>();
  }
  if (const auto* range = FindMemberNoCase(doc, "FilterValueRange"); range && !range->is_null()) {
    if (!range->is_object()) return false;
    if (!ReadNumber(*range, "Low", f.FilterValueRange.Low) || !ReadNumber(*range, "High", f.FilterValueRange.High))
      return false;
  }
  return true;
}


// Whole numbers are written without a fraction ("0", "45000"), as the
// central server writes them; others as the shortest exact text.
nlohmann::ordered_json NumberValue(double v) {
  // 45000.0 goes out as 45000, and 2.5 stays a double. The limit of 1e15 lies below 2^53, so the
  // whole numbers let through are exact and fit int64_t.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return static_cast<int64_t>(v);
  // JSON has no NaN or infinity; the library would write null, which the reader takes for a
  // missing field.
  if (!std::isfinite(v)) return 0;
  return v;
}


}  // namespace

nlohmann::ordered_json FilterRecordsToDocument(const TFilterRecords& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TFilterRecord& f : records) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["Column"] = f.Column;
    o["srJSON"] = f.srJSON;
    o["srColTyp"] = f.srColTyp;
    o["srLDName"] = f.srLDName;
    o["srLD"] = static_cast<int>(f.srLD);
    o["VTFunction"] = static_cast<int>(f.VTFunction);
    o["FilterCaption"] = f.FilterCaption.toStdString();
    o["Description"] = f.Description.toStdString();
    o["FieldName"] = f.FieldName.toStdString();
    o["FilterType"] = static_cast<int>(f.FilterType);
    o["SearchType"] = static_cast<int>(f.SearchType);
    o["Active"] = f.Active;
    o["FilterValue"] = f.FilterValue.toStdString();
    o["FilterValueDouble"] = NumberValue(f.FilterValueDouble);
    nlohmann::ordered_json range = nlohmann::ordered_json::object();
    range["Low"] = NumberValue(f.FilterValueRange.Low);
    range["High"] = NumberValue(f.FilterValueRange.High);
    o["FilterValueRange"] = std::move(range);
    o["FilterShowValue"] = f.FilterShowValue.toStdString();
    o["DBFilterName"] = f.DBFilterName.toStdString();
    list.push_back(std::move(o));
  }
  return list;
}

RawUTF8 FilterRecordsToJSON(const TFilterRecords& records) {
  // texts that are not valid UTF-8 are written with replacement characters
  RawUTF8 text =
      FilterRecordsToDocument(records).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // the central server's writer spells the hex digits of \u escapes in capitals
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] == 'u')
      for (size_t k = i + 2; k < i + 6 && k < text.size(); ++k)
        if (text[k] >= 'a' && text[k] <= 'f') text[k] = static_cast<char>(text[k] - 'a' + 'A');
    // Without this step, an escaped backslash followed by the plain text u00ab would have its
    // second backslash taken for the start of an escape, and the text would be changed to u00AB.
    ++i;  // the escaped character is no backslash of its own
  }
  return text;
}

bool FilterRecordsFromDocument(const nlohmann::ordered_json& source, TFilterRecords& records, int* dropped) {
  records.clear();
  if (dropped) *dropped = 0;
  nlohmann::ordered_json parsed;
  const nlohmann::ordered_json* doc = &source;
  // a document may keep the conditions as a text holding the array
  if (source.is_string()) {
    // parsed is declared outside this block because doc points to it during the loop below. Only
    // one layer of text is unwrapped.
    parsed = ParseStoredJSON(source.get<std::string>());
    doc = &parsed;
  }
  if (!doc->is_array()) return false;
  for (const auto& item : *doc) {
    TFilterRecord f;
    // An empty object is read as a record of defaults and not dropped, since no field is required.
    if (ReadCondition(item, f)) records.push_back(std::move(f));
    else if (dropped) ++*dropped;
  }
  return true;
}

bool FilterRecordsFromJson(std::string_view json, TFilterRecords& records, int* dropped) {
  return FilterRecordsFromDocument(ParseStoredJSON(json), records, dropped);
}

}  // namespace ulvek
