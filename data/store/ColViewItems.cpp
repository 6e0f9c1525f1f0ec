/*
 * Turns stored view definitions into column items, and offers helpers for JSON row templates,
 * number ranges, downloaded dossiers and language codes. Column items are first parsed from JSON
 * rows, then given captions from a data set or from loaded column definitions. The dossier
 * functions work on a plain vector without locking; TDossierPool wraps them in a mutex and hands
 * out copies. The language list is likewise cached behind a mutex, and it stays empty until it is
 * loaded or set.
 */
#include "data/store/ColViewItems.h"

#include "data/store/RecordRoutines.h"

#include <algorithm>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

// Only "1" and "true" count, trimmed and in any case; "yes" and "2" are false.
bool BooleanText(std::string_view text) {
  const RawUTF8 t = LowerCaseASCII(TrimUTF8(text));
  return t == "1" || t == "true";
}

// Lets rows be shorter than expected. The fallback is static because the result is a reference
// that must outlive the call.
const RawUTF8& ItemAt(const TRawUTF8Array& row, size_t index) {
  static const RawUTF8 empty;
  return index < row.size() ? row[index] : empty;
}

// The item table's columns with the workplace-item columns it lacks.
TColumnsInfo ItemTableColumns(const RawUTF8& table, const RawUTF8& language) {
  TColumnsInfo columns;
  TAllData* all = GetAllData();
  if (!all) return columns;
  LoadTableColumns(all, columns, table, language);
  TColumnsInfo aoui;
  LoadTableColumns(all, aoui, "aoui", language);
  AddMissingColumns(columns, aoui);
  return columns;
}

// An item whose key has no column definition keeps the caption and width it already has.
void TakeCaptions(TColViewItems& items, const TColumnsInfo& columns, bool widths) {
  for (TColViewItem& item : items) {
    const int k = IndexOfColumn(columns, item.Key);
    if (k < 0) continue;
    item.Caption = columns[k].Caption;
    if (widths) item.Width = columns[k].Width;
  }
}

}  // namespace

// Each JSON row holds key, alignment, sum flag, sort type and width, in that order. For example,
// ["price","1","true","0","80"] gives a summed column price with alignment 1, sort type 0 and
// width 80. Captions are not stored in the rows; they come from the data set's columns.
void LoadViewColumns(TColViewItems& items, const RawUTF8& cols, TBasicData* listDataSet, bool takeWidths) {
  items.clear();
  for (const TRawUTF8Array& row : ParseJSONArrayOfArrays(cols)) {
    TColViewItem item;
    item.Key = ItemAt(row, 0);
    item.Alignment = static_cast<uint8_t>(TextToInt(TrimUTF8(ItemAt(row, 1))));
    item.Sum = BooleanText(ItemAt(row, 2));
    item.SortType = static_cast<TSortType>(static_cast<uint8_t>(TextToInt(TrimUTF8(ItemAt(row, 3)))));
    item.Width = TextToInt(TrimUTF8(ItemAt(row, 4)));
    items.push_back(std::move(item));
  }
  // Without a data set the captions stay empty, and callers such as ViewColumnsOfView fill them in
  // afterwards.
  if (!listDataSet) return;
  // The copied shared pointers keep both column lists alive during the loop, even if a data set
  // gets a new list.
  std::shared_ptr<TColumnsInfo> own = listDataSet->Columns;
  std::shared_ptr<TColumnsInfo> workplace;
  if (TAllData* all = listDataSet->AllData ? listDataSet->AllData : GetAllData())
    if (auto aoui = all->GetShared(ldAouI)) workplace = aoui->Columns;
  for (TColViewItem& item : items) {
    const TColumnsInfo* source = nullptr;
    // The list's own columns take precedence; the workplace-item columns are searched only for
    // keys missing there.
    int k = own ? IndexOfColumn(*own, item.Key) : -1;
    if (k >= 0) {
      source = own.get();
    } else if (workplace && (k = IndexOfColumn(*workplace, item.Key)) >= 0) {
      source = workplace.get();
    }
    if (!source) continue;
    item.Caption = (*source)[k].Caption;
    if (takeWidths) item.Width = (*source)[k].Width;
  }
}

// Reads the view's stored columns by its id. A missing view or a failed query leaves the items
// empty, as they were cleared at the start. Widths come from the column definitions here,
// replacing the stored ones.
void ViewColumnsOfView(TColViewItems& items, int64_t viewId, const RawUTF8& language) {
  items.clear();
  TAllData* all = GetAllData();
  auto views = all ? all->GetShared(ldView) : nullptr;
  if (!views) return;
  RawUTF8 cols;
  try {
    auto row = views->SelectByID({"cols"}, 0, viewId);
    if (!row || !row->HasRows()) return;
    cols = row->GetU(1, "cols");
  } catch (const std::exception&) {
    return;
  }
  LoadViewColumns(items, cols, nullptr, false);
  TakeCaptions(items, ItemTableColumns("table", language), true);
}

