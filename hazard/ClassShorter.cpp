/*
 * Cuts a set of hazard class ids down to the ones to show, and sorts class ids by the class table.
 * Both halves keep their tables in one static struct behind one mutex and work on copies taken
 * under it. A load notes the generation number, reads its rows unlocked, and stores what it read
 * only if that number still stands, while a clear raises it. An empty table is the signal to load:
 * the reduction tests the short rules, the sort tests the class order.
 */
#include "hazard/ClassShorter.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "data/base/SeamLog.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/Database.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "server/DataModule.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The process-wide tables. The lock is never held while reading the
// database or waiting for the central server.
struct TClassTables {
  std::mutex Mutex;
  // Counts the drops: a load that began before one keeps nothing it read.
  uint64_t Generation = 0;
  // When a rule's ClassId is in the set, the classes it lists are dropped from those shown.
  TStaticClassRecords Short;
  TStaticClassRecords ShortRemove;
  TStaticClassRecords Combine;
  // Class ids as text, in the order of the "cl" column; the position of an id is its sort rank.
  TTexts Order;
};

TClassTables& Tables() {
  static TClassTables tables;
  return tables;
}

// Taken before a load reads its rows, so that a clear during the reading shows as a changed
// number.
uint64_t CurrentGeneration() {
  std::lock_guard g(Tables().Mutex);
  return Tables().Generation;
}

bool HasClass(const TClassIds& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Keeps the order of first finding; the pair loop of the reduction can meet the same class several
// times.
void AddClassUnique(TClassIds& ids, int32_t id) {
  if (!HasClass(ids, id)) ids.push_back(id);
}

// The rule document of an INFO row: its "data" member when that is an
// object, else the row document itself (whose "n" is no class id and is
// skipped). Null when the row is missing.
json ReadRuleDocument(const char* name) {
  auto rows = QuietSelect(ldInfo, {"n"}, "", 0, {"data"}, {name});
  if (!rows) return nullptr;
  json doc = ParseJSONOrNull(rows->GetU(1, "data"));
  if (!doc.is_object()) return nullptr;
  // A "data" member that is no object gives null; the outer document is not used in its place.
  if (auto it = doc.find("data"); it != doc.end()) return it->is_object() ? *it : json(nullptr);
  return doc;
}

bool HasRules(const json& doc) {
  if (!doc.is_object()) return false;
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (VariantToID(json(it.key())) > 0) return true;
  return false;
}

void ResyncInfoTable() { TSeam<IInfoTableResync>::Get()->ResyncInfoTable(); }

// The rule row, re-synchronising the INFO table once when it holds no rule.
json ReadRulesOrResync(const char* name) {
  // The resync is tried at most once, so a row that stays without rules ends in null and not in a
  // loop.
  json doc = ReadRuleDocument(name);
  if (HasRules(doc)) return doc;
  ResyncInfoTable();
  doc = ReadRuleDocument(name);
  return HasRules(doc) ? doc : json(nullptr);
}

// The key is the class and the value its list: a member "3": [1, 2] becomes a rule for class 3
// that names classes 1 and 2.
TStaticClassRecords RulesOfDocument(const json& doc) {
  TStaticClassRecords rules;
  rules.reserve(TStaticClassShorter::MaxRules);
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const int64_t id = VariantToID(json(it.key()));
    // The range test must come before the cast to int32_t. Skipped keys do not count towards
    // MaxRules.
    if (id <= 0 || id > INT32_MAX) continue;
    if (rules.size() >= static_cast<size_t>(TStaticClassShorter::MaxRules)) break;  // room for 100 rules
    rules.push_back({static_cast<int32_t>(id), JSONToIntegerArray(it->dump())});
  }
  return rules;
}

// The pointer leads into the caller's table and holds only while that table is unchanged. With two
// rules for one class the first is used.
const TStaticClassRecord* RuleOfClass(const TStaticClassRecords& table, int32_t classId) {
  int i = TStaticClassShorter::IndexOfClassRecord(table, classId);
  return i < 0 ? nullptr : &table[i];
}

// Works in one direction only: whether the rule of c names d. The reduction gets the other
// direction when its loops reach the pair swapped.
bool RuleNamesClass(const TStaticClassRecords& table, int32_t c, int32_t d) {
  const TStaticClassRecord* rule = RuleOfClass(table, c);
  return rule && HasClass(rule->Classes, d);
}

int IndexOfClassText(const TTexts& texts, const RawUTF8& text) {
  auto it = std::find(texts.begin(), texts.end(), text);
  return it == texts.end() ? -1 : static_cast<int>(it - texts.begin());
}

}  // namespace

