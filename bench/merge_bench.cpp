// Merging a synchronisation answer into a table of 100,000 rows: 10,000 and
// 100,000 incoming rows, 40% updates of held rows, 40% new rows and 20%
// deletions, as one JSON answer through TBasicData::MergeUpdates; beside it the
// merge as it was before rows were written in the order of their ids (a copy
// kept here as the baseline, checked to give the same rows and update records),
// and a bare SQLite loop doing the same writes in the answer's order with
// prepared statements in one transaction (values already at hand, no JSON).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonScan.h"
#include "data/text/JsonTable.h"

using namespace ulvek;

namespace baseline {
namespace {

// One incoming row; one buffer per call, reused from row to row.
struct TMergeRow {
  bool Skipped = false;  // unreadable, or of language "A" in a table that keeps none
  // When set, Data is not filled and may still hold an earlier row's text; the paths for deleted
  // rows never bind it.
  bool Deleted = false;
  int64_t ID = 0;
  int64_t Stamp = 0;
  int64_t IndexInt = 0;
  std::string Lang;
  std::string Data;
  std::string IndexChar;
};

// The order must match kMergeColumns, since a column's position there is used as its enum value;
// mcCount sizes both that array and the cell array in DecodeRow.
enum TMergeColumn { mcId, mcRowId, mcData, mcLang, mcState, mcStamp, mcIndexChar, mcIndexInt, mcCount };
// Names must be in lower case: MergeColumnOf folds only the incoming key, not these.
constexpr std::string_view kMergeColumns[mcCount] = {
    "id", "rowid", "data", "lang", "state", "lastmodifieddate", "indexchar", "indexint"};

// Tries an exact match first and folds case only when that fails. Setting bit 0x20 turns a capital
// into its small letter, so "ID" (0x49 0x44) becomes "id" (0x69 0x64). Answers -1 for a key the
// merge does not use.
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

// Empty text counts as blank too, since the search then finds nothing.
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
      // On false, out already holds the rejected text; DecodeRow marks the row as skipped, so it
      // is never written.
      return IsStrictJsonObject(out);
    default: return false;
  }
}

// Decodes one row of a table into the call's buffer.
void DecodeRow(const TJsonRow& cells, bool keepNoAllLanguage, TMergeRow& row) {
  // The buffer still holds the previous row, so whatever an early return could leave behind is
  // reset here. Lang and Data are not cleared, because any row that gets written has had both
  // assigned anew.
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
    // The first cell of a column wins: with both "ID" and "id" in a row, the later one is ignored
    // because the slot is no longer Missing.
    if (c >= 0 && col[c].Kind == TJsonValueKind::Missing) col[c] = cells.Cells[i];
  }
  // A row without a language counts as "A", so a table that keeps no such rows skips it just
  // below.
  if (col[mcLang].IsMissingOrNull()) row.Lang = "A";
  else col[mcLang].TextInto(row.Lang);
  if (keepNoAllLanguage && IsAllLanguage(row.Lang)) {
    row.Skipped = true;
    return;
  }
  // rowid stands in only when id is missing or null; an id that is present but unreadable skips
  // the row. Ids must be above 0, which TIdSet relies on, as it marks a free slot with 0.
  const TJsonCell& id = col[mcId].IsMissingOrNull() ? col[mcRowId] : col[mcId];
  std::optional<int64_t> idValue = id.Int64();
  if (!idValue || *idValue <= 0) {
    row.Skipped = true;
    return;
  }
  row.ID = *idValue;
  const TJsonCell& stamp = col[mcStamp];
  // A missing, null or empty stamp leaves 0, while any other value that is not an integer skips
  // the whole row.
  if (!stamp.IsMissingOrNull() && stamp.Raw != "\"\"") {
    std::optional<int64_t> v = stamp.Int64();
    if (!v) {
      row.Skipped = true;
      return;
    }
    row.Stamp = *v;
  }
  const TJsonCell& state = col[mcState];
  // Compares the raw JSON text, so just 0 and "0" mean a deletion; a missing state is a live row.
  row.Deleted = (state.Kind == TJsonValueKind::Number && state.Raw == "0") ||
                (state.Kind == TJsonValueKind::String && state.Raw == "\"0\"");
  // Unlike the id and the stamp, an unreadable value here becomes 0 and the row is kept.
  row.IndexInt = col[mcIndexInt].Int64().value_or(0);
  col[mcIndexChar].TextInto(row.IndexChar);
  // The document is checked for live rows alone, so a deletion goes through whatever its data
  // holds.
  if (!row.Deleted && !ReadDocument(col[mcData], row.Data)) row.Skipped = true;
}