// Differs from ViewColumnsOfView in taking the JSON directly and in keeping the widths stored in
// it.
void ViewColumnsWithCaptions(TColViewItems& items, const RawUTF8& cols, const RawUTF8& language) {
  LoadViewColumns(items, cols, nullptr, false);
  TakeCaptions(items, ItemTableColumns("table", language), false);
}

bool SameViewColumns(const TColViewItems& items, const RawUTF8& cols, TBasicData* listDataSet) {
  TColViewItems other;
  // Widths are taken from the data set, so for known columns a different width in the JSON alone
  // does not count as a change. Captions are compared too, which means the items need captions
  // from the same source.
  LoadViewColumns(other, cols, listDataSet, true);
  auto same = [](const TColViewItem& a, const TColViewItem& b) {
    return a.Caption == b.Caption && a.Key == b.Key && a.Alignment == b.Alignment && a.Sum == b.Sum &&
           a.SortType == b.SortType && a.Width == b.Width;
  };
  // With both end iterators given, lists of different length compare as unequal instead of being
  // read past the end.
  return std::equal(items.begin(), items.end(), other.begin(), other.end(), same);
}

int IndexOfViewColumn(const TColViewItems& items, const RawUTF8& key) {
  for (size_t k = 0; k < items.size(); ++k)
    if (items[k].Key == key) return static_cast<int>(k);
  return -1;
}

// This function and the four after it keep the order of the items, so entry i of each result
// belongs to the same column.
TTexts ViewColumnNames(const TColViewItems& items) {
  TTexts out;
  for (const auto& i : items) out.push_back(i.Key);
  return out;
}

TTexts ViewColumnCaptions(const TColViewItems& items) {
  TTexts out;
  for (const auto& i : items) out.push_back(i.Caption);
  return out;
}

TAlignArray ViewColumnAlignments(const TColViewItems& items) {
  TAlignArray out;
  for (const auto& i : items) out.push_back(i.Alignment);
  return out;
}

TIntegerArray ViewColumnWidths(const TColViewItems& items) {
  TIntegerArray out;
  for (const auto& i : items) out.push_back(i.Width);
  return out;
}

TSortArray ViewColumnSortTypes(const TColViewItems& items) {
  TSortArray out;
  for (const auto& i : items) out.push_back(i.SortType);
  return out;
}

// --- open arrays ---

TTexts ToRawUTF8Array(std::initializer_list<RawUTF8> items) { return TTexts(items); }
std::vector<QString> ToStringArray(std::initializer_list<QString> items) { return std::vector<QString>(items); }
TTexts IntegersToTexts(std::initializer_list<int64_t> items) {
  TTexts out;
  for (int64_t v : items) out.push_back(std::to_string(v));
  return out;
}
TIntegerArray ToIntegerArray(std::initializer_list<int32_t> items) { return TIntegerArray(items); }
TIDArray ToIDArray(std::initializer_list<int64_t> items) { return TIDArray(items); }
TDoubleArray ToDoubleArray(std::initializer_list<double> items) { return TDoubleArray(items); }

// --- row templates ---
// Names are written as JSON strings (the template is read back as JSON).

void SetJsonSkeleton(TJSonSkeleton& skeleton, const TTexts& fields, bool withID) {
  // An empty list means keep the present fields and only rebuild the format; AddJsonSkeletonField
  // relies on this.
  if (!fields.empty()) skeleton.Fields = fields;
  RawUTF8 format = withID ? "{\"ID\"" : "";
  for (const RawUTF8& field : skeleton.Fields) {
    // Each name is closed by the step that follows it. Fields a and b with an ID grow from {"ID"
    // to {"ID":?,"a" and end as {"ID":?,"a":?,"b":?}. Without an ID the opening brace is added
    // last, because an empty format marks the first field here.
    if (!format.empty()) format += ":?,";
    format += EscapeJSONString(field, true);
  }
  format += ":?}";
  if (!withID) format.insert(0, "{");
  skeleton.Format = std::move(format);
}

void AddJsonSkeletonField(TJSonSkeleton& skeleton, const RawUTF8& field, bool withID) {
  skeleton.Fields.push_back(field);
  SetJsonSkeleton(skeleton, {}, withID);
}

