/*
 * Builds a table's column list from its definition row and its translator row, then answers
 * lookups on that list. LoadTableColumns reads the definition first, because the caption pass only
 * fills columns that already exist; fixed changes per table name come last. Values that belong to
 * the whole table, such as title, marks and index keys, sit in the record at index 0, so on an
 * empty list they cannot be stored and read back as empty or false. TBasicData::LoadColumns runs
 * the same path for a data set and keeps the result there.
 */
#include "data/store/ColumnsInfo.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonScan.h"

namespace ulvek {

// A column's TypeCode is an index into this array, so the order carries meaning: code further down
// uses 1, 3 and 5 as plain numbers, and an entry inserted in the middle would shift them.
const TColumnTypeCode ColumnTypeCodes[14] = {
    {"", fText, TColumnAlignment::Left},    {"c", fText, TColumnAlignment::Left},
    {"m", fText, TColumnAlignment::Left},   {"l", fText, TColumnAlignment::Left},
    {"ci", fList, TColumnAlignment::Right}, {"cb", fAou, TColumnAlignment::Center},
    {"cf", fBool, TColumnAlignment::Right}, {"cfe", fDigit, TColumnAlignment::Right},
    {"cm", fText, TColumnAlignment::Left},  {"d", fDate, TColumnAlignment::Center},
    {"jl", fText, TColumnAlignment::Left},  {"jli", fList, TColumnAlignment::Left},
    {"cal", fText, TColumnAlignment::Left}, {"cfen", fDigit, TColumnAlignment::Right},
};

namespace {

using json = nlohmann::ordered_json;
constexpr int kTypeCodeCount = static_cast<int>(std::size(ColumnTypeCodes));

// The top bit is masked off before the lookup, so 0x84 reads entry 4. UnknownTypeCode (255)
// becomes 127, which lies past the table and gives Left.
TColumnAlignment AlignmentOf(uint8_t typeCode) {
  int i = typeCode & 0x7F;
  return i < kTypeCodeCount ? ColumnTypeCodes[i].Alignment : TColumnAlignment::Left;
}

// An item read as an integer: a number, or a text holding one; 0 otherwise.
int32_t ItemInt(const json& entry, size_t i) {
  // Trailing items of an entry are optional: an index past its end reads as 0.
  if (!entry.is_array() || i >= entry.size()) return 0;
  const json& v = entry[i];
  if (v.is_number_integer()) return static_cast<int32_t>(v.get<int64_t>());
  if (v.is_number_float()) return static_cast<int32_t>(v.get<double>());
  // The whole text has to be the number: "120" gives 120, but for "12px" the parse stops before
  // the end and the result is 0, as it is for a value outside int32_t.
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    int32_t r = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), r);
    if (ec == std::errc() && p == s.data() + s.size()) return r;
  }
  return 0;
}

// The entries of a JSON array of arrays, one by one: an entry that does not
// parse is left out, the rest stay usable.
std::vector<json> ArrayEntries(std::string_view text) {
  std::vector<json> out;
  size_t pos = text.find_first_not_of(" \t\r\n");
  if (pos == std::string_view::npos || text[pos] != '[') return out;
  ++pos;
  while (true) {
    // Commas are skipped like blanks, so an empty place between two entries adds nothing.
    pos = text.find_first_not_of(" \t\r\n,", pos);
    if (pos == std::string_view::npos || text[pos] == ']') break;
    size_t end = JsonSkipValue(text, pos);
    // Without progress past pos the loop would never end, so it stops here and keeps what it has
    // collected.
    if (end == std::string_view::npos || end <= pos) break;
    json v = ParseJson<json>(text.substr(pos, end - pos), nullptr, false);
    if (!v.is_discarded()) out.push_back(std::move(v));
    pos = end;
  }
  return out;
}

// Only these exact spellings count; an empty or different text gives the fallback.
bool ReadBoolText(std::string_view s, bool fallback) {
  if (s == "1" || s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "0" || s == "false" || s == "False" || s == "FALSE") return false;
  return fallback;
}

// Changes TypeCode alone; FilterKind and Alignment keep what the definition's own code gave them.
void SetTypeCode(TColumnsInfo& columns, std::string_view key, uint8_t code) {
  for (auto& c : columns)
    if (c.Key == key) c.TypeCode = code;
}

