#pragma once
// THTTPUpdateThread: keeps the local tables in step with the central server.
// Every period it asks for the rows changed since each synchronised table's
// stamp ("requestupdate"), or for the table details ("requesttabledetail")
// during the first synchronisation, and applies the answer from its own
// thread.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "server/HTTPThread.h"

namespace ulvek {

class THTTPUpdateThread : public TDatabaseHTTPThread {
 public:
  THTTPUpdateThread(TAllData* allData, int timeoutMs, int intervalMs);
  ~THTTPUpdateThread() override;
  const char* ClassName() const override { return "THTTPUpdateThread"; }

  void SetRequestName(const RawUTF8& name);
  RawUTF8 GetRequestName() const;
  void SetInterval(int seconds);
  int GetInterval() const;
  // When not empty, only these tables are asked for, always in full.
  void SetTableFilter(std::vector<RawUTF8> tables);
  int RoundCount() const { return roundCount_.load(); }

 private:
  void PrepareRequest();
  void ApplyAnswer(TRequestState state);

  std::atomic<int> intervalSec_;
  std::atomic<int> regularMs_;  // the regular period
  std::atomic<int> roundCount_{0};
  mutable std::mutex mutex_;
  RawUTF8 requestName_ = "requestupdate";
  std::vector<RawUTF8> tableFilter_;
};

// Reads the table objects of a synchronisation answer: for each, the server
// name, the schema and the rows (read by position). Objects whose rows are
// "[]" are skipped. Throws on a malformed object.
struct TTableAnswer {
  RawUTF8 ServerName;
  RawUTF8 Schema;
  nlohmann::ordered_json Rows;
};
std::vector<TTableAnswer> ReadTableAnswers(const nlohmann::ordered_json& data);

}  // namespace ulvek
