/*
 * Builds the JSON request for copying or moving an item between two register files, and finds the
 * new row in the answer. The two functions share no state; what links them is the target table
 * name, which goes into the request and later selects the table to search in the answer.
 */
#include "views/CopyItemRequest.h"

#include "data/text/JsonDepth.h"
#include "data/text/Utf8Qt.h"

namespace ulvek {

using json = nlohmann::ordered_json;

// The ordered JSON type keeps members in the order of assignment, so moving a line here changes
// the order sent.
json CopyItemBody(const TCopyItemRequest& request) {
  json body = json::object();
  body["operation"] = request.Move ? "move" : "copy";
  body["id"] = request.ItemID;
  body["ss"] = request.Schema;
  body["source"] = request.SourceTable;
  // both files belong to the same customer
  body["ts"] = request.Schema;
  body["target"] = request.TargetTable;
  body["addaou"] = request.AddWorkplaces ? 1 : 0;
  // the amounts go only with the workplaces they belong to
  body["useaou"] = request.AddWorkplaces && request.UseAmounts ? 1 : 0;
  return body;
}

namespace {

bool SameTableName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

TCopiedItem CopiedItemOfAnswer(const json& answerData, const RawUTF8& targetTable) {
  TCopiedItem item;
  if (!answerData.is_array()) return item;
  for (const json& table : answerData) {
    if (!table.is_object() || !table.contains("table") || !table["table"].is_string() || !table.contains("rows") ||
        !table["rows"].is_array())
      continue;
    if (!SameTableName(table["table"].get<std::string>(), targetTable)) continue;
    for (const json& row : table["rows"]) {
      if (!row.is_object() || !row.contains("id") || !row["id"].is_number_integer()) continue;
      // A row without "state" counts as 1 and is accepted; state 0 is passed over.
      if (row.value("state", int64_t(1)) == 0) continue;
      json data = row.contains("data") ? row["data"] : json();
      // Row data may be nested JSON text. If it can't be parsed, the item still counts as found,
      // without a product code.
      if (data.is_string()) data = ParseJson<json>(data.get<std::string>(), nullptr, false);
      item.Found = true;
      item.ID = row["id"].get<int64_t>();
      if (data.is_object() && data.contains("prod_id")) {
        const json& code = data["prod_id"];
        item.ProductCode = code.is_string() ? Utf8ToQ(code.get<std::string>()) : Utf8ToQ(code.dump());
      }
      return item;
    }
  }
  return item;
}

}  // namespace ulvek
