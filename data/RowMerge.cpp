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
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "data/AllData.h"
#include "data/DataSets.h"
#include "data/Database.h"
#include "data/JsonTable.h"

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
constexpr std::string_view kMergeColumns[mcCount] = {"id",    "rowid",            "data",      "lang",
                                                     "state", "lastmodifieddate", "indexchar", "indexint"};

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
  for (size_t i = 0; i < cells.Cells.size(); ++i) {
    int c = MergeColumnOf(cells.Keys[i]);
    if (c >= 0 && col[c].Kind == TJsonValueKind::Missing) col[c] = cells.Cells[i];
  }
  if (col[mcLang].IsMissingOrNull()) row.Lang = "A";
  else col[mcLang].TextInto(row.Lang);
  if (keepNoAllLanguage && IsAllLanguage(row.Lang)) {
    row.Skipped = true;
    return;
  }
  const TJsonCell& id = col[mcId].IsMissingOrNull() ? col[mcRowId] : col[mcId];
  std::optional<int64_t> idValue = id.Int64();
  if (!idValue || *idValue <= 0) {
    row.Skipped = true;
    return;
  }
  row.ID = *idValue;
  const TJsonCell& stamp = col[mcStamp];
  if (!stamp.IsMissingOrNull() && stamp.Raw != "\"\"") {
    std::optional<int64_t> v = stamp.Int64();
    if (!v) {
      row.Skipped = true;
      return;
    }
    row.Stamp = *v;
  }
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

// The prepared statements of one call; values are bound from the row buffer,
// which outlives every step.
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

  // key: the row id, or the LID of a multi-language row
  int Update(const TMergeRow& row, int64_t key) {
    if (!update_) {
      update_.emplace(db_, "update " + table_ +
                               " set Lang=?,Data=?,LastModifiedDate=?,IndexChar=?,IndexInt=? where " +
                               (multiLang_ ? "LID" : "ID") + "=?");
    }
    sqlite3_stmt* st = update_->Handle();
    int i = 1;
    BindColumns(st, i, row);
    sqlite3_bind_int64(st, i, key);
    return Run(*update_);
  }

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
  std::optional<TSqlStatement> insert_, update_, delete_;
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
// into the call's buffer, inside the transaction.
template <class Fill>
bool WriteRows(TBasicData& ds, size_t count, Fill&& fill, int64_t& maxDate, TUpdateRecordArray& updates,
               bool mergeMode) {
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
      if (multiLang) {
        TSqlStatement st(db, "select ROWID,Lang,LID from " + ds.TableName);
        while (st.Step()) held.emplace(TLangKey{st.ColumnInt64(0), std::string(st.ColumnText(1))}, st.ColumnInt64(2));
      } else if (mergeMode) {
        // an empty table takes the plain add path, without looking rows up
        mergeMode = db.Scalar("select 1 from " + ds.TableName + " limit 1").has_value();
      }
      TRowWriter writer(db, ds.TableName, multiLang);
      TMergeRow row;
      TIdSet seenIds(multiLang ? 0 : count);
      std::unordered_set<TLangKey, TLangKeyHash> seenKeys;
      for (size_t i = 0; i < count; ++i) {
        if (!keepOnStop && Closing(ds)) {
          rolledBack = true;
          break;
        }
        fill(i, row);
        if (row.Skipped) continue;
        bool first = multiLang ? seenKeys.insert({row.ID, row.Lang}).second : seenIds.Insert(row.ID);
        if (!first) continue;  // a repeated id in one batch is skipped
        TUpdateRecord& u = updates[i];
        u.ID = row.ID;
        maxSeen = std::max(maxSeen, row.Stamp);

        int64_t key = row.ID;
        bool exists = false;
        if (multiLang) {
          auto it = held.find({row.ID, row.Lang});
          exists = it != held.end();
          if (exists) key = it->second;
        }
        auto add = [&] {
          if (exists || writer.Insert(row) != 1) {
            u = {ukNoChange, 0};  // a failed add stores nothing
          } else {
            u.Kind = ukAdded;
          }
        };
        if (!mergeMode) {
          if (!row.Deleted) add();
          continue;
        }
        if (multiLang && !exists) {
          if (!row.Deleted) add();
          continue;
        }
        if (row.Deleted) {
          if (writer.Delete(key) == 1) u.Kind = ukDeleted;
          continue;
        }
        int n = writer.Update(row, key);
        if (n == 1) u.Kind = ukUpdated;
        else if (n == 0 && !multiLang) add();  // not held: added with its own id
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
  if (ds.OnUpdate) ds.OnUpdate(ds.Table, updates);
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
  TJsonRow cells;
  auto fill = [&](size_t i, TMergeRow& row) {
    table.ReadRow(static_cast<int>(i), cells);
    DecodeRow(cells, keepNoAll, row);
  };
  return WriteRows(*this, static_cast<size_t>(table.RowCount()), fill, maxDate, updates, mergeMode);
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
  if (!WriteRows(*this, documents.size(), fill, maxDate, updates, false)) return false;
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
  return true;
}

bool TAllData::MergeTableAnswer(std::string_view serverName, std::string_view rows, int64_t& maxDate,
                                TUpdateRecordArray& updates) {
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
