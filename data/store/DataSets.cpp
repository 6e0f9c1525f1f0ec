/*
 * Binds an object to one SQLite table and uses it to count, delete and date that table's rows and
 * to keep the grids that show them. Init takes the names and flags from the registry; after that,
 * statements go through DB(), with EnsureTable creating the table where a method needs it. Schemas
 * and dates come in two slots: index 0 for reference rows, index 1 for customer rows, and in
 * tables holding both, FirstLocalID is the first customer id. A register table learns its id late,
 * so it is built unbound and calls Init itself. mutex_ guards the two slots, gridMutex_ the grid
 * list.
 */
#include "data/store/DataSets.h"

#include <sqlite3.h>

#include <QString>
#include <nlohmann/json.hpp>

#include "data/base/LogDropped.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/Database.h"
#include "data/store/GridBinding.h"

namespace ulvek {
namespace {
// Raised once for each TTableData that took a register table and lowered by its destructor; item
// lists are not counted.
std::atomic<int> gOpenRegisterTables{0};
const std::string kReferenceSchema = "ulvek";
}  // namespace

// The comparison is case-sensitive: "id" matches, "ID" does not.
bool IsRowColumnName(std::string_view n) {
  return n == "id" || n == "data" || n == "lang" || n == "state" || n == "lastmodifieddate" || n == "indexchar" ||
         n == "indexint" || n == "rowid";
}

// Names that pass can be put into SQL text without quoting tricks: no quote, space, dot or
// non-ASCII letter gets through. A leading digit does pass, so "1a" is accepted.
bool IsSafeSQLName(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// ---------------------------------------------------------------------------

TBasicData::TBasicData(TAllData* allData, bool createTables, LoadData table)
    : AllData(allData), State(allData ? allData->State : nullptr), createTables_(createTables) {
  Init(table);
}

// May run a second time: with ldNone it only sets Table and RowCount and returns, which leaves the
// object unbound until a derived class calls it with a real id.
void TBasicData::Init(LoadData table) {
  Table = table;
  RowCount = 0;
  if (!State || table == ldNone) return;
  const TTableRegistryEntry& e = State->Registry[table];
  RecordClass = e.RecordClass;
  Flags = e.Flags;
  if (!RecordClass) return;
  // Without either flag slot 1 stays empty, both schema and date.
  if (HasFlag(rfLocalRows | rfCustomerSchema)) {
    schema_[1] = State->GetCustomerId();
    lastModified_[1] = "0";
  }
  schema_[0] = kReferenceSchema;
  lastModified_[0] = "0";
  State->EnsureDatabase();
  TableName = RecordClass->TableName;
  ServerName = TableName;
  initialised_ = true;
  if (createTables_) EnsureTable();
}

TBasicData::~TBasicData() = default;

// The atomic read-modify-write keeps changes that other threads make to other bits at the same
// time.
void TBasicData::SetFlag(uint16_t f, bool on) {
  if (on) Flags.fetch_or(f);
  else Flags.fetch_and(static_cast<uint16_t>(~f));
}

TSqlDatabase& TBasicData::DB() const { return State->EnsureDatabase(); }

void TBasicData::EnsureTable() {
  if (!RecordClass) return;
  // a table is known only in the database it was made in: the cache save
  // drops tables and frees the database, and a new one holds no tables
  if (State->Database() && tableGeneration_.load(std::memory_order_acquire) == State->DatabaseGeneration()) return;
  TSqlDatabase& db = DB();
  // Held over check and creation, so two threads cannot both find the table missing and both
  // create it.
  auto lock = db.Lock();
  if (!db.TableExists(RecordClass->SqlName)) db.ExecuteScript(CreateTableSQL(*RecordClass));
  tableGeneration_.store(State->DatabaseGeneration(), std::memory_order_release);
}

RawUTF8 TBasicData::GetSchema(int index) const {
  std::lock_guard g(mutex_);
  return (index == 0 || index == 1) ? schema_[index] : RawUTF8{};
}
void TBasicData::SetSchema(int index, const RawUTF8& value) {
  std::lock_guard g(mutex_);
  if (index == 0 || index == 1) schema_[index] = value;
}
RawUTF8 TBasicData::GetLastModifieddate(int index) const {
  std::lock_guard g(mutex_);
  return (index == 0 || index == 1) ? lastModified_[index] : RawUTF8{};
}

// The query runs before mutex_ is taken, so readers of the slots never wait for the database. On
// an empty table Max gives NULL, Scalar gives no value, and the date ends up as "0", the same as
// after an SQL error.
void TBasicData::SetLastModifiedDate(int index, const RawUTF8& value) {
  if (index != 0 && index != 1) return;
  RawUTF8 v = value;
  if (v.empty()) {
    std::string sql =
        "SELECT Max(lastmodifieddate) from " + TableName + (index == 0 ? " where ID < ?" : " where ID >= ?");
    try {
      EnsureTable();
      v = DB().Scalar(sql, {FirstLocalID}).value_or("");
    } catch (const ESqlError&) {
      v.clear();
    }
    if (v.empty()) v = "0";
  }
  std::lock_guard g(mutex_);
  lastModified_[index] = v;
}

RawUTF8 TBasicData::GetLastModifieddateS(const RawUTF8& scheme) const {
  return GetLastModifieddate(scheme == kReferenceSchema ? 0 : 1);
}
void TBasicData::SetLastModifiedDateS(const RawUTF8& scheme, const RawUTF8& value) {
  SetLastModifiedDate(scheme == kReferenceSchema ? 0 : 1, value);
}

// With rfLocalRows alone, id FirstLocalID - 1 belongs to schema 0 and FirstLocalID to schema 1.
// With rfCustomerSchema the id does not matter.
RawUTF8 TBasicData::GetRowSchema(int64_t id) const {
  if (HasFlag(rfCustomerSchema) || (HasFlag(rfLocalRows) && id >= FirstLocalID)) return GetSchema(1);
  return GetSchema(0);
}

// The text comes from the array "v" of the translator row "userlist": item 0 for reference ids,
// item 1 for customer ids. A missing translator, a short array or an SQL error gives an empty
// text.
QString TBasicData::RowOriginText(int64_t id) const {
  if (!AllData) return {};
  auto translator = AllData->GetShared(ldTranslator);
  if (!translator) return {};
  try {
    auto r = translator->Select({"n"}, "", qfLimit1, {"v"}, {"userlist"});
    auto items = r->GetJSONToArray(1, "v");
    size_t i = id < FirstLocalID ? 0 : 1;
    if (i < items.size()) return QString::fromStdString(items[i]);
  } catch (const ESqlError&) {
  }
  return {};
}

// No row, a NULL and an SQL error all come back as the empty string, so a caller cannot tell them
// apart.
RawUTF8 TBasicData::ExecuteScalar(const std::string& sql, const TSqlParams& params) const {
  try {
    return DB().Scalar(sql, params).value_or("");
  } catch (const ESqlError&) {
    return {};
  }
}

// Catches everything, since besides SQL errors std::stoll throws on text that is not a number.
int64_t TBasicData::GetLastRowID() const {
  try {
    auto v = DB().Scalar("select rowid from " + TableName + " order by rowid desc limit 1");
    return v ? std::stoll(*v) : 0;
  } catch (...) {
    LogDroppedException("last row id of " + TableName);
    return 0;
  }
}

int64_t TBasicData::UpdateRowCount() {
  try {
    EnsureTable();
    auto v = DB().Scalar("select count(*) from " + TableName);
    RowCount = v ? std::stoll(*v) : 0;
  } catch (...) {
    LogDroppedException("row count of " + TableName);
    RowCount = 0;
  }
  return RowCount;
}

// Only the last path goes through UpdateRowCount and so refreshes RowCount; the count below
// FirstLocalID leaves it alone, as it covers just part of the table.
int64_t TBasicData::ReferenceRowCount() {
  if (HasFlag(rfCustomerSchema)) return 0;
  if (HasFlag(rfLocalRows)) {
    try {
      EnsureTable();
      auto v = DB().Scalar("select count(*) from " + TableName + " where id < ?", {FirstLocalID});
      return v ? std::stoll(*v) : 0;
    } catch (...) {
      LogDroppedException("reference row count of " + TableName);
      return 0;
    }
  }
  return UpdateRowCount();
}

bool TBasicData::DeleteAll() {
  try {
    EnsureTable();
    TSqlDatabase& db = DB();
    // Ties both statements together: if either throws, the destructor rolls back and the rows
    // stay.
    TSqlTransaction tx(db);
    db.Execute("delete from " + TableName);  // every row, also where a ROWID column shadows rowid
    // Restarts the numbering of AUTOINCREMENT ids. This comparison respects case, hence SqlName
    // and not the lower-case TableName.
    db.Execute("UPDATE SQLITE_SEQUENCE SET SEQ=0 WHERE NAME=?", {RecordClass->SqlName});
    tx.Commit();
  } catch (const ESqlError& e) {
    LogDroppedException(std::string("DeleteAll ") + TableName + ": " + e.what());
  }
  const bool empty = UpdateRowCount() == 0;
  // Sent after the transaction object is gone and RowCount is fresh, so receivers neither run
  // under its lock nor read the old count. It is sent after a failed delete too.
  if (AllData) emit AllData->Notices.TableReloaded(Table);
  return empty;
}

bool TBasicData::DeleteCustomerRows() { return DeleteWhere("rowid >= ?", {FirstLocalID}); }

bool TBasicData::DeleteRow(int64_t id) {
  return DeleteWhere(std::string(IsMultiLang() ? "rowid" : "id") + " = ?", {id});
}

// True means the statement ran, even if no row matched. RowCount is not touched; call
// UpdateRowCount where it matters. The condition becomes part of the SQL text, so values belong in
// params.
bool TBasicData::DeleteWhere(const std::string& condition, const TSqlParams& params) {
  try {
    EnsureTable();
    DB().Execute("delete from " + TableName + " where " + condition, params);
    return true;
  } catch (const ESqlError&) {
    return false;
  }
}

void TBasicData::NotifyRemoteUpdate(uint8_t kind, const TUpdateRecord& update) {
  if (IGridBinding* grid = CurrentGrid()) grid->RemoteUpdate(kind, update);
}

void TBasicData::SetFieldTypes(TSQLUlvekTableDB& r) const {
  using F = TFieldType;
  auto set = [&](std::initializer_list<const char*> names, F type) {
    for (const char* n : names) r.SetFieldType(n, type);
  };
  switch (Table) {
    case ldAdr: set({"un", "lq1", "lq2", "cbz"}, F::Text); break;
    case ldTIS: set({"tel", "fax"}, F::Text); break;
    case ldIATA:
    case ldIMDG: set({"un"}, F::Text); break;
    case ldILNO: set({"code"}, F::Text); break;
    case ldEccs: set({"r", "t"}, F::Text); break;
    case ldMSDS:
      set({"nazev_prod", "producer_id", "kategorie", "files", "format", "typ", "ov"}, F::Text);
      set({"datum_expirace"}, F::Date);
      break;
    case ldMSDSTemplateText: set({"t", "msdstkey", "lng"}, F::Text); break;
    case ldAouI: set({"rsp_ks", "skl_ks", "prmn_ks", "rsp", "skl", "prmn"}, F::Float); break;
    case ldMSDSI:
      set({"filetyp", "typmsds"}, F::Integer);
      set({"revize"}, F::Float);
      set({"datum_bl"}, F::Date);
      break;
    case ldMSDSTransfer: set({"keyname", "valuename", "key", "value"}, F::Text); break;
    case ldClassI:
      set({"cl", "h"}, F::Text);
      set({"m"}, F::Integer);
      set({"sllow", "slhigh"}, F::Float);
      break;
    case ldMSDSTemplateTextSC: set({"key"}, F::Text); break;
    case ldMSDSMixture:
      set({"bl"}, F::Text);
      set({"content"}, F::Float);
      break;
    case ldStorageClass: set({"class"}, F::Text); break;
    case ldGHSHP: set({"veta"}, F::Text); break;
    case ldChangeLog: set({"log", "user", "ido", "o"}, F::Text); break;
    case ldFiles:
      set({"name"}, F::Text8);
      set({"no"}, F::Integer);
      break;
    case ldStorage: set({"typ"}, F::Text); break;
    case ldWebTitle: set({"title", "tel", "mail"}, F::Text); break;
    default:
      // Register tables have no fixed list here; their types come from ColumnTypes, so LoadColumns
      // must have run first.
      if (IsRegisterTable(Table)) {
        for (const auto& [name, type] : ColumnTypes) r.SetFieldType(name, type);
        r.SetFieldType("voc", F::Float);
      }
  }
}

// ---------------------------------------------------------------------------

TVisualData::TVisualData(TAllData* allData, bool createTables, LoadData table)
    : TBasicData(allData, createTables, table) {}

// ldNone makes the base constructor's Init return early; the derived class must call Init once it
// knows its table.
TVisualData::TVisualData(TAllData* allData, bool createTables) : TBasicData(allData, createTables, ldNone) {}

TVisualData::~TVisualData() {
  std::lock_guard g(gridMutex_);
  // Releases the newest grid first, the reverse of AddGrid. gridMutex_ is held meanwhile and is
  // not recursive, so a grid's destructor must not call back into the grid methods here.
  while (!grids_.empty()) {
    try {
      grids_.pop_back();
    } catch (...) {
      LogDroppedException("releasing a grid of " + TableName);
    }
  }
}

void TVisualData::AddGrid(std::unique_ptr<IGridBinding> grid) {
  std::lock_guard g(gridMutex_);
  grids_.push_back(std::move(grid));
}

// The data set keeps ownership: the pointer is good only until that grid is removed.
IGridBinding* TVisualData::CurrentGrid() const {
  std::lock_guard g(gridMutex_);
  return grids_.empty() ? nullptr : grids_.back().get();
}

void TVisualData::RemoveCurrentGrid() {
  std::lock_guard g(gridMutex_);
  if (!grids_.empty()) {
    try {
      grids_.pop_back();
    } catch (...) {
      LogDroppedException("releasing a grid of " + TableName);
    }
  }
}

// With grids A, B, C added in this order, C gives B and A gives null, as does a grid not in the
// list. A null argument asks for the newest one.
IGridBinding* TVisualData::PreviousGrid(IGridBinding* grid) const {
  std::lock_guard g(gridMutex_);
  if (!grid) return grids_.empty() ? nullptr : grids_.back().get();
  for (size_t i = 1; i < grids_.size(); ++i)
    if (grids_[i].get() == grid) return grids_[i - 1].get();
  return nullptr;
}

size_t TVisualData::GridCount() const {
  std::lock_guard g(gridMutex_);
  return grids_.size();
}

// ---------------------------------------------------------------------------

TTableData::TTableData(TAllData* allData, bool createTables, int64_t fileID, LoadData table)
    : TVisualData(allData, createTables) {
  FileID = fileID;
  // Each early return from here on leaves the object unbound, so the creator has to check
  // Initialised().
  if (!allData || !State) return;
  bool aouList = IsAouList(table);
  if (!aouList && table != ldtable0) return;
  if (!aouList && gOpenRegisterTables.load() >= MaxRegisterTables) return;
  auto files = allData->GetShared(ldFiles);
  if (!files) return;
  std::unique_ptr<TSQLUlvekTableDB> row;
  try {
    row = files->SelectByID({"name", "filename", "no"}, 0, fileID);
  } catch (const ESqlError&) {
    return;
  }
  if (!row || !row->HasRows()) return;
  LoadData id = table;
  if (!aouList) {
    id = ldtable49;
    // Takes the lowest id that has no object: with ldtable0 and ldtable1 in use, the new table
    // gets the one after them.
    for (int t = ldtable0; t <= ldtable49; ++t)
      if (!allData->GetObject(t)) {
        id = static_cast<LoadData>(t);
        break;
      }
  }
  Init(id);
  if (!initialised_) return;
  Name = QString::fromUtf8(row->GetU(1, "name").data(), static_cast<qsizetype>(row->GetU(1, "name").size()));
  // Must follow Init, which sets ServerName to the table name and would overwrite this one.
  ServerName = std::string(row->GetU(1, "filename"));
  Number = row->GetAsInt64(1, row->FieldIndex("no"));
  if (aouList) {
    ServerName += "_aoulist";
  } else {
    // Counted only after every early return has been passed; counted_ makes the destructor take
    // back exactly what was added.
    gOpenRegisterTables.fetch_add(1);
    counted_ = true;
  }
  // Set regardless of the flags, whereas Init fills slot 1 only for tables flagged for customer
  // rows.
  SetSchema(1, State->GetCustomerId());
  LoadColumns();
}

TTableData::~TTableData() {
  if (counted_) {
    int v = gOpenRegisterTables.load();
    // A failed exchange reloads v, so the loop retries with the current count and stops at 0
    // instead of going negative.
    while (v > 0 && !gOpenRegisterTables.compare_exchange_weak(v, v - 1)) {
    }
  }
  ViewFlags.clear();
}

int TTableData::OpenRegisterTables() { return gOpenRegisterTables.load(); }

}  // namespace ulvek
