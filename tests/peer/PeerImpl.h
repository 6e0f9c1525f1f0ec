#pragma once
// The inside of the stand-in central server, shared by the files that serve
// its request kinds (rows, files, login, packages).

#include <httplib.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "data/codec/Secrets.h"
#include "data/codec/Sha3Token.h"
#include "data/text/BodyEncoding.h"
#include "tests/peer/PeerServer.h"

namespace ulvek::peer {

using json = nlohmann::ordered_json;

namespace detail {

inline int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline int64_t UnixMillisNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A failure of the database (answered with status 513, as the central server does).
class EPeerSql : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A statement with its parameters bound; finalised on destruction.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
      throw EPeerSql(std::string("peer sql: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, double v) {
    sqlite3_bind_double(s_, i, v);
    return *this;
  }
  Stmt& BindNull(int i) {
    sqlite3_bind_null(s_, i);
    return *this;
  }
  bool Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw EPeerSql(std::string("peer sql step failed: ") + sqlite3_errmsg(sqlite3_db_handle(s_)));
  }
  sqlite3_stmt* Handle() const { return s_; }
  void Reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  int64_t Int(int c) const { return sqlite3_column_int64(s_, c); }
  std::string Text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? std::string(p, sqlite3_column_bytes(s_, c)) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

inline std::string LowerASCII(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline bool Offers(const std::string& acceptEncoding, const std::string& name) {
  size_t p = 0;
  while (p <= acceptEncoding.size()) {
    size_t e = acceptEncoding.find(',', p);
    if (e == std::string::npos) e = acceptEncoding.size();
    std::string token = acceptEncoding.substr(p, e - p);
    token = token.substr(0, token.find(';'));
    const auto b = token.find_first_not_of(' ');
    const auto t = token.find_last_not_of(' ');
    if (b != std::string::npos && token.substr(b, t - b + 1) == name) return true;
    p = e + 1;
  }
  return false;
}

// A customer's identifier as a token or a request carries it ("lic"): the
// client writes a number for an identifier of digits and a text otherwise,
// so both are read; a number gives its decimal text. Anything else: empty.
inline std::string LicText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return {};
}

inline std::string ClaimLic(const json& claims) {
  const auto it = claims.is_object() ? claims.find("lic") : claims.end();
  return claims.is_object() && it != claims.end() ? LicText(*it) : std::string();
}

struct TJob {
  int PollsLeft = 0;
  std::vector<std::string> Partials;
  size_t NextPartial = 0;
  json Final;  // the answer of the last poll
};

}  // namespace detail
using namespace detail;

// Saves of items (PeerItems.cpp): whether a table holds items (the sheet
// library or a register file of the schema); why a row may not be saved (""
// when it may); the stored record merged under the sent one; the file
// operations sent along carried out (0, or the status of the failure).
bool IsItemTable(TPeerServer::Impl& impl, const std::string& schema, const std::string& table);
std::string ItemSaveRefusal(TPeerServer::Impl& impl, const json& env, const json& row);
void MergeStoredItem(TPeerServer::Impl& impl, json& row);
int ApplyItemFileOperations(TPeerServer::Impl& impl, const json& env, std::string& why);
// Saves of register files (PeerRegisterFiles.cpp): a new file's storage name
// and the copy or merge its keys ask for checked ("" when it may go ahead);
// once the row is stored, the items copied or merged (the table messages of
// the merged files deleted). Document templates and add-ons carry file
// operations; the sample template's file is put into the store at start.
std::string PrepareRegisterFileSave(TPeerServer::Impl& impl, const json& env, json& row);
json CompleteRegisterFileSave(TPeerServer::Impl& impl, const json& row);
bool CarriesFileOperations(const json& row);
void LoadSampleDocumentFiles(TPeerServer& server);
// Password changes of user saves (PeerUsers.cpp): the old passwords checked
// before anything is stored (0, or 401 and why), the accounts brought in line
// with the stored user rows afterwards.
int CheckUserPasswordOperations(TPeerServer::Impl& impl, const json& env, std::string& why);
void ApplyUserAccounts(TPeerServer::Impl& impl, const json& env, const json& tables);
// The salted key under which an account keeps its password's MD5 (PeerLogin.cpp).
std::string PeerMd5Key(const std::string& md5);

struct TPeerServer::Impl {
  explicit Impl(const TPeerOptions& options) : Opt(options), OwnServer(MakeServer(options)), Server(*OwnServer) {}
  // A TLS server when the options name a certificate, else a plain one.
  static std::unique_ptr<httplib::Server> MakeServer(const TPeerOptions& o) {
    if (o.CertFile.empty()) return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(o.CertFile.c_str(), o.KeyFile.c_str());
  }
  TPeerOptions Opt;
  std::unique_ptr<httplib::Server> OwnServer;
  httplib::Server& Server;
  std::thread Thread;
  sqlite3* Db = nullptr;
  std::mutex DbMutex;
  int64_t Stamp = 0;  // under DbMutex: the last stamp given, in Unix milliseconds
  ShaAesKey Key{};
  std::unique_ptr<TJwtS3512> Verifier;  // under Mutex