// The ids of one batch (all above 0), in one block of memory.
class TIdSet {
 public:
  // The size is a power of two, so that the mask in Insert works, and at least twice the count:
  // 10,000 ids get 32,768 slots. At most half the slots fill up, so a probe always meets a free
  // one and ends.
  explicit TIdSet(size_t count) {
    size_t cap = 16;
    while (cap < count * 2) cap <<= 1;
    slots_.assign(cap, 0);
  }
  // False when the id is in the set already.
  bool Insert(int64_t id) {
    size_t mask = slots_.size() - 1;
    // Linear probing: the multiplication, wrapping in unsigned arithmetic, spreads neighbouring
    // ids, and a taken slot sends the search to the next one, round the end by the mask.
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

// A table with no AllData never reports closing, so its merge always runs to the end.
bool Closing(const TBasicData& ds) {
  return ds.AllData && ds.AllData->UpdateThreadClosing.load(std::memory_order_acquire);
}

// The prepared statements of one call; values are bound from the row buffer,
// which outlives every step.
class TRowWriter {
 public:
  // The table name is kept by reference and must outlive the writer. Each statement is prepared on
  // its first use, so a batch without deletions never prepares a delete.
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
    // A multi-language row stores its id in ROWID as well, which is where the lookup of held rows
    // reads it; LID, its key, is not given here.
    if (multiLang_) sqlite3_bind_int64(st, i++, row.ID);
    BindColumns(st, i, row);
    return Run(*insert_);
  }

  // key: the row id, or the LID of a multi-language row
  int Update(const TMergeRow& row, int64_t key) {
    if (!update_) {
      update_.emplace(db_, "update " + table_ + " set Lang=?,Data=?,LastModifiedDate=?,IndexChar=?,IndexInt=? where " +
                               (multiLang_ ? "LID" : "ID") + "=?");
    }
    sqlite3_stmt* st = update_->Handle();
    int i = 1;
    // BindColumns moves i past the five columns, so the key lands on the sixth parameter.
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
  // Binds in the column order both insert and update use, starting at i. SQLITE_STATIC makes
  // SQLite keep the pointer without copying, so the row's strings must not change until the step
  // is done.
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
      // Read straight after the step, before another statement can change the count. An update of
      // an id that is not held gives 0, which is not a failure.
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
// Equal keys must hash alike, so this takes in the same two fields the comparison uses.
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
  // One record per incoming row at the same index; skipped and repeated rows keep ukNoChange and
  // id 0.
  updates.assign(count, TUpdateRecord{ukNoChange, 0});
  if (count == 0) return true;
  ds.EnsureTable();
  const bool multiLang = ds.IsMultiLang();
  const bool keepOnStop = ds.HasFlag(rfKeepOnStop);
  TSqlDatabase& db = ds.DB();
  // Collected apart from maxDate, which is set only once the transaction has committed.
  int64_t maxSeen = maxDate;
  bool changed = false;
  bool rolledBack = false;
  std::exception_ptr failure;
  {
    TSqlTransaction tx(db);
    try {
      // Multi-language rows are found by id and language; their key is LID.
      std::unordered_map<TLangKey, int64_t, TLangKeyHash> held;
      // Read once before any write and not updated afterwards. That is enough, because seenKeys
      // lets each id and language through once per batch.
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
        // Asked before each row, so a long merge stops soon after closing begins, unless the table
        // is flagged to finish regardless.
        if (!keepOnStop && Closing(ds)) {
          rolledBack = true;
          break;
        }
        fill(i, row);
        if (row.Skipped) continue;
        // The first row with an id wins, even when its write then fails, and a repeated row does
        // not raise maxSeen either.
        bool first = multiLang ? seenKeys.insert({row.ID, row.Lang}).second : seenIds.Insert(row.ID);
        if (!first) continue;  // a repeated id in one batch is skipped
        TUpdateRecord& u = updates[i];
        u.ID = row.ID;
        // Counts before the write, so a deletion of a row that is not held still moves the date
        // forward.
        maxSeen = std::max(maxSeen, row.Stamp);

        int64_t key = row.ID;
        bool exists = false;
        if (multiLang) {
          auto it = held.find({row.ID, row.Lang});
          exists = it != held.end();
          if (exists) key = it->second;
        }
        // Shared by the three paths that can add. A held multi-language row is refused here; in
        // other tables a duplicate id shows up as a failed insert. Both also clear the id set in
        // the record above.
        auto add = [&] {
          if (exists || writer.Insert(row) != 1) {
            u = {ukNoChange, 0};  // a failed add stores nothing
          } else {
            u.Kind = ukAdded;
          }
        };
        // Without merging, rows are only ever added: deletions are ignored and held rows stay as
        // they are.
        if (!mergeMode) {
          if (!row.Deleted) add();
          continue;
        }
        // The map has already shown that the row is absent, so no update is tried first.
        if (multiLang && !exists) {
          if (!row.Deleted) add();
          continue;
        }
        if (row.Deleted) {
          if (writer.Delete(key) == 1) u.Kind = ukDeleted;
          continue;
        }
        // Update first, add when nothing was changed: a held row costs one statement, a new one
        // two. A result of -1 means the update was refused, and the row is left alone.
        int n = writer.Update(row, key);
        if (n == 1) u.Kind = ukUpdated;
        else if (n == 0 && !multiLang) add();  // not held: added with its own id
      }
    } catch (...) {
      // Kept for later, so that the rows written before the error can still be committed and
      // announced; it is thrown again at the end.
      failure = std::current_exception();
    }
    // Asks once more after the last row, so closing that began during it also undoes the batch.
    if (rolledBack || (!keepOnStop && Closing(ds))) {
      tx.Rollback();
      rolledBack = true;
    } else {
      tx.Commit();
    }
  }
  if (rolledBack) {
    // A date of 0 and no records tell the caller that nothing of this batch was stored.
    maxDate = 0;
    updates.clear();
    if (failure) std::rethrow_exception(failure);
    return false;
  }
  maxDate = maxSeen;
  for (const auto& u : updates)
    if (u.Kind != ukNoChange) changed = true;
  // From here on the rows are committed, so the count and the listeners see the stored state.
  // RowsChanged goes out even if every record is ukNoChange; the Modified flag needs a real
  // change.
  ds.UpdateRowCount();
  if (changed && ds.HasFlag(rfReference) && ds.AllData) ds.AllData->Modified = true;
  if (ds.AllData) emit ds.AllData->Notices.RowsChanged(ds.Table, updates);
  if (failure) std::rethrow_exception(failure);
  return true;
}

bool ApplyUpdates(TBasicData& ds, std::string_view text, int64_t& maxDate, TUpdateRecordArray& updates,
                  bool mergeMode) {
  // The records are cleared before the checks, so a false answer leaves none from an earlier call;
  // maxDate is not touched by these early returns.
  updates.clear();
  if (!ds.Initialised() || !ds.RecordClass) return false;
  TJsonTable table;
  if (!table.Read(text)) return false;
  const bool keepNoAll = ds.HasFlag(rfNoAllLanguage);
  TJsonRow cells;
  // Rows are decoded one at a time during the writing, reusing cells, so the whole answer is never
  // held in decoded form.
  auto fill = [&](size_t i, TMergeRow& row) {
    table.ReadRow(static_cast<int>(i), cells);
    DecodeRow(cells, keepNoAll, row);
  };
  return WriteRows(ds, static_cast<size_t>(table.RowCount()), fill, maxDate, updates, mergeMode);
}

}  // namespace
}  // namespace baseline

