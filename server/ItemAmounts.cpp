/*
 * Reads the JSON list of workplace entries kept with an item and turns it into sums, package
 * counts, shares in kilograms or a grid filter. A column name is first resolved to a position
 * inside an entry, and the text found there is converted to the base unit where packages or mass
 * are asked for. Unit, density and package size come from a separate row lookup that may leave
 * them empty when it fails. The workplace chosen for a table is shared state; it narrows
 * ItemAmountSum, FormatAmountForWorkplace and FormatItemWorkplaceAmounts to one workplace.
 */
#include "server/ItemAmounts.h"

#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/GridBinding.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "platform/Rounding.h"
#include "server/DataKeys.h"

namespace ulvek {
namespace {

struct TAmountColumn {
  std::string_view Name;
  int Position;
};
// A "_ks" name shares the position of its plain column, because piece counts are not stored but
// derived from the same amount.
constexpr TAmountColumn kAmountColumns[] = {
    {"xxxx", 0}, {"rsp", 1}, {"skl", 2}, {"prmn", 3}, {"rsp_ks", 1}, {"skl_ks", 2}, {"prmn_ks", 3},
};

struct TColumnKey {
  std::string_view Column;
  std::string_view Key;
};
// Several columns may lead to one key, so a mapped list can hold duplicates: "rsp" and "skl" both
// become "aou".
constexpr TColumnKey kColumnKeys[] = {
    {"ghs", "class"},   {"rsp", "aou"},   {"skl", "aou"},       {"prmn", "aou"},   {"blname", "bl"},
    {"datum_bl", "bl"}, {"url", "bl"},    {"rsp_ks", "aou"},    {"skl_ks", "aou"}, {"prmn_ks", "aou"},
    {"vocc", "voc"},    {"sword", "h"},   {"cllabel", "class"}, {"un", "adr"},     {"lq1", "adr"},
    {"lq2", "adr"},     {"ob_sk", "adr"}, {"podlimit", "adr"},  {"clcode", "adr"}, {"cv", "adr"},
    {"rspa", "aou"},    {"skla", "aou"},  {"prmna", "aou"},
};

// Indexed by table number and zero at start, which means no workplace is chosen. The array checks
// no bounds itself, so access goes through the two functions below.
std::array<std::atomic<int64_t>, LoadDataCount> gCurrentWorkplace{};

bool IsPieceColumn(std::string_view column) { return column.ends_with("_ks"); }

// Scales up, rounds and scales back; ties go to the even digit, so 1.0625 at 3 decimals becomes
// 1062.5, then 1062, then 1.062.
double RoundTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return static_cast<double>(RoundHalfEven(value * scale)) / scale;
}

// The members of an item row that the amounts need.
struct TItemRow {
  // Set before the members are copied, so it says that a row was there, not that its members hold
  // text.
  bool Found = false;
  RawUTF8 Aou, Unit, Density, Package;
};

// Errors do not reach the caller: it gets the item as far as it was filled, and row id 0 counts as
// no row.
TItemRow ReadItemRow(int table, int64_t rowId) {
  TItemRow item;
  TAllData* all = GetAllData();
  if (!all || rowId == 0) return item;
  auto ds = all->GetShared(table);
  if (!ds) return item;
  try {
    auto row = ds->SelectByID({"aou", "jn", "hustota", "baleni"}, 0, rowId);
    if (!row || !row->HasRows()) return item;
    item.Found = true;
    // Result rows count from 1, as in the loop of FilterByWorkplaces.
    item.Aou = RawUTF8(row->GetU(1, "aou"));
    item.Unit = RawUTF8(row->GetU(1, "jn"));
    item.Density = RawUTF8(row->GetU(1, "hustota"));
    item.Package = RawUTF8(row->GetU(1, "baleni"));
  } catch (const std::exception&) {
  }
  return item;
}

// A density of one number, or the upper end of a range ("1.1-1.3").
double DensityOf(const RawUTF8& text) { return RangeTextToFloat(UTF8ToText(text), true, 0); }

// The package size in the item's base unit, 0 when there is none.
double PackageInBaseUnit(const TItemRow& item) {
  return QuantityToBaseUnit(item.Unit, TextToFloat(TrimUTF8(item.Package)));
}

// The column of the first entry of a workplace; nullopt when the item has none.
std::optional<RawUTF8> WorkplaceValue(const TRawUTF8ArrayArray& entries, std::string_view workplace, int column) {
  // The first entry with the id decides. If it is too short for the column, or the column is -1,
  // the result is an empty text and not nullopt, since the workplace itself was found.
  for (const TRawUTF8Array& entry : entries)
    if (!entry.empty() && entry[0] == workplace)
      return column >= 0 && static_cast<size_t>(column) < entry.size() ? entry[column] : RawUTF8();
  return std::nullopt;
}

}  // namespace