// Runs f on every column with this key, so duplicates are treated alike, and does nothing when the
// key is absent.
template <typename F>
void ForColumn(TColumnsInfo& columns, std::string_view key, F f) {
  for (auto& c : columns)
    if (c.Key == key) f(c);
}

// Takes the full table name, digits included: "table7" passes the prefix test below, while
// "files2" does not match "files". It runs after the caption pass, so the Visible and Width values
// set here win over the translator's.
void ApplyFixedAdjustments(TColumnsInfo& columns, std::string_view name) {
  if (name == "files") {
    ForColumn(columns, "no", [](TColumnInfo& c) { c.Alignment = TColumnAlignment::Left; });
  } else if (name == "cmr") {
    ForColumn(columns, "adrpack", [](TColumnInfo& c) {
      c.Visible = true;
      c.Width = 120;
      c.Format = 0;
    });
    ForColumn(columns, "zpusob_skladovani", [](TColumnInfo& c) {
      c.Visible = false;
      c.Format = 2;
    });
  } else if (name == "filter") {
    ForColumn(columns, "cv", [](TColumnInfo& c) { c.Alignment = TColumnAlignment::Left; });
  } else if (name == "storage") {
    SetTypeCode(columns, "typ", 3);
  }
  if (name == "msds" || (name.starts_with("table") && name != "tableinfo")) {
    SetTypeCode(columns, "barva", 3);
    SetTypeCode(columns, "eurl", 1);
    if (name == "msds")
      ForColumn(columns, "phist", [](TColumnInfo& c) {
        c.FilterKind = fText;
        c.TypeCode = 1;
      });
  }
}

}  // namespace

// Cuts digits from the end only: "a1b2" gives "a1b", and a name of digits alone gives an empty
// view. The result points into the caller's text and must not outlive it.
std::string_view DefinitionName(std::string_view tableName) {
  size_t n = tableName.size();
  while (n > 0 && tableName[n - 1] >= '0' && tableName[n - 1] <= '9') --n;
  return tableName.substr(0, n);
}

// The comparison is case-sensitive, and an empty code is a valid one with index 0.
uint8_t ColumnTypeCode(std::string_view code) {
  for (int i = 0; i < kTypeCodeCount; ++i)
    if (ColumnTypeCodes[i].Code == code) return static_cast<uint8_t>(i);
  return UnknownTypeCode;
}

// Uses the same mask as AlignmentOf; an index past the table filters as text.
uint8_t ColumnFilterKind(uint8_t typeCode) {
  int i = typeCode & 0x7F;
  return i < kTypeCodeCount ? ColumnTypeCodes[i].FilterKind : fText;
}

