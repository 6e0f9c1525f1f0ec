// The register-file imports of the stand-in server, for customers with
// accounts here (others keep the plain echo of PeerRequests.cpp):
//  - "tableimport": with "empty" "1" the rows of the named register table and
//    of its workplace list are replaced by the rows of the exported document
//    ("Rows" and "Aou"); rows it does not hold are marked deleted, so that the
//    client learns the change by its next synchronisation. Refused for a user
//    without the edit right, a table of another customer and a document that
//    cannot be read.
//  - "customimport": reads the uploaded CSV named in "file" (fields in double
//    quotes, a quote inside doubled, ";" between fields, CR LF between lines)
//    and gives each item of the line's product code the line's workplace
//    entries; "param" names the amount ("1" rsp, "2" skl, "3" prmn). The
//    answer's "result" is the JSON text {"status":"Ok","message":<table of
//    what changed>,"Caption":...}, or {"status":"Error","message","caption"}.

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {
namespace {

constexpr int64_t ImportEditRightBit = 1 << 1;

const json& ImportBody(const json& env) {
  static const json none;
  return env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : none;
}

std::string ImportText(const json& obj, const char* key) {
  return obj.is_object() && obj.contains(key) && obj[key].is_string() ? obj[key].get<std::string>() : std::string();
}

json ImportResult(const TPeerServer::Impl& impl, const json& inner) {
  json r = json::object();
  r["status"] = "Ok";
  r["result"] = inner.dump();
  return impl.Answer("Ok", std::move(r));
}

json ImportRefusal(const TPeerServer::Impl& impl, const std::string& message) {
  json inner = json::object();
  inner["status"] = "Error";
  inner["message"] = message;
  inner["caption"] = "Import";
  return ImportResult(impl, inner);
}

bool ImportHasAccounts(TPeerServer::Impl& impl, const std::string& lic) {
  std::lock_guard g(impl.DbMutex);
  Stmt known(impl.Db, "select count(*) from accounts where lic=?1");
  known.Bind(1, lic);
  return known.Step() && known.Int(0) > 0;
}

// Why the user of the envelope may not import into the customer's table ("" when he may).
std::string ImportRefusalReason(TPeerServer::Impl& impl, const json& env, const std::string& lic,
                                const std::string& table) {
  if (lic.empty() || lic != (env.contains("lic") ? LicText(env["lic"]) : std::string()))
    return "the table belongs to another customer";
  if (!IsItemTable(impl, lic, table) || table == "msds") return "no register file " + table;
  std::lock_guard g(impl.DbMutex);
  Stmt account(impl.Db, "select row from accounts where lic=?1 and user=?2");
  account.Bind(1, lic).Bind(2, ImportText(env, "user"));
  if (!account.Step()) return "unknown user";
  const json r = json::parse(account.Text(0), nullptr, false);
  const json* level = r.is_object() && r.contains("data") && r["data"].is_object() && r["data"].contains("userlevel")
                          ? &r["data"]["userlevel"]
                          : nullptr;
  if (!level || !level->is_number_integer() || (level->get<int64_t>() & ImportEditRightBit) == 0)
    return "the user may not edit items";
  return {};
}

// Replaces the rows of one table by the records (under DbMutex).
void ImportReplaceRows(TPeerServer::Impl& impl, const std::string& table, const std::string& lic, const json& records,
                 bool workplaces, bool empty) {
  std::set<int64_t> kept;
  for (const json& r : records) {
    const int64_t id = r["ID"].get<int64_t>();
    // a workplace exported in several languages is one row here
    if (workplaces && kept.count(id)) continue;
    kept.insert(id);
    const std::string lang = workplaces ? std::string("A") : r["Lang"].get<std::string>();
    // the index columns as this server keeps them for the table (the item's
    // name and number, the workplace's name), not as the export names them
    const json& data = r["Data"];
    int64_t number = 0;
    if (!workplaces && data.is_object() && data.contains("prod_id")) {
      const json& p = data["prod_id"];
      if (p.is_number_integer()) number = p.get<int64_t>();
      else if (p.is_string()) {
        try {
          number = std::stoll(p.get<std::string>());
        } catch (const std::exception&) {
          number = 0;
        }
      }
    }
    impl.StoreRow(table, lic, id, lang, data.dump(), 1, impl.NextStamp(),
                  ImportText(data, workplaces ? "aou" : "nazev_prod"), number);
  }
  if (!empty) return;
  std::vector<std::pair<int64_t, std::string>> gone;
  {
    Stmt rows(impl.Db, "select id, lang, data, indexchar, indexint from rows where tbl=?1 and schema=?2 and state<>0");
    rows.Bind(1, table).Bind(2, lic);
    while (rows.Step())
      if (!kept.count(rows.Int(0))) gone.emplace_back(rows.Int(0), rows.Text(1));
  }
  for (const auto& [id, lang] : gone) {
    Stmt del(impl.Db, "update rows set state=0, lmd=?4 where tbl=?1 and schema=?2 and id=?3 and lang=?5");
    del.Bind(1, table).Bind(2, lic).Bind(3, id).Bind(4, impl.NextStamp()).Bind(5, lang);
    del.Step();
  }
}

bool ImportValidRecords(const json& records) {
  if (!records.is_array()) return false;
  for (const json& r : records)
    if (!r.is_object() || !r.contains("ID") || !r["ID"].is_number_integer() || !r.contains("Data") ||
        !r.contains("Lang") || !r["Lang"].is_string() || !r.contains("IndexInt") ||
        !r["IndexInt"].is_number_integer() || !r.contains("IndexChar") || !r["IndexChar"].is_string())
      return false;
  return true;
}

json PeerTableImport(TPeerServer::Impl& impl, const json& env) {
  const json& body = ImportBody(env);
  for (const char* k : {"table", "lic", "empty", "data"})
    if (!body.is_object() || !body.contains(k) || !body[k].is_string()) return impl.Failure(400, "bad body");
  const std::string lic = body["lic"].get<std::string>();
  // customers without accounts here hear back what they sent
  if (!ImportHasAccounts(impl, lic)) return ImportResult(impl, body);
  const std::string table = LowerASCII(body["table"].get<std::string>());
  if (const std::string why = ImportRefusalReason(impl, env, lic, table); !why.empty()) return impl.Failure(403, why);
  const json document = json::parse(body["data"].get<std::string>(), nullptr, false);
  if (!document.is_object() || !document.contains("Rows") || !document.contains("Aou") ||
      !ImportValidRecords(document["Rows"]) || !ImportValidRecords(document["Aou"]))
    return impl.Failure(400, "the document cannot be read");
  const bool empty = body["empty"].get<std::string>() == "1";
  {
    std::lock_guard g(impl.DbMutex);
    impl.Exec("begin");
    try {
      ImportReplaceRows(impl, table, lic, document["Rows"], false, empty);
      ImportReplaceRows(impl, table + "_aoulist", lic, document["Aou"], true, empty);
      impl.Exec("commit");
    } catch (...) {
      impl.Exec("rollback");
      throw;
    }
  }
  json r = json::object();
  r["status"] = "Ok";
  r["result"] = json{{"rows", document["Rows"].size()}, {"aou", document["Aou"].size()}}.dump();
  return impl.Answer("Ok", std::move(r));
}

// The fields of one CSV line; none when the quoting is broken.
std::optional<std::vector<std::string>> ImportCsvFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i <= line.size()) {
    if (i == line.size() || line[i] != '"') return std::nullopt;
    std::string field;
    ++i;
    for (;;) {
      if (i >= line.size()) return std::nullopt;
      if (line[i] == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      field += line[i++];
    }
    fields.push_back(std::move(field));
    if (i == line.size()) return fields;
    if (line[i] != ';') return std::nullopt;
    ++i;
  }
  return fields;
}

std::string ImportProductCode(const json& doc) {
  if (!doc.is_object() || !doc.contains("prod_id")) return {};
  const json& v = doc["prod_id"];
  return v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump();
}

json PeerCustomImport(TPeerServer::Impl& impl, const json& env) {
  const json& body = ImportBody(env);
  for (const char* k : {"file", "table", "lic", "data", "param"})
    if (!body.is_object() || !body.contains(k) || !body[k].is_string()) return impl.Failure(400, "bad body");
  const std::string lic = body["lic"].get<std::string>();
  if (!ImportHasAccounts(impl, lic)) return ImportResult(impl, body);
  const std::string table = LowerASCII(body["table"].get<std::string>());
  if (const std::string why = ImportRefusalReason(impl, env, lic, table); !why.empty()) return ImportRefusal(impl, why);
  const std::string param = body["param"].get<std::string>();
  if (param != "1" && param != "2" && param != "3") return ImportRefusal(impl, "this import is not set up");
  std::string content;
  {
    std::lock_guard g(impl.FilesMutex);
    auto it = impl.Files.find(TPeerServer::Impl::FileKey(TPeerServer::UploadType, lic, body["file"].get<std::string>()));
    if (it == impl.Files.end()) return ImportRefusal(impl, "the file " + body["file"].get<std::string>() + " is missing");
    content = it->second;
  }
  // every line is read before anything changes
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    if (end == std::string::npos) end = content.size();
    auto fields = ImportCsvFields(content.substr(start, end - start));
    if (!fields || fields->size() != 4 || !json::accept((*fields)[1]))
      return ImportRefusal(impl, "the file cannot be read");
    lines.push_back(std::move(*fields));
    start = end + 2;
  }
  json items = json::array();
  std::lock_guard g(impl.DbMutex);
  for (const auto& line : lines) {
    std::vector<std::pair<int64_t, json>> matched;
    {
      Stmt rows(impl.Db, "select id, data, indexchar, indexint from rows where tbl=?1 and schema=?2 and state<>0");
      rows.Bind(1, table).Bind(2, lic);
      while (rows.Step()) {
        json doc = json::parse(rows.Text(1), nullptr, false);
        if (ImportProductCode(doc) == line[0]) matched.emplace_back(rows.Int(0), std::move(doc));
      }
    }
    for (auto& [id, doc] : matched) {
      doc["aou"] = json::parse(line[1]);
      Stmt indexes(impl.Db, "select indexchar, indexint from rows where tbl=?1 and schema=?2 and id=?3");
      indexes.Bind(1, table).Bind(2, lic).Bind(3, id);
      indexes.Step();
      impl.StoreRow(table, lic, id, "A", doc.dump(), 1, impl.NextStamp(), indexes.Text(0), indexes.Int(1));
    }
    items.push_back(json::array({line[0], line[3] + " " + line[2], std::to_string(matched.size())}));
  }
  json table_ = json::object();
  table_["label"] = "Import";
  table_["Header"] = json{{"a", "prod_id"}, {"b", "amount"}, {"c", "items"}};
  table_["items"] = std::move(items);
  json inner = json::object();
  inner["status"] = "Ok";
  inner["message"] = std::move(table_);
  inner["Caption"] = "Import";
  return ImportResult(impl, inner);
}

}  // namespace

void RegisterImportKinds(TPeerServer::Impl& impl) {
  impl.Functions["tableimport"] = [&impl](const json& env) { return PeerTableImport(impl, env); };
  impl.Functions["customimport"] = [&impl](const json& env) { return PeerCustomImport(impl, env); };
}

}  // namespace ulvek::peer