  std::mutex Mutex;  // faults, jobs, requests
  TFault Fault = TFault::None;
  int FaultCount = 0;
  int DelayMs = 0;
  int CannedStatus = 200;
  std::string CannedBody;
  std::vector<TPeerRequest> Log;
  int JobPolls = 0;
  std::vector<std::string> JobPartials;
  std::string JobFinal = "Ok";
  TPeerServer::TJobAnswer JobAnswer = TPeerServer::TJobAnswer::Computed;
  int JobAnswerCount = 0;
  std::map<std::string, TJob> Jobs;
  int NextJob = 1;
  // Faults by request function (under Mutex): the HTTP status (0: answered
  // as usual), the pause before the answer and how many requests still get
  // it (-1: all).
  struct TFunctionFault {
    int Status = 0;
    int Count = 0;
    int DelayMs = 0;
  };
  std::map<std::string, TFunctionFault> FunctionFaults;
  // The poison-centre dossier job (PeerPcn.cpp), under Mutex.
  TPeerPcnPlan PcnPlan;
  std::vector<json> PcnBodies;
  // Customers whose writes are checked (under Mutex): the tables each may edit.
  std::map<std::string, std::set<std::string>> WriteRules;

  // The fault a request function is to get, none when Status and DelayMs are 0 (takes one).
  TFunctionFault TakeFunctionFault(const std::string& function) {
    std::lock_guard g(Mutex);
    auto it = FunctionFaults.find(function);
    if (it == FunctionFaults.end() || it->second.Count == 0) return {};
    if (it->second.Count > 0) --it->second.Count;
    return it->second;
  }

  // Why a customer may not write a row ("" when it may): rows of the
  // reference data (schema "ulvek" or an id below the customers' range) and
  // rows of tables the customer may not edit.
  // The substance catalogue's reference entries and their information rows
  // are refused to every customer, with or without a rule.
  std::string WriteRefusal(const std::string& lic, const json& row) {
    std::lock_guard g(Mutex);
    if (!row.is_object() || !row.contains("t") || !row["t"].is_string()) return {};
    const std::string table = LowerASCII(row["t"].get<std::string>());
    const std::string schema = row.contains("s") && row["s"].is_string() ? row["s"].get<std::string>() : "";
    const int64_t id = row.contains("id") && row["id"].is_number_integer() ? row["id"].get<int64_t>() : 0;
    if ((table == "eccs" || table == "eccsinfo") && !lic.empty() && lic != ReferenceSchema &&
        schema == ReferenceSchema && id > 0)
      return "reference rows are read-only";
    auto rule = WriteRules.find(lic);
    if (rule == WriteRules.end()) return {};
    if (schema == ReferenceSchema || (id > 0 && id < FirstCustomerRowId)) return "reference rows are read-only";
    if (!rule->second.count(table)) return "table " + table + " may not be edited";
    return {};
  }

  std::mutex StopMutex;
  std::condition_variable StopCv;
  bool Stopping = false;

  size_t* HugeBytes = nullptr;

  // Further request kinds (the path after "api/", without the slash), served
  // by their own files. The handler gets the decoded body and the bearer
  // token's claims, writes the whole response and sets its status.
  struct TCall {
    const httplib::Request& Req;
    httplib::Response& Res;
    const std::string& Body;
    const json& Claims;
    TPeerRequest& Entry;
  };
  std::map<std::string, std::function<void(TCall&)>> Kinds;
  // Further functions of the request kinds "db" and "script" (also when run
  // as jobs): the handler gets the request envelope and returns the answer.
  std::map<std::string, std::function<json(const json& env)>> Functions;