void LoadTableColumns(TAllData* allData, TColumnsInfo& columns, std::string_view tableName, const RawUTF8& language) {
  columns.clear();
  if (!allData) return;
  int translatorId = ldTranslator;
  // The second translator slot serves only a language other than the current one, and it has to be
  // filled before GetShared fetches it below.
  if (!language.empty() && allData->State && language != allData->State->GetLanguage()) {
    allData->EnsureLanguage(language, "ulvek", ldExtTranslator, "translator");
    translatorId = ldExtTranslator;
  }
  auto translator = allData->GetShared(translatorId);
  auto info = allData->GetShared(ldTableInfo);
  if (!translator || !info) return;

  const RawUTF8 defName(DefinitionName(tableName));
  try {
    auto def = info->Select({"n"}, "", qfLimit1, {"cols", "m", "i", "ic"}, {defName});
    if (!def || !def->HasRows()) return;
    for (const json& entry : ArrayEntries(def->GetU(1, "cols"))) {
      if (!entry.is_array() || entry.empty() || !entry[0].is_string()) continue;
      std::string code;
      // An entry holding just a key keeps the empty code and becomes type 0; a code that is not a
      // text drops the column.
      if (entry.size() > 1) {
        if (!entry[1].is_string()) continue;
        code = entry[1].get<std::string>();
      }
      uint8_t typeCode = ColumnTypeCode(code);
      if (typeCode == UnknownTypeCode) continue;  // a column we cannot show
      TColumnInfo c;
      c.Key = entry[0].get<std::string>();
      c.TypeCode = typeCode;
      c.FilterKind = ColumnFilterKind(typeCode);
      c.Alignment = AlignmentOf(typeCode);
      c.DefinedWidth = ItemInt(entry, 2);
      int32_t sort = ItemInt(entry, 3);
      // A sort number outside the enum's range falls back to soString, so the cast cannot yield an
      // undefined sort type.
      c.SortType = (sort >= soString && sort <= soVersionMSDS) ? static_cast<TSortType>(sort) : soString;
      c.Format = static_cast<uint8_t>(ItemInt(entry, 4));
      columns.push_back(std::move(c));
    }
    // front() needs at least one column, so this return has to stay ahead of the table-wide
    // values.
    if (columns.empty()) return;
    TColumnInfo& first = columns.front();
    int mCol = def->FieldIndex("m");
    // Marks are on unless the field explicitly says 0 or false; null, empty and unrecognised texts
    // all give true.
    first.Marks = def->IsNull(1, mCol) || def->GetU(1, mCol).empty() ? true : ReadBoolText(def->GetU(1, mCol), true);
    int iCol = def->FieldIndex("i"), icCol = def->FieldIndex("ic");
    if (!def->IsNull(1, iCol)) first.IndexIntKey = std::string(def->GetU(1, iCol));
    if (!def->IsNull(1, icCol)) first.IndexCharKey = std::string(def->GetU(1, icCol));

    auto captions = translator->Select({"n"}, "", 0, {"cols", "t", "typ"}, {defName});
    int row = 0;
    // Rows count from 1, which leaves 0 free to mean that none was found. The first row with typ
    // "1" supplies captions and title.
    for (int r = 1; captions && r <= captions->RowCount(); ++r)
      if (captions->GetU(r, "typ") == "1") {
        row = r;
        break;
      }
    if (row == 0) return;
    for (const json& entry : ArrayEntries(captions->GetU(row, "cols"))) {
      if (!entry.is_array() || entry.empty() || !entry[0].is_string()) continue;
      const std::string& key = entry[0].get_ref<const std::string&>();
      std::string caption = entry.size() > 1 && entry[1].is_string() ? entry[1].get<std::string>() : std::string();
      int32_t width = ItemInt(entry, 2);
      ForColumn(columns, key, [&](TColumnInfo& c) {
        c.Caption = caption;
        c.Width = width;
        // Only -1 hides a column; a missing width reads as 0 and still shows it. Columns the
        // translator does not mention keep the default and stay hidden.
        c.Visible = width != -1;
      });
    }
    SetTableTitle(columns, std::string(captions->GetU(row, "t")));
  } catch (const ESqlError&) {
    // the columns read so far stay
  }
  ApplyFixedAdjustments(columns, tableName);
}

void LoadDataSetColumns(TAllData* allData, TColumnsInfo& columns, int table, const RawUTF8& language) {
  columns.clear();
  if (!allData) return;
  auto ds = allData->GetShared(table);
  if (ds) LoadTableColumns(allData, columns, ds->TableName, language);
}

void ClearColumnInfo(TColumnInfo& column) { column = TColumnInfo{}; }

int IndexOfColumn(const TColumnsInfo& columns, std::string_view key) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Key == key) return static_cast<int>(i);
  return -1;
}

int IndexOfColumnCaption(const TColumnsInfo& columns, std::string_view caption) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Caption == caption) return static_cast<int>(i);
  return -1;
}

// Returns a copy, so changes to it do not reach the list. An unknown key gives a default record,
// recognisable by its empty Key.
TColumnInfo ColumnByName(const TColumnsInfo& columns, std::string_view key) {
  int i = IndexOfColumn(columns, key);
  return i < 0 ? TColumnInfo{} : columns[i];
}

TColumnInfo ColumnByCaption(const TColumnsInfo& columns, std::string_view caption) {
  int i = IndexOfColumnCaption(columns, caption);
  return i < 0 ? TColumnInfo{} : columns[i];
}

QString ColumnCaption(const TColumnsInfo& columns, std::string_view key) {
  int i = IndexOfColumn(columns, key);
  return i < 0 ? QString() : QString::fromStdString(columns[i].Caption);
}

namespace {
// Keeps the list's order, so names, captions, widths and sort types fetched with the same
// visibleOnly match index by index.
template <typename T, typename F>
std::vector<T> Collect(const TColumnsInfo& columns, bool visibleOnly, F f) {
  std::vector<T> out;
  for (const auto& c : columns)
    if (!visibleOnly || c.Visible) out.push_back(f(c));
  return out;
}
}  // namespace