// Replaces the placeholders by position. With {"ID":?,"a":?}, row id 7 and the value "x", the
// result is {"ID":7,"a":"x"}. A row id of -1 adds no value, so it belongs to templates built
// without an ID; otherwise "x" would land under ID. Surplus values are ignored, and invalid UTF-8
// in a value is replaced instead of throwing.
RawUTF8 FillJsonSkeleton(const TJSonSkeleton& skeleton, const std::vector<nlohmann::ordered_json>& values,
                         int64_t rowId) {
  std::vector<nlohmann::ordered_json> params;
  if (rowId != -1) params.emplace_back(rowId);
  params.insert(params.end(), values.begin(), values.end());
  RawUTF8 out;
  out.reserve(skeleton.Format.size() + 16 * params.size());
  size_t next = 0;
  bool inString = false;
  const RawUTF8& f = skeleton.Format;
  // Text inside quotes is tracked so that a question mark in a field name, as in "ok?", is copied
  // and uses up no value.
  for (size_t k = 0; k < f.size(); ++k) {
    const char c = f[k];
    if (inString) {
      out += c;
      // The escaped character is copied along with its backslash, so an escaped quote does not end
      // the string.
      if (c == '\\' && k + 1 < f.size()) out += f[++k];
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c == '?') {
      // a placeholder without a value stays valid JSON
      out += next < params.size() ? params[next].dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                  : RawUTF8("null");
      ++next;
    } else {
      out += c;
    }
  }
  return out;
}

// --- ranges ---

void RangeFromText(TRange& range, const RawUTF8& text) {
  const QString t = UTF8ToText(text);
  // The same text is read twice; the flag selects the lower or the upper end.
  range.Low = RangeTextToFloat(t, false, 0);
  range.High = RangeTextToFloat(t, true, 0);
}

// Text containing a dash is read as a range, and one end inside is enough: 8-20 hits a range of 5
// to 10 through its 8. A leading minus takes this path as well. Other text is compared as a single
// number, with 0 as the parser's default.
bool RangeHits(const TRange& range, const RawUTF8& text) {
  auto inside = [&](double v) { return FloatInRange(v, range.Low, range.High); };
  if (text.find('-') != RawUTF8::npos) {
    TRange other;
    RangeFromText(other, text);
    return inside(other.High) || inside(other.Low);
  }
  return inside(TextToFloatDef(TrimUTF8(text), 0));
}

TUpdateRecordArray CopyUpdateRecords(const TUpdateRecordArray& source) { return source; }

// --- the dossier pool ---

namespace {

// Accepts an object, an array holding exactly one object, or a string with such JSON, with or
// without brackets. An array of two objects gives null.
nlohmann::ordered_json ParseWithoutBrackets(const nlohmann::ordered_json& value) {
  if (value.is_object()) return value;
  if (value.is_array()) return value.size() == 1 && value[0].is_object() ? value[0] : nlohmann::ordered_json();
  if (!value.is_string()) return {};
  return ParseJSONOrNull(RemoveEnclosingChars(TrimUTF8(value.get<std::string>()), "[", "]"));
}

}  // namespace

// Stores an answer only when its dossier has dlflag 1; other answers change nothing, not even an
// entry already held for that substance. A stored answer replaces the entry with the same eccsid,
// so the pool keeps one per substance. The answer text is kept unchanged, and the fields used for
// searching are copied beside it.
void AddToDossierPool(TDossierPoolRecords& pool, const RawUTF8& answer) {
  const nlohmann::ordered_json doc = ParseJSONOrNull(RemoveEnclosingChars(TrimUTF8(answer), "[", "]"));
  if (!doc.is_object()) return;
  const nlohmann::ordered_json dossier = ParseWithoutBrackets(DocGetVar(doc, "dossier"));
  if (!dossier.is_object()) return;
  const nlohmann::ordered_json* flag = FindMemberNoCase(dossier, "dlflag");
  if (!flag || VariantToUTF8Text(*flag) != "1") return;
  const int64_t id = VariantToInt64(DocGetVar(doc, "eccsid"));
  int k = IndexOfDossierPool(pool, id);
  if (k < 0) {
    pool.emplace_back();
    k = static_cast<int>(pool.size()) - 1;
  }
  // Taken after the possible emplace_back, which can move the records and would invalidate an
  // earlier reference.
  TDossierPoolRecord& r = pool[k];
  r.EccsId = id;
  r.Json = answer;
  r.Lmd = VariantToInt64(DocGetVar(doc, "lmd"));
  r.Url = VariantToUTF8Text(DocGetVar(dossier, "url"));
}

int IndexOfDossierPool(const TDossierPoolRecords& pool, int64_t substanceId) {
  for (size_t k = 0; k < pool.size(); ++k)
    if (pool[k].EccsId == substanceId) return static_cast<int>(k);
  return -1;
}