namespace {

constexpr int kTableRows = 100000;

// The version makes an update's text (2) differ from the stored one (1), so updates really change
// the row.
std::string Document(int64_t id, int version) {
  nlohmann::ordered_json d = {{"n", "Substance " + std::to_string(id)},
                              {"cas", std::to_string(10000 + id) + "-00-" + std::to_string(id % 10)},
                              {"ec", std::to_string(200000 + id)},
                              {"h", {"H225", "H319", "H336"}},
                              {"v", version},
                              {"note", "A typical row of the substance catalogue with some text in it."}};
  return d.dump();
}

struct Incoming {
  int64_t id;
  bool deleted;
  std::string data;
  int64_t stamp;
};

// n incoming rows: updates of held ids, new ids beyond the table, deletions of held ids.
std::vector<Incoming> IncomingRows(int n) {
  std::vector<Incoming> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    int64_t stamp = 1000000 + i;
    // Five rows in turn give two updates, two adds and one deletion. For i = 1 the update hits id
    // 7920, for i = 4 the deletion hits 18930 (418,929 % 100,000 + 1). The LL factors matter, as
    // the products outgrow 32 bits.
    switch (i % 5) {
      case 0:
      case 1: rows.push_back({1 + (i * 7919LL) % kTableRows, false, Document(i, 2), stamp}); break;  // update
      case 2:
      case 3: rows.push_back({kTableRows + 1 + i, false, Document(kTableRows + i, 1), stamp}); break;  // add
      default: rows.push_back({1 + (i * 104729LL + 13) % kTableRows, true, {}, stamp}); break;         // delete
    }
  }
  // one id once per batch
  std::unordered_set<int64_t> seen;
  // Both i % 5 == 1 and i % 5 == 4 give ids divisible by 5, so an update and a deletion can meet
  // on one id. The earlier row stays, and the batch can come out shorter than n.
  std::vector<Incoming> unique;
  for (auto& r : rows)
    if (seen.insert(r.id).second) unique.push_back(std::move(r));
  return unique;
}