// --- TStaticClassShorter ---

int TStaticClassShorter::IndexOfClassRecord(const TStaticClassRecords& table, int32_t classId) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].ClassId == classId) return static_cast<int>(i);
  return -1;
}

void TStaticClassShorter::LoadClassShortTables() {
  const uint64_t generation = CurrentGeneration();
  const json shortDoc = ReadRulesOrResync("classshort");
  if (shortDoc.is_null()) return;  // every table stays as it was
  TStaticClassRecords shortRules = RulesOfDocument(shortDoc);
  {
    std::lock_guard g(Tables().Mutex);
    // The test and the assignment share one lock, so no clear can fall between them and be
    // overwritten by older rows.
    if (Tables().Generation != generation) return;
    Tables().Short = std::move(shortRules);
  }
  const json removeDoc = ReadRulesOrResync("classshortremove");
  if (removeDoc.is_null()) return;
  TStaticClassRecords removeRules = RulesOfDocument(removeDoc);
  std::lock_guard g(Tables().Mutex);
  if (Tables().Generation != generation) return;
  Tables().ShortRemove = std::move(removeRules);
  Tables().Combine = {{9, {8}}, {10, {8}}, {11, {8}}, {12, {8}}};
}

// The classes must not be one of the result's own lists, because the result is emptied before they
// are read. A set of one or none comes back unchanged, as there is no pair to compare.
void TStaticClassShorter::ReduceHazardClasses(const TClassIds& classes, TClassReduction& result) {
  result = {};
  result.Shown = classes;
  if (result.Shown.size() <= 1) return;
  bool empty;
  {
    // The lock is released again before loading: LoadClassShortTables takes it itself, and
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard g(Tables().Mutex);
    empty = Tables().Short.empty();
  }
  if (empty) LoadClassShortTables();
  TStaticClassRecords shortRules, removeRules, combineRules;
  {
    // All three tables are copied under one lock, so a clear during the loops below cannot change
    // the rules halfway.
    std::lock_guard g(Tables().Mutex);
    shortRules = Tables().Short;
    removeRules = Tables().ShortRemove;
    combineRules = Tables().Combine;
  }

  // Classes are collected here and erased after the loops, so a dropped class still applies its
  // own rules. If 1 names 2 and 2 names 3, the set 1, 2, 3 keeps only 1.
  TClassIds removed;
  bool combination = false;
  for (size_t i = 0; i < classes.size(); ++i) {
    const int32_t c = classes[i];
    for (size_t j = 0; j < classes.size(); ++j) {
      if (j == i) continue;
      const int32_t d = classes[j];
      if (RuleNamesClass(shortRules, c, d)) AddClassUnique(removed, d);
      if (RuleNamesClass(removeRules, c, d)) AddClassUnique(result.SetApart, d);
      if (RuleNamesClass(combineRules, c, d)) {
        // Both partners go, and class 9 is put back after the loops. With no other rule, 8 and 11
        // give Combined 8 and 11, Added 9 and Shown 9.
        AddClassUnique(removed, d);
        AddClassUnique(removed, c);
        AddClassUnique(result.Combined, d);
        AddClassUnique(result.Combined, c);
        combination = true;
      }
    }
  }
  for (int32_t r : removed) {
    auto it = std::find(result.Shown.begin(), result.Shown.end(), r);
    if (it != result.Shown.end()) result.Shown.erase(it);
  }
  if (combination) {
    // Class 9 counts as added only when the input lacked it: 8 and 9 leave Added empty and give
    // Combined 8 and 0.
    if (!HasClass(classes, 9)) result.Added.push_back(9);
    std::replace(result.Combined.begin(), result.Combined.end(), 9, 0);  // class 9 keeps its pictogram
    AddClassUnique(result.Shown, 9);
  } else {
    result.Added.clear();
  }
}

TClassShorterResult TStaticClassShorter::Shorten(const TClassIds& classes) {
  TClassReduction r;
  ReduceHazardClasses(classes, r);
  // The lists are matched by position: SetApart becomes Removed and Combined becomes Merged.
  // Reordering the fields of TClassShorterResult would swap lists without an error.
  return {std::move(r.Shown), std::move(r.Added), std::move(r.SetApart), std::move(r.Combined)};
}

TStaticClassRecords TStaticClassShorter::ClassShortTable() {
  std::lock_guard g(Tables().Mutex);
  return Tables().Short;
}

TStaticClassRecords TStaticClassShorter::ClassShortRemoveTable() {
  std::lock_guard g(Tables().Mutex);
  return Tables().ShortRemove;
}

