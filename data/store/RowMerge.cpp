// Row merge and local writes: every row reaches a local table through
// TBasicData::ApplyUpdates (or FillFromArray, which builds its rows directly);
// ReconcileRows aligns a table with the server's list of its rows.
//
// Each call reads its rows into a buffer of its own and writes them in one
// transaction that holds the database lock from BEGIN to COMMIT/ROLLBACK, so
// merges of several threads into one table never interleave.

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonTable.h"

namespace ulvek {
namespace {

// One incoming row; one buffer per call, reused from row to row.
struct TMergeRow {
  bool Skipped = false;  // unreadable, or of language "A" in a table that keeps none
  bool Deleted = false;
  int64_t ID = 0;
  int64_t Stamp = 0;
  int64_t IndexInt = 0;
  std::string Lang;
  std::string Data;
  std::string IndexChar;
};

enum TMergeColumn { mcId, mcRowId, mcData, mcLang, mcState, mcStamp, mcIndexChar, mcIndexInt, mcCount };
constexpr std::string_view kMergeColumns[mcCount] = {
    "id", "rowid", "data", "lang", "state", "lastmodifieddate", "indexchar", "indexint"};

int MergeColumnOf(std::string_view key) {
  for (int c = 0; c < mcCount; ++c)
    if (key == kMergeColumns[c]) return c;
  for (int c = 0; c < mcCount; ++c) {
    std::string_view n = kMergeColumns[c];
    if (n.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i) same = (key[i] | 0x20) == n[i];
    if (same) return c;
  }
  return -1;
}

bool IsAllLanguage(std::string_view lang) { return lang == "A" || lang == "a"; }

bool IsBlankText(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// A row's document: missing, null or empty means "{}"; otherwise it must be
// a JSON object, inline or as a string holding one.
bool ReadDocument(const TJsonCell& cell, std::string& out) {
  switch (cell.Kind) {
    case TJsonValueKind::Missing:
    case TJsonValueKind::Null: out = "{}"; return true;
    case TJsonValueKind::Object: out.assign(cell.Raw); return true;
    case TJsonValueKind::String:
      cell.TextInto(out);
      if (IsBlankText(out)) {
        out = "{}";
        return true;
      }
      return IsStrictJsonObject(out);
    default: return false;
  }
}

// The cells of one row by column: the first cell whose name matches without
// regard to case.
void MapColumns(const TJsonRow& cells, TJsonCell (&col)[mcCount]) {
  for (size_t i = 0; i < cells.Cells.size(); ++i) {
    int c = MergeColumnOf(cells.Keys[i]);
    if (c >= 0 && col[c].Kind == TJsonValueKind::Missing) col[c] = cells.Cells[i];
  }
}

// The row's id ("rowid" when "id" is missing or null); 0 when it is not an integer above 0.
int64_t RowIdOf(const TJsonCell (&col)[mcCount]) {
  const TJsonCell& id = col[mcId].IsMissingOrNull() ? col[mcRowId] : col[mcId];
  std::optional<int64_t> v = id.Int64();
  return v && *v > 0 ? *v : 0;
}

// The id of an object row, read from its members only as far as needed; the
// same id RowIdOf gives for the row's decoded cells.
int64_t RowIdOfObject(std::string_view object) {
  TJsonCell id, rowId;
  size_t p = object.find_first_not_of(" \t\r\n", 1);
  while (p != std::string_view::npos && p < object.size() && object[p] == '"') {
    const size_t keyEnd = JsonSkipValue(object, p);
    if (keyEnd == std::string_view::npos) break;
    const std::string_view key = object.substr(p + 1, keyEnd - p - 2);
    p = object.find(':', keyEnd);
    if (p == std::string_view::npos) break;
    p = object.find_first_not_of(" \t\r\n", p + 1);
    if (p == std::string_view::npos) break;
    const size_t end = JsonSkipValue(object, p);
    if (end == std::string_view::npos) break;
    const int c = MergeColumnOf(key);
    TJsonCell* cell = c == mcId ? &id : c == mcRowId ? &rowId : nullptr;
    if (cell && cell->Kind == TJsonValueKind::Missing) {
      const std::string_view raw = object.substr(p, end - p);
      *cell = JsonCellOf(raw);
      if (c == mcId && !id.IsMissingOrNull()) break;  // the first "id" decides
    }
    p = object.find_first_not_of(" \t\r\n", end);
    if (p == std::string_view::npos || object[p] != ',') break;
    p = object.find_first_not_of(" \t\r\n", p + 1);
  }
  std::optional<int64_t> v = (id.IsMissingOrNull() ? rowId : id).Int64();
  return v && *v > 0 ? *v : 0;
}

// Decodes one row of a table into the call's buffer.
void DecodeRow(const TJsonRow& cells, bool keepNoAllLanguage, TMergeRow& row) {
  row.Skipped = false;
  row.Deleted = false;
  row.ID = row.Stamp = row.IndexInt = 0;
  row.IndexChar.clear();
  if (!cells.Object) {
    row.Skipped = true;
    return;
  }
  TJsonCell col[mcCount];
  MapColumns(cells, col);
  if (col[mcLang].IsMissingOrNull()) row.Lang = "A";
  else col[mcLang].TextInto(row.Lang);
  if (keepNoAllLanguage && IsAllLanguage(row.Lang)) {
    row.Skipped = true;
    return;
  }
  row.ID = RowIdOf(col);
  if (row.ID == 0) {
    row.Skipped = true;
    return;
  }
  row.Stamp = col[mcStamp].Int64().value_or(0);  // a stamp that is not an integer reads as 0
  const TJsonCell& state = col[mcState];
  row.Deleted = (state.Kind == TJsonValueKind::Number && state.Raw == "0") ||
                (state.Kind == TJsonValueKind::String && state.Raw == "\"0\"");
  row.IndexInt = col[mcIndexInt].Int64().value_or(0);
  col[mcIndexChar].TextInto(row.IndexChar);
  if (!row.Deleted && !ReadDocument(col[mcData], row.Data)) row.Skipped = true;
}

// The ids of one batch (all above 0), in one block of memory.
class TIdSet {
 public:
  explicit TIdSet(size_t count) {
    size_t cap = 16;
    while (cap < count * 2) cap <<= 1;
    slots_.assign(cap, 0);
  }
  bool Contains(int64_t id) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(id * 0x9E3779B97F4A7C15ull) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == id) return true;
      if (slots_[i] == 0) return false;
    }
  }
  // False when the id is in the set already.
  bool Insert(int64_t id) {
    size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(id * 0x9E3779B97F4A7C15ull) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == id) return false;
      if (slots_[i] == 0) {
        slots_[i] = id;
        return true;
      }
    }
  }

 private:
  std::vector<int64_t> slots_;
};