int IndexOfDossierPoolByKey(const TDossierPoolRecords& pool, const RawUTF8& key) {
  RawUTF8 bare = key;
  while (!bare.empty() && bare.back() == '/') bare.pop_back();
  // A key of nothing but slashes must not match an entry with an empty address. For other keys
  // trailing slashes do not matter: "abc//" finds both "abc" and "abc/".
  if (bare.empty()) return -1;
  for (size_t k = 0; k < pool.size(); ++k)
    if (pool[k].Url == bare || pool[k].Url == bare + "/") return static_cast<int>(k);
  return -1;
}

namespace {
int FindPoolEntry(const TDossierPoolRecords& pool, const RawUTF8& key, int64_t substanceId) {
  // A positive substance id decides alone; the key is not tried when that id is missing from the
  // pool.
  return substanceId > 0 ? IndexOfDossierPool(pool, substanceId) : IndexOfDossierPoolByKey(pool, key);
}
}  // namespace

void RemoveFromDossierPool(TDossierPoolRecords& pool, const RawUTF8& key, int64_t substanceId) {
  const int k = FindPoolEntry(pool, key, substanceId);
  if (k >= 0) pool.erase(pool.begin() + k);
}

bool GetDossierPoolData(const TDossierPoolRecords& pool, const RawUTF8& key, RawUTF8& json, int64_t substanceId) {
  const int k = FindPoolEntry(pool, key, substanceId);
  // The output is overwritten even without a match, so no earlier text remains in it.
  json = k >= 0 ? pool[k].Json : RawUTF8();
  return k >= 0;
}

void TDossierPool::Add(const RawUTF8& answer) {
  std::lock_guard lock(mutex_);
  AddToDossierPool(records_, answer);
}

// Returns a copy that stays usable after the lock is released; an unknown entry gives an empty
// text.
RawUTF8 TDossierPool::Get(const RawUTF8& key, int64_t substanceId) const {
  std::lock_guard lock(mutex_);
  RawUTF8 json;
  GetDossierPoolData(records_, key, json, substanceId);
  return json;
}

void TDossierPool::Remove(const RawUTF8& key, int64_t substanceId) {
  std::lock_guard lock(mutex_);
  RemoveFromDossierPool(records_, key, substanceId);
}

void TDossierPool::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

TDossierPoolRecords TDossierPool::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

TDossierPool& DataModuleDossierPool() {
  // Created on the first call, which C++ makes thread-safe, and shared by all callers.
  static TDossierPool pool;
  return pool;
}

// --- language codes ---

namespace {
std::mutex gLanguageMutex;
// The reference may be used only while gLanguageMutex is held.
TTexts& LanguageCodeCache() {
  static TTexts codes;
  return codes;
}
}  // namespace

TTexts CachedLanguageCodes() {
  std::lock_guard lock(gLanguageMutex);
  // The copy is made before the lock is released, so a concurrent replacement cannot disturb it.
  return LanguageCodeCache();
}

void SetCachedLanguageCodes(TTexts codes) {
  std::lock_guard lock(gLanguageMutex);
  LanguageCodeCache() = std::move(codes);
}

// Puts the fixed codes first, even those absent from the input, and appends the rest in their
// given order: FR, EN becomes CZ, SK, PL, EN, DE, FR.
TTexts LanguageOrder(const TTexts& codes, bool withCN) {
  TTexts order = {"CZ", "SK", "PL", "EN", "DE"};
  if (withCN) order.emplace_back("CN");
  // Fixed before appending, so the search covers only the preferred codes; repeats among the
  // others are kept.
  const size_t preferred = order.size();
  for (const RawUTF8& code : codes)
    if (std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(preferred), code) ==
        order.begin() + static_cast<std::ptrdiff_t>(preferred))
      order.push_back(code);
  return order;
}

TTexts LoadCachedLanguageCodes(TAllData* allData) {
  TTexts codes;
  auto languages = allData ? allData->GetShared(ldLang) : nullptr;
  if (languages) {
    try {
      auto rows = languages->Select({}, "", 0, {"n"}, {});
      for (int r = 1; rows && r <= rows->RowCount(); ++r) codes.emplace_back(rows->GetU(r, "n"));
    } catch (const std::exception&) {
      // A read that fails midway must not leave a partial list.
      codes.clear();
    }
  }
  // ascending by "n" without regard to case, then the preferred codes first
  std::stable_sort(codes.begin(), codes.end(), [](const RawUTF8& a, const RawUTF8& b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) < 0;
  });
  TTexts ordered;
  // Drops the preferred codes that the table lacks. DE, CN, SK sort to CN, DE, SK and end as SK,
  // DE, CN.
  for (const RawUTF8& code : LanguageOrder(codes, false))
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) ordered.push_back(code);
  // The cache is replaced in every case, so a missing table or a failed read empties it.
  SetCachedLanguageCodes(ordered);
  return ordered;
}

}  // namespace ulvek