std::vector<RawUTF8> ColumnNames(const TColumnsInfo& c, bool v) {
  return Collect<RawUTF8>(c, v, [](const TColumnInfo& x) { return x.Key; });
}
std::vector<RawUTF8> ColumnCaptions(const TColumnsInfo& c, bool v) {
  return Collect<RawUTF8>(c, v, [](const TColumnInfo& x) { return x.Caption; });
}
std::vector<TSortType> ColumnSortTypes(const TColumnsInfo& c, bool v) {
  return Collect<TSortType>(c, v, [](const TColumnInfo& x) { return x.SortType; });
}
std::vector<int32_t> ColumnWidths(const TColumnsInfo& c, bool v) {
  return Collect<int32_t>(c, v, [](const TColumnInfo& x) { return x.Width; });
}
std::vector<TColumnAlignment> VisibleColumnAlignments(const TColumnsInfo& c) {
  return Collect<TColumnAlignment>(c, true, [](const TColumnInfo& x) { return x.Alignment; });
}

// Replaces the visibility of the whole list: columns not in keys are hidden, and an empty keys
// hides all. Order and widths stay as they are.
void ShowColumns(TColumnsInfo& columns, const std::vector<RawUTF8>& keys) {
  for (auto& c : columns) c.Visible = std::find(keys.begin(), keys.end(), c.Key) != keys.end();
}

void DeleteColumn(TColumnsInfo& columns, std::string_view key) {
  int i = IndexOfColumn(columns, key);
  if (i >= 0) columns.erase(columns.begin() + i);
}

// The check runs against the growing list, so a key that occurs twice in other is added once. New
// columns go to the end, which leaves an existing first record in place.
void AddMissingColumns(TColumnsInfo& columns, const TColumnsInfo& other) {
  for (const auto& c : other)
    if (IndexOfColumn(columns, c.Key) < 0) columns.push_back(c);
}

bool HasCalendarColumn(const TColumnsInfo& columns) {
  const uint8_t cal = ColumnTypeCode("cal");
  for (const auto& c : columns)
    if (c.TypeCode == cal) return true;
  return false;
}

// The title needs a first record to live in, so columns must be loaded before it is set.
void SetTableTitle(TColumnsInfo& columns, const RawUTF8& title) {
  if (!columns.empty()) columns.front().TableTitle = title;
}
RawUTF8 TableTitle(const TColumnsInfo& columns) { return columns.empty() ? RawUTF8{} : columns.front().TableTitle; }

// Fields and values are stored as given, without comparing their lengths.
void SetFixedFilter(TColumnsInfo& columns, const std::vector<RawUTF8>& fields, const std::vector<RawUTF8>& values) {
  if (columns.empty()) return;
  columns.front().FixedFields = fields;
  columns.front().FixedValues = values;
}
std::vector<RawUTF8> FixedFilterFields(const TColumnsInfo& c) {
  return c.empty() ? std::vector<RawUTF8>{} : c.front().FixedFields;
}
std::vector<RawUTF8> FixedFilterValues(const TColumnsInfo& c) {
  return c.empty() ? std::vector<RawUTF8>{} : c.front().FixedValues;
}
bool TableHasMarks(const TColumnsInfo& c) { return !c.empty() && c.front().Marks; }
RawUTF8 IndexKeyName(const TColumnsInfo& c, bool charKey) {
  if (c.empty()) return {};
  return charKey ? c.front().IndexCharKey : c.front().IndexIntKey;
}

}  // namespace ulvek

// ---------------------------------------------------------------------------
// The column lists of the data sets.

namespace ulvek {

// Fills a fresh list and hands it to Columns only at the end, so a half-built list is never
// reachable there. The index keys are copied out of the first record and become empty when no
// columns were found.
void TBasicData::LoadColumns() {
  auto columns = std::make_shared<TColumnsInfo>();
  LoadTableColumns(AllData, *columns, TableName);
  IndexCharKey = IndexKeyName(*columns, true);
  IndexIntKey = IndexKeyName(*columns, false);
  if (IsRegisterTable(Table)) {
    // result column types of the register tables follow their type codes
    std::vector<std::pair<std::string, TFieldType>> types;
    for (const auto& c : *columns) {
      TFieldType t = c.TypeCode == 1   ? TFieldType::Integer
                     : c.TypeCode == 3 ? TFieldType::Float
                     : c.TypeCode == 5 ? TFieldType::Date
                                       : TFieldType::Text;
      types.emplace_back(c.Key, t);
    }
    ColumnTypes = std::move(types);
  }
  Columns = std::move(columns);
}

}  // namespace ulvek