bool Closing(const TBasicData& ds) {
  return ds.AllData && ds.AllData->UpdateThreadClosing.load(std::memory_order_acquire);
}

// New rows are added in groups of this many where they come in numbers: one
// statement for a group costs little more than one for a single row (the
// table's sequence, for one, is read and written once per statement).
constexpr size_t kAddGroup = 32;

// The prepared statements of one call; values are bound from the row buffers,
// which outlive every step.
class TRowWriter {
 public:
  TRowWriter(TSqlDatabase& db, const std::string& table, bool multiLang)
      : db_(db), table_(table), multiLang_(multiLang) {}

  // Each answers the number of changed rows, or -1 when the statement failed.
  int Insert(const TMergeRow& row) {
    if (!insert_) {
      insert_.emplace(db_, multiLang_ ? "insert into " + table_ +
                                            " (ID,ROWID,Lang,Data,LastModifiedDate,IndexChar,IndexInt)"
                                            " values (?,?,?,?,?,?,?)"
                                      : "insert into " + table_ +
                                            " (ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt)"
                                            " values (?,?,?,?,?,?)");
    }
    sqlite3_stmt* st = insert_->Handle();
    int i = 1;
    sqlite3_bind_int64(st, i++, row.ID);
    if (multiLang_) sqlite3_bind_int64(st, i++, row.ID);
    BindColumns(st, i, row);
    return Run(*insert_);
  }