TStaticClassRecords TStaticClassShorter::ClassCombineTable() {
  std::lock_guard g(Tables().Mutex);
  return Tables().Combine;
}

void TStaticClassShorter::ClearTables() {
  std::lock_guard g(Tables().Mutex);
  // The rule tables and the class order share this counter, so clearing either one also makes a
  // running load of the other drop its rows.
  ++Tables().Generation;
  Tables().Short.clear();
  Tables().ShortRemove.clear();
  Tables().Combine.clear();
}

void IInfoTableResync::TNull::ResyncInfoTable() { LogSeamNotConnected(kSeamName); }

void TDataModuleInfoResync::ResyncInfoTable() {
  if (DataModul) DataModul->ResyncTable(ldInfo);
}

// --- TStaticClassIndex ---

void TStaticClassIndex::LoadClassOrder() {
  const uint64_t generation = CurrentGeneration();
  TAllData* all = GetAllData();
  // The shared pointer keeps the table object alive for the whole query.
  std::shared_ptr<TBasicData> classes = all ? all->GetShared(ldClass) : nullptr;
  if (!classes) return;
  TTexts order;
  // An exception leaves the stored order as it was. A null result stores an empty order, which
  // makes the next sort load again.
  try {
    auto rows = classes->Select({}, "order by cl", qfOrderBy, {}, {});
    if (rows) order = rows->GetColToArray("ID");
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard g(Tables().Mutex);
  if (Tables().Generation == generation) Tables().Order = std::move(order);
}

TTexts TStaticClassIndex::ClassOrder() {
  std::lock_guard g(Tables().Mutex);
  return Tables().Order;
}

void TStaticClassIndex::ClearClassOrder() {
  std::lock_guard g(Tables().Mutex);
  ++Tables().Generation;
  Tables().Order.clear();
}

namespace {

// With the order 3, 1 the ids "[1]" and "3" have positions 1 and 0 and give 1. Equal texts give 0
// even when the order does not hold them.
int CompareIdsIn(const TTexts& order, const RawUTF8& a, const RawUTF8& b) {
  const RawUTF8 sa = StripBrackets(a), sb = StripBrackets(b);
  if (sa == sb) return 0;
  const int pa = IndexOfClassText(order, sa), pb = IndexOfClassText(order, sb);
  if (pa == -1) return 1;
  if (pb == -1) return -1;
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

}  // namespace

// Does not load the order: while it is empty, two different ids compare as 1.
int TStaticClassIndex::CompareClassIds(const RawUTF8& a, const RawUTF8& b) { return CompareIdsIn(ClassOrder(), a, b); }

void TStaticClassIndex::SortClassIds(const TTexts& source, TTexts& result) {
  result = source;
  if (result.size() < 2) return;
  TTexts order = ClassOrder();
  if (order.empty()) {
    LoadClassOrder();
    order = ClassOrder();
  }
  // Without an order the ids stay in the sequence of the source.
  if (order.empty()) return;
  // Two unknown ids compare as "after" each other; a stable sort keeps the
  // comparison a strict weak order by ranking them together.
  std::stable_sort(result.begin(), result.end(), [&](const RawUTF8& a, const RawUTF8& b) {
    const RawUTF8 sa = StripBrackets(a), sb = StripBrackets(b);
    const int pa = IndexOfClassText(order, sa), pb = IndexOfClassText(order, sb);
    // True only when a is known and b is not, so known ids go first and unknown ones keep their
    // sequence at the end.
    if (pa == -1 || pb == -1) return pa != -1;
    return pa < pb;
  });
}

// Gives, for each sorted place, the position of that id in the source. With the order 2, 5 the
// source 5, 2, 5 sorts to 2, 5, 5 and gives 1, 0, 2; the second 5 takes the next position because
// 0 is already used.
void TStaticClassIndex::ClassOrderIndexes(const TTexts& source, std::vector<int>& indexes) {
  TTexts sorted;
  SortClassIds(source, sorted);
  // Filled with -1 because the search for used positions also covers places not yet set, and a 0
  // there would look like a taken position.
  indexes.assign(sorted.size(), -1);
  for (size_t i = 0; i < sorted.size(); ++i) {
    int p = IndexOfClassText(source, sorted[i]);
    if (p >= 0 && std::find(indexes.begin(), indexes.end(), p) != indexes.end()) {
      p = -1;
      for (size_t k = static_cast<size_t>(IndexOfClassText(source, sorted[i])) + 1; k < source.size(); ++k)
        if (source[k] == sorted[i]) {
          p = static_cast<int>(k);
          break;
        }
    }
    indexes[i] = p;
  }
}

}  // namespace ulvek
