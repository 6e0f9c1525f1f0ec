#pragma once
// The data sets: one object per table in use. TBasicData knows its table's
// names, flags, schemas and last-modified dates, counts and deletes rows and
// runs queries; TVisualData adds the grids that show it; TTableData serves
// the tables of an opened register file; TFileData the settings table.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "data/store/ColViewItems.h"
#include "data/store/FilterRecords.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "data/store/UpdateRecord.h"

namespace ulvek {

class TAllData;
class tState;
class TSqlDatabase;
class IGridBinding;
struct TColumnsInfo;  // the grid column definitions of a table, filled by LoadColumns

// Query flags.
enum TQueryFlag : uint16_t {
  qfLike = 0x0001,
  qfIDsOnly = 0x0002,
  qfOrderBy = 0x0004,
  // The SQL text is the whole condition part. Only the program's own code may
  // pass such a text: never a value from a row, a file or a request.
  qfRawSQL = 0x0008,
  qfIn = 0x0010,  // each value is an SQL list such as (1,2) or ('a','b'); its items are bound
  qfOr = 0x0020,
  qfNot = 0x0040,
  qfReferenceRows = 0x0080,
  qfCustomerRows = 0x0100,
  qfTypedValues = 0x0200,
  qfAliasesFromSQL = 0x0400,
  qfNoCase = 0x0800,
  qfWinNoCase = 0x1000,
  qfLimit1 = 0x2000,
  qfRowIdAsID = 0x4000,
};

// A statement with its bound parameters.
struct TBuiltQuery {
  std::string SQL;
  TSqlParams Params;
};

// True for the eight row column names ("id", "data", "lang", "state",
// "lastmodifieddate", "indexchar", "indexint", "rowid").
bool IsRowColumnName(std::string_view name);
// True for a name usable as a JSON key or column in a statement: [A-Za-z0-9_]+.
bool IsSafeSQLName(std::string_view name);

class TBasicData {
 public:
  TBasicData(TAllData* allData, bool createTables, LoadData table);
  virtual ~TBasicData();
  TBasicData(const TBasicData&) = delete;
  TBasicData& operator=(const TBasicData&) = delete;

  TAllData* AllData = nullptr;
  tState* State = nullptr;
  std::atomic<int64_t> RowCount{0};
  LoadData Table = ldNone;
  std::atomic<uint16_t> Flags{0};
  RawUTF8 TableName;   // lower case, used in statements
  RawUTF8 ServerName;  // towards the central server and the name index
  const TRecordClass* RecordClass = nullptr;
  std::shared_ptr<TColumnsInfo> Columns;
  RawUTF8 IndexCharKey;  // the JSON key copied into IndexChar
  RawUTF8 IndexIntKey;   // the JSON key copied into IndexInt
  // Column types of register tables, from their column definitions.
  std::vector<std::pair<std::string, TFieldType>> ColumnTypes;
  RawUTF8 LoadedLanguage;

  bool Initialised() const { return initialised_; }
  bool HasFlag(uint16_t f) const { return (Flags.load() & f) != 0; }
  void SetFlag(uint16_t f, bool on);
  bool IsMultiLang() const { return RecordClass && RecordClass->MultiLang; }
  TSqlDatabase& DB() const;

  RawUTF8 GetSchema(int index) const;
  void SetSchema(int index, const RawUTF8& value);
  RawUTF8 GetLastModifieddate(int index) const;
  // With a value stores it; with an empty one recomputes it from the table.
  void SetLastModifiedDate(int index, const RawUTF8& value = {});
  RawUTF8 GetLastModifieddateS(const RawUTF8& scheme) const;
  void SetLastModifiedDateS(const RawUTF8& scheme, const RawUTF8& value = {});
  RawUTF8 GetRowSchema(int64_t id) const;
  QString RowOriginText(int64_t id) const;

  RawUTF8 ExecuteScalar(const std::string& sql, const TSqlParams& params = {}) const;
  int64_t GetLastRowID() const;
  int64_t UpdateRowCount();
  int64_t ReferenceRowCount();
  bool DeleteAll();
  bool DeleteCustomerRows();
  bool DeleteRow(int64_t id);
  // Deletes the rows matching a condition written by the program (never data).
  bool DeleteWhere(const std::string& condition, const TSqlParams& params = {});
  void EnsureTable();
  LoadData PairedAouList() const { return static_cast<LoadData>(Table + 50); }
  void NotifyRemoteUpdate(uint8_t kind, const TUpdateRecord& update);
  // Builds Columns from the table's definition rows, with IndexCharKey,
  // IndexIntKey and, for register tables, ColumnTypes.
  void LoadColumns();
  virtual IGridBinding* CurrentGrid() const { return nullptr; }

