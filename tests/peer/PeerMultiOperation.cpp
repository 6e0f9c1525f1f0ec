// "multioperation": one job over many rows of a customer's table.
//  - "edit" sets "column" of every row of "id" to "value"; "mode" 1 adds the
//    entries of a list value to the stored list, 2 removes them, anything else
//    replaces the value;
//  - "delete" deletes the rows (administrators only);
//  - "copy" and "move" copy or move the items into the register file
//    "target" as "copyitem" does, with "addaou" and "useaou".
// Every id is checked before anything changes: an unknown row, a table that
// is not the customer's or a user without the right refuses the whole job.
// The answer's "result" is "Ok"; the changed rows reach the client by its
// next synchronisation, with new stamps.

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

constexpr int64_t kMultiAdminBit = 1 << 7;

const json& MultiBody(const json& env) {
  static const json none;
  if (!env.contains("data")) return none;
  const json& d = env["data"];
  if (d.is_array()) return !d.empty() ? d[0] : none;
  return d.is_object() ? d : none;
}

std::string MultiText(const json& body, const char* key) {
  return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

json MultiDone(const TPeerServer::Impl& impl) {
  json r = json::object();
  r["status"] = "Ok";
  r["result"] = "Ok";
  return impl.Answer("Ok", std::move(r));
}

// Whether the caller holds the administration right (customers without accounts here always do).
bool MultiCallerIsAdministrator(TPeerServer::Impl& impl, const json& env) {
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  std::lock_guard g(impl.DbMutex);
  Stmt known(impl.Db, "select count(*) from accounts where lic=?1");
  known.Bind(1, lic);
  if (!known.Step() || known.Int(0) == 0) return true;
  Stmt account(impl.Db, "select row from accounts where lic=?1 and user=?2");
  account.Bind(1, lic).Bind(2, env.contains("user") && env["user"].is_string() ? env["user"].get<std::string>() : "");
  if (!account.Step()) return false;
  const json r = json::parse(account.Text(0), nullptr, false);
  const json* level = r.is_object() && r.contains("data") && r["data"].is_object() && r["data"].contains("userlevel")
                          ? &r["data"]["userlevel"]
                          : nullptr;
  return level && level->is_number_integer() && (level->get<int64_t>() & kMultiAdminBit) != 0;
}

bool MultiRowLive(TPeerServer::Impl& impl, const std::string& table, const std::string& schema, int64_t id) {
  Stmt s(impl.Db, "select count(*) from rows where tbl=?1 and schema=?2 and id=?3 and state<>0");
  s.Bind(1, table).Bind(2, schema).Bind(3, id);
  return s.Step() && s.Int(0) > 0;
}

// The stored value changed as the mode says.
json MultiChangedValue(const json& stored, const json& value, int64_t mode) {
  if (!value.is_array() || (mode != 1 && mode != 2)) return value;
  json list = stored.is_array() ? stored : json::array();
  if (mode == 1) {
    for (const json& v : value)
      if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
    return list;
  }
  json kept = json::array();
  for (const json& v : list)
    if (std::find(value.begin(), value.end(), v) == value.end()) kept.push_back(v);
  return kept;
}

void MultiEditRow(TPeerServer::Impl& impl, const std::string& table, const std::string& schema, int64_t id,
                  const std::string& column, const json& value, int64_t mode) {
  std::vector<std::pair<std::string, std::string>> rows;  // lang, data
  std::string indexChar;
  int64_t indexInt = 0;
  {
    Stmt s(impl.Db, "select lang,data,indexchar,indexint from rows where tbl=?1 and schema=?2 and id=?3 and state<>0");
    s.Bind(1, table).Bind(2, schema).Bind(3, id);
    while (s.Step()) {
      rows.emplace_back(s.Text(0), s.Text(1));
      indexChar = s.Text(2);
      indexInt = s.Int(3);
    }
  }
  for (const auto& [lang, data] : rows) {
    json doc = json::parse(data, nullptr, false);
    if (!doc.is_object()) continue;
    doc[column] = MultiChangedValue(doc.contains(column) ? doc[column] : json(), value, mode);
    // a register's index columns follow the name and the product code
    if (column == "nazev_prod" && doc[column].is_string()) indexChar = doc[column].get<std::string>();
    if (column == "prod_id" && doc[column].is_number_integer()) indexInt = doc[column].get<int64_t>();
    impl.StoreRow(table, schema, id, lang, doc.dump(), 1, impl.NextStamp(), indexChar, indexInt);
  }
}

json MultiOperation(TPeerServer::Impl& impl, const json& env) {
  const json& body = MultiBody(env);
  if (!body.is_object() || !body.contains("id") || !body["id"].is_array())
    return impl.Failure(400, "bad multioperation request");
  const std::string operation = MultiText(body, "operation");
  const std::string schema = MultiText(body, "ss"), source = LowerASCII(MultiText(body, "source"));
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  if (schema.empty() || schema != lic) return impl.Failure(403, "the rows belong to another customer");
  std::vector<int64_t> ids;
  for (const json& v : body["id"]) {
    if (!v.is_number_integer()) return impl.Failure(400, "an id is not a number");
    ids.push_back(v.get<int64_t>());
  }
  if (ids.empty()) return impl.Failure(400, "no id");
  // the edit right as for a save of the rows
  if (const std::string why = ItemSaveRefusal(impl, env, json{{"t", source}, {"s", schema}, {"id", 0}}); !why.empty())
    return impl.Failure(403, why);

  if (operation == "edit") {
    const std::string column = MultiText(body, "column");
    if (column.empty() || column == "id" || !body.contains("value") || !body.contains("mode") ||
        !body["mode"].is_number_integer())
      return impl.Failure(400, "bad edit");
    std::lock_guard g(impl.DbMutex);
    for (int64_t id : ids)
      if (!MultiRowLive(impl, source, schema, id)) return impl.Failure(404, "no row " + std::to_string(id));
    for (int64_t id : ids) MultiEditRow(impl, source, schema, id, column, body["value"], body["mode"].get<int64_t>());
    return MultiDone(impl);
  }
  if (operation == "delete") {
    if (!MultiCallerIsAdministrator(impl, env)) return impl.Failure(403, "only administrators delete in bulk");
    std::lock_guard g(impl.DbMutex);
    for (int64_t id : ids)
      if (!MultiRowLive(impl, source, schema, id)) return impl.Failure(404, "no row " + std::to_string(id));
    for (int64_t id : ids) impl.DeleteRecord(source, schema, id);
    return MultiDone(impl);
  }
  if (operation == "copy" || operation == "move") {
    const std::string target = LowerASCII(MultiText(body, "target"));
    if (MultiText(body, "ts") != schema) return impl.Failure(403, "the files belong to another customer");
    if (!body.contains("addaou") || !body.contains("useaou")) return impl.Failure(400, "bad copy");
    if (!IsItemTable(impl, schema, source) || !IsItemTable(impl, schema, target) || source == "msds" ||
        target == "msds")
      return impl.Failure(400, "no register file");
    if (operation == "move" && source == target) return impl.Failure(400, "items move into another file");
    if (const std::string why = ItemSaveRefusal(impl, env, json{{"t", target}, {"s", schema}, {"id", 0}}); !why.empty())
      return impl.Failure(403, why);
    const bool addAou = body["addaou"] == 1, useAou = addAou && body["useaou"] == 1;
    std::lock_guard g(impl.DbMutex);
    for (int64_t id : ids)
      if (!MultiRowLive(impl, source, schema, id)) return impl.Failure(404, "no item " + std::to_string(id));
    json tables = json::array();
    for (int64_t id : ids)
      PeerCopyOneItem(impl, source, target, schema, id, addAou, useAou, operation == "move", tables);
    return MultiDone(impl);
  }
  return impl.Failure(400, "unknown operation " + operation);
}

}  // namespace

void RegisterMultiOperationKinds(TPeerServer::Impl& impl) {
  impl.Functions["multioperation"] = [&impl](const json& env) { return MultiOperation(impl, env); };
}

}  // namespace ulvek::peer