// The document goes in as a quoted string, so the merge has to unescape it and check it as JSON,
// which is part of the measured work.
std::string AnswerText(const std::vector<Incoming>& rows) {
  std::string t = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Incoming& r = rows[i];
    if (i) t += ',';
    t += "{\"id\":" + std::to_string(r.id) + ",\"data\":";
    JsonAppendQuoted(t, r.deleted ? std::string("{}") : r.data);
    t += ",\"lang\":\"A\",\"state\":" + std::string(r.deleted ? "0" : "1") +
         ",\"lastmodifieddate\":" + std::to_string(r.stamp) +
         ",\"indexchar\":\"\",\"indexint\":" + std::to_string(r.id) + "}";
  }
  return t + "]";
}

// state is declared before all, which holds a pointer to it, so it is built first and destroyed
// last.
struct Store {
  tState state;
  TAllData all{nullptr, &state};
  TBasicData* table = nullptr;
  Store() {
    all.CreateTables = true;
    all.CreateObject(ldAdr);
    table = all.GetObject(ldAdr);
  }
  // The table back at its 100,000 rows.
  void Reset() {
    TSqlDatabase& db = *state.Database();
    table->DeleteAll();
    // One transaction for all the inserts, as a commit per row would make each reset very slow.
    // The stamps run from 1 to 100,000, below the incoming ones, which start at 1,000,000.
    TSqlTransaction tx(db);
    TSqlStatement st(db, "insert into " + table->TableName +
                             "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)");
    for (int64_t i = 1; i <= kTableRows; ++i) {
      st.Bind({i, std::string("A"), Document(i, 1), i, std::string(), i});
      st.Step();
      st.Reset();
    }
    tx.Commit();
  }
};

// One store serves all the benchmarks and keeps what the last one wrote, so each must call Reset
// before it measures.
Store& TheStore() {
  static Store store;
  return store;
}

using TMerge = bool (*)(TBasicData&, std::string_view, int64_t&, TUpdateRecordArray&);

bool CurrentMerge(TBasicData& ds, std::string_view text, int64_t& maxDate, TUpdateRecordArray& updates) {
  return ds.MergeUpdates(text, maxDate, updates);
}
bool BaselineMerge(TBasicData& ds, std::string_view text, int64_t& maxDate, TUpdateRecordArray& updates) {
  return baseline::ApplyUpdates(ds, text, maxDate, updates, true);
}

// Every row of the table, in id order.
std::string TableText(Store& s) {
  std::string t;
  TSqlStatement st(*s.state.Database(), "select ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt from " +
                                            s.table->TableName + " order by ID");
  // The separator after each value keeps neighbours apart: without it "1" and "23" would read the
  // same as "12" and "3". Sorting by ID hides the order in which a merge wrote its rows.
  while (st.Step())
    for (int c = 0; c < 6; ++c) (t += st.ColumnText(c)) += '\x1F';
  return t;
}

// The current merge leaves the same table and answers the same update records as the baseline.
bool SameAsBaseline(Store& s, const std::string& text) {
  // Both merges start from a fresh table and a date of 0. The first result has to be read out
  // before the second Reset wipes it.
  int64_t maxA = 0, maxB = 0;
  TUpdateRecordArray a, b;
  s.Reset();
  bool okA = CurrentMerge(*s.table, text, maxA, a);
  const std::string tableA = TableText(s);
  s.Reset();
  bool okB = BaselineMerge(*s.table, text, maxB, b);
  return okA && okB && maxA == maxB && a == b && tableA == TableText(s);
}

