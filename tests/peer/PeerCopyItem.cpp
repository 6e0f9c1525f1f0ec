// "copyitem": copies or moves one item between two register files of the
// same customer. The copy gets the next free row id and the next free
// product code ("prod_id") of the target; with "addaou" 1 it keeps the
// item's workplaces (matched to the target's workplaces by their name, a
// workplace the target lacks being added to its workplace list), with
// "useaou" 1 as well their amounts (else the amounts are 0); without
// "addaou" the copy has no workplaces. A move deletes the source row. The
// answer is the table message of the new row (and of the deleted one). A
// user without the edit right is refused as the item saves are.

#include <charconv>

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

const json& CopyBody(const json& env) {
  static const json none;
  return env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : none;
}

bool CopyTexts(const json& body, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (!body.contains(k) || !body[k].is_string()) return false;
  return true;
}

bool CopyIntegers(const json& body, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (!body.contains(k) || !body[k].is_number_integer()) return false;
  return true;
}

// The live document of a row (null when none).
json LiveDocument(TPeerServer::Impl& impl, const std::string& table, const std::string& schema, int64_t id,
                  std::string& lang) {
  Stmt s(impl.Db, "select data,lang from rows where tbl=?1 and schema=?2 and id=?3 and state<>0 order by lang limit 1");
  s.Bind(1, table).Bind(2, schema).Bind(3, id);
  if (!s.Step()) return json();
  lang = s.Text(1);
  json doc = json::parse(s.Text(0), nullptr, false);
  return doc.is_object() ? doc : json();
}

int64_t NumberOf(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return static_cast<int64_t>(v.get<double>());
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    int64_t n = 0;
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
  }
  return 0;
}

int64_t NextProductCode(TPeerServer::Impl& impl, const std::string& table, const std::string& schema) {
  int64_t top = 0;
  Stmt s(impl.Db, "select data from rows where tbl=?1 and schema=?2 and state<>0");
  s.Bind(1, table).Bind(2, schema);
  while (s.Step()) {
    const json d = json::parse(s.Text(0), nullptr, false);
    if (d.is_object() && d.contains("prod_id")) top = std::max(top, NumberOf(d["prod_id"]));
  }
  return top + 1;
}

// The target's workplace of the source's workplace id (added when the target lacks it); 0 when the source has none.
int64_t TargetWorkplace(TPeerServer::Impl& impl, const std::string& source, const std::string& target,
                        const std::string& schema, int64_t sourceId, json& added) {
  std::string lang;
  const json wanted = LiveDocument(impl, source + "_aoulist", schema, sourceId, lang);
  if (!wanted.is_object()) return 0;
  const std::string name = wanted.value("aou", std::string());
  Stmt s(impl.Db, "select id,data from rows where tbl=?1 and schema=?2 and state<>0 order by id");
  s.Bind(1, target + "_aoulist").Bind(2, schema);
  while (s.Step()) {
    const json d = json::parse(s.Text(1), nullptr, false);
    if (d.is_object() && d.value("aou", std::string()) == name) return s.Int(0);
  }
  const int64_t id = impl.NewRowId(target + "_aoulist", schema);
  const int64_t stamp = impl.NextStamp();
  impl.StoreRow(target + "_aoulist", schema, id, lang.empty() ? "A" : lang, wanted.dump(), 1, stamp, "", 0);
  added.push_back(json{{"id", id}, {"data", wanted.dump()}, {"lang", lang.empty() ? "A" : lang}, {"state", 1},
                       {"lastmodifieddate", stamp}, {"indexchar", ""}, {"indexint", 0}});
  return id;
}

}  // namespace

