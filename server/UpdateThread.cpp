/*
 * Polls the server for table changes and brings them into the local data. Before each request
 * PrepareRequest sets the polling period and builds the body; after an answer ApplyAnswer has
 * ReadTableAnswers split it into tables and applies them one by one. The table filter and request
 * name are shared with other callers under mutex_.
 */
#include "server/UpdateThread.h"

#include <stdexcept>

#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/text/JsonDepth.h"

namespace ulvek {

// Members are read by position (table name, schema, rows), whatever their keys. This relies on
// ordered_json keeping the sent order. One malformed table throws and discards the whole list.
std::vector<TTableAnswer> ReadTableAnswers(const nlohmann::ordered_json& data) {
  std::vector<TTableAnswer> out;
  if (data.is_null()) return out;
  const nlohmann::ordered_json* items = &data;
  nlohmann::ordered_json single;
  if (data.is_object()) {
    single = nlohmann::ordered_json::array({data});
    items = &single;
  }
  if (!items->is_array()) throw std::runtime_error("answer data is not a list of tables");
  for (const auto& obj : *items) {
    if (!obj.is_object() || obj.size() < 3) throw std::runtime_error("table object without three members");
    auto it = obj.begin();
    TTableAnswer t;
    if (!it->is_string()) throw std::runtime_error("table name is not a text");
    t.ServerName = it->get<std::string>();
    ++it;
    if (!it->is_string()) throw std::runtime_error("schema is not a text");
    t.Schema = it->get<std::string>();
    ++it;
    if (it->is_string()) {
      // rows sent as a JSON text
      t.Rows = ParseJson<nlohmann::ordered_json>(it->get<std::string>());
    } else {
      t.Rows = *it;
    }
    // A table without rows is dropped, so it never reaches ApplyAnswer.
    if (t.Rows.is_array() && t.Rows.empty()) continue;
    if (!t.Rows.is_array()) throw std::runtime_error("rows are not a list");
    out.push_back(std::move(t));
  }
  return out;
}

THTTPUpdateThread::THTTPUpdateThread(TAllData* allData, int timeoutMs, int intervalMs)
    : TDatabaseHTTPThread(allData, timeoutMs, intervalMs), intervalSec_(intervalMs / 1000), regularMs_(intervalMs) {
  FullRequest = 0;
  ReportsConnection = true;
  SetSubject("requestupdate");
  SetOnBeforeRequest([this](THTTPThread&) { PrepareRequest(); });
  SetOnAnswer([this](RawUTF8&, TRequestState& state) { ApplyAnswer(state); });
}

// The handlers capture this, so the worker is stopped before the members they use are destroyed.
THTTPUpdateThread::~THTTPUpdateThread() { StopWorker(); }

void THTTPUpdateThread::SetRequestName(const RawUTF8& name) {
  {
    std::lock_guard g(mutex_);
    requestName_ = name;
  }
  // Called after the lock is released, so mutex_ is not held during the call.
  SetSubject(name);
}

RawUTF8 THTTPUpdateThread::GetRequestName() const {
  std::lock_guard g(mutex_);
  return requestName_;
}

void THTTPUpdateThread::SetInterval(int seconds) {
  if (seconds == intervalSec_.load()) return;
  intervalSec_ = seconds;
  regularMs_ = seconds * 1000;
  SetPeriod(seconds * 1000);
}

// Gives the period in force, so 2 during the faster polling after a 503; a negative period gives
// -1.
int THTTPUpdateThread::GetInterval() const { return GetPeriod() < 0 ? -1 : GetPeriod() / 1000; }

void THTTPUpdateThread::SetTableFilter(std::vector<RawUTF8> tables) {
  std::lock_guard g(mutex_);
  tableFilter_ = std::move(tables);
}

void THTTPUpdateThread::PrepareRequest() {
  // after a 503 the server is asked again every 2 seconds
  const int wanted = GetHTTPStatus() == 503 ? 2000 : regularMs_.load();
  // A negative period is left as it is.
  if (GetPeriod() != wanted && GetPeriod() >= 0) SetPeriod(wanted);
  const int round = roundCount_.fetch_add(1);
  // everything on the first and every twentieth cycle; a triggered cycle too
  // asks only for what changed since each table's stamp (a resync resets one)
  FullRequest = round % 20 == 0 ? 1 : 0;
  std::vector<RawUTF8> filter;
  RawUTF8 name;
  {
    std::lock_guard g(mutex_);
    filter = tableFilter_;
    name = requestName_;
  }
  if (!AllData) return;
  if (!filter.empty()) StoreBody(AllData->FormatUpdateRequest(filter, false));
  else StoreBody(AllData->FormatTableRequest({}, FullRequest.load(), {}, name));
}

void THTTPUpdateThread::ApplyAnswer(TRequestState state) {
  if (!IsEnabled() || state != rsOk) return;
  // an answer under a failed status is no synchronisation, whatever it says
  if (const int status = GetHTTPStatus(); status < 200 || status >= 400) return;
  const bool details = GetRequestName() == "requesttabledetail";
  // The whole answer is parsed first, so a malformed one changes no table.
  const auto tables = ReadTableAnswers(AnswerData());
  for (const auto& t : tables) {
    try {
      if (details) {
        std::lock_guard g(ApplyMutex());
        // Checked again for each table under the lock, so closing stops the remaining ones.
        if (Closing || !AllData) continue;
        if (auto ds = AllData->GetShared(t.ServerName)) ds->ReconcileRows(t.Rows.dump(), t.Schema);
      } else {
        ApplyTableAnswer(t.Rows, t.Schema, t.ServerName, true);
      }
    } catch (const std::exception& e) {
      // Adds schema and table to the message and ends the loop; tables applied earlier stay
      // applied.
      throw std::runtime_error(std::string(ClassName()) + " FExecute Synchronize(UpdateData) " + t.Schema + " " +
                               t.ServerName + ": " + e.what());
    }
  }
}

}  // namespace ulvek
