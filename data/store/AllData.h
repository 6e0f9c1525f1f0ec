#pragma once
// TAllData: the registry of data sets, by table id, server name and position
// (AllData.cpp), with its own rows and requests: request envelopes, translator
// look-ups, local settings rows (AllDataRows.cpp).
//
// Data sets are created and removed on the main thread; other threads look
// them up with GetShared, which keeps a data set alive while they use it even
// when the main thread removes it meanwhile. GetObject by id is lock-free.

#include <QObject>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/store/DataNotices.h"
#include "data/store/DataSets.h"
#include "platform/Seams.h"

namespace ulvek {

class tState;

class TAllData {
 public:
  TAllData(QObject* owner, tState* state);
  ~TAllData();
  TAllData(const TAllData&) = delete;
  TAllData& operator=(const TAllData&) = delete;

  tState* State = nullptr;
  QObject* Owner = nullptr;
  std::atomic<bool> Modified{false};
  std::atomic<bool> CreateTables{false};

  // Creates the data set of a table id; returns its table id or 0.
  LoadData CreateObject(LoadData table, int64_t fileID = 0);
  // The data set of a table id (main thread), nullptr when there is none.
  TBasicData* GetObject(int table) const {
    if (table < 0 || table >= LoadDataCount) return nullptr;
    return byTable_[table].load(std::memory_order_acquire);
  }
  TBasicData* GetObject(std::string_view serverName) const;
  TBasicData* GetObjectAt(int position) const;
  std::shared_ptr<TBasicData> GetShared(int table) const;
  std::shared_ptr<TBasicData> GetShared(std::string_view serverName) const;
  int IndexOf(int table) const;
  TBasicData* FindObject(std::string_view serverName) const;
  int Count() const;
  bool RemoveObject(LoadData table);
  bool DropTable(int position);
  void MarkForUpdate();

  // Fills a table with the rows of a central-server request ("requestdata").
  // Connected by the central-server client; without it every request fails.
  std::function<bool(LoadData target, const RawUTF8& request, const nlohmann::ordered_json& data,
                     const RawUTF8& language)>
      RequestIntoTable;

  // --- translations and local settings rows ---
  // The translator rows ("n", "t", "h", "t2", "h2") of the keys in a language
  // (empty = the current one); nullptr for no keys. Another language is
  // loaded into EXTTRANSLATE first; when that fails the result is empty.
  std::unique_ptr<TSQLUlvekTableDB> GetTranslations(const TTexts& keys, uint16_t flags = 0,
                                                    const RawUTF8& language = {});
  // Makes a table hold the rows of a language ("requestupdate" of
  // [schema, tableName, 0]); true when it does.
  bool EnsureLanguage(const RawUTF8& language, const RawUTF8& schema, LoadData table, const RawUTF8& tableName);
  // Stores a document as the LOCALINI row of a name (replacing it).
  void SetLocalIni(const nlohmann::ordered_json& value, const RawUTF8& name);
  // Writes named values into the LOCALINI row of a name when any differs
  // (index -1: compare all, else only fieldNames[index]); true when the row
  // did not exist.
  bool SetLocalIniFields(const RawUTF8& name, const TTexts& fieldNames,
                         const std::vector<nlohmann::ordered_json>& values, int index = -1);
  // The document of the LOCALINI row of a name; null when there is none.
  nlohmann::ordered_json GetLocalIni(const RawUTF8& name);

  // Reloads the column definitions of every data set but TABLEINFO.
  void LoadColumns();

  // Rows merged, tables reloaded, the connection's state, settings written.
  TDataNotices Notices;

  // Set (once, never cleared) while the global update thread is closing:
  // merges into tables without rfKeepOnStop are then rolled back. Until the
  // update thread exists, whoever stops the program sets it here.
  std::atomic<bool> UpdateThreadClosing{false};

  // The screen shown by the main window's screen manager (0 home, 1 settings,
  // 2 register files, others), from IScreenSource; -1 without a screen manager.
  int CurrentScreen() const;

  // Merges the rows of one table of a central-server answer, found by its
  // server name: the incremental merge when the table holds rows, else the
  // plain load. An unknown name stores nothing and reports every row as
  // skipped; false then.
  bool MergeTableAnswer(std::string_view serverName, std::string_view rows, int64_t& maxDate,
                        TUpdateRecordArray& updates);

  // --- request envelope and synchronisation table lists ---
  // The envelope of a request; its data stays the placeholder "[%]" for SetRequestData.
  RawUTF8 FormatRequest(const RawUTF8& function, const RawUTF8& language = {}, int64_t log = 0) const;
  // The envelope of a synchronisation request whose data is the table list.
  RawUTF8 FormatTableRequest(const RawUTF8& language, int64_t log, const RawUTF8& schemaFilter = {},
                             const RawUTF8& function = "requestupdate") const;
  // The "requestupdate" table list of the marked tables named in tables and in
  // tables2 (an empty list names all): the list alone, or its envelope.
  RawUTF8 FormatUpdateRequest(const std::vector<RawUTF8>& tables, bool onlyList, const RawUTF8& language = {},
                              const std::vector<RawUTF8>& tables2 = {}) const;
  // Puts the request data (JSON text) in place of an envelope's placeholder.
  static RawUTF8 SetRequestData(const RawUTF8& envelope, std::string_view data);

 private:
  void RebuildIndexes();  // with mutex_ held
  nlohmann::ordered_json SyncTableList(const RawUTF8& function, const RawUTF8& schemaFilter,
                                       const std::vector<RawUTF8>& tables, const std::vector<RawUTF8>& tables2) const;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<TBasicData>> list_;
  std::array<int, LoadDataCount> index_;
  std::array<std::atomic<TBasicData*>, LoadDataCount> byTable_;
  std::unordered_map<std::string, int> nameIndex_;  // lower-case server name
};

// The screen that the main window's screen manager shows; request threads
// read it while the main window changes it.
class IScreenSource {
 public:
  static constexpr const char* kSeamName = "ScreenSource";
  class TNull;
  virtual ~IScreenSource() = default;
  virtual int CurrentScreen() = 0;
};
class IScreenSource::TNull final : public IScreenSource {
 public:
  int CurrentScreen() override;  // -1
};

// The data-set registry of the running data module; nullptr without one.
TAllData* GetAllData();
void SetAllData(TAllData* allData);

// --- reading the running registry's tables without failing ---
// The data set of a table in the running registry; nullptr without one.
std::shared_ptr<TBasicData> RegistryDataSet(LoadData table);
// The rows of a query; nullptr when there is no registry, the query fails
// or it answers no rows.
std::unique_ptr<TSQLUlvekTableDB> QuietSelect(LoadData table, const TTexts& fields, const std::string& sql,
                                              uint16_t flags, const TTexts& columns, const TTexts& values);
std::unique_ptr<TSQLUlvekTableDB> QuietSelectInLanguage(LoadData table, const TTexts& fields, uint16_t flags,
                                                        const TTexts& columns, const TTexts& values,
                                                        const RawUTF8& language = {}, const RawUTF8& schema = {});
std::unique_ptr<TSQLUlvekTableDB> QuietSelectByID(LoadData table, const TTexts& columns, int64_t id);

}  // namespace ulvek
