/*
 * Builds, runs and stops the HTTP server and gives a test the calls that prepare its rows, files
 * and faults. The constructor opens the SQLite database, registers the request kinds and sends the
 * routes to Impl::Handle; Start then binds the port and listens on a thread of its own. Requests
 * and the test's calls run on different threads and meet in Impl, where DbMutex covers the rows
 * and their stamps, Mutex the faults, job plans, write rules and request log, and FilesMutex the
 * file contents.
 */
#include "tests/peer/PeerServer.h"

#include "tests/peer/PeerImpl.h"

namespace ulvek::peer {

using json = nlohmann::ordered_json;

TPeerServer::TPeerServer(TPeerOptions options) : impl_(std::make_unique<Impl>(options)) {
  // Both fallbacks are settled before the verifier and the body key are made below, since these
  // are built from the final texts.
  if (impl_->Opt.SigningSecret.empty()) impl_->Opt.SigningSecret = CurrentSecrets()->TransportSigningSecret;
  if (impl_->Opt.BodyKeyText.empty()) impl_->Opt.BodyKeyText = CurrentSecrets()->ShaAesKeyText;
  impl_->Verifier =
      std::make_unique<TJwtS3512>(impl_->Opt.SigningSecret, impl_->Opt.TokenRounds,
                                  TJwtClaims{jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID},
                                  std::vector<std::string>{}, 120 * 60);
  impl_->Key = ShaAesKeyOf(impl_->Opt.BodyKeyText);
  // Impl holds the address, not the value, so a later SetHugeBytes takes effect without another
  // call. The address stays good because the server can be neither copied nor assigned.
  impl_->HugeBytes = &hugeBytes_;
  const std::string file = impl_->Opt.DatabaseFile.empty() ? ":memory:" : impl_->Opt.DatabaseFile;
  // FULLMUTEX lets several threads share this one connection. It protects single SQLite calls
  // only; DbMutex keeps a stamp and its row, or a whole transaction, together.
  if (sqlite3_open_v2(file.c_str(), &impl_->Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK)
    throw std::runtime_error("peer database cannot be opened");
  // Another connection's lock on a data file is waited for up to 10 seconds before a statement
  // fails as busy.
  sqlite3_busy_timeout(impl_->Db, 10000);
  // a data file kept between runs: a stand-in needs no flush to the disk after every change
  if (!impl_->Opt.DatabaseFile.empty()) impl_->Exec("pragma journal_mode=wal; pragma synchronous=normal;");
  // The language is part of the key, so one id can hold a row for each language. "if not exists"
  // lets a kept data file be opened again with its rows.
  impl_->Exec(
      "create table if not exists rows(tbl text not null, schema text not null, id integer not null, "
      "lang text not null, data text, state integer, lmd integer, indexchar text, indexint integer, "
      "primary key(tbl, schema, id, lang));"
      "create index if not exists rows_lmd on rows(tbl, schema, lmd);");
  if (!impl_->Opt.DatabaseFile.empty()) impl_->OpenFileStore(file);
  RegisterLoginKinds(*impl_);
  {
    // Stamps carry on from the highest one stored, so changes to a kept data file do not start
    // again from zero; an empty table gives 0. This must run before the sample rows are stored.
    Stmt s(impl_->Db, "select coalesce(max(lmd),0) from rows");
    s.Step();
    impl_->Stamp = s.Int(0);
  }
  // Deleted rows count here too, so a kept file whose "eccs" rows were all deleted is not filled
  // again.
  if (impl_->Opt.SampleData && RowCount("eccs", "ulvek", true) == 0) FillSample();
  RegisterFilesKinds(*impl_);
  RegisterRequestsKinds(*impl_);
  RegisterClassification(*impl_);
  RegisterHistoryKinds(*impl_);
  RegisterCopyItemKinds(*impl_);
  RegisterMultiOperationKinds(*impl_);
  RegisterUfiKinds(*impl_);
  RegisterCompanyKinds(*impl_);
  RegisterDataKinds(*impl_);
  RegisterSearchFilesKind(*impl_);
  RegisterIlnoKind(*impl_);
  RegisterMailKinds(*impl_);
  RegisterLegislationPages(*impl_);
  RegisterChesKind(*impl_);
  // The HTTP library frees the pool itself. A connection occupies one of the 32 workers while it
  // lasts, so delayed answers and idle keep-alive connections use them up.
  impl_->Server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  impl_->Server.set_keep_alive_max_count(1000);
  impl_->Server.set_tcp_nodelay(true);
  impl_->Server.Post(R"(/api/.*)",
                     [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
  // the status check reads the address with a plain GET
  impl_->Server.Get(R"(/api/status/?)",
                    [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
}

// Stop joins the listening thread first, so the databases are not closed under a request still
// being answered.
TPeerServer::~TPeerServer() {
  Stop();
  sqlite3_close(impl_->FilesDb);
  sqlite3_close(impl_->Db);
}

int TPeerServer::Start(int port, const std::string& host) {
  // Binding is separate from listening, so the port, also a free one picked for 0, is known before
  // the thread starts.
  if (port == 0) port_ = impl_->Server.bind_to_any_port(host);
  else port_ = impl_->Server.bind_to_port(host, port) ? port : -1;
  if (port_ <= 0) return port_ = -1;
  // Stop must come before another Start: assigning to a thread that is still joinable ends the
  // program.
  impl_->Thread = std::thread([this] { impl_->Server.listen_after_bind(); });
  // Waits up to about 5 seconds (5000 times 1 ms) for the listener, so that a caller can connect
  // or stop the server right after Start.
  for (int i = 0; i < 5000 && !impl_->Server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void TPeerServer::Stop() {
  {
    // The flag changes under the mutex, so a thread that has tested it but not yet begun to wait
    // cannot miss the wake-up.
    std::lock_guard g(impl_->StopMutex);
    impl_->Stopping = true;
  }
  // Waiting answers are woken before the join below, which would otherwise last as long as their
  // delays.
  impl_->StopCv.notify_all();
  impl_->Server.stop();
  // The joinable test allows Stop before any Start and a second Stop, such as the destructor's.
  if (impl_->Thread.joinable()) impl_->Thread.join();
}

// Of use only after a successful Start, as port_ is -1 until then.
std::string TPeerServer::URL() const {
  return std::string(impl_->Opt.CertFile.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

bool TPeerServer::Valid() const { return impl_->Server.is_valid(); }

void TPeerServer::SetCannedAnswer(int status, std::string body) {
  std::lock_guard g(impl_->Mutex);
  impl_->CannedStatus = status;
  impl_->CannedBody = std::move(body);
}

int64_t TPeerServer::PutRow(const std::string& table, const std::string& schema, int64_t id, const json& data,
                            const std::string& lang, const std::string& indexChar, int64_t indexInt) {
  // The stamp is drawn and the row stored under one lock, so no other change gets in between with
  // a later stamp.
  std::lock_guard g(impl_->DbMutex);
  const int64_t stamp = impl_->NextStamp();
  impl_->StoreRow(table, schema, id, lang, data.dump(), 1, stamp, indexChar, indexInt);
  return stamp;
}

// The row stays in the table with its data; the new stamp makes the deletion show up as a change.
// If no row matches, nothing is updated, yet a stamp is still drawn and returned.
int64_t TPeerServer::DeleteRow(const std::string& table, const std::string& schema, int64_t id,
                               const std::string& lang) {
  std::lock_guard g(impl_->DbMutex);
  const int64_t stamp = impl_->NextStamp();
  Stmt del(impl_->Db, "update rows set state=0, lmd=?5 where tbl=?1 and schema=?2 and id=?3 and lang=?4");
  del.Bind(1, LowerASCII(table)).Bind(2, schema).Bind(3, id).Bind(4, lang).Bind(5, stamp);
  del.Step();
  return stamp;
}

// Ids run upwards from firstId: 2000000 with count 3 stores 2000000 to 2000002, each with its own
// stamp and language "A". The data callback runs inside the open transaction, so it must not call
// PutRows itself.
void TPeerServer::PutRows(const std::string& table, const std::string& schema, int64_t firstId, int count,
                          const std::function<json(int64_t)>& data) {
  std::lock_guard g(impl_->DbMutex);
  impl_->Exec("begin");
  try {
    // Replacing sets state 1, so a row deleted earlier under the same key comes back. The
    // statement lives inside the try block and is therefore gone before the commit or rollback.
    Stmt put(impl_->Db,
             "insert or replace into rows(tbl,schema,id,lang,data,state,lmd,indexchar,indexint) "
             "values(?1,?2,?3,'A',?4,1,?5,'',0)");
    for (int i = 0; i < count; ++i) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      put.Reset();
      put.Bind(1, LowerASCII(table))
          .Bind(2, schema)
          .Bind(3, firstId + i)
          .Bind(4, data(firstId + i).dump())
          .Bind(5, impl_->NextStamp());
      put.Step();
    }
  } catch (...) {
    // An exception, for instance from the data callback, undoes the whole batch and then reaches
    // the caller.
    impl_->Exec("rollback");
    throw;
  }
  impl_->Exec("commit");
}

int64_t TPeerServer::RowCount(const std::string& table, const std::string& schema, bool withDeleted) {
  std::lock_guard g(impl_->DbMutex);
  Stmt s(impl_->Db, withDeleted ? "select count(*) from rows where tbl=?1 and schema=?2"
                                : "select count(*) from rows where tbl=?1 and schema=?2 and state<>0");
  s.Bind(1, LowerASCII(table)).Bind(2, schema);
  s.Step();
  return s.Int(0);
}

// Neither state nor language is filtered, so a deleted row is returned as well, and with several
// languages under one id just one row comes back. Without a match the result is a JSON null.
json TPeerServer::GetRow(const std::string& table, const std::string& schema, int64_t id) {
  std::lock_guard g(impl_->DbMutex);
  Stmt s(impl_->Db, "select id,data,lang,state,lmd,indexchar,indexint from rows where tbl=?1 and schema=?2 and id=?3");
  s.Bind(1, LowerASCII(table)).Bind(2, schema).Bind(3, id);
  return s.Step() ? impl_->RowJson(s) : json();
}

std::vector<json> TPeerServer::Rows(const std::string& table, const std::string& schema) {
  std::lock_guard g(impl_->DbMutex);
  Stmt s(impl_->Db, "select id,data,lang,state,lmd,indexchar,indexint from rows where tbl=?1 and schema=?2 order by id");
  s.Bind(1, LowerASCII(table)).Bind(2, schema);
  std::vector<json> rows;
  while (s.Step()) rows.push_back(impl_->RowJson(s));
  return rows;
}

// One fault is held at a time; a new call replaces the former one together with its count and
// delay.
void TPeerServer::SetFault(TFault fault, int count, int delayMs) {
  std::lock_guard g(impl_->Mutex);
  impl_->Fault = fault;
  impl_->FaultCount = count;
  impl_->DelayMs = delayMs;
}

void TPeerServer::SetJobPlan(int polls, std::vector<std::string> partialResults, std::string finalState) {
  std::lock_guard g(impl_->Mutex);
  impl_->JobPolls = polls;
  impl_->JobPartials = std::move(partialResults);
  impl_->JobFinal = std::move(finalState);
}

void TPeerServer::SetJobAnswer(TJobAnswer answer, int count) {
  std::lock_guard g(impl_->Mutex);
  impl_->JobAnswer = answer;
  impl_->JobAnswerCount = count;
}

// Faults and hangs share one entry per function, held as status, count and delay. After
// SetFunctionFault("updatedata", 513, 2) the entry is {513, 2, 0}; a following
// SetFunctionHang("updatedata", 30000) replaces it with {0, 1, 30000}.
void TPeerServer::SetFunctionFault(const std::string& function, int status, int count) {
  std::lock_guard g(impl_->Mutex);
  if (status == 0 || count == 0) impl_->FunctionFaults.erase(function);
  else impl_->FunctionFaults[function] = {status, count, 0};
}

// Status 0 marks an entry that only delays. Ending a hang erases the function's entry, even one
// that SetFunctionFault made.
void TPeerServer::SetFunctionHang(const std::string& function, int delayMs, int count) {
  std::lock_guard g(impl_->Mutex);
  if (delayMs <= 0 || count == 0) impl_->FunctionFaults.erase(function);
  else impl_->FunctionFaults[function] = {0, count, delayMs};
}

void TPeerServer::RestrictWrites(const std::string& lic, const std::vector<std::string>& editableTables) {
  std::lock_guard g(impl_->Mutex);
  // The entry is created even for an empty list, and a customer with an empty rule differs from
  // one without a rule. A repeated call replaces the former tables.
  auto& tables = impl_->WriteRules[lic];
  tables.clear();
  for (const auto& t : editableTables) tables.insert(LowerASCII(t));
}

std::vector<TPeerRequest> TPeerServer::Requests() const {
  std::lock_guard g(impl_->Mutex);
  // Returns a copy made under the lock, so the caller can walk through it while further requests
  // are logged.
  return impl_->Log;
}

void TPeerServer::ClearRequests() {
  std::lock_guard g(impl_->Mutex);
  impl_->Log.clear();
}

int TPeerServer::RequestCount() const {
  std::lock_guard g(impl_->Mutex);
  return static_cast<int>(impl_->Log.size());
}

void TPeerServer::PutFile(const std::string& typ, const std::string& lic, const std::string& name,
                          std::string content) {
  const std::string key = Impl::FileKey(typ, lic, name);
  std::lock_guard g(impl_->FilesMutex);
  impl_->Files[key] = std::move(content);
  // KeepFile gets only the key, so the content must already be in the map, and the lock is still
  // held.
  impl_->KeepFile(key);
}

std::optional<std::string> TPeerServer::GetFile(const std::string& typ, const std::string& lic,
                                                const std::string& name) const {
  std::lock_guard g(impl_->FilesMutex);
  auto it = impl_->Files.find(Impl::FileKey(typ, lic, name));
  if (it == impl_->Files.end()) return std::nullopt;
  return it->second;
}

}  // namespace ulvek::peer