int AmountColumnIndex(std::string_view column) {
  for (const TAmountColumn& c : kAmountColumns)
    if (c.Name == column) return c.Position;
  return -1;
}

double AmountToTonnes(std::string_view unit, int decimals, bool inBaseUnit, double density, double amount) {
  // With 500 litres already in the base unit and a density of 1.2, the mass is 600 kg and the
  // result 0.6.
  double value = inBaseUnit ? amount : QuantityToBaseUnit(unit, amount);
  value = VolumeToMass(unit, value, density) / 1000.0;
  return decimals > 0 ? RoundTo(value, decimals) : value;
}

int64_t CurrentWorkplace(int table) {
  // A table number out of range reads as 0, so callers treat it like a table without a chosen
  // workplace.
  if (table < 0 || table >= LoadDataCount) return 0;
  return gCurrentWorkplace[table].load();
}

void SetCurrentWorkplace(int table, int64_t workplaceId) {
  if (table < 0 || table >= LoadDataCount) return;
  gCurrentWorkplace[table].store(workplaceId);
}

QString FormatAmountForWorkplace(const RawUTF8& aou, int table, std::string_view column, int64_t /*rowId*/) {
  const int64_t workplace = CurrentWorkplace(table);
  // amounts are shown as stored, the same in every language
  if (workplace == 0) return FormatDataValue(aou, RawUTF8(column), ldAouI, {}, TTextContext{});
  // Entries hold the workplace id as text, hence the conversion of the number before the search.
  auto value = WorkplaceValue(ParseJSONArrayOfArrays(aou), std::to_string(workplace), AmountColumnIndex(column));
  return value ? UTF8ToText(*value) : QString();
}

double ItemAmountSum(std::string_view aou, int table, std::string_view column, int64_t rowId) {
  RawUTF8 name(column);
  // One character is dropped and the name looked up again: "rspa" becomes "rsp" at position 1, and
  // "rsp_ksa" becomes "rsp_ks" and still counts packages.
  if (AmountColumnIndex(name) < 0 && !name.empty()) name.pop_back();
  const int position = AmountColumnIndex(name);
  if (position < 0) return 0;

  const bool pieces = IsPieceColumn(name);
  double package = 0;
  RawUTF8 unit;
  // Plain columns need nothing but the given text; the row is read for piece columns alone. The
  // return on a zero package keeps the division below from dividing by zero.
  if (pieces) {
    const TItemRow item = ReadItemRow(table, rowId);
    package = PackageInBaseUnit(item);
    unit = item.Unit;
    if (package == 0) return 0;
  }
  // amounts and package size are compared in the same (base) unit
  auto amount = [&](std::string_view text) {
    // With a package of 25 in the same unit, 100 gives 4 and 110 gives 4.4; the quotient is not
    // rounded here, unlike in FormatPackageAmounts.
    const double v = TextToFloat(TrimUTF8(text));
    return pieces ? QuantityToBaseUnit(unit, v) / package : v;
  };

  // The shortened name is passed on, because the formatter does not drop a last character itself
  // and would find no position for "rspa".
  if (CurrentWorkplace(table) != 0)
    return amount(StringToUTF8Text(FormatAmountForWorkplace(RawUTF8(aou), table, name, rowId)));
  double sum = 0;
  for (const TRawUTF8Array& entry : ParseJSONArrayOfArrays(aou))
    if (static_cast<size_t>(position) < entry.size()) sum += amount(entry[position]);
  return sum;
}

QString FormatPackageAmounts(const RawUTF8& aou, int table, std::string_view column, std::string_view separator,
                             int64_t rowId) {
  // Only the position matters, so "rsp" and "rsp_ks" give the same output here.
  const int position = AmountColumnIndex(column);
  const TItemRow item = ReadItemRow(table, rowId);
  const double package = PackageInBaseUnit(item);
  if (package == 0 || position < 0) return {};
  RawUTF8 out;
  for (const TRawUTF8Array& entry : ParseJSONArrayOfArrays(aou)) {
    if (static_cast<size_t>(position) >= entry.size()) continue;
    // With a package of 25, amounts of 100 and 60 give 4 and 2.4, shown as 4 and 2. A skipped
    // short entry leaves no gap in the output.
    const double amount = QuantityToBaseUnit(item.Unit, TextToFloat(TrimUTF8(entry[position])));
    out += std::to_string(RoundHalfEven(amount / package));
    out += separator;
  }
  // The loop puts a separator after each number, so the last one is cut off; the check for empty
  // text keeps the subtraction from wrapping below zero.
  if (!out.empty()) out.resize(out.size() - separator.size());
  return UTF8ToText(out);
}

