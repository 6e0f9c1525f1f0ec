// The stand-in server's feature requests. Each reads its body strictly (a
// member of the wrong type is refused, as the central server would) and
// answers from its own tables or with a plain, predictable result:
//  - "ares": the business register, rows of table "ares" (schema "ulvek")
//    found by their "ico", else by their "vat"; the answer is the company;
//  - "translate": "result" the text "[target] word" for one target, for
//    several the JSON text of [{"text": "[target] word", "lng": target}, ...];
//  - "dossier": "result" the dossier of the substance, marked downloaded:
//    its "Dossier" and "Study" parts from dossier_answers.json (empty parts
//    for other substances);
//  - "adrinfo": "result" the text of one record per ADR id, from the rows
//    of the transport tables in the language asked (the upload's "lang",
//    else the envelope's), with the air and sea parts nested and every
//    transport category of "podlimit" written as a member of its own, as
//    the central server writes it;
//  - "searchfiles": the rows of the files whose name holds the value;
//  - "chlap", "dossierpcn", "customimport", "findinfiles", "tableimport":
//    "result" the JSON text of the body that arrived.
// ("classification" is computed in PeerClassification.cpp.)

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"

namespace ulvek::peer {
namespace {

const json& Body(const json& env) {
  static const json none;
  return env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : none;
}

bool Texts(const json& body, std::initializer_list<const char*> keys) {
  if (!body.is_object()) return false;
  for (const char* k : keys)
    if (!body.contains(k) || !body[k].is_string()) return false;
  return true;
}

bool Integers(const json& body, std::initializer_list<const char*> keys) {
  if (!body.is_object()) return false;
  for (const char* k : keys)
    if (!body.contains(k) || !body[k].is_number_integer()) return false;
  return true;
}

json Result(const TPeerServer::Impl& impl, json result) {
  json r = json::object();
  r["status"] = "Ok";
  r["result"] = std::move(result);
  return impl.Answer("Ok", std::move(r));
}

json Refused(const TPeerServer::Impl& impl, const std::string& message) { return impl.Failure(400, message); }

// The body as it arrived, as the result's text.
std::function<json(const json&)> Echo(TPeerServer::Impl& impl, std::initializer_list<const char*> texts,
                                      std::initializer_list<const char*> integers) {
  std::vector<const char*> t(texts), i(integers);
  return [&impl, t, i](const json& env) {
    const json& body = Body(env);
    if (!body.is_object()) return Refused(impl, "no body");
    for (const char* k : t)
      if (!body.contains(k) || !body[k].is_string()) return Refused(impl, std::string("bad member ") + k);
    for (const char* k : i)
      if (!body.contains(k) || !body[k].is_number_integer()) return Refused(impl, std::string("bad member ") + k);
    return Result(impl, body.dump());
  };
}

json Ares(TPeerServer::Impl& impl, const json& env) {
  const json& body = Body(env);
  if (!Texts(body, {"ico", "vat"})) return Refused(impl, "bad company query");
  const std::string ico = body["ico"], vat = body["vat"];
  std::lock_guard g(impl.DbMutex);
  Stmt s(impl.Db, "select data from rows where tbl='ares' and schema='ulvek' and state<>0 order by id");
  for (const std::string& key : {std::string("ico"), std::string("vat")}) {
    const std::string& wanted = key == "ico" ? ico : vat;
    if (wanted.empty()) continue;
    s.Reset();
    while (s.Step()) {
      json company = json::parse(s.Text(0), nullptr, false);
      if (company.is_object() && company.contains(key) && company[key] == wanted) return impl.Answer("Ok", company);
    }
  }
  return Refused(impl, "company not found");
}

json Translate(TPeerServer::Impl& impl, const json& env) {
  const json& body = Body(env);
  if (!Texts(body, {"word", "src"}) || !body.contains("target")) return Refused(impl, "bad translation");
  const json targets = body["target"].is_array() ? body["target"] : json::array({body["target"]});
  if (targets.empty()) return Refused(impl, "no target");
  json items = json::array();
  for (const auto& t : targets) {
    if (!t.is_string()) return Refused(impl, "bad target");
    items.push_back(json{{"text", "[" + t.get<std::string>() + "] " + body["word"].get<std::string>()}, {"lng", t}});
  }
  // one target: the translated text; several: the list of texts and languages
  if (items.size() == 1) return Result(impl, items[0]["text"]);
  return Result(impl, items.dump());
}

// The sample dossier of a substance: {"Dossier": {...}, "Study": [...]}, or null.
json SampleDossier(int64_t substanceId) {
  for (const TSampleFile& file : SampleFiles()) {
    if (std::string_view(file.Name) != "dossier_answers.json") continue;
    const json doc = json::parse(file.Text, nullptr, false);
    if (!doc.is_object() || !doc.contains("dossiers")) return nullptr;
    for (const json& d : doc["dossiers"])
      if (d.value("eccsid", int64_t(0)) == substanceId) return d;
  }
  return nullptr;
}

json Dossier(TPeerServer::Impl& impl, const json& env) {
  const json& body = Body(env);
  if (!Integers(body, {"id", "force", "ghs"}) || !Texts(body, {"url"})) return Refused(impl, "bad dossier");
  const json sample = SampleDossier(body["id"].get<int64_t>());
  json dossier = sample.is_object() ? sample["Dossier"] : json::object();
  dossier["url"] = dossier.contains("url") ? dossier["url"] : body["url"];
  dossier["dlflag"] = "1";
  json d = json::object();
  d["eccsid"] = body["id"];
  d["id"] = body["id"];
  d["url"] = body["url"];
  d["lmd"] = UnixNow();
  d["dlflag"] = "1";
  d["ghs"] = body["ghs"];
  // the parts travel as texts, the dossier in brackets; the receivers read
  // them beside "result"
  d["Dossier"] = "[" + dossier.dump() + "]";
  d["Study"] = (sample.is_object() ? sample["Study"] : json::array()).dump();
  json r = json::object();
  r["status"] = "Ok";
  r["result"] = d.dump();
  for (const char* k : {"eccsid", "id", "lmd", "Dossier", "Study"}) r[k] = d[k];
  return impl.Answer("Ok", std::move(r));
}

// The data of a transport row: of the ADR table by id and language, of the
// air and sea tables by their "adr".
json TransportRow(TPeerServer::Impl& impl, const char* table, int64_t adrId, const std::string& language) {
  std::lock_guard g(impl.DbMutex);
  if (std::string_view(table) == "adr") {
    Stmt s(impl.Db,
           "select data from rows where tbl='adr' and schema='ulvek' and state<>0 and id=?1 "
           "order by upper(lang)=upper(?2) desc, upper(lang)='CZ' desc limit 1");
    s.Bind(1, adrId).Bind(2, language);
    return s.Step() ? json::parse(s.Text(0), nullptr, false) : json();
  }
  Stmt s(impl.Db, "select data from rows where tbl=?1 and schema='ulvek' and state<>0 order by id");
  s.Bind(1, std::string(table));
  while (s.Step()) {
    json row = json::parse(s.Text(0), nullptr, false);
    if (row.is_object() && row.contains("adr") && row["adr"].is_number_integer() && row["adr"] == adrId) {
      row.erase("adr");
      return row;
    }
  }
  return json();
}

// One answer record as text; "podlimit" once per category.
std::string AdrRecordText(TPeerServer::Impl& impl, int64_t id, const std::string& language) {
  json adr = TransportRow(impl, "adr", id, language);
  if (!adr.is_object()) return json{{"id", id}}.dump();
  json record = json::object();
  record["id"] = id;
  json limits = adr.contains("podlimit") ? adr["podlimit"] : json::array();
  adr.erase("podlimit");
  for (auto& [key, value] : adr.items()) record[key] = value;
  for (const char* part : {"iata", "imdg"}) {
    json row = TransportRow(impl, part, id, language);
    if (row.is_object()) record[part] = std::move(row);
  }
  std::string text = record.dump();
  text.pop_back();
  for (const json& limit : limits)
    if (limit.is_string()) text += ",\"podlimit\":" + limit.dump();
  return text + "}";
}

json AdrInfo(TPeerServer::Impl& impl, const json& env) {
  if (!env.contains("data") || !env["data"].is_array() || env["data"].empty()) return Refused(impl, "no ids");
  std::string language = env.contains("lang") && env["lang"].is_string() ? env["lang"].get<std::string>() : "CZ";
  if (env.contains("upload") && env["upload"].is_object() && env["upload"].contains("lang") &&
      env["upload"]["lang"].is_string())
    language = env["upload"]["lang"];
  std::string records;
  for (const auto& id : env["data"]) {
    if (!id.is_number_integer()) return Refused(impl, "bad id");
    records += records.empty() ? "[" : ",";
    records += AdrRecordText(impl, id.get<int64_t>(), language);
  }
  return Result(impl, records + "]");
}

json SearchFiles(TPeerServer::Impl& impl, const json& env) {
  const json& body = Body(env);
  if (!Texts(body, {"column", "value", "lic"}) || !Integers(body, {"typ", "styp"}) || !body.contains("fbdfiles"))
    return Refused(impl, "bad search");
  const json files = body["fbdfiles"].is_array() ? body["fbdfiles"] : json::array();
  const std::string value = body["value"];
  json rows = json::array();
  int64_t id = 0;
  for (const auto& f : files) {
    if (!f.is_string()) return Refused(impl, "bad file");
    ++id;
    if (value.empty() || f.get<std::string>().find(value) == std::string::npos) continue;
    json row = json::object();
    row["id"] = id;
    row["data"] = json{{"file", f}, {"column", body["column"]}}.dump();
    row["lang"] = "A";
    row["state"] = 1;
    row["lastmodifieddate"] = 1;
    row["indexchar"] = "";
    row["indexint"] = 0;
    rows.push_back(std::move(row));
  }
  return impl.Answer("Ok", json::array({json{{"table", "temp"}, {"schema", "ulvek"}, {"rows", rows}}}));
}

}  // namespace

void RegisterRequestsKinds(TPeerServer::Impl& impl) {
  auto& f = impl.Functions;
  f["ares"] = [&impl](const json& env) { return Ares(impl, env); };
  f["translate"] = [&impl](const json& env) { return Translate(impl, env); };
  f["dossier"] = [&impl](const json& env) { return Dossier(impl, env); };
  f["adrinfo"] = [&impl](const json& env) { return AdrInfo(impl, env); };
  f["searchfiles"] = [&impl](const json& env) { return SearchFiles(impl, env); };
  f["chlap"] = Echo(impl, {"lic", "file"}, {"company", "addfile"});
  f["dossierpcn"] = Echo(impl, {"lic", "file", "uuid", "newufi", "statusurl", "sn"},
                         {"company", "addfile", "s2s", "scip", "majorupdate", "ph"});
  f["customimport"] = Echo(impl, {"file", "table", "lic", "data", "param"}, {});
  f["findinfiles"] = Echo(impl, {"column", "id", "lic"}, {"limit"});
  f["tableimport"] = Echo(impl, {"table", "lic", "empty", "data"}, {});
}

}  // namespace ulvek::peer