  // Adds kAddGroup rows (not multi-language ones) in one statement: all of
  // them, or none when one is refused. The statement is the call's own, kept
  // out of the shared statement cache.
  bool InsertGroup(const TMergeRow* rows) {
    if (!insertGroup_) {
      std::string sql = "insert into " + table_ + " (ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values ";
      for (size_t k = 0; k < kAddGroup; ++k) sql += k ? ",(?,?,?,?,?,?)" : "(?,?,?,?,?,?)";
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_.Handle(), sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
      }
      insertGroup_.reset(st);
    }
    sqlite3_stmt* st = insertGroup_.get();
    int i = 1;
    for (size_t k = 0; k < kAddGroup; ++k) {
      sqlite3_bind_int64(st, i++, rows[k].ID);
      BindColumns(st, i, rows[k]);
    }
    const bool ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db_.Handle()) == static_cast<int>(kAddGroup);
    sqlite3_reset(st);
    return ok;
  }

  // key: the row id, or the LID of a multi-language row
  int Update(const TMergeRow& row, int64_t key) {
    if (!update_) {
      update_.emplace(db_, "update " + table_ + " set Lang=?,Data=?,LastModifiedDate=?,IndexChar=?,IndexInt=? where " +
                               (multiLang_ ? "LID" : "ID") + "=?");
    }
    sqlite3_stmt* st = update_->Handle();
    int i = 1;
    BindColumns(st, i, row);
    sqlite3_bind_int64(st, i, key);
    return Run(*update_);
  }

  // The update of a row whose language and index columns stay as they are
  // (the usual change of a document): the indexes of those columns are left
  // alone. 0 when the row is not held or one of them changes.
  int UpdateDocument(const TMergeRow& row) {
    if (!updateDocument_) {
      updateDocument_.emplace(db_, "update " + table_ +
                                       " set Data=?,LastModifiedDate=? where ID=? and Lang is ? collate binary"
                                       " and IndexChar is ? collate binary and IndexInt is ?");
    }
    sqlite3_stmt* st = updateDocument_->Handle();
    sqlite3_bind_text(st, 1, row.Data.data(), static_cast<int>(row.Data.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, row.Stamp);
    sqlite3_bind_int64(st, 3, row.ID);
    sqlite3_bind_text(st, 4, row.Lang.data(), static_cast<int>(row.Lang.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 5, row.IndexChar.data(), static_cast<int>(row.IndexChar.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 6, row.IndexInt);
    return Run(*updateDocument_);
  }

  // The LID of the row the last Insert added.
  int64_t LastKey() const { return sqlite3_last_insert_rowid(db_.Handle()); }

  int Delete(int64_t key) {
    if (!delete_) delete_.emplace(db_, "delete from " + table_ + " where " + (multiLang_ ? "LID" : "ID") + "=?");
    sqlite3_bind_int64(delete_->Handle(), 1, key);
    return Run(*delete_);
  }

 private:
  static void BindColumns(sqlite3_stmt* st, int& i, const TMergeRow& row) {
    auto text = [&](const std::string& s) {
      sqlite3_bind_text(st, i++, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    };
    text(row.Lang);
    text(row.Data);
    sqlite3_bind_int64(st, i++, row.Stamp);
    text(row.IndexChar);
    sqlite3_bind_int64(st, i++, row.IndexInt);
  }

  int Run(TSqlStatement& st) {
    int changes = -1;
    try {
      st.Step();
      changes = sqlite3_changes(db_.Handle());
    } catch (const ESqlError&) {
      changes = -1;  // a constraint or other refusal: this row only
    }
    st.Reset();
    return changes;
  }

  TSqlDatabase& db_;
  const std::string& table_;
  bool multiLang_;
  std::optional<TSqlStatement> insert_, update_, updateDocument_, delete_;
  struct TFinalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
  };
  std::unique_ptr<sqlite3_stmt, TFinalize> insertGroup_;
};

struct TLangKey {
  int64_t ID;
  std::string Lang;
  bool operator==(const TLangKey&) const = default;
};
struct TLangKeyHash {
  size_t operator()(const TLangKey& k) const {
    return std::hash<int64_t>()(k.ID) * 31 + std::hash<std::string>()(k.Lang);
  }
};

// Writes count rows of one call (the merge proper); fill(i, row) decodes row i
// into the call's buffer, inside the transaction. order: the rows in the order
// they are written (empty: as they come); the update records keep the rows' order.
template <class Fill>
bool WriteRows(TBasicData& ds, size_t count, Fill&& fill, const std::vector<uint32_t>& order, int64_t& maxDate,
               TUpdateRecordArray& updates, bool mergeMode) {
  updates.assign(count, TUpdateRecord{ukNoChange, 0});
  if (count == 0) return true;
  ds.EnsureTable();
  const bool multiLang = ds.IsMultiLang();
  const bool keepOnStop = ds.HasFlag(rfKeepOnStop);
  TSqlDatabase& db = ds.DB();
  int64_t maxSeen = maxDate;
  bool changed = false;
  bool rolledBack = false;
  std::exception_ptr failure;
  {
    TSqlTransaction tx(db);
    try {
      // Multi-language rows are found by id and language; their key is LID.
      std::unordered_map<TLangKey, int64_t, TLangKeyHash> held;
      // No row above the highest id held needs looking up: new rows are added at once.
      int64_t maxHeld = 0;
      if (multiLang) {
        TSqlStatement st(db, "select ROWID,Lang,LID from " + ds.TableName);
        while (st.Step()) held.emplace(TLangKey{st.ColumnInt64(0), std::string(st.ColumnText(1))}, st.ColumnInt64(2));
      } else if (mergeMode) {
        // an empty table takes the plain add path
        TSqlStatement st(db, "select max(ID) from " + ds.TableName);
        mergeMode = st.Step() && st.ColumnType(0) != SQLITE_NULL;
        if (mergeMode) maxHeld = st.ColumnInt64(0);
      }
      TRowWriter writer(db, ds.TableName, multiLang);
      // Rows are applied one after the other, so the last copy of a repeated
      // row wins. A plain add never touches a row the table held before, but a
      // later copy of a row this call added updates or deletes it.
      TIdSet added(mergeMode || multiLang ? 0 : count);
      std::unordered_set<TLangKey, TLangKeyHash> addedKeys;
      // Rows that only need adding wait in buffers[0, pending) for their group;
      // the row at hand is decoded into buffers[pending].
      std::vector<TMergeRow> buffers(multiLang ? 1 : kAddGroup);
      size_t pendingAt[kAddGroup];  // their update records
      size_t pending = 0;
      auto settleAdd = [&](size_t k, bool ok) {
        TUpdateRecord& u = updates[pendingAt[k]];
        if (!ok) {
          u = {ukNoChange, 0};  // a failed add stores nothing
          return;
        }
        u.Kind = ukAdded;
        maxHeld = std::max(maxHeld, buffers[k].ID);
        if (!mergeMode) added.Insert(buffers[k].ID);
      };
      auto addPending = [&] {
        const size_t n = pending;
        pending = 0;
        // a whole group at once; the rest, or a group that was refused, row by row
        if (n == kAddGroup && writer.InsertGroup(buffers.data())) {
          for (size_t k = 0; k < n; ++k) settleAdd(k, true);
        } else {
          for (size_t k = 0; k < n; ++k) settleAdd(k, writer.Insert(buffers[k]) == 1);
        }
      };
      try {
        for (size_t k = 0; k < count; ++k) {
          if (!keepOnStop && Closing(ds)) {
            rolledBack = true;
            break;
          }
          const size_t i = order.empty() ? k : order[k];
          TMergeRow* row = &buffers[pending];
          fill(i, *row);
          if (row->Skipped) continue;
          TUpdateRecord& u = updates[i];
          u.ID = row->ID;
          maxSeen = std::max(maxSeen, row->Stamp);

          if (multiLang) {
            // held follows this call's adds and deletions
            const TLangKey key{row->ID, row->Lang};
            auto it = held.find(key);
            if (it == held.end() || !(mergeMode || addedKeys.count(key))) {
              if (row->Deleted) continue;
              if (it != held.end() || writer.Insert(*row) != 1) {
                u = {ukNoChange, 0};  // a failed add stores nothing
                continue;
              }
              u.Kind = ukAdded;
              held[key] = writer.LastKey();
              if (!mergeMode) addedKeys.insert(key);
            } else if (row->Deleted) {
              if (writer.Delete(it->second) == 1) {
                u.Kind = ukDeleted;
                held.erase(it);
              }
            } else if (writer.Update(*row, it->second) == 1) {
              u.Kind = ukUpdated;
            }
            continue;
          }

          // a later copy of a waiting row goes by what became of the add
          for (size_t p = 0; p < pending; ++p) {
            if (buffers[p].ID != row->ID) continue;
            const size_t at = pending;
            addPending();
            std::swap(buffers[0], buffers[at]);
            row = &buffers[0];
            break;
          }
          if (!row->Deleted && (mergeMode ? row->ID > maxHeld : !added.Contains(row->ID))) {
            pendingAt[pending++] = i;
            if (pending == kAddGroup) addPending();
            continue;
          }
          if (row->Deleted) {
            if ((mergeMode || added.Contains(row->ID)) && row->ID <= maxHeld && writer.Delete(row->ID) == 1)
              u.Kind = ukDeleted;
            continue;
          }
          if (writer.UpdateDocument(*row) == 1) {
            u.Kind = ukUpdated;
            continue;
          }
          const int n = writer.Update(*row, row->ID);
          if (n == 1) {
            u.Kind = ukUpdated;
          } else if (n == 0) {  // not held: added with its own id
            pendingAt[pending++] = i;
            if (pending == kAddGroup) addPending();
          }
        }
        if (!rolledBack) addPending();
      } catch (...) {
        failure = std::current_exception();
        try {
          if (!rolledBack) addPending();  // the rows before the failure are kept
        } catch (...) {
          // the first failure is the one passed on
          LogDroppedException("keeping the rows before a failed row of " + ds.TableName);
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (rolledBack || (!keepOnStop && Closing(ds))) {
      tx.Rollback();
      rolledBack = true;
    } else {
      tx.Commit();
    }
  }
  if (rolledBack) {
    maxDate = 0;
    updates.clear();
    if (failure) std::rethrow_exception(failure);
    return false;
  }
  maxDate = maxSeen;
  for (const auto& u : updates)
    if (u.Kind != ukNoChange) changed = true;
  ds.UpdateRowCount();
  if (changed && ds.HasFlag(rfReference) && ds.AllData) ds.AllData->Modified = true;
  if (ds.AllData) emit ds.AllData->Notices.RowsChanged(ds.Table, updates);
  if (failure) std::rethrow_exception(failure);
  return true;
}

int64_t ToInt64(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return (ec == std::errc() && end == text.data() + text.size()) ? v : 0;
}

}  // namespace

bool TBasicData::ApplyUpdates(std::string_view text, int64_t& maxDate, TUpdateRecordArray& updates, bool mergeMode) {
  updates.clear();
  if (!initialised_ || !RecordClass) return false;
  TJsonTable table;
  if (!table.Read(text)) return false;
  const bool keepNoAll = HasFlag(rfNoAllLanguage);
  const size_t count = static_cast<size_t>(table.RowCount());
  TJsonRow cells;
  // Rows are written in the order of their ids: neighbouring ids share the
  // pages of the table and its indexes, which makes a large answer about a
  // third faster. The copies of one id keep their order. (Multi-language rows
  // keep the answer's order: it decides the keys of new rows.)
  std::vector<uint32_t> order;
  if (!IsMultiLang() && count > 1) {
    std::vector<std::pair<int64_t, uint32_t>> ids(count);
    bool ascending = true;
    for (size_t i = 0; i < count; ++i) {
      int64_t id = 0;
      const std::string_view raw = table.RawRow(static_cast<int>(i));
      if (table.Compact()) {
        table.ReadRow(static_cast<int>(i), cells);
        TJsonCell col[mcCount];
        MapColumns(cells, col);
        id = RowIdOf(col);
      } else if (!raw.empty() && raw[0] == '{') {
        id = RowIdOfObject(raw);
      }
      ids[i] = {id, static_cast<uint32_t>(i)};
      if (i > 0 && id < ids[i - 1].first) ascending = false;
    }
    if (!ascending) {
      std::sort(ids.begin(), ids.end());
      order.resize(count);
      for (size_t k = 0; k < count; ++k) order[k] = ids[k].second;
    }
  }
  auto fill = [&](size_t i, TMergeRow& row) {
    table.ReadRow(static_cast<int>(i), cells);
    DecodeRow(cells, keepNoAll, row);
  };
  return WriteRows(*this, count, fill, order, maxDate, updates, mergeMode);
}

bool TBasicData::MergeUpdates(std::string_view text, int64_t& maxDate, TUpdateRecordArray& updates) {
  return ApplyUpdates(text, maxDate, updates, true);
}

bool TBasicData::FillFromArray(const std::vector<RawUTF8>& documents, bool emptyFirst, const RawUTF8& language) {
  if (!initialised_ || !RecordClass) return false;
  if (emptyFirst) DeleteAll();
  const bool skipAll = HasFlag(rfNoAllLanguage) && IsAllLanguage(language);
  auto fill = [&](size_t i, TMergeRow& row) {
    row = TMergeRow{};
    row.ID = static_cast<int64_t>(i + 1);
    row.Lang = language;
    const RawUTF8& doc = documents[i];
    row.Data = IsBlankText(doc) ? std::string("{}") : doc;
    row.Skipped = skipAll || !IsStrictJsonObject(row.Data);
  };
  int64_t maxDate = 0;
  TUpdateRecordArray updates;
  if (!WriteRows(*this, documents.size(), fill, {}, maxDate, updates, false)) return false;
  return std::all_of(updates.begin(), updates.end(), [](const TUpdateRecord& u) { return u.Kind == ukAdded; });
}

bool TBasicData::ReconcileRows(std::string_view details, const RawUTF8& schema) {
  if (!initialised_ || !RecordClass) return false;
  TJsonTable table;
  if (!table.Read(details)) return false;  // an unreadable list changes nothing
  const int index = (schema.empty() || schema == GetSchema(0)) ? 0 : 1;
  // In a table that holds both kinds of rows, only the schema's own id range takes part.
  const bool ranged = HasFlag(rfLocalRows);
  auto inRange = [&](int64_t id) { return !ranged || (index == 0 ? id < FirstLocalID : id >= FirstLocalID); };
  const std::string idColumn = IsMultiLang() ? "rowid" : "id";
  EnsureTable();
  TSqlDatabase& db = DB();
  int64_t stamp = ToInt64(GetLastModifieddate(index));
  {
    TSqlTransaction tx(db);
    std::unordered_set<int64_t> existing;
    {
      TSqlStatement st(db, "select " + idColumn + " from " + TableName);
      while (st.Step()) {
        int64_t id = st.ColumnInt64(0);
        if (inRange(id)) existing.insert(id);
      }
    }
    std::optional<TSqlStatement> remove;
    auto removeRow = [&](int64_t id) {
      if (!remove) remove.emplace(db, "delete from " + TableName + " where " + idColumn + "=?");
      remove->Bind(1, id);
      try {
        remove->Step();
      } catch (const ESqlError&) {
      }
      remove->Reset();
    };
    bool complete = true;
    bool damaged = false;  // a row that could not be read may be one we hold
    TJsonRow row;
    for (int r = 0; r < table.RowCount(); ++r) {
      if (Closing(*this)) {
        complete = false;
        break;
      }
      table.ReadRow(r, row);
      const std::vector<TJsonCell>& cells = row.Cells;
      std::optional<int64_t> id = cells.empty() ? std::nullopt : cells[0].Int64();
      if (!id || *id <= 0) {
        damaged = true;
        continue;
      }
      if (!inRange(*id)) continue;
      bool held = existing.erase(*id) > 0;
      if (cells.size() > 2 && cells[2].Text() == "0") {
        if (held) removeRow(*id);
      } else if (!held) {
        std::optional<int64_t> rowStamp = cells.size() > 1 ? cells[1].Int64() : std::nullopt;
        if (rowStamp) stamp = std::min(stamp, *rowStamp - 1);
        else damaged = true;
      }
    }
    if (complete && !damaged)
      for (int64_t id : existing) removeRow(id);
    tx.Commit();
  }
  UpdateRowCount();
  SetLastModifiedDate(index, std::to_string(stamp));
  if (AllData) emit AllData->Notices.TableReloaded(Table);
  return true;
}

}  // namespace ulvek
