// The stand-in server's feature requests. Each reads its body strictly (a
// member of the wrong type is refused, as the central server would) and
// answers from its own tables or with a plain, predictable result:
//  - "ares": the business register, rows of table "ares" (schema "ulvek")
//    found by their "ico", else by their "vat"; the answer is the company;
//  - "translate": "result" the text "[target] word" for one target, for
//    several the JSON text of [{"text": "[target] word", "lng": target}, ...];
//  - "dossier": "result" the dossier of the substance, marked downloaded:
//    its "Dossier" and "Study" parts from dossier_answers.json (empty parts
//    for other substances), with "operation" for a withdrawn one;
//  - "adrinfo": "result" the text of one record per ADR id, from the rows
//    of the transport tables in the language asked (the upload's "lang",
//    else the envelope's), with the air and sea parts nested and every
//    transport category of "podlimit" written as a member of its own, as
//    the central server writes it;
//  - "findinfiles": the rows of the customer's register files that refer to
//    the id by the column asked for ("items": a substance, the first member
//    of a composition row; "prod_id": a producer, the item's "producer_id";
//    "bl": a safety data sheet), as the JSON text {"Count": n, "Data":
//    "<rows>"} with "n" (the customer's company), "name" (the register file)
//    and "prod_id" (the item's number), "Data" a nested JSON text as the
//    central server writes it;
//  - "chlap": "result" the JSON text of the body that arrived;
//  - "dossierpcn": see PeerPcn.cpp;
//  - "customimport", "tableimport": see PeerImports.cpp.
// ("classification" is computed in PeerClassification.cpp.)

#include <charconv>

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
  d["rid"] = body["id"];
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
  for (const char* k : {"eccsid", "rid", "id", "lmd", "Dossier", "Study"}) r[k] = d[k];
  // a withdrawn dossier: the server says so instead of sending it
  if (sample.is_object() && sample.contains("operation")) r["operation"] = sample["operation"];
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

// The field of a register row that a search column reads: the search for a
// producer ("prod_id") reads the item's producer, not its own number.
std::string SearchedField(const std::string& column) { return column == "prod_id" ? "producer_id" : column; }

// Whether a register row's column refers to an id.
bool RefersTo(const json& row, const std::string& column, int64_t id) {
  const std::string field = SearchedField(column);
  if (!row.is_object() || !row.contains(field)) return false;
  const json& v = row[field];
  auto same = [id](const json& x) {
    if (x.is_number_integer()) return x.get<int64_t>() == id;
    if (x.is_string()) return x.get<std::string>() == std::to_string(id);
    return false;
  };
  if (column == "items") {
    if (!v.is_array()) return false;
    for (const json& part : v)
      if (part.is_array() && !part.empty() && same(part[0])) return true;
    return false;
  }
  return same(v);
}

json FindInFiles(TPeerServer::Impl& impl, const json& env) {
  const json& body = Body(env);
  if (!Texts(body, {"column", "id", "lic"}) || !Integers(body, {"limit"})) return Refused(impl, "bad search");
  // another column, or an id that is no number, refers to nothing
  const std::string column = body["column"];
  const bool searched = column == "items" || column == "prod_id" || column == "bl";
  const std::string idText = body["id"];
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
  const bool numeric = ec == std::errc() && end == idText.data() + idText.size();
  const std::string lic = body["lic"];
  const int64_t limit = body["limit"].get<int64_t>();
  json rows = json::array();
  int64_t count = 0;
  {
    std::lock_guard g(impl.DbMutex);
    std::string company;
    Stmt companies(impl.Db, "select data from rows where tbl='company' and schema=?1 and state=1 order by id limit 1");
    companies.Bind(1, lic);
    if (companies.Step()) {
      const json c = json::parse(companies.Text(0), nullptr, false);
      if (c.is_object() && c.contains("n") && c["n"].is_string()) company = c["n"];
    }
    Stmt files(impl.Db, "select data from rows where tbl='files' and schema=?1 and state=1 order by id");
    files.Bind(1, lic);
    std::vector<std::pair<std::string, std::string>> registers;  // table, name
    while (files.Step()) {
      const json f = json::parse(files.Text(0), nullptr, false);
      if (f.is_object() && f.contains("filename") && f["filename"].is_string())
        registers.emplace_back(LowerASCII(f["filename"]), f.value("name", std::string()));
    }
    for (const auto& [table, name] : registers) {
      Stmt items(impl.Db, "select data from rows where tbl=?1 and schema=?2 and state=1 order by id");
      items.Bind(1, table).Bind(2, lic);
      while (items.Step()) {
        const json row = json::parse(items.Text(0), nullptr, false);
        if (!searched || !numeric || !RefersTo(row, column, id)) continue;
        ++count;
        if (static_cast<int64_t>(rows.size()) >= limit) continue;
        json r = json::object();
        r["n"] = company;
        r["name"] = name;
        r["prod_id"] = row.contains("prod_id") ? row["prod_id"] : json("");
        rows.push_back(std::move(r));
      }
    }
  }
  json result = json::object();
  result["Count"] = count;
  result["Data"] = rows.dump();
  return Result(impl, result.dump());
}

}  // namespace

void RegisterRequestsKinds(TPeerServer::Impl& impl) {
  auto& f = impl.Functions;
  f["ares"] = [&impl](const json& env) { return Ares(impl, env); };
  f["translate"] = [&impl](const json& env) { return Translate(impl, env); };
  f["dossier"] = [&impl](const json& env) { return Dossier(impl, env); };
  f["adrinfo"] = [&impl](const json& env) { return AdrInfo(impl, env); };
  f["chlap"] = Echo(impl, {"lic", "file"}, {"company", "addfile"});
  RegisterPcnKind(impl);
  f["findinfiles"] = [&impl](const json& env) { return FindInFiles(impl, env); };
  RegisterImportKinds(impl);
}

}  // namespace ulvek::peer
