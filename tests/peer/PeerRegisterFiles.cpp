// Saves of register files ("files" rows) as the central server carries them
// out. A new file gets its storage name ("file" + its id) and an empty item
// table; with "cf", "cs" and "cr" its items are a copy of the source file's
// (without the workplaces and their amounts when "cr" is 1); with "m" and
// "mr" the named files are merged into it (items renumbered, workplaces
// matched by name) and, with "mr" 1, the sources are deleted. A rename or a
// move ("name", "no") only changes the row. The customer may read only his
// own files: a copy names his own schema and files, a merge only files of
// his. The copy and merge keys are consumed, never stored.
//
// Also: the sample document template's file in the file store, and the file
// operations sent along with saves of document templates and add-ons.

#include <charconv>

#include "tests/peer/PeerImpl.h"
#include "tests/peer/PeerSampleFiles.h"

namespace ulvek::peer {
namespace {

const json* RegisterFileDoc(const json& row) {
  if (!row.is_object() || !row.contains("data") || !row["data"].is_array() || row["data"].empty() ||
      !row["data"][0].is_object())
    return nullptr;
  return &row["data"][0];
}

bool IsFilesRow(const json& row) {
  return row.is_object() && row.contains("t") && row["t"].is_string() &&
         LowerASCII(row["t"].get<std::string>()) == "files" && row.contains("s") && row["s"].is_string();
}

int64_t RegisterFileNumber(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    int64_t n = 0;
    const std::string& t = v.get_ref<const std::string&>();
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
  }
  return 0;
}

// The storage names of a merge: a JSON array, or its text.
std::vector<std::string> MergedNames(const json& m) {
  json list = m.is_string() ? json::parse(m.get<std::string>(), nullptr, false) : m;
  std::vector<std::string> names;
  if (!list.is_array()) return names;
  for (const json& n : list)
    if (n.is_string()) names.push_back(LowerASCII(n.get<std::string>()));
  return names;
}

// The live files of a schema: storage name to (id, data). Under DbMutex.
std::map<std::string, std::pair<int64_t, json>> LiveFiles(TPeerServer::Impl& impl, const std::string& schema) {
  std::map<std::string, std::pair<int64_t, json>> files;
  Stmt s(impl.Db, "select id,data from rows where tbl='files' and schema=?1 and state<>0");
  s.Bind(1, schema);
  while (s.Step()) {
    json d = json::parse(s.Text(1), nullptr, false);
    if (d.is_object() && d.contains("filename") && d["filename"].is_string())
      files[LowerASCII(d["filename"].get<std::string>())] = {s.Int(0), d};
  }
  return files;
}

struct TFileRow {
  int64_t Id;
  std::string Lang;
  json Data;
};

std::vector<TFileRow> LiveRowsOf(TPeerServer::Impl& impl, const std::string& table, const std::string& schema) {
  std::vector<TFileRow> rows;
  Stmt s(impl.Db, "select id,lang,data from rows where tbl=?1 and schema=?2 and state<>0 order by id,lang");
  s.Bind(1, table).Bind(2, schema);
  while (s.Step()) rows.push_back({s.Int(0), s.Text(1), json::parse(s.Text(2), nullptr, false)});
  return rows;
}

void PutFileRow(TPeerServer::Impl& impl, const std::string& table, const std::string& schema, const TFileRow& r) {
  impl.StoreRow(table, schema, r.Id, r.Lang, r.Data.dump(), 1, impl.NextStamp(), "", 0);
}

// Copies the items (and, keeping the operation data, the workplaces) of one file into another.
void CopyFileItems(TPeerServer::Impl& impl, const std::string& schema, const std::string& from, const std::string& to,
                   bool leaveOutOperations) {
  for (TFileRow r : LiveRowsOf(impl, from, schema)) {
    if (leaveOutOperations && r.Data.is_object()) r.Data["aou"] = json::array();
    PutFileRow(impl, to, schema, r);
  }
  if (leaveOutOperations) return;
  for (const TFileRow& r : LiveRowsOf(impl, from + "_aoulist", schema)) PutFileRow(impl, to + "_aoulist", schema, r);
}

// Merges the files' items into the target: new ids and product codes in
// order, workplaces matched by their name.
void MergeFileItems(TPeerServer::Impl& impl, const std::string& schema, const std::vector<std::string>& sources,
                    const std::string& target) {
  int64_t nextItem = 1, nextPlace = 1;
  std::map<std::string, int64_t> places;  // workplace name to its id in the target
  for (const std::string& source : sources) {
    std::map<int64_t, int64_t> placeIds;
    for (const TFileRow& p : LiveRowsOf(impl, source + "_aoulist", schema)) {
      const std::string name = p.Data.is_object() ? p.Data.value("aou", std::string()) : std::string();
      auto known = places.find(name);
      if (known == places.end()) {
        known = places.emplace(name, nextPlace++).first;
        PutFileRow(impl, target + "_aoulist", schema, {known->second, p.Lang, p.Data});
      }
      placeIds[p.Id] = known->second;
    }
    std::map<int64_t, int64_t> itemIds;
    for (TFileRow r : LiveRowsOf(impl, source, schema)) {
      auto id = itemIds.find(r.Id);
      if (id == itemIds.end()) id = itemIds.emplace(r.Id, nextItem++).first;
      if (r.Data.is_object()) {
        r.Data["prod_id"] = id->second;
        json workplaces = json::array();
        if (r.Data.contains("aou") && r.Data["aou"].is_array())
          for (json entry : r.Data["aou"]) {
            if (!entry.is_array() || entry.empty()) continue;
            auto there = placeIds.find(RegisterFileNumber(entry[0]));
            if (there == placeIds.end()) continue;
            entry[0] = there->second;
            workplaces.push_back(std::move(entry));
          }
        r.Data["aou"] = std::move(workplaces);
      }
      PutFileRow(impl, target, schema, {id->second, r.Lang, r.Data});
    }
  }
}

}  // namespace