  // --- queries ---
  // The SQL expression of a field name: a row column, the index columns, or JsonGet.
  std::string ColumnSQL(std::string_view name) const;
  TBuiltQuery BuildSelect(const TTexts& fields, const std::string& sql, uint16_t flags, const TTexts& columns,
                          const TTexts& values) const;
  std::unique_ptr<TSQLUlvekTableDB> Select(const TTexts& fields, const std::string& sql, uint16_t flags,
                                           const TTexts& columns, const TTexts& values);
  std::unique_ptr<TSQLUlvekTableDB> SelectByID(const TTexts& columns, uint16_t flags, int64_t id);
  std::unique_ptr<TSQLUlvekTableDB> SelectIDs(const TTexts& fields, uint16_t flags, const TTexts& values);
  std::unique_ptr<TSQLUlvekTableDB> SelectByN(const TTexts& keys, const RawUTF8& language, const RawUTF8& column);
  std::unique_ptr<TSQLUlvekTableDB> SelectInLanguage(const TTexts& fields, bool forceLocal, const RawUTF8& serverTable,
                                                     const RawUTF8& schema, const RawUTF8& language,
                                                     const std::string& sql, uint16_t flags, const TTexts& columns,
                                                     const TTexts& values);
  // The condition text of a "requestdata" request (evaluated by the central server).
  std::string ServerCondition(const TTexts& fields, const std::string& sql, uint16_t flags, const TTexts& values) const;
  // Types the columns of a result by this data set's table.
  void SetFieldTypes(TSQLUlvekTableDB& result) const;

  // --- row merge and local writes (RowMerge.cpp) ---
  // Writes a JSON table of rows (array of row objects or compact form) in one
  // transaction, one update record per row in row order; maxDate is raised to
  // the highest stamp seen. Unreadable rows are skipped (kind 3, id 0). False
  // when the text is no JSON table (nothing changes) or the call was rolled
  // back because the update thread is closing.
  bool ApplyUpdates(std::string_view rows, int64_t& maxDate, TUpdateRecordArray& updates, bool mergeMode = false);
  bool MergeUpdates(std::string_view rows, int64_t& maxDate, TUpdateRecordArray& updates);
  // Writes documents as rows 1..n in a language; true when every one was stored.
  bool FillFromArray(const std::vector<RawUTF8>& documents, bool emptyFirst, const RawUTF8& language);
  // Aligns the table with the server's list of its row ids, stamps and states
  // for one schema (the reference schema when empty).
  bool ReconcileRows(std::string_view details, const RawUTF8& schema = {});

 protected:
  bool initialised_ = false;
  void Init(LoadData table);

 private:
  mutable std::mutex mutex_;  // schemas and dates
  // The database (by its generation) in which the table is known to exist; 0: none.
  std::atomic<uint64_t> tableGeneration_{0};
  RawUTF8 schema_[2];
  RawUTF8 lastModified_[2];
  bool createTables_ = false;
};

class TVisualData : public TBasicData {
 public:
  TVisualData(TAllData* allData, bool createTables, LoadData table);
  ~TVisualData() override;

  void AddGrid(std::unique_ptr<IGridBinding> grid);
  IGridBinding* CurrentGrid() const override;
  void RemoveCurrentGrid();
  IGridBinding* PreviousGrid(IGridBinding* grid) const;
  size_t GridCount() const;

  LoadData HistoryOf = ldNone;
  // The filter conditions of the grids (main thread).
  TFilterRecords Filters;
  // The view columns the grids show (grid column i is view column i).
  TColViewItems ViewColumns;
  // Progress of a filter run: node index and root node count.
  std::function<void(int index, int count)> OnFilterProgress;

 protected:
  TVisualData(TAllData* allData, bool createTables);  // for kinds that pick their table later

 private:
  mutable std::mutex gridMutex_;
  std::vector<std::unique_ptr<IGridBinding>> grids_;
};

class TTableData : public TVisualData {
 public:
  // table is ldtable0 (the next free register table) or the ldaou id of an item list.
  TTableData(TAllData* allData, bool createTables, int64_t fileID, LoadData table);
  ~TTableData() override;

  int64_t FileID = 0;
  QString Name;
  int64_t Number = 0;
  std::vector<bool> ViewFlags;  // kept for the register-file views

  static int OpenRegisterTables();

 private:
  bool counted_ = false;
};

// The settings table, mirrored from the scrambled settings file ulvek.ini
// (read from the program's folder when it lies there, else from IniPath).
class TFileData : public TBasicData {
 public:
  TFileData(TAllData* allData, bool createTables, LoadData table);
  QString FileName;
  QString Folder;
  // Where an unreadable or invalid settings file was kept aside; empty when none was.
  QString BadFileKeptAs;
  // What was wrong with the settings file that was not used (names no value); empty when none was.
  QString BadFileReason;
  // True when the file could be read by other users and was restricted to its owner.
  bool Restricted = false;

  // Reads the file into row 1 (the defaults when it is missing or invalid);
  // true when it held a valid document.
  bool LoadIni();
  // Replaces row 1 by a document.
  void WriteIniRow(const nlohmann::ordered_json& document);
  // Writes row 1 to the file (first taking the state's settings when asked);
  // false when nothing was written. Nothing is written while keys.json is
  // refused: the file would carry the built-in keys and server address.
  bool SaveIni(bool fromState);
  // The default settings document.
  static nlohmann::ordered_json DefaultDocument();
};

}  // namespace ulvek