QString FormatWorkplaceAmounts(std::string_view percentage, int table, std::string_view separator,
                               const TRawUTF8Array& workplaceIds, int64_t rowId, const TFormatSettings& format) {
  // NaN as the default tells text that is no number apart from a real 0, though both end in an
  // empty result.
  const double share = TextToFloatDef(TrimUTF8(percentage), std::nan(""));
  if (rowId == 0 || std::isnan(share) || share == 0) return {};
  const TItemRow item = ReadItemRow(table, rowId);
  if (!item.Found) return {};
  const double density = DensityOf(item.Density);
  RawUTF8 out;
  for (const TRawUTF8Array& entry : ParseJSONArrayOfArrays(item.Aou)) {
    // An entry must hold the id and all three amounts to take part, although only position 1 is
    // used.
    if (entry.size() <= 3) continue;
    if (!workplaceIds.empty() && RawUTF8ArrayIndexOf(workplaceIds, entry[0]) < 0) continue;
    const double kilograms =
        VolumeToMass(item.Unit, QuantityToBaseUnit(item.Unit, TextToFloat(TrimUTF8(entry[1]))), density);
    // A share of 2 with 150 kg gives 2 * 150 / 100 = 3.
    out += StringToUTF8Text(FloatToLocalText(RoundTo(share * kilograms / 100.0, 3), format));
    out += separator;
  }
  if (!out.empty()) out.resize(out.size() - separator.size());
  return UTF8ToText(out);
}

QString FormatItemWorkplaceAmounts(std::string_view percentage, int table, std::string_view separator,
                                   const TRawUTF8Array& workplaceIds, int64_t rowId, const TFormatSettings& format) {
  const int64_t workplace = CurrentWorkplace(table);
  // The chosen workplace replaces the caller's ids and is not combined with them, so it is used
  // even if the list lacks it.
  if (workplace != 0)
    return FormatWorkplaceAmounts(percentage, table, separator, {std::to_string(workplace)}, rowId, format);
  return FormatWorkplaceAmounts(percentage, table, separator, workplaceIds, rowId, format);
}

RawUTF8 MapColumnsToDataKeys(const TRawUTF8Array& columns) {
  TRawUTF8Array keys = columns;
  bool replaced = false;
  for (RawUTF8& name : keys)
    for (const TColumnKey& pair : kColumnKeys)
      if (pair.Column == name) {
        // The name is overwritten in place, so the search has to stop here; going on would compare
        // the new key with the remaining columns.
        name = RawUTF8(pair.Key);
        replaced = true;
        break;
      }
  return replaced ? RawUTF8ArrayToJSON(keys) : RawUTF8();
}

void FilterByWorkplaceIds(TBasicData* dataSet, const TRawUTF8Array& workplaceIds) {
  if (!dataSet || workplaceIds.empty()) return;
  FilterByWorkplaces(dataSet, RawUTF8ArrayToJSON(workplaceIds));
}

void FilterByWorkplaces(TBasicData* dataSet, std::string_view workplaceIds) {
  if (!dataSet) return;
  IGridBinding* grid = dataSet->CurrentGrid();
  if (!grid) return;
  // Rows hidden by an earlier filter come back first, so a new filter replaces the old one. Later
  // exits, including a failed select, therefore leave the grid unfiltered.
  grid->ShowIDs({});
  const TRawUTF8Array ids = JSONArrayToRawUTF8Array(workplaceIds);
  if (ids.empty()) return;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  try {
    rows = dataSet->Select({}, "", 0, {"aou"}, {});
  } catch (const std::exception&) {
    return;
  }
  if (!rows) return;
  std::vector<int64_t> hidden;
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const TRawUTF8ArrayArray entries = ParseJSONArrayOfArrays(rows->GetU(r, "aou"));
    bool kept = false;
    // One matching id is enough to keep the row; a row without entries matches none and is hidden.
    for (const RawUTF8& id : ids)
      if (RowIndexByColumn(id, entries, 0) >= 0) {
        kept = true;
        break;
      }
    if (!kept) hidden.push_back(rows->GetID(r));
  }
  grid->HideIDs(hidden);
}

}  // namespace ulvek
