/*
 * Keeps the data sets in one list and finds them by table id, server name or position. The list
 * holds the owning references, while the id, name and lock-free tables are derived from it, so
 * CreateObject and DropTable rebuild them under the mutex after changing the list. Longer work,
 * such as creating or dropping SQL tables, runs outside the mutex on copied shared pointers. The
 * free functions reach a registry through one global pointer and answer null when there is none.
 */
#include "data/store/AllData.h"

#include "data/base/LogDropped.h"
#include "data/base/SeamLog.h"
#include "data/settings/State.h"
#include "data/store/Database.h"
#include "data/text/JsonTable.h"
#include "platform/Seams.h"

namespace ulvek {
namespace {
// Does not own the registry. It is atomic because threads may read it while SetAllData or the
// destructor changes it.
std::atomic<TAllData*> gAllData{nullptr};

// A table name as an SQL name: in double quotes, a quote in it doubled.
std::string QuotedSqlName(const std::string& name) {
  std::string quoted = "\"";
  // The name a"b comes out as "a""b"; undoubled, the inner quote would end the name early.
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}
}  // namespace

TAllData::TAllData(QObject* owner, tState* state) : State(state), Owner(owner) {
  // Position 0 is a valid place in the list, so an absent table has to be -1.
  index_.fill(-1);
  for (auto& p : byTable_) p.store(nullptr);
}

TAllData::~TAllData() {
  std::vector<std::shared_ptr<TBasicData>> list;
  {
    // The registry is emptied under the lock, but the data sets are released after it. One that
    // calls back into the registry while being destroyed then finds nothing and does not block on
    // the mutex.
    std::lock_guard g(mutex_);
    nameIndex_.clear();
    list.swap(list_);
    index_.fill(-1);
    for (auto& p : byTable_) p.store(nullptr);
  }
  for (auto& ds : list) {
    try {
      ds.reset();
    } catch (...) {
      LogDroppedException("releasing the data sets");
      break;
    }
  }
  // Another registry may have been set meanwhile; its pointer must stay.
  if (gAllData.load() == this) gAllData = nullptr;
}

// Builds the data set for the registry entry's kind and enters it under the data set's own table
// id. A data set that is not initialised or not tied to this registry is refused with ldNone. A
// second one for the same table takes over the old position, so the count and the other positions
// do not change.
LoadData TAllData::CreateObject(LoadData table, int64_t fileID) {
  if (!State || static_cast<int>(table) <= 0 || static_cast<int>(table) >= LoadDataCount) return ldNone;
  const TTableRegistryEntry& e = State->Registry[table];
  if (!e.RecordClass) return ldNone;
  bool create = CreateTables.load();
  std::shared_ptr<TBasicData> ds;
  switch (e.Kind) {
    case dkVisual: ds = std::make_shared<TVisualData>(this, create, table); break;
    case dkBasic: ds = std::make_shared<TBasicData>(this, create, table); break;
    case dkFile: ds = std::make_shared<TFileData>(this, true, table); break;
    case dkTable: ds = std::make_shared<TTableData>(this, create, fileID, table); break;
    default: return ldNone;
  }
  if (!ds || !ds->Initialised() || ds->AllData != this) return ldNone;
  if (create) {
    // like the ORM, create every missing table of the data sets known so far
    std::vector<std::shared_ptr<TBasicData>> all;
    {
      std::lock_guard g(mutex_);
      all = list_;
    }
    // The new data set is not in the list yet; it received the create flag in its constructor.
    for (auto& other : all) other->EnsureTable();
  }
  std::lock_guard g(mutex_);
  if (index_[ds->Table] >= 0) {
    // a second data set for the same table replaces the first in the index
    list_[index_[ds->Table]] = ds;
  } else {
    list_.push_back(ds);
  }
  RebuildIndexes();
  return ds->Table;
}

// The name is matched without regard to ASCII case. The raw pointer does not keep the data set
// alive.
TBasicData* TAllData::GetObject(std::string_view serverName) const {
  std::lock_guard g(mutex_);
  auto it = nameIndex_.find(LowerCaseASCII(serverName));
  if (it == nameIndex_.end() || it->second < 0) return nullptr;
  return list_[it->second].get();
}

TBasicData* TAllData::GetObjectAt(int position) const {
  std::lock_guard g(mutex_);
  if (position < 0 || position >= static_cast<int>(list_.size())) return nullptr;
  return list_[position].get();
}

std::shared_ptr<TBasicData> TAllData::GetShared(int table) const {
  if (table < 0 || table >= LoadDataCount) return nullptr;
  std::lock_guard g(mutex_);
  int p = index_[table];
  return p < 0 ? nullptr : list_[p];
}

std::shared_ptr<TBasicData> TAllData::GetShared(std::string_view serverName) const {
  std::lock_guard g(mutex_);
  auto it = nameIndex_.find(LowerCaseASCII(serverName));
  if (it == nameIndex_.end() || it->second < 0) return nullptr;
  return list_[it->second];
}

int TAllData::IndexOf(int table) const {
  if (table < 0 || table >= LoadDataCount) return -1;
  std::lock_guard g(mutex_);
  return index_[table];
}

// Unlike GetObject, this compares names exactly and scans the list: "Item" does not find "item".
TBasicData* TAllData::FindObject(std::string_view serverName) const {
  std::lock_guard g(mutex_);
  for (const auto& ds : list_)
    if (ds->ServerName == serverName) return ds.get();
  return nullptr;
}

int TAllData::Count() const {
  std::lock_guard g(mutex_);
  return static_cast<int>(list_.size());
}

int TAllData::CurrentScreen() const { return TSeam<IScreenSource>::Get()->CurrentScreen(); }

int IScreenSource::TNull::CurrentScreen() {
  LogSeamNotConnected(kSeamName);
  return -1;
}

// A table without a data set counts as removed already. The rows are deleted before the drop, and
// the position is looked up only afterwards.
bool TAllData::RemoveObject(LoadData table) {
  auto ds = GetShared(table);
  if (!ds) return true;
  ds->DeleteAll();
  return DropTable(IndexOf(table));
}

// Tells whether the SQL table is gone, which is separate from unregistering: the data set leaves
// the list even if its table remains. True also comes back for a position outside the list and
// where no drop is attempted, as for rfReference data sets or without a database.
bool TAllData::DropTable(int position) {
  std::shared_ptr<TBasicData> ds;
  {
    std::lock_guard g(mutex_);
    if (position < 0 || position >= static_cast<int>(list_.size())) return true;
    ds = list_[position];
  }
  bool dropped = true;
  // the table of the data set's id in the program's registry, whatever the
  // data set carries
  const TRecordClass* table =
      ds->Table > 0 && ds->Table < LoadDataCount ? TableRegistry()[ds->Table].RecordClass : nullptr;
  if (!ds->HasFlag(rfReference) && State && State->Database() && table) {
    TSqlDatabase& db = *State->Database();
    auto lock = db.Lock();
    try {
      db.ClearStatementCache();
      db.Execute("DROP TABLE " + QuotedSqlName(table->SqlName));
    } catch (const ESqlError&) {
    }
    try {
      // The existence check decides the result, not the outcome of the DROP statement, whose SQL
      // errors are swallowed above.
      dropped = !db.TableExists(table->SqlName);
    } catch (const ESqlError&) {
      dropped = true;
    }
    db.ClearStatementCache();
  }
  {
    std::lock_guard g(mutex_);
    // Searches by pointer, because positions may have shifted while the mutex was free.
    auto it = std::find(list_.begin(), list_.end(), ds);
    if (it != list_.end()) list_.erase(it);
    RebuildIndexes();
  }
  ds.reset();  // freed here unless another thread still holds it
  return dropped;
}

// Marks the data sets that have a schema in either of their two slots. SyncTableList lists only
// marked ones, so this has to run before a table request is built. Data sets with rfNoSync or an
// existing mark are left alone, and an empty modification date becomes "0".
void TAllData::MarkForUpdate() {
  std::vector<std::shared_ptr<TBasicData>> all;
  {
    std::lock_guard g(mutex_);
    all = list_;
  }
  for (auto& ds : all) {
    if (ds->HasFlag(rfNoSync) || ds->HasFlag(rfSyncMarked)) continue;
    bool marked = false;
    for (int i = 0; i < 2; ++i) {
      if (ds->GetSchema(i).empty()) continue;
      if (ds->GetLastModifieddate(i).empty()) ds->SetLastModifiedDate(i, "0");
      marked = true;
    }
    if (marked) ds->SetFlag(rfSyncMarked, true);
  }
}

// Recomputes the positions from scratch, since removing an entry shifts those behind it: with
// tables 3 and 7 at positions 0 and 1, dropping table 3 moves 7 to 0. If two server names differ
// only in case, the later entry wins the name.
void TAllData::RebuildIndexes() {
  // Lock-free readers of byTable_ never see a gap for a table that stays.
  std::array<TBasicData*, LoadDataCount> next{};
  index_.fill(-1);
  nameIndex_.clear();
  for (size_t i = 0; i < list_.size(); ++i) {
    const auto& ds = list_[i];
    index_[ds->Table] = static_cast<int>(i);
    next[ds->Table] = ds.get();
    nameIndex_[LowerCaseASCII(ds->ServerName)] = static_cast<int>(i);
  }
  // The release store pairs with the acquire load in GetObject by id, so a thread that sees the
  // pointer also sees the finished object.
  for (int t = 0; t < LoadDataCount; ++t)
    if (byTable_[t].load(std::memory_order_relaxed) != next[t]) byTable_[t].store(next[t], std::memory_order_release);
}

TAllData* GetAllData() { return gAllData.load(); }
void SetAllData(TAllData* allData) { gAllData = allData; }

std::shared_ptr<TBasicData> RegistryDataSet(LoadData table) {
  TAllData* all = GetAllData();
  return all ? all->GetShared(table) : nullptr;
}

namespace {
template <class Query>
std::unique_ptr<TSQLUlvekTableDB> RowsOrNothing(LoadData table, Query query) {
  // This reference keeps the data set alive until the query returns, even if it is removed from
  // the registry meanwhile.
  auto ds = RegistryDataSet(table);
  if (!ds) return nullptr;
  try {
    auto rows = query(*ds);
    return rows && rows->HasRows() ? std::move(rows) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}
}  // namespace

std::unique_ptr<TSQLUlvekTableDB> QuietSelect(LoadData table, const TTexts& fields, const std::string& sql,
                                              uint16_t flags, const TTexts& columns, const TTexts& values) {
  return RowsOrNothing(table, [&](TBasicData& ds) { return ds.Select(fields, sql, flags, columns, values); });
}

std::unique_ptr<TSQLUlvekTableDB> QuietSelectInLanguage(LoadData table, const TTexts& fields, uint16_t flags,
                                                        const TTexts& columns, const TTexts& values,
                                                        const RawUTF8& language, const RawUTF8& schema) {
  return RowsOrNothing(table, [&](TBasicData& ds) {
    return ds.SelectInLanguage(fields, false, "", schema, language, "", flags, columns, values);
  });
}

std::unique_ptr<TSQLUlvekTableDB> QuietSelectByID(LoadData table, const TTexts& columns, int64_t id) {
  return RowsOrNothing(table, [&](TBasicData& ds) { return ds.SelectByID(columns, 0, id); });
}

void TAllData::LoadColumns() {
  std::vector<std::shared_ptr<TBasicData>> all;
  {
    std::lock_guard g(mutex_);
    all = list_;
  }
  for (auto& ds : all)
    if (ds->Table != ldTableInfo) ds->LoadColumns();
}

bool TAllData::MergeTableAnswer(std::string_view serverName, std::string_view rows, int64_t& maxDate,
                                TUpdateRecordArray& updates) {
  // For an unknown name, a readable answer of 3 rows yields 3 ukNoChange entries with id 0, while
  // an unreadable one leaves the array empty. The caller's maxDate is untouched in both cases.
  updates.clear();
  std::shared_ptr<TBasicData> ds = GetShared(serverName);
  if (!ds) {
    TJsonTable table;
    if (table.Read(rows)) updates.assign(static_cast<size_t>(table.RowCount()), TUpdateRecord{ukNoChange, 0});
    return false;
  }
  // The merge itself takes the plain add path when the table turns out empty.
  return ds->MergeUpdates(rows, maxDate, updates);
}

}  // namespace ulvek