  // The file store: key typ + "/" + lic + "/" + name.
  mutable std::mutex FilesMutex;
  std::map<std::string, std::string> Files;
  static std::string FileKey(const std::string& typ, const std::string& lic, const std::string& name) {
    return typ + "/" + lic + "/" + name;
  }
  // With a database file the file store is kept in it as well, through a
  // connection of its own, so that the store's lock never waits for DbMutex.
  sqlite3* FilesDb = nullptr;
  void OpenFileStore(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &FilesDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("peer file store cannot be opened");
    sqlite3_busy_timeout(FilesDb, 10000);
    char* err = nullptr;
    if (sqlite3_exec(FilesDb,
                     "pragma synchronous=normal;"
                     "create table if not exists files(key text primary key, content blob not null)",
                     nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error("peer sql: " + m);
    }
    std::lock_guard g(FilesMutex);
    Stmt s(FilesDb, "select key, content from files");
    while (s.Step()) Files[s.Text(0)] = s.Text(1);
  }
  // Writes a changed entry of the file store through to the database file
  // (under FilesMutex); an entry no longer in the store is removed there.
  void KeepFile(const std::string& key) {
    if (!FilesDb) return;
    auto it = Files.find(key);
    if (it == Files.end()) {
      Stmt del(FilesDb, "delete from files where key=?1");
      del.Bind(1, key).Step();
      return;
    }
    Stmt put(FilesDb, "insert or replace into files(key, content) values(?1, ?2)");
    put.Bind(1, key);
    sqlite3_bind_blob(put.Handle(), 2, it->second.data(), static_cast<int>(it->second.size()), SQLITE_STATIC);
    put.Step();
  }
  // Faults of uploads and downloads (PeerFiles.cpp), under FilesMutex.
  int UploadWrongCrc = 0;        // part echoes with a wrong "crc" still to send
  int UploadWrongCrcAll = 0;     // answers with a wrong "crcall" still to send
  int UploadConflicts = 0;       // upload requests still to answer 409
  size_t DeflateMinSize = 1024;  // downloads of this size or more are deflated

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(Db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error("peer sql: " + m);
    }
  }

  // The stamp of a change (under DbMutex): the time in Unix milliseconds, and
  // always above the last one, so that two changes in one millisecond (or a
  // clock set back) still come in order.
  int64_t NextStamp() {
    Stamp = std::max(Stamp + 1, UnixMillisNow());
    return Stamp;
  }