void RunMerge(benchmark::State& st, TMerge merge) {
  Store& s = TheStore();
  auto rows = IncomingRows(static_cast<int>(st.range(0)));
  std::string text = AnswerText(rows);
  // Runs outside the timed loop, so the comparison does not count, and a merge with a different
  // result gives an error instead of a time.
  if (!SameAsBaseline(s, text)) {
    st.SkipWithError("the merge differs from the baseline");
    return;
  }
  for (auto _ : st) {
    // Refilling 100,000 rows would outweigh the merge itself, so the clock stands still meanwhile;
    // each iteration then merges into the same starting table.
    st.PauseTiming();
    s.Reset();
    st.ResumeTiming();
    int64_t maxDate = 0;
    TUpdateRecordArray updates;
    merge(*s.table, text, maxDate, updates);
    benchmark::DoNotOptimize(updates.data());
  }
  // Uses the number of rows left after repeated ids were dropped, not the benchmark's argument, so
  // the rate covers rows really sent.
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(rows.size()));
  st.counters["answer_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_MergeUpdates(benchmark::State& st) { RunMerge(st, CurrentMerge); }
void BM_MergeUpdatesBaseline(benchmark::State& st) { RunMerge(st, BaselineMerge); }

void BM_BareSQLiteLoop(benchmark::State& st) {
  Store& s = TheStore();
  auto rows = IncomingRows(static_cast<int>(st.range(0)));
  TSqlDatabase& db = *s.state.Database();
  const std::string& t = s.table->TableName;
  for (auto _ : st) {
    st.PauseTiming();
    s.Reset();
    st.ResumeTiming();
    // Held to the end of the iteration, because the loop works on the raw connection handle and
    // goes round the wrapper.
    auto lock = db.Lock();
    sqlite3* h = db.Handle();
    sqlite3_stmt *ins = nullptr, *upd = nullptr, *del = nullptr;
    // Preparing and finalising stay within the timed part, as the baseline merge also prepares its
    // statements anew in each call.
    sqlite3_prepare_v2(
        h, ("insert into " + t + "(ID,Lang,Data,LastModifiedDate,IndexChar,IndexInt) values(?,?,?,?,?,?)").c_str(), -1,
        &ins, nullptr);
    sqlite3_prepare_v2(
        h, ("update " + t + " set Lang=?,Data=?,LastModifiedDate=?,IndexChar=?,IndexInt=? where ID=?").c_str(), -1,
        &upd, nullptr);
    sqlite3_prepare_v2(h, ("delete from " + t + " where ID=?").c_str(), -1, &del, nullptr);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    for (const Incoming& r : rows) {
      if (r.deleted) {
        sqlite3_bind_int64(del, 1, r.id);
        sqlite3_step(del);
        sqlite3_reset(del);
        continue;
      }
      sqlite3_bind_text(upd, 1, "A", 1, SQLITE_STATIC);
      sqlite3_bind_text(upd, 2, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
      sqlite3_bind_int64(upd, 3, r.stamp);
      // The empty IndexChar and the id as IndexInt are the values AnswerText sends, so the same
      // columns get the same content as in the merges.
      sqlite3_bind_text(upd, 4, "", 0, SQLITE_STATIC);
      sqlite3_bind_int64(upd, 5, r.id);
      sqlite3_bind_int64(upd, 6, r.id);
      sqlite3_step(upd);
      sqlite3_reset(upd);
      // No changed row means the id is not held, so it is added; resetting the update beforehand
      // does not alter this count.
      if (sqlite3_changes(h) == 0) {
        sqlite3_bind_int64(ins, 1, r.id);
        sqlite3_bind_text(ins, 2, "A", 1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
        sqlite3_bind_int64(ins, 4, r.stamp);
        sqlite3_bind_text(ins, 5, "", 0, SQLITE_STATIC);
        sqlite3_bind_int64(ins, 6, r.id);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    sqlite3_finalize(del);
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(rows.size()));
}

}  // namespace

// All three run with the same two batch sizes and report wall-clock time, so time spent waiting
// for the disk counts as well.
BENCHMARK(BM_MergeUpdates)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeUpdatesBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSQLiteLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