std::string PrepareRegisterFileSave(TPeerServer::Impl& impl, const json& env, json& row) {
  if (!IsFilesRow(row) || !RegisterFileDoc(row)) return {};
  json& doc = row["data"][0];
  const std::string schema = row["s"].get<std::string>();
  const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
  const bool isNew = row.value("id", int64_t(0)) <= 0;
  const bool copy = doc.contains("cf"), merge = doc.contains("m");
  std::lock_guard g(impl.DbMutex);
  if (isNew && (copy || merge)) {
    if (schema != lic) return "the files belong to another customer";
    const auto files = LiveFiles(impl, schema);
    if (copy) {
      const json cs = doc.contains("cs") ? doc["cs"] : json();
      if (LicText(cs) != lic) return "the source file belongs to another customer";
      if (!doc["cf"].is_string() || !files.count(LowerASCII(doc["cf"].get<std::string>())))
        return "no register file to copy";
    }
    if (merge) {
      const std::vector<std::string> names = MergedNames(doc["m"]);
      if (names.size() < 2) return "a merge needs two files at least";
      for (const std::string& n : names)
        if (!files.count(n)) return "no register file " + n + " to merge";
      const std::string name = doc.value("name", std::string());
      for (const auto& [fileName, file] : files)
        if (file.second.value("name", std::string()) == name) return "a register file of that name exists";
    }
  }
  if (isNew) {
    // the new file's storage name and its id
    const int64_t id = impl.NewRowId("files", schema);
    row["id"] = id;
    doc["filename"] = "file" + std::to_string(id);
    row["indexchar"] = doc["filename"];
    row["indexint"] = RegisterFileNumber(doc.value("no", json(0)));
  }
  // the keys of the job are the server's to carry out, not to keep
  json job = json::object();
  for (const char* key : {"cf", "cs", "cr", "m", "mr"})
    if (doc.contains(key)) {
      job[key] = doc[key];
      doc.erase(key);
    }
  if (isNew && !job.empty()) row["job"] = std::move(job);
  return {};
}

json CompleteRegisterFileSave(TPeerServer::Impl& impl, const json& row) {
  json tables = json::array();
  if (!IsFilesRow(row) || !row.contains("job") || !RegisterFileDoc(row)) return tables;
  const json& job = row["job"];
  const std::string schema = row["s"].get<std::string>();
  const std::string target = LowerASCII(row["data"][0].value("filename", std::string()));
  std::lock_guard g(impl.DbMutex);
  if (job.contains("cf") && job["cf"].is_string()) {
    CopyFileItems(impl, schema, LowerASCII(job["cf"].get<std::string>()), target,
                  RegisterFileNumber(job.value("cr", json(1))) != 0);
  }
  if (job.contains("m")) {
    const std::vector<std::string> sources = MergedNames(job["m"]);
    MergeFileItems(impl, schema, sources, target);
    if (RegisterFileNumber(job.value("mr", json(0))) == 1) {
      const auto files = LiveFiles(impl, schema);
      json gone = json::array();
      for (const std::string& s : sources)
        if (auto f = files.find(s); f != files.end())
          for (json& r : impl.DeleteRecord("files", schema, f->second.first)) gone.push_back(std::move(r));
      if (!gone.empty()) tables.push_back(json{{"table", "files"}, {"schema", schema}, {"rows", std::move(gone)}});
    }
  }
  return tables;
}

bool CarriesFileOperations(const json& row) {
  if (!row.is_object() || !row.contains("t") || !row["t"].is_string()) return false;
  const std::string table = LowerASCII(row["t"].get<std::string>());
  return table == "doctemplate" || table == "addon";
}

void LoadSampleDocumentFiles(TPeerServer& server) {
  for (const TSampleFile& f : SampleFiles()) {
    const json doc = json::parse(f.Text, nullptr, false);
    if (!doc.is_object() || doc.value("table", std::string()) != "doctemplate" || !doc.contains("rows")) continue;
    const std::string owner = doc.value("schema", std::string());
    for (const json& r : doc["rows"]) {
      const std::string file = r.contains("data") && r["data"].is_object() ? r["data"].value("file", std::string()) : "";
      if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos) continue;
      // a small stand-in of the document, named after it
      server.PutFile("doctemplate", owner, file, "sample document template " + file + "\n");
    }
  }
}

}  // namespace ulvek::peer
