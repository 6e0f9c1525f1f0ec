/*
 * Orders grid rows by turning each cell into a typed key and comparing two keys. GridSortKey picks
 * the reading rule from the table, the column name and the sort type, and stores a number, an SDS
 * type, a shown text or a flag. CompareGridSortKeys then looks at the flags first and at the sort
 * type last, so both keys must come from the same context, column and type. Picture counts go
 * through the context's optional cache, which is filled while keys are built.
 */
#include "views/GridNodeCompare.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <cmath>
#include <limits>
#include <map>

#include "data/base/LogDropped.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"
#include "hazard/CodeSortKeys.h"
#include "hazard/HGHSInfo.h"
#include "hazard/HazardRecords.h"
#include "hazard/MsdsFiles.h"

namespace ulvek {
namespace {

constexpr double kUnixEpochDay = 25569;  // 1 January 1970 as a day number
constexpr double kMsPerDay = 86400000;

// Rows count from 1, so row 0 gives an empty text just as a missing result or a column out of
// range does.
std::string_view RawCell(const TDataRow& row, int column) {
  if (!row.Result || row.Row <= 0 || column < 0 || column >= row.Result->FieldCount()) return {};
  return row.Result->GetU(row.Row, column);
}

// Gives 0 if either value is NaN, because both comparisons are then false.
int Sign(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

double DaysOf(const QDate& date) { return static_cast<double>(ZeroDate().daysTo(date)); }

// The caller must have checked that the range lies inside the text. A sign or blank gives -1,
// while "07" gives 7.
int Digits(std::string_view text, size_t from, size_t count) {
  int value = 0;
  for (size_t k = from; k < from + count; ++k) {
    const char c = text[k];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "yyyy-MM-dd", optionally followed by " hh:mm[:ss]" (or "T").
std::optional<double> DataDate(std::string_view text) {
  // The length is tested first because the separators and digits are read at fixed offsets.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const QDate date(y, m, d);
  if (!date.isValid()) return std::nullopt;
  double value = DaysOf(date);
  // "2024-03-05 06:00" adds 21600 / 86400 = 0.25 to the day number. A time with a bad digit or a
  // value out of range is dropped as a whole and the date alone counts.
  if (text.size() >= 16 && (text[10] == ' ' || text[10] == 'T') && text[13] == ':') {
    const int h = Digits(text, 11, 2), n = Digits(text, 14, 2);
    const int sec = text.size() >= 19 && text[16] == ':' ? Digits(text, 17, 2) : 0;
    if (h >= 0 && h < 24 && n >= 0 && n < 60 && sec >= 0 && sec < 60) value += (h * 3600 + n * 60 + sec) / 86400.0;
  }
  return value;
}

// An unreadable text gives 0, the same value as an empty cell, so the two sort together.
double ShortDateValue(std::string_view text) {
  const std::optional<QDate> date = ParseDateText(text, LocalFormatSettings());
  return date && date->isValid() ? DaysOf(*date) : 0;
}

// The date of a cell by the table's rule.
double CellDate(const TGridSortContext& context, const TDataRow& row, int column) {
  const std::string_view raw = RawCell(row, column);
  if (context.List == ldMSDS) {
    // the cell holds the sheet's file list; its first entry's date counts
    const TRawUTF8ArrayArray entries = ParseJSONArrayOfArrays(raw);
    return entries.empty() || entries[0].size() < 2 ? 0 : MSDSDateValue(entries[0][1]);
  }
  if (context.List == ldPCNHistory) {
    // A positive integer is taken as milliseconds since 1970: 86400000 becomes 1 + 25569 = 25570,
    // the same day scale as the other dates. Whatever gives no positive integer is read by
    // GridDateValue instead.
    const int64_t stamp = TextToInt64Def(TrimUTF8(raw), 0);
    if (stamp > 0) return static_cast<double>(stamp) / kMsPerDay + kUnixEpochDay;
    return GridDateValue(raw);
  }
  if (IsRegisterTable(context.List)) {
    // Register tables sort by the date the user sees, and of a cell with several lines only the
    // first one counts.
    const QString shown = NodeDisplayText(context, row, column);
    const QString firstLine = shown.section(QStringLiteral("\r\n"), 0, 0);
    return ShortDateValue(firstLine.toStdString());
  }
  return GridDateValue(raw);
}

int SdsType(const TDataRow& row) {
  if (!row.Result) return 0;
  const int field = row.Result->FieldIndex("typmsds");
  if (field < 0) return 0;
  return static_cast<int>(TextToInt64Def(TrimUTF8(row.Result->GetU(row.Row, field)), 0));
}

// The cache key is the cell text alone, without the language passed to LoadHGHSInfo, so one cache
// must serve one language only.
int GhsCount(const TGridSortContext& context, const TDataRow& row, int column) {
  const std::string_view cell = RawCell(row, column);
  if (context.Cache) {
    auto it = context.Cache->GhsCounts.find(std::string(cell));
    if (it != context.Cache->GhsCounts.end()) return it->second;
  }
  THGHSInfo info;
  LoadHGHSInfo(info, RawUTF8(cell), context.Language, false);
  const int count = static_cast<int>(GetGHSSymbols(info, true).size());
  if (context.Cache) context.Cache->GhsCounts.emplace(std::string(cell), count);
  return count;
}

// The values of an item row that decide its ADR pictures, joined as a key.
std::string AdrValuesKey(std::string_view adr, std::string_view baleni, std::string_view jn, std::string_view h) {
  std::string key;
  for (std::string_view part : {adr, baleni, jn, h}) {
    key.append(part);
    // The separator closes each part, empty ones too, so that equal texts in different columns
    // give different keys. AdrCountOfValues relies on this order of parts.
    key.push_back('\x1f');
  }
  return key;
}

int AdrCountOfValues(const std::string& key) {
  const TRawUTF8Array parts = SplitText(key, "\x1f");
  auto part = [&](size_t k) { return k < parts.size() ? parts[k] : RawUTF8(); };
  TADRInfo info;
  // The parts are stored as adr, baleni, jn, h but passed with jn before baleni. An empty or
  // unreadable baleni becomes the number 0.
  GetADRInfo(info, part(0), part(2), TextToFloatDef(TrimUTF8(part(1)), 0), part(3));
  return static_cast<int>(GetADRImages(info, false).size());
}

// One query for the transport values of every item of the table.
void ReadAdrItemValues(const TGridSortContext& context) {
  TGridSortCache& cache = *context.Cache;
  // Set before the query, so a read that fails or finds nothing is not repeated for each further
  // row; those rows then count 0.
  cache.AdrItemsRead = true;
  auto rows = QuietSelect(context.List, {}, "", 0, {"adr", "baleni", "jn", "h"}, {});
  if (!rows) return;
  for (int r = 1; r <= rows->RowCount(); ++r)
    cache.AdrItemValues.emplace(rows->GetID(r), AdrValuesKey(rows->GetU(r, "adr"), rows->GetU(r, "baleni"),
                                                             rows->GetU(r, "jn"), rows->GetU(r, "h")));
}

// Without a cache the item's record is read on each call. With one, the count is looked up by row
// id, then by the item's transport values, and worked out only if neither is known.
int AdrCount(const TGridSortContext& context, const TDataRow& row) {
  const int64_t id = DataRowID(row);
  if (!context.Cache) {
    TADRInfo info;
    GetItemADRInfo(info, context.List, id);
    return static_cast<int>(GetADRImages(info, false).size());
  }
  TGridSortCache& cache = *context.Cache;
  auto known = cache.AdrCounts.find(id);
  if (known != cache.AdrCounts.end()) return known->second;
  if (!cache.AdrItemsRead) ReadAdrItemValues(context);
  int count = 0;
  auto values = cache.AdrItemValues.find(id);
  if (values != cache.AdrItemValues.end()) {
    // Items with equal values share one evaluation: 1000 rows holding 3 different combinations
    // call AdrCountOfValues 3 times.
    auto counted = cache.AdrByValues.find(values->second);
    if (counted == cache.AdrByValues.end())
      counted = cache.AdrByValues.emplace(values->second, AdrCountOfValues(values->second)).first;
    count = counted->second;
  }
  // The 0 of an id that the table query did not return is kept as well.
  cache.AdrCounts.emplace(id, count);
  return count;
}

QLocale CollationLocale(const RawUTF8& language) {
  if (language == "CZ") return QLocale(QLocale::Czech, QLocale::Czechia);
  if (language == "SK") return QLocale(QLocale::Slovak, QLocale::Slovakia);
  if (language == "DE") return QLocale(QLocale::German, QLocale::Germany);
  if (language == "EN") return QLocale(QLocale::English, QLocale::UnitedStates);
  return QLocale(QLocale::Polish, QLocale::Poland);
}

// Folds only A to Z; other bytes compare by value. When one text begins the other, the shorter
// comes first, so "h30" sorts before "H300".
int CompareAsciiNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    // Without the unsigned casts, UTF-8 bytes above 127 could turn negative and sort before the
    // ASCII letters.
    unsigned char x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return Sign(static_cast<double>(a.size()), static_cast<double>(b.size()));
}

}  // namespace

// The reference stays good for the life of the calling thread, since map entries do not move and
// none are erased. It must not be handed to another thread.
const QCollator& GridCollator(const RawUTF8& language) {
  // a collator is not safe to share between threads: one per thread and language
  thread_local std::map<RawUTF8, QCollator> collators;
  auto it = collators.find(language);
  if (it == collators.end()) {
    QCollator collator(CollationLocale(language));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    it = collators.emplace(language, std::move(collator)).first;
  }
  return it->second;
}

double GridDateValue(std::string_view text) {
  const RawUTF8 t = TrimUTF8(text);
  if (t.empty()) return 0;
  if (const std::optional<double> d = DataDate(t)) return *d;
  // NaN as the default tells an unreadable text from a real "0", which would otherwise go on to
  // the short date reading.
  const double number = TextToFloatDef(t, std::numeric_limits<double>::quiet_NaN());
  if (!std::isnan(number)) return number;
  return ShortDateValue(t);
}

QString NodeDisplayText(const TGridSortContext& context, const TDataRow& row, int column) {
  if (const QString* shown = FindDataShowRow(row, column)) return *shown;
  const std::string_view raw = RawCell(row, column);
  // An unset CellText must not be called, as an empty std::function throws.
  if (context.List == ldEccs || !context.CellText)
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  return context.CellText(row, column);
}

double MultiValueSum(const QString& text) {
  if (text.isEmpty()) return 0;
  double sum = 0;
  // The separator is comma and blank, so a decimal comma survives: "2,5, 10" splits into "2,5" and
  // "10".
  for (const QString& part : text.split(QStringLiteral(", "))) sum += RangeTextToFloat(part, true, 0);
  return sum;
}

// Expects the caller to reverse the result for a descending sort. With type 2 against type 0,
// ascending passes -1 and gets 1, so type 2 goes last; descending passes 1 and gets -1, which
// reversal again turns into last. Two rows of type 2, or types such as 0 and 1, are ordered by
// their values.
int CompareWithTypeRule(int type1, int type2, int directionFactor, double v1, double v2) {
  if (type1 != type2) {
    if (type1 == 2) return -directionFactor;
    if (type2 == 2) return directionFactor;
  }
  return Sign(v1, v2);
}

TGridSortKey GridSortKey(const TGridSortContext& context, const TDataRow& row, TSortType type, int column,
                         bool collationKey) {
  TGridSortKey key;
  const std::string_view raw = RawCell(row, column);
  // Filled before anything can fail, because the comparison falls back on it when Raw is set.
  key.Text.assign(raw);
  try {
    if (IsRegisterTable(context.List)) {
      if (!row.Result || row.Result->FieldCount() == 0) {
        key.Equal = true;
        return key;
      }
      // The reference binds to a temporary that lives until the end of this block. A column out of
      // range gives an empty name, which matches neither picture column.
      const std::string& field =
          column >= 0 && column < row.Result->FieldCount() ? row.Result->FieldName(column) : std::string();
      // Picture columns return before the switch, so their count decides whatever sort type the
      // header asks for.
      if (context.GHSSymbol && field == "ghs") {
        key.Number = GhsCount(context, row, column);
        key.Count = true;
        return key;
      }
      if (context.ADRSymbol && field == "adr") {
        key.Number = AdrCount(context, row);
        key.Count = true;
        return key;
      }
    }
    switch (type) {
      case soInt:
      case soVersionMSDS:
        key.Number = TextToFloatDef(TrimUTF8(raw), 0);
        if (type == soVersionMSDS) key.Type = SdsType(row);
        break;
      case soDate:
      case soDateMSDS:
        key.Number = CellDate(context, row, column);
        if (type == soDateMSDS) key.Type = SdsType(row);
        break;
      case soDateLinux: key.Number = static_cast<double>(TextToInt64Def(TrimUTF8(raw), 0)); break;
      case soHP: key.Number = static_cast<double>(CodeSortKey(raw)); break;
      case soKod: key.Number = KodValue(raw); break;
      case soMFloat:
        if (const QString* shown = FindDataShowRow(row, column)) key.Number = MultiValueSum(*shown);
        else key.Equal = true;
        break;
      default:
        key.Shown = NodeDisplayText(context, row, column);
        // Collating once per row spares the work in each comparison. Shown is kept too, for a
        // comparison with a key that has no collation key.
        if (collationKey) key.Collation = GridCollator(context.Language).sortKey(key.Shown);
        break;
    }
  } catch (const std::exception&) {
    // A cell that cannot be read does not stop the sort. Number or Type may be half filled here,
    // which does no harm because Raw is tested first.
    LogDroppedException("reading a sort value");
    key.Raw = true;
  }
  return key;
}

int CompareGridSortKeys(const TGridSortContext& context, TSortType type, const TGridSortKey& a, const TGridSortKey& b) {
  // One failed key is enough to compare both by raw text, since the other key's number has nothing
  // to be measured against.
  if (a.Raw || b.Raw) {
    const int c = QString::fromStdString(a.Text).compare(QString::fromStdString(b.Text));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (a.Equal || b.Equal) return 0;
  if (a.Count || b.Count) return Sign(a.Number, b.Number);
  switch (type) {
    case soInt:
    case soDate:
    case soDateLinux:
    case soHP:
    case soMFloat: return Sign(a.Number, b.Number);
    case soKod:
      // The sentinel marks a code without a usable number. If only one key has it the numbers
      // still decide; if both do, the raw texts are compared.
      if (a.Number != KodSentinel || b.Number != KodSentinel) return Sign(a.Number, b.Number);
      return CompareAsciiNoCase(a.Text, b.Text);
    case soDateMSDS:
    case soVersionMSDS: return CompareWithTypeRule(a.Type, b.Type, context.Descending ? 1 : -1, a.Number, b.Number);
    default: break;
  }
  // Both keys need a collation key; otherwise the shown texts are compared by the collator
  // directly.
  if (a.Collation && b.Collation) {
    const int c = a.Collation->compare(*b.Collation);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  const int c = GridCollator(context.Language).compare(a.Shown, b.Shown);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareGridNodes(const TGridSortContext& context, const TDataRow& a, TSortType type, int column,
                     const TDataRow& b) {
  return CompareGridSortKeys(context, type, GridSortKey(context, a, type, column),
                             GridSortKey(context, b, type, column));
}

int CompareGridNodes(TGridTree& tree, const TGridSortContext& context, int node1, TSortType type, int column,
                     int node2) {
  const TDataRow* a = NodeDataRow(tree, node1);
  const TDataRow* b = NodeDataRow(tree, node2);
  // A node without a data row ties with every other node.
  if (!a || !b) return 0;
  return CompareGridNodes(context, *a, type, column, *b);
}

}  // namespace ulvek