  // Stores one row with the given stamp (under DbMutex).
  void StoreRow(const std::string& table, const std::string& schema, int64_t id, const std::string& lang,
                const std::string& data, int64_t state, int64_t stamp, const std::string& indexChar, int64_t indexInt) {
    Stmt put(Db,
             "insert or replace into rows(tbl,schema,id,lang,data,state,lmd,indexchar,indexint) "
             "values(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    put.Bind(1, LowerASCII(table))
        .Bind(2, schema)
        .Bind(3, id)
        .Bind(4, lang)
        .Bind(5, data)
        .Bind(6, state)
        .Bind(7, stamp)
        .Bind(8, indexChar)
        .Bind(9, indexInt);
    put.Step();
  }

  // The id of a new row (under DbMutex). Reference rows count up below the
  // customers' range; a customer's row gets the next id of the customers'
  // range of the table, over every customer, so that it never meets a
  // reference row in the client's table nor another customer's row.
  int64_t NewRowId(const std::string& table, const std::string& schema) {
    if (schema == ReferenceSchema) {
      Stmt m(Db, "select coalesce(max(id),0)+1 from rows where tbl=?1 and schema=?2 and id<?3");
      m.Bind(1, table).Bind(2, schema).Bind(3, FirstCustomerRowId);
      m.Step();
      if (m.Int(0) >= FirstCustomerRowId) throw std::runtime_error("no reference id left");
      return m.Int(0);
    }
    Stmt m(Db, "select coalesce(max(id),?2-1)+1 from rows where tbl=?1 and id>=?2");
    m.Bind(1, table).Bind(2, FirstCustomerRowId);
    m.Step();
    return m.Int(0);
  }

  // Sleeps, ending early when the server stops.
  void Pause(int ms) {
    std::unique_lock g(StopMutex);
    StopCv.wait_for(g, std::chrono::milliseconds(ms), [&] { return Stopping; });
  }

  TFault TakeFault(int& delay) {
    std::lock_guard g(Mutex);
    delay = DelayMs;
    if (Fault == TFault::None || FaultCount == 0) return TFault::None;
    if (FaultCount > 0) --FaultCount;
    return Fault;
  }

  json RowJson(Stmt& s) const {
    json row = json::object();
    row["id"] = s.Int(0);
    row["data"] = s.Text(1);
    row["lang"] = s.Text(2);
    row["state"] = s.Int(3);
    row["lastmodifieddate"] = s.Int(4);
    row["indexchar"] = s.Text(5);
    row["indexint"] = s.Int(6);
    return row;
  }

  // An answer: the status word, the data and the server time (Unix seconds).
  json Answer(const std::string& status, json data) const {
    json a = json::object();
    a["status"] = status;
    a["data"] = std::move(data);
    a["time"] = UnixNow();
    return a;
  }

  // An error answer: "Error", the message and, in third place, the error's
  // code ("ER" and the HTTP status it goes with), which the client puts in
  // front of the message ("ER404: message unknown function x").
  json Failure(int code, const std::string& message) const {
    json a = json::object();
    a["status"] = "Error";
    a["data"] = json::array({json{{"message", message}}});
    a["code"] = "ER" + std::to_string(code);
    return a;
  }

  // "requestupdate": the rows newer than the client's stamps, per table, in
  // the request's language (rows of language "A" belong to every language;
  // an empty language or "ALL" asks for every row). A stamp of 0 asks for the
  // whole table; the request's full flag changes nothing, since the client
  // keeps the stamp of what it holds.
  json Sync(const json& list, const std::string& language) {
    json out = json::array();
    if (!list.is_array()) return out;
    const std::string lang = language == "ALL" ? std::string() : language;
    std::lock_guard g(DbMutex);
    Stmt s(Db,
           "select id,data,lang,state,lmd,indexchar,indexint from rows where tbl=?1 and schema=?2 and lmd>?3 "
           "and (?4='' or lang=?4 or lang='A') order by lmd");
    for (size_t i = 0; i + 2 < list.size(); i += 3) {
      if (!list[i].is_string() || !list[i + 1].is_string()) continue;
      const std::string schema = list[i], table = list[i + 1];
      const int64_t since = list[i + 2].is_number_integer() ? list[i + 2].get<int64_t>() : 0;
      s.Reset();
      s.Bind(1, LowerASCII(table)).Bind(2, schema).Bind(3, since).Bind(4, lang);
      json rows = json::array();
      while (s.Step()) {
        rows.push_back(RowJson(s));
      }
      if (rows.empty()) continue;
      json obj = json::object();
      obj["table"] = table;
      obj["schema"] = schema;
      obj["rows"] = std::move(rows);
      out.push_back(std::move(obj));
    }
    return out;
  }

  // "requesttabledetail": id, stamp and state of every row, per table.
  json Details(const json& list, const std::string& language) {
    json out = json::array();
    if (!list.is_array()) return out;
    const std::string lang = language == "ALL" ? std::string() : language;
    std::lock_guard g(DbMutex);
    Stmt s(Db,
           "select id,lmd,state from rows where tbl=?1 and schema=?2 and (?3='' or lang=?3 or lang='A') order by id");
    for (size_t i = 0; i + 2 < list.size(); i += 3) {
      if (!list[i].is_string() || !list[i + 1].is_string()) continue;
      const std::string schema = list[i], table = list[i + 1];
      s.Reset();
      s.Bind(1, LowerASCII(table)).Bind(2, schema).Bind(3, lang);
      json rows = json::array();
      while (s.Step()) rows.push_back(json{{"id", s.Int(0)}, {"lastmodifieddate", s.Int(1)}, {"state", s.Int(2)}});
      json obj = json::object();
      obj["table"] = table;
      obj["schema"] = schema;
      obj["rows"] = std::move(rows);
      out.push_back(std::move(obj));
    }
    return out;
  }

  // A delete that names no language (under DbMutex): the record goes in every
  // language it has. The deleted rows; none when the record has no live row.
  json DeleteRecord(const std::string& table, const std::string& schema, int64_t id) {
    std::vector<std::string> languages;
    {
      Stmt live(Db, "select lang from rows where tbl=?1 and schema=?2 and id=?3 and state<>0 order by lang");
      live.Bind(1, table).Bind(2, schema).Bind(3, id);
      while (live.Step()) languages.push_back(live.Text(0));
    }
    json rows = json::array();
    for (const std::string& lang : languages) {
      Stmt del(Db, "update rows set state=0, lmd=?5 where tbl=?1 and schema=?2 and id=?3 and lang=?4");
      del.Bind(1, table).Bind(2, schema).Bind(3, id).Bind(4, lang).Bind(5, NextStamp());
      del.Step();
      Stmt row(Db,
               "select id,data,lang,state,lmd,indexchar,indexint from rows where tbl=?1 and schema=?2 and id=?3 and "
               "lang=?4");
      row.Bind(1, table).Bind(2, schema).Bind(3, id).Bind(4, lang);
      if (row.Step()) rows.push_back(RowJson(row));
    }
    return rows;
  }

  // "updatedata": stores one row, or refuses a stale one with "Conflict".
  json UpdateData(const json& obj) {
    if (!obj.is_object() || !obj.contains("t") || !obj["t"].is_string() || !obj.contains("s") || !obj["s"].is_string())
      return Failure(400, "bad row");
    const std::string table = LowerASCII(obj["t"]), schema = obj["s"];
    const std::string lang = obj.value("lang", std::string("A"));
    int64_t id = obj.value("id", int64_t(0));
    const int64_t state = obj.value("state", int64_t(1));
    const json doc =
        obj.contains("data") && obj["data"].is_array() && !obj["data"].empty() ? obj["data"][0] : json::object();
    std::lock_guard g(DbMutex);
    if (id <= 0) id = NewRowId(table, schema);
    if (state == 0 && !obj.contains("lang"))
      if (json gone = DeleteRecord(table, schema, id); !gone.empty())
        return Answer("Ok", json::array({json{{"table", table}, {"schema", schema}, {"rows", std::move(gone)}}}));
    {
      Stmt cur(Db,
               "select id,data,lang,state,lmd,indexchar,indexint from rows where tbl=?1 and schema=?2 and id=?3 and "
               "lang=?4");
      cur.Bind(1, table).Bind(2, schema).Bind(3, id).Bind(4, lang);
      if (cur.Step() && obj.contains("lastmodifieddate") && obj["lastmodifieddate"].is_number_integer() &&
          obj["lastmodifieddate"].get<int64_t>() < cur.Int(4)) {
        return Answer("Conflict",
                      json::array({json{{"table", table}, {"schema", schema}, {"rows", json::array({RowJson(cur)})}}}));
      }
    }
    const int64_t stamp = NextStamp();
    StoreRow(table, schema, id, lang, doc.dump(), state == 0 ? 0 : 1, stamp, obj.value("indexchar", std::string()),
             obj.value("indexint", int64_t(0)));
    json row = json::object();
    row["id"] = id;
    row["data"] = doc.dump();
    row["lang"] = lang;
    row["state"] = state == 0 ? 0 : 1;
    row["lastmodifieddate"] = stamp;
    row["indexchar"] = obj.value("indexchar", std::string());
    row["indexint"] = obj.value("indexint", int64_t(0));
    return Answer("Ok", json::array({json{{"table", table}, {"schema", schema}, {"rows", json::array({row})}}}));
  }

  // "updatedata" with the rows of one record side by side (one per
  // language): each stored in turn, a new record under one new id; the
  // first refusal answers for all.
  json UpdateRows(const json& env) {
    if (!env.contains("data") || !env["data"].is_array() || env["data"].empty()) return UpdateData(json());
    const std::string lic = env.contains("lic") ? LicText(env["lic"]) : std::string();
    bool items = false;
    for (const json& row : env["data"]) {
      if (const std::string why = WriteRefusal(lic, row); !why.empty()) return Failure(403, why);
      if (const std::string why = ItemSaveRefusal(*this, env, row); !why.empty()) return Failure(403, why);
      items = items || CarriesFileOperations(row) ||
              (row.is_object() && row.contains("t") && row["t"].is_string() && row.contains("s") &&
               row["s"].is_string() && IsItemTable(*this, row["s"], LowerASCII(row["t"])));
    }
    if (items) {
      std::string why;
      if (const int status = ApplyItemFileOperations(*this, env, why); status != 0) return Failure(status, why);
    }
    {
      std::string why;
      if (const int status = CheckUserPasswordOperations(*this, env, why); status != 0) return Failure(status, why);
    }
    json tables = json::array();
    int64_t newId = 0;
    for (json row : env["data"]) {
      if (const std::string why = PrepareRegisterFileSave(*this, env, row); !why.empty()) return Failure(403, why);
      const bool isNew = row.is_object() && row.value("id", int64_t(0)) <= 0;
      if (isNew && newId > 0) row["id"] = newId;
      if (items && !isNew) MergeStoredItem(*this, row);
      json a = UpdateData(row);
      if (a["status"] != "Ok") return a;
      if (isNew && newId == 0) newId = a["data"][0]["rows"][0]["id"].get<int64_t>();
      for (auto& t : a["data"]) tables.push_back(std::move(t));
      for (auto& t : CompleteRegisterFileSave(*this, row)) tables.push_back(std::move(t));
    }
    ApplyUserAccounts(*this, env, tables);
    return Answer("Ok", std::move(tables));
  }

  json Run(const std::string& function, const json& env) {
    if (auto f = Functions.find(function); f != Functions.end()) return f->second(env);
    const json data = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
    if (function == "requestupdate") return Answer("Ok", Sync(data, env.value("lang", std::string())));
    if (function == "requesttabledetail") return Answer("Ok", Details(data, env.value("lang", std::string())));
    if (function == "updatedata") return UpdateRows(env);
    // the central server names its states in words longer than four letters
    if (function == "test") return Answer("Ok", json{{"http", "Connected"}, {"db", "Connected"}});
    if (function == "service") {
      json r = json::object();
      r["status"] = "Ok";
      r["result"] = data.is_object() && data.contains("p1") ? data["p1"] : json("");
      return Answer("Ok", r);
    }
    return Failure(404, "unknown function " + function);
  }

  // Whether an "updatedata" deletes a row of the legislation register.
  static bool DeletesLegislation(const std::string& function, const json& env) {
    if (function != "updatedata" || !env.contains("data") || !env["data"].is_array()) return false;
    for (const json& row : env["data"])
      if (row.is_object() && row.contains("t") && row["t"].is_string() &&
          LowerASCII(row["t"].get<std::string>()) == "legislativa" && row.contains("state") && row["state"] == 0)
        return true;
    return false;
  }

  json CreateJob(const std::string& function, const json& env) {
    TJob job;
    std::string oid, finalState;
    auto answer = TPeerServer::TJobAnswer::Computed;
    {
      std::lock_guard g(Mutex);
      job.PollsLeft = JobPolls;
      job.Partials = JobPartials;
      finalState = JobFinal;
      oid = "J" + std::to_string(NextJob++);
      if (JobAnswerCount != 0) {
        answer = JobAnswer;
        if (JobAnswerCount > 0) --JobAnswerCount;
      }
    }
    // the central server removes a legislation document in the background:
    // its delete answers after a poll at least
    if (job.PollsLeft == 0 && job.Partials.empty() && DeletesLegislation(function, env)) job.PollsLeft = 1;
    json run = Run(function, env);
    if (run.value("status", std::string()) == "Ok" && answer == TPeerServer::TJobAnswer::Short)
      run["data"] = json{{"status", "Pending"}};
    else if (run.value("status", std::string()) == "Ok" && answer == TPeerServer::TJobAnswer::StatusError)
      run["data"] = json{{"status", "Error"}, {"message", "the job could not be computed"}};
    // a refused request ends the job with its own answer
    if (run.value("status", std::string()) == "Ok" && finalState != "Ok")
      run = finalState == "Error" ? Failure(500, "the job failed") : Answer(finalState, std::move(run["data"]));
    job.Final = std::move(run);
    if (job.PollsLeft == 0 && job.Partials.empty()) return job.Final;
    std::lock_guard g(Mutex);
    Jobs[oid] = std::move(job);
    return Answer("Pending", json{{"oid", oid}});
  }

  json PollJob(const json& env) {
    const json data = env.contains("data") && env["data"].is_array() && !env["data"].empty() ? env["data"][0] : json();
    const std::string oid =
        data.is_object() && data.contains("oid") && data["oid"].is_string() ? data["oid"].get<std::string>() : "";
    std::lock_guard g(Mutex);
    auto it = Jobs.find(oid);
    if (it == Jobs.end()) return Failure(404, "unknown job");
    TJob& job = it->second;
    if (job.NextPartial < job.Partials.size())
      return Answer("Partial", json{{"oid", oid}, {"Result", job.Partials[job.NextPartial++]}});
    if (job.PollsLeft > 0) {
      --job.PollsLeft;
      return Answer("Pending", json{{"oid", oid}});
    }
    json a = std::move(job.Final);
    Jobs.erase(it);
    if (a.contains("time")) a["time"] = UnixNow();
    return a;
  }

  // The answer of "api/status/".
  static json StatusDocument() {
    json d = json::object();
    d["status"] = 200;
    d["msg"] = "OK";
    return d;
  }

  // The HTTP status of a failed request: 513 for the database, 500 otherwise.
  static int FailureCode(const std::exception& e) { return dynamic_cast<const EPeerSql*>(&e) ? 513 : 500; }

  // The answer's body sent in kTrickleParts parts, each after a pause of delayMs.
  static constexpr size_t kTrickleParts = 8;
  void TrickleBody(httplib::Response& res, int delayMs) {
    if (res.body.empty()) return;
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    if (type.empty()) type = "application/json";
    const size_t part = body->size() / kTrickleParts + 1;
    res.set_content_provider(body->size(), type,
                             [this, body, part, delayMs](size_t offset, size_t length, httplib::DataSink& sink) {
                               Pause(delayMs);
                               const size_t n = std::min({length, part, body->size() - offset});
                               return sink.write(body->data() + offset, n);
                             });
  }

  void Reply(const httplib::Request& req, httplib::Response& res, const json& answer, int status = 200) {
    std::string text = answer.dump();
    const std::string accept = req.get_header_value("Accept-Encoding");
    res.status = status;
    if (Opt.ShaAes && Offers(accept, "synshaaes")) {
      res.set_header("Content-Encoding", "synshaaes");
      text = SynShaAesBodyEncode(text, Key);
    } else if (Offers(accept, "synlz") && text.size() >= 1024) {
      res.set_header("Content-Encoding", "synlz");
      text = SynLZBodyEncode(text);
    }
    res.set_content(text, "application/json; charset=UTF-8");
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    TPeerRequest entry;
    entry.Path = req.path;
    entry.ContentEncoding = req.get_header_value("Content-Encoding");
    auto record = [&](int status) {
      entry.Status = status;
      std::lock_guard g(Mutex);
      Log.push_back(entry);
    };
    int delay = 0;
    const TFault fault = TakeFault(delay);
    if (fault == TFault::Slow || fault == TFault::Hang) Pause(delay);
    // whatever the answer is, it goes out in parts
    struct TTrickle {
      Impl* Server;
      httplib::Response& Res;
      int Delay;
      bool On;
      ~TTrickle() {
        if (On) Server->TrickleBody(Res, Delay);
      }
    } trickle{this, res, delay, fault == TFault::Trickle};
    switch (fault) {
      case TFault::Drop:
        record(-1);
        res.set_content_provider(4096, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      case TFault::Status503:
        record(503);
        res.status = 503;
        res.set_content(Failure(503, "busy").dump(), "application/json");
        return;
      case TFault::Status503Empty:
        record(503);
        res.status = 503;
        return;
      case TFault::Status400:
        record(400);
        res.status = 400;
        res.set_content(Failure(400, "bad request").dump(), "application/json");
        return;
      case TFault::Status504:
        record(504);
        res.status = 504;
        return;
      case TFault::Canned: {
        std::lock_guard g(Mutex);
        entry.Status = CannedStatus;
        Log.push_back(entry);
        res.status = CannedStatus;
        res.set_content(CannedBody, "application/json");
        return;
      }
      case TFault::Garbage:
        record(200);
        res.set_content("<html>this is not an answer</html>", "text/html");
        return;
      case TFault::WrongOrder:
        record(200);
        res.set_content(R"({"data":[],"status":"Ok"})", "application/json");
        return;
      case TFault::UnknownWord:
        record(200);
        res.set_content(R"({"status":"Splendid","data":[]})", "application/json");
        return;
      case TFault::Truncated:
        record(200);
        res.set_content(R"({"status":"Ok","data":[{"table":"eccs","sch)", "application/json");
        return;
      case TFault::BadEncoding:
        record(200);
        res.set_header("Content-Encoding", "zstd-ish");
        res.set_content("\x01\x02\x03\x04", "application/json");
        return;
      case TFault::Huge: {
        record(200);
        const size_t n = *HugeBytes;
        res.set_content_provider(n, "application/json", [n](size_t offset, size_t length, httplib::DataSink& sink) {
          static const std::string chunk(64 * 1024, ' ');
          const size_t len = std::min({length, chunk.size(), n - offset});
          std::string part = chunk.substr(0, len);
          if (offset + len == n && len > 0) part.back() = '}';
          return sink.write(part.data(), part.size());
        });
        return;
      }
      default: break;
    }
    std::string kind = req.path.substr(std::min<size_t>(5, req.path.size()));  // after "/api/"
    while (!kind.empty() && kind.back() == '/') kind.pop_back();
    // the server's own check: no token, always the same document
    if (kind == "status") {
      entry.Function = "status";
      record(200);
      Reply(req, res, StatusDocument());
      return;
    }
    // the body
    std::string plain;
    bool decoded = true;
    if (entry.ContentEncoding.empty()) plain = req.body;
    else if (entry.ContentEncoding == "synlz") decoded = SynLZBodyDecode(req.body, plain);
    else if (entry.ContentEncoding == "synshaaes") decoded = SynShaAesBodyDecode(req.body, Key, plain);
    else decoded = false;
    if (!decoded) {
      record(400);
      Reply(req, res, Failure(400, "body not decoded"), 400);
      return;
    }
    // the token: signature and lifetime
    json claims = json::object();
    if (Opt.RequireToken) {
      std::string auth = req.get_header_value("Authorization");
      const std::string prefix = "bearer ";
      TJwtContent content;
      bool valid = auth.size() > prefix.size() && LowerASCII(auth.substr(0, prefix.size())) == prefix;
      if (valid) {
        // tokens travel without their header part
        const std::string token = TJwtS3512::HeaderBase64Dot() + auth.substr(prefix.size());
        std::lock_guard g(Mutex);
        valid = Verifier->Verify(token, &content) == TJwtResult::Valid;
      }
      const json& payload = content.Payload;
      if (!valid) {
        record(401);
        Reply(req, res, Failure(401, "not authorised"), 401);
        return;
      }
      if (payload.contains("sub") && payload["sub"].is_string()) entry.Subject = payload["sub"];
      if (payload.contains("lic")) entry.Lic = payload["lic"];
      claims = payload;
    }
    if (auto k = Kinds.find(kind); k != Kinds.end()) {
      TCall call{req, res, plain, claims, entry};
      try {
        k->second(call);
      } catch (const std::exception& e) {
        const int code = FailureCode(e);
        Reply(req, res, Failure(code, e.what()), code);
      }
      record(res.status);
      return;
    }
    json env = json::parse(plain, nullptr, false);
    if (!env.is_object() || !env.contains("function") || !env["function"].is_string()) {
      record(400);
      Reply(req, res, Failure(400, "no request"), 400);
      return;
    }
    entry.Function = env["function"];
    // the user the token names, for the requests that guard by him
    env.erase("$caller");
    env.erase("$callerlic");
    if (claims.contains("user") && claims["user"].is_string()) env["$caller"] = claims["user"];
    if (claims.contains("lic")) env["$callerlic"] = ClaimLic(claims);
    entry.Log = env.contains("log") && env["log"].is_number_integer() ? env["log"].get<int>() : 0;
    const TFunctionFault functionFault = TakeFunctionFault(entry.Function);
    if (functionFault.DelayMs > 0) Pause(functionFault.DelayMs);
    if (functionFault.Status == TPeerServer::kFunctionGarbage) {
      record(200);
      res.set_content("<html>this is not an answer</html>", "text/html");
      return;
    }
    if (functionFault.Status == TPeerServer::kFunctionDrop) {
      record(-1);
      res.set_content_provider(4096, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (const int status = functionFault.Status; status != 0) {
      record(status);
      Reply(req, res, Failure(status, "fault of " + entry.Function), status);
      return;
    }
    json answer;
    try {
      const bool pending = env.value("functiontyp", std::string()) == "pending";
      if (kind == "oid") answer = PollJob(env);
      else if (kind == "dboid" || pending) answer = CreateJob(entry.Function, env);
      else if (kind == "db" || kind == "test" || kind == "script") answer = Run(entry.Function, env);
      else {
        record(404);
        Reply(req, res, Failure(404, "unknown path"), 404);
        return;
      }
    } catch (const std::exception& e) {
      const int code = FailureCode(e);
      record(code);
      Reply(req, res, Failure(code, e.what()), code);
      return;
    }
    // a refusal, and a file of a save that cannot be stored, are answered with their status
    int status = 200;
    if (answer.value("status", std::string()) == "Error") {
      const std::string code = answer.value("code", std::string());
      if (code == "ER403") status = 403;
      else if (code == "ER401") status = 401;
      else if (code == "ER514" || code == "ER515") status = std::stoi(code.substr(2));
    }
    record(status);
    Reply(req, res, answer, status);
  }
};

// Uploads ("upload") and downloads ("download"): PeerFiles.cpp.
void RegisterFilesKinds(TPeerServer::Impl& impl);
// Logins (PeerLogin.cpp).
void RegisterLoginKinds(TPeerServer::Impl& impl);
// The feature requests: company look-up, translation, dossiers, imports
// and searches (PeerRequests.cpp).
void RegisterRequestsKinds(TPeerServer::Impl& impl);
// "dossierpcn" (PeerPcn.cpp).
void RegisterPcnKind(TPeerServer::Impl& impl);
// "tableimport" and "customimport" of register files (PeerImports.cpp).
void RegisterImportKinds(TPeerServer::Impl& impl);
void RegisterClassification(TPeerServer::Impl& impl);
// The change history (PeerHistory.cpp).
void RegisterHistoryKinds(TPeerServer::Impl& impl);
// Copies and moves of items between register files (PeerCopyItem.cpp).
void RegisterCopyItemKinds(TPeerServer::Impl& impl);
// The copy (or move) of one item, under the caller's hold of DbMutex; the
// table messages of the change added to tables. False when there is no such item.
bool PeerCopyOneItem(TPeerServer::Impl& impl, const std::string& source, const std::string& target,
                     const std::string& schema, int64_t id, bool addAou, bool useAou, bool move, json& tables);
// The bulk operations on items ("multioperation", PeerMultiOperation.cpp).
void RegisterMultiOperationKinds(TPeerServer::Impl& impl);
// The remote service command "ufi" (PeerUfi.cpp).
void RegisterUfiKinds(TPeerServer::Impl& impl);
// The company editor's map page and account test (PeerCompany.cpp).
void RegisterCompanyKinds(TPeerServer::Impl& impl);
// "requestdata" (PeerRequestData.cpp).
void RegisterDataKinds(TPeerServer::Impl& impl);
// "searchfiles" over the items of the register files (PeerSearchFiles.cpp).
void RegisterSearchFilesKind(TPeerServer::Impl& impl);
// "ilno", the waste identification sheet and its list (PeerIlno.cpp).
void RegisterIlnoKind(TPeerServer::Impl& impl);
// Mail through the server, kept in the peer's table "mails" (PeerMail.cpp).
void RegisterMailKinds(TPeerServer::Impl& impl);
// The legislation documents of the sample (file type "legislativa") and the
// "external" web pages under "/web/" (PeerLegislation.cpp).
void LoadSampleLegislation(TPeerServer& server);
void RegisterLegislationPages(TPeerServer::Impl& impl);
// A legislation document as downloaded: "%PEER%" becomes this server's address.
std::string LegislationDocumentAsServed(std::string content, const std::string& host);
// Puts the files named by the sample sheets' "files" into the file store
// (type "msds", PeerItems.cpp), and the sample attachments kept in the store
// (type "addon").
void LoadSampleSheetFiles(TPeerServer& server);
// Puts the sample accounts of sample/accounts.json into the peer.
void LoadSampleAccounts(TPeerServer& peer);
// Puts the sample company's logo and watermark (sample/company_pictures.json)
// into the file store (PeerCompanyPictures.cpp).
void LoadSampleCompanyPictures(TPeerServer& server);
// "chlap", the national notification XML of register-file items (PeerChes.cpp);
// registered after the feature requests, whose plain echo it replaces.
void RegisterChesKind(TPeerServer::Impl& impl);

}  // namespace ulvek::peer
