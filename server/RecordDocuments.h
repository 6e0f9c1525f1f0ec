#pragma once
// TJSONData: the one record an editor works on, as one JSON document per
// language (or one for all languages). A new record starts from its table's
// template; an existing one is loaded from the local table or, for all its
// languages, from the central server. Saves and deletions go out through the
// set's own request thread ("updatedata"), which tells the editor's window
// with WM_RECORD_SAVED; tables flagged local-only are written straight into
// the local table.
//
// A set is used from the main thread only; its thread applies nothing until
// the editor calls ApplyServerResult.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "data/base/UlvekException.h"
#include "data/base/UlvekTypes.h"
#include "data/store/UpdateRecord.h"
#include "data/text/JsonUtils.h"
#include "platform/Messages.h"
#include "server/RequestState.h"

namespace ulvek {

class TAllData;
class TBasicData;
class THTTPStaticThread;

// The operation waiting for its answer.
enum TJSONDataPending : uint8_t { jpNone = 0, jpSave = 2, jpDelete = 3 };

class TJSONData : public QObject {
 public:
  // owner: the editor (frees the set with itself, or none); name: the
  // language list of per-language records; id: -1 for a new record.
  TJSONData(QObject* owner, const RawUTF8& name, TMessageTargetPtr notifyWindow, bool perLanguage, int64_t id,
            TBasicData* dataSet, const RawUTF8& schema = {});
  // A set of the documents of a JSON document or array (a comma before the
  // closing bracket is allowed); empty documents are dropped. No thread and
  // no data set. Owned by owner, else by the caller.
  static TJSONData* CreateFromJSON(QObject* owner, const RawUTF8& text);
  ~TJSONData() override;
  TJSONData(const TJSONData&) = delete;
  TJSONData& operator=(const TJSONData&) = delete;

  static constexpr const char* ClassName = "TJSONData";

  QString OwnerName;  // the owner's name, or "nil"
  TBasicData* DataSet = nullptr;
  TAllData* AllData = nullptr;
  RawUTF8 Schema;
  int64_t ID = -1;
  bool NewRecord = false;
  bool PerLanguage = false;
  bool MultiLanguage = false;
  RawUTF8 Name;
  RawUTF8 Template;
  TJSONDataRecords Records;
  bool Valid = false;
  // 0, a request state set here (1: the central server was unreachable), or
  // the result of LoadRecords (1 server part failed, 2 no row, 8 bad row).
  uint8_t State = 0;
  uint8_t Pending = jpNone;
  bool Quiet = false;  // errors are logged, not shown
  std::shared_ptr<THTTPStaticThread> Thread;
  int HttpStatus = 200;
  RawUTF8 Payload;  // the rows of the last save or deletion
  RawUTF8 Files;    // the file operations sent along (a JSON array, or empty)
  // The file operations to send with the next save (UploadsToJSON), empty for none.
  RawUTF8 UploadsJSON;
  std::vector<int64_t> ReturnedIDs;
  // The rows a successful save or deletion changed.
  TUpdateRecordArray ChangedRows;

  // --- records ---
  int Count() const { return static_cast<int>(Records.size()); }
  bool IsSingleRecord() const { return Records.size() < 2; }
  int IndexOfLanguage(const RawUTF8& language) const;
  // The document of a record; an empty object outside the set.
  nlohmann::ordered_json GetObject(int index) const;
  void SetObject(int index, const nlohmann::ordered_json& document);
  // The record of a language when the set is multi-language, else the only one.
  nlohmann::ordered_json GetObjectL(const RawUTF8& language) const;
  void SetObjectL(const RawUTF8& language, const nlohmann::ordered_json& document);
  void SetValue(int index, const RawUTF8& key, const nlohmann::ordered_json& value);

  void SetNewRecord(bool flag);
  void SetNotifyHandle(TMessageTargetPtr window);
  TMessageTargetPtr NotifyHandle() const;
  // Puts another request thread (such as a THTTPPendingThread) in place of
  // the set's thread, registered with the set as owner.
  void SetThread(std::shared_ptr<THTTPStaticThread> thread);

  // --- saving ---
  // Save or delete the record: true when it was written (local-only tables),
  // answered Ok (wait), or handed to the thread (no wait; the window hears
  // WM_RECORD_SAVED, or WM_PENDING_CALLBACK from a pending thread, which
  // also reports a refused job there). Errors are logged and, unless Quiet,
  // shown; the answer is then false.
  bool Update(bool wait);
  bool Delete(bool wait);
  TRequestState GetRequestState() const;
  int GetHttpStatus();
  // Throws EUlvekException for a failed last request; clears Pending and State.
  void CheckHttpResult();
  // The same for a window that heard of the end of a request: a failure is
  // logged and shown. The request's HTTP status (503: no connection).
  int ShowHttpFailure();
  // Applies the answer of a successful save or deletion to the local tables
  // and keeps the ids it returned.
  void ApplyServerResult();
  void CancelUpdate();

  // --- steps, public for the editors and tests ---
  // The first free number of a new record ("<#next>").
  RawUTF8 NextNumber() const;
  // Loads the stored record: 0 done, 1 the server part failed, 2 no row, 8 a bad row.
  uint8_t LoadRecords();
  // Builds Payload (and Files) for a save (2) or a deletion (3); Pending := kind.
  void BuildRows(uint8_t kind);

 private:
  explicit TJSONData(QObject* owner);
  void Init(TMessageTargetPtr notifyWindow);
  bool Send(uint8_t kind, bool wait);
  void ReplacePlaceholders(nlohmann::ordered_json& value, RawUTF8& next) const;
  QStringList TableTexts() const;
  // Logs the exception and shows it unless Quiet (and show is asked).
  void Report(EUlvekException& e, bool show = true) const;
  EUlvekException Error(const QStringList& parts, TError code) const;
  void RegisterThread();
  void ReleaseThread();

  TMessageTargetPtr notifyWindow_;
  std::vector<nlohmann::ordered_json> rows_;  // the row objects of Payload (server tables)
};

}  // namespace ulvek