// Copies (or moves) one item under the caller's hold of DbMutex; the table
// messages of the new row (and of the deleted one) are added to tables.
// False when the item is not there.
bool PeerCopyOneItem(TPeerServer::Impl& impl, const std::string& source, const std::string& target,
                     const std::string& schema, int64_t id, bool addAou, bool useAou, bool move, json& tables) {
  std::string lang;
  json doc = LiveDocument(impl, source, schema, id, lang);
  if (!doc.is_object()) return false;
  json addedWorkplaces = json::array();
  json workplaces = json::array();
  if (addAou && doc.contains("aou") && doc["aou"].is_array()) {
    for (const json& entry : doc["aou"]) {
      if (!entry.is_array() || entry.empty()) continue;
      const int64_t there = TargetWorkplace(impl, source, target, schema, NumberOf(entry[0]), addedWorkplaces);
      if (there == 0) continue;
      json copy = json::array({there});
      for (size_t i = 1; i < entry.size(); ++i) copy.push_back(useAou ? entry[i] : json(0));
      workplaces.push_back(std::move(copy));
    }
  }
  doc["aou"] = std::move(workplaces);
  const int64_t productCode = NextProductCode(impl, target, schema);
  doc["prod_id"] = productCode;
  // the register's index columns: the name and the product code, as the client reads them
  const std::string indexChar =
      doc.contains("nazev_prod") && doc["nazev_prod"].is_string() ? doc["nazev_prod"].get<std::string>() : "";
  const int64_t newId = impl.NewRowId(target, schema);
  const int64_t stamp = impl.NextStamp();
  impl.StoreRow(target, schema, newId, lang, doc.dump(), 1, stamp, indexChar, productCode);
  tables.push_back(json{{"table", target},
                        {"schema", schema},
                        {"rows", json::array({json{{"id", newId},
                                                   {"data", doc.dump()},
                                                   {"lang", lang},
                                                   {"state", 1},
                                                   {"lastmodifieddate", stamp},
                                                   {"indexchar", indexChar},
                                                   {"indexint", productCode}}})}});
  if (move)
    if (json gone = impl.DeleteRecord(source, schema, id); !gone.empty())
      tables.push_back(json{{"table", source}, {"schema", schema}, {"rows", std::move(gone)}});
  return true;
}

namespace {

json CopyItem(TPeerServer::Impl& impl, const json& env) {
  const json& body = CopyBody(env);
  if (!body.is_object() || !CopyTexts(body, {"operation", "ss", "source", "ts", "target"}) ||
      !CopyIntegers(body, {"id", "addaou", "useaou"}))
    return impl.Failure(400, "bad copyitem request");
  const std::string operation = body["operation"];
  if (operation != "copy" && operation != "move") return impl.Failure(400, "unknown operation " + operation);
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  const std::string schema = body["ss"], source = LowerASCII(body["source"]), target = LowerASCII(body["target"]);
  if (body["ts"] != schema || schema != lic) return impl.Failure(403, "the files belong to another customer");
  if (!IsItemTable(impl, schema, source) || !IsItemTable(impl, schema, target) || source == "msds" ||
      target == "msds")
    return impl.Failure(400, "no register file");
  if (operation == "move" && source == target) return impl.Failure(400, "an item moves into another file");
  // the edit right, as for a save of the target's items
  const json probe = json{{"t", target}, {"s", schema}, {"id", 0}};
  if (const std::string why = ItemSaveRefusal(impl, env, probe); !why.empty()) return impl.Failure(403, why);
  const int64_t id = body["id"].get<int64_t>();
  const bool addAou = body["addaou"] == 1, useAou = addAou && body["useaou"] == 1;

  std::lock_guard g(impl.DbMutex);
  json tables = json::array();
  if (!PeerCopyOneItem(impl, source, target, schema, id, addAou, useAou, operation == "move", tables))
    return impl.Failure(404, "no item " + std::to_string(id));
  return impl.Answer("Ok", std::move(tables));
}

}  // namespace

void RegisterCopyItemKinds(TPeerServer::Impl& impl) {
  impl.Functions["copyitem"] = [&impl](const json& env) { return CopyItem(impl, env); };
}

}  // namespace ulvek::peer
