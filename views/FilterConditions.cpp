/*
 * Decides from a column's type code, key and table how it is filtered and sorted and which value
 * function it uses, and puts filter conditions into words. The filter type found for a column is
 * the key into the table of operations, and the same type later selects the wording of the
 * description. Special columns and a few table-specific keys are settled before the type code, and
 * for code 12 the key decides. The functions share nothing but constant tables, so they can be
 * called in any order.
 */
#include "views/FilterConditions.h"

#include <algorithm>
#include <array>

#include "data/numbers/NumberUtils.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {

namespace {

// One set of operations shared by the listed filter types. The first row that holds a type wins,
// so a type belongs in one row only.
struct TOperationRow {
  std::vector<tFilterType> Types;
  std::vector<TOperationEntry> Entries;
};

// The operations per kind of condition; a kind not listed offers the text operations.
const std::vector<TOperationRow>& OperationTable() {
  // The text row must stay first, because FilterOperationsOf falls back to the front row for a
  // type it does not find.
  static const std::vector<TOperationRow> table = {
      {{fText},
       {{0, fsContains}, {1, fsnContains}, {4, fsIs}, {5, fsNot}, {2, fsEmpty}, {3, fsNEmpty}}},
      {{fList, fBool}, {{4, fsIs}, {5, fsNot}, {2, fsEmpty}, {3, fsNEmpty}}},
      {{fMarked}, {{9, fsMark}, {10, fsnMark}}},
      {{fBOZP}, {{9, fsBozp}, {10, fsnBozp}}},
      {{fSVHC, fEccs}, {{0, fsEccs}}},
      {{fEccsTxt}, {{0, fsContains}}},
      {{fAou, fDigit},
       {{6, fsEqual}, {7, fsLesser}, {8, fsGreater}, {11, fsRange}, {2, fsEmpty}, {3, fsNEmpty}}},
      {{fDate}, {{6, fsEqual}, {7, fsLesser}, {8, fsGreater}}},
  };
  return table;
}

// The sizes are written out, so a new key needs a higher count. A count above the number of keys
// would leave empty entries, which match a column with an empty key.
constexpr std::array<std::string_view, 13> kAmountKeys = {"voc",  "rsp",  "rsp_ks", "skl",  "skl_ks", "prmn", "prmn_ks",
                                                          "baleni", "vocc", "rspa", "skla", "prmna",  "voca"};
constexpr std::array<std::string_view, 6> kFileKeys = {"bl", "datum_bl", "url", "blname", "customfile", "addonpublic"};
constexpr std::array<std::string_view, 4> kDateKeys = {"datum_bl", "bl", "datum_expirace", "msdsdc"};
// The amount keys without "voc", "baleni", "vocc" and "voca"; the two lists are separate and have
// to be changed separately.
constexpr std::array<std::string_view, 9> kAouKeys = {"rsp", "rsp_ks", "skl", "skl_ks", "prmn",
                                                      "prmn_ks", "rspa", "skla", "prmna"};
constexpr std::array<std::string_view, 5> kVisualKeys = {"typ", "datum_expozice", "files", "format", "filetyp"};

template <size_t N>
bool InKeys(const std::array<std::string_view, N>& keys, std::string_view key) {
  // Compares whole keys and respects case: "rsp" does not match "rsp_ks".
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

tFilterType FilterTypeOfCode(const TColumnInfo& column) {
  const uint8_t code = column.TypeCode;
  if (code < 3 || code > 13) return fText;
  switch (code) {
    case 3:
    case 8: return fList;
    case 5: return fBool;
    case 9: return fDate;
    case 10:
    case 11: return fText;
    // Code 12 alone does not tell the kind, so the key does: "ghs" gives fList, "rsp" gives fAou,
    // and a key not named here is filtered as text.
    case 12: {
      const std::string_view key = column.Key;
      if (key == "vocc" || key == "voca") return fDigit;
      if (key == "ghs") return fList;
      if (key == "datum_bl" || key == "msdsdc") return fDate;
      if (InKeys(kAouKeys, key)) return fAou;
      return fText;
    }
    default: return fDigit;  // 4, 6, 7, 13
  }
}

}  // namespace

std::vector<TOperationEntry> FilterOperationsOf(tFilterType type) {
  for (const TOperationRow& row : OperationTable())
    if (std::find(row.Types.begin(), row.Types.end(), type) != row.Types.end()) return row.Entries;
  return OperationTable().front().Entries;
}

int PreselectedOperation(tFilterType type, uint8_t typeCode) { return type == fText && typeCode == 10 ? 2 : 0; }

// The type code goes before the key, so the key lists matter only for codes other than 4, 6, 7, 9
// and 13. Sorting and filtering can differ: a column "bl" with code 12 sorts as a date here, while
// FilterTypeOfCode gives it fText.
std::vector<TSortKindEntry> SortKindsOf(const TColumnInfo& column) {
  const uint8_t code = column.TypeCode;
  if (code == 4 || code == 6) return {{soMFloat, soMFloat}, {soInt, soInt}};
  if (code == 7 || code == 13) return {{1, soMFloat}};
  if (code == 9) return {{soDate, soDate}};
  if (IsAmountColumn(column.Key)) return {{soMFloat, soMFloat}, {soInt, soInt}};
  if (InKeys(kDateKeys, column.Key)) return {{soDate, soDate}};
  return {{soString, soString}, {soHP, soHP}, {soKod, soKod}};
}

bool IsAmountColumn(std::string_view key) { return InKeys(kAmountKeys, key); }

bool IsFileColumn(std::string_view key) { return InKeys(kFileKeys, key); }

tFilterType FilterTypeOf(const TColumnInfo& column, int columnNumber, int table) {
  // The order must match the numbering of the special columns from kMarkedColumn on: kMarkedColumn
  // + 1 gives fBOZP. Numbers past the last special column give fText.
  static constexpr std::array<tFilterType, kSpecialColumnCount> special = {fMarked, fBOZP, fSVHC, fEccs, fEccsTxt};
  if (columnNumber >= kMarkedColumn)
    return columnNumber < kMarkedColumn + kSpecialColumnCount ? special[static_cast<size_t>(columnNumber - kMarkedColumn)]
                                                              : fText;
  // These two exceptions must come before the type code, which could give the same keys another
  // type.
  if (table == ldMSDS && column.Key == "files") return fDate;
  if (IsRegisterTable(table) && column.Key == "bl") return fText;
  return FilterTypeOfCode(column);
}

tvtFunction VTFunctionOf(const TColumnInfo& column, int table) {
  // vtfValue, vtfCellText and vtfValueText: none, through the item, through the shown value
  const std::string_view key = column.Key;
  // Returns for every key of this table, so the key lists below do not apply to it: "typ" gives
  // vtfValue here but vtfValueText in ldProducer.
  if (table == ldAdr) return key == "cv" ? vtfValueText : vtfValue;
  if (table == ldMSDS && key == "substance") return vtfCellText;
  if ((table == ldMSDS || table == ldProducer || table == ldMSDSTemplateData || table == ldAddon ||
       table == ldDistributor) &&
      InKeys(kVisualKeys, key))
    return vtfValueText;
  return vtfValue;
}

// The same text is read twice, and the second argument selects which end of the range is returned.
TRange ParseRange(const QString& text) {
  TRange range;
  range.Low = RangeTextToFloat(text, false, 0);
  range.High = RangeTextToFloat(text, true, 0);
  return range;
}

QString FilterComparisonText(const QString& shown) { return LowerCaseASCIIText(shown); }

QString QuoteValue(const QString& text) {
  // A blank value gives no quotes at all, so a condition such as "is empty" ends after its
  // operation. Otherwise the leading blank is part of the result, and callers append it without a
  // separator.
  if (text.trimmed().isEmpty()) return {};
  return QStringLiteral(" \"") + text + QLatin1Char('"');
}

// An inactive condition gives an empty text. For an active one the filter type decides the order
// of the parts and whether the value is shown.
QString DescribeFilter(const TFilterRecord& record, const QString& operationText) {
  if (!record.Active) return {};
  const QString caption = record.FilterCaption;
  QString text;
  switch (record.FilterType) {
    case fAou:
    case fDigit:
    case fDate: {
      QString sign;
      // Comparisons are shown as signs: the caption "rsp" with fsLesser and the value 5 reads rsp
      // < "5". Operations without a sign, such as fsEmpty, use the text passed in.
      switch (record.SearchType) {
        case fsEqual: sign = QStringLiteral("="); break;
        case fsLesser: sign = QStringLiteral("<"); break;
        case fsGreater: sign = QStringLiteral(">"); break;
        case fsRange: sign = QString(QChar(0x220A)); break;
        default: sign = operationText; break;
      }
      text = caption + QLatin1Char(' ') + sign + QuoteValue(record.FilterShowValue);
      break;
    }
    case fBool: text = caption + QLatin1Char(' ') + operationText; break;
    // The operation comes before the caption here, and the value is left out.
    case fMarked:
    case fBOZP: text = operationText + QLatin1Char(' ') + caption; break;
    default: {
      QString value = record.FilterShowValue;
      const RawUTF8 raw = value.toStdString();
      // A choice of several values is held as a JSON array and shown as a plain list: ["a","b"]
      // becomes "a, b" inside one pair of quotes.
      if (IsJSONArrayText(raw)) {
        QStringList items;
        for (const RawUTF8& item : TextToRawUTF8Array(raw)) items << QString::fromStdString(item);
        value = items.join(QStringLiteral(", "));
      }
      text = caption + QLatin1Char(' ') + operationText + QuoteValue(value);
      break;
    }
  }
  const int quotes = text.indexOf(QStringLiteral("\"\""));
  if (quotes >= 0) text.remove(quotes, 2);
  return text.trimmed();
}

RawUTF8 PresetValueToJSON(const RawUTF8& text) {
  // A value that is already an array passes through unchanged, so converting twice does not nest
  // it.
  if (IsJSONArrayText(text)) return text;
  const TRawUTF8Array parts = SplitText(text, ", ");
  // One numeric flag covers the whole array: "1, 2" counts as numeric, while a single part that is
  // no number, as in "1, x", makes it false for all parts.
  return RawUTF8ArrayToJSONText(parts, AllItemsNumeric(parts));
}

}  // namespace ulvek
