/*
 * Reads one row out of a JSON text into plain fields and writes such a row back. Loading narrows
 * the text step by step: from an optional envelope to its rows value, to the first row of that
 * table, to cells looked up by column name. The document in the data cell is parsed separately.
 * Saving puts five column names and five values into one flat array inside the same kind of
 * envelope.
 */
#include "data/store/UlvekDataRow.h"

#include <charconv>

#include "data/text/JsonDepth.h"
#include "data/text/JsonTable.h"

namespace ulvek {
namespace {

using Json = nlohmann::ordered_json;

// A member of a message object as text: strings unescaped, others as written.
std::string MemberText(std::string_view object, std::string_view name) {
  TJsonMember m = JsonFindMember(object, name);
  return TJsonCell{m.Kind, m.Raw}.Text();
}

// A cell value: a JSON number when the text is an integer in its plain
// decimal form (so it reads back as the same text), else a string.
Json CellValue(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Printing the number again and comparing keeps the text exact: "007" parses as 7 but prints as
  // "7", so it stays a string, and so does a number too large for int64_t.
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && std::to_string(v) == text) return v;
  return text;
}

}  // namespace

void TUlvekDataRow::LoadFromJSON(std::string_view message) {
  Valid = false;
  try {
    std::string_view rowsText = message;
    std::string rowsCopy;
    if (message.find("\"table\"") != std::string_view::npos) {
      if (!IsStrictJsonObject(message)) return;
      TJsonMember table = JsonFindMember(message, "table");
      TJsonMember schema = JsonFindMember(message, "schema");
      if (table.Kind != TJsonValueKind::Missing) Table = MemberText(message, "table");
      if (schema.Kind != TJsonValueKind::Missing) Schema = MemberText(message, "schema");
      TJsonMember rows = JsonFindMember(message, "rows");
      if (rows.Kind == TJsonValueKind::Missing) return;
      // the rows value loses one pair of enclosing brackets
      std::string_view r = rows.Kind == TJsonValueKind::String ? std::string_view{} : rows.Raw;
      if (rows.Kind == TJsonValueKind::String) {
        // Rows sent as a JSON string are unescaped into rowsCopy, which is declared outside this
        // block because rowsText still points into it further down.
        rowsCopy = TJsonCell{rows.Kind, rows.Raw}.Text();
        r = rowsCopy;
      }
      if (!r.empty() && r.front() == '[') r.remove_prefix(1);
      if (!r.empty() && r.back() == ']') r.remove_suffix(1);
      rowsText = r;
    }
    if (rowsText.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    TJsonTable t;
    TJsonRow row;
    if (!t.Read(rowsText) || !t.ReadRow(0, row)) return;
    Valid = true;
    TJsonCell id = row.Find("id");
    if (id.Kind == TJsonValueKind::Missing) id = row.Find("rowid");
    Id = id.Text();
    // The first cell stands in when neither id column exists, and also when the one found has an
    // empty text.
    if (Id.empty() && !row.Cells.empty()) Id = row.Cells[0].Text();
    Lang = row.Find("lang").Text();
    TJsonCell data = row.Find("data");
    // An object cell is taken as written; a string cell is unescaped first, since its text is
    // itself the JSON document.
    std::string dataText = data.Kind == TJsonValueKind::Object ? std::string(data.Raw) : data.Text();
    Data = ParseJson<Json>(dataText, nullptr, false);
    // A document that does not parse becomes null, and the row still counts as valid.
    if (Data.is_discarded()) Data = Json();
    LastModifiedDate = row.Find("lastmodifieddate").Text();
    State = row.Find("state").Text();
    Files.clear();
    TJsonMember files = JsonFindMember(dataText, "files");
    if (files.Kind != TJsonValueKind::Missing && files.Kind != TJsonValueKind::Invalid) Files = files.Raw;
  } catch (...) {
    Valid = false;
  }
}

RawUTF8 TUlvekDataRow::SaveToJSON() const {
  Json values = Json::array({"id", "data", "lang", "lastmodifieddate", "state"});
  values.push_back(CellValue(Id));
  // The document goes out as a string holding JSON, which LoadFromJSON unescapes again. The
  // replace handler substitutes invalid UTF-8, where the default one would throw.
  values.push_back(Data.is_null() ? Json() : Json(Data.dump(-1, ' ', false, Json::error_handler_t::replace)));
  values.push_back(Lang);
  values.push_back(CellValue(LastModifiedDate));
  values.push_back(CellValue(State));
  Json rows = Json::object();
  // The counts must match the flat array: 5 names plus 1 row of 5 values make 10 entries, and
  // rowCount leaves the names out.
  rows["fieldCount"] = 5;
  rows["rowCount"] = 1;
  rows["values"] = std::move(values);
  Json message = Json::object();
  message["table"] = Table;
  message["schema"] = Schema;
  message["rows"] = Json::array({std::move(rows)});
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ulvek
