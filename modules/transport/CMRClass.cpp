/*
 * Turns the stored consignment lines into a calculation record: a row per line with its ADR state,
 * outputs and points, plus totals per transport category. TTransportRows reads the lines once and
 * caches the ADR and packaging rows they name, so a caller can hand one instance to several steps
 * of a recalculation. ComputeUnderLimit fills the record in one pass over the lines, then corrects
 * the rows for conditions that concern the whole load. The derived values, the summary and the
 * JSON rows read only that finished record, so they are valid only after the calculation has run.
 */
#include "modules/transport/CMRClass.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "data/base/UlvekLog.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonScan.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ADRRows.h"
#include "hazard/TransportRecords.h"
#include "modules/transport/CMRTexts.h"
#include "platform/Rounding.h"
#include "server/DataKeys.h"
#include "server/RequestBuilders.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Indexed by category. The limit 0 of category 0 is exceeded by whatever positive quantity is put
// there. The limits of 1 to 3 also give the points per unit: 1000/20 = 50, 1000/333 rounds to 3,
// 1000/1000 = 1.
constexpr int32_t kCategoryLimits[5] = {0, 20, 333, 1000, INT32_MAX};
// What a line of category 0 puts on its category: over its limit, and more
// points than the load may have.
constexpr double kCategoryZeroQuantity = 1.0;
constexpr int32_t kCategoryZeroPoints = 1001;

// The ldCMR columns the calculation and the mixed-loading check read, and
// their places in a row of TTransportRows::Lines.
const TTexts kLineColumns = {"prod_id", "nazev_prod", "podlimit", "mnozstvi", "lq1",    "jn",     "un",   "ammount",
                             "baleni",  "hustota",    "adrid",    "adrpack",  "iatalq", "imdglq", "cbz"};
// The values follow the order of kLineColumns, counted from 1. A column added, removed or moved in
// one must change in the other too, or the calculation reads the wrong cells.
enum TLineColumn : int {
  lcProdId = 1,
  lcName,
  lcCategory,
  lcQuantity,
  lcLQ1,
  lcUnit,
  lcUN,
  lcAmount,
  lcPackage,
  lcDensity,
  lcAdrId,
  lcAdrPack,
  lcIataLQ,
  lcImdgLQ,
  lcCbz,
};

// Categories outside 0..4 come only from bad data; they exclude the line
// and the exemption like category 0.
bool CategoryExcludes(int32_t category) { return category == 0 || category < -1 || category > 4; }

// Blank or unreadable text counts as 0, so callers cannot tell a missing number from a stored
// zero.
double ReadQuantity(std::string_view text) { return TextToFloatDef(TrimUTF8(text), 0); }

// Two decimals with a point, whatever the process locale.
RawUTF8 FixedTwo(double value) {
  // A value too long for the buffer makes to_chars report an error, and the text then falls back
  // to "0.00".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return result.ec == std::errc() ? RawUTF8(buffer, result.ptr) : RawUTF8("0.00");
}

// The rows of ldCMR in the order of their ids.
std::vector<int> RowsInIdOrder(const TSQLUlvekTableDB& rows) {
  // Table rows count from 1 while the vector counts from 0, hence the shift by one.
  std::vector<int> order(static_cast<size_t>(rows.RowCount()));
  for (int r = 1; r <= rows.RowCount(); ++r) order[static_cast<size_t>(r - 1)] = r;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rows.GetID(a) < rows.GetID(b); });
  return order;
}

TPackagingMarks ReadPackagingMarks(int64_t id) {
  TPackagingMarks marks;
  auto rows = QuietSelectByID(ldAdrPackaging, {"lq", "tank"}, id);
  if (!rows || rows->RowCount() < 1) return marks;
  marks.Found = true;
  marks.Tank = ReadQuantity(rows->GetU(1, "tank")) > 0;
  marks.LimitedQuantity = ReadQuantity(rows->GetU(1, "lq")) > 0;
  return marks;
}

// The ADR state of a line, with the ADR and packaging rows read by the
// given routines (straight from the tables, or from the rows of a run).
template <class ReadADR, class ReadPackaging>
uint8_t ADRStateOf(const RawUTF8& adrId, const RawUTF8& adrPack, TCMROutputs& outputs, ReadADR&& readADR,
                   ReadPackaging&& readPackaging) {
  // The caller's set is cleared first, so outputs left from an earlier line cannot survive an
  // early return.
  outputs = TCMROutputs{};
  const int64_t adr = ReferenceNumber(adrId);
  if (adr < 1) {
    // A line without an ADR entry gets the road note only. It thereby lacks sea and air, which
    // ComputeUnderLimit then withdraws from the whole load.
    outputs.Add(oCMR);
    return asNotSubject;
  }
  const TADRInfo& info = readADR(adr);
  // The mode bits are taken over as output bits without translation, so tmRoad, tmSea and tmAir
  // must keep the values 1, 2 and 4 of oCMR, oIMDG and oIATA.
  outputs.Bits = static_cast<uint8_t>(GetTransportModes(info) & (tmRoad | tmSea | tmAir));
  if (info.cmr == 2) return asNotSubject;
  if (!outputs.Has(oCMR)) return asNoADROutput;
  outputs.Add(oDoklad);
  const int64_t pack = ReferenceNumber(adrPack);
  if (pack < 1) return asRegulated;
  // The tank mark is tested before the limited-quantity mark, so a packaging row carrying both
  // gives asTank. A missing packaging row leaves the line regulated.
  const TPackagingMarks marks = readPackaging(pack);
  if (!marks.Found) return asRegulated;
  if (marks.Tank) return asTank;
  if (marks.LimitedQuantity) return asLimitedQuantity;
  return asRegulated;
}

}  // namespace

// --- the rows of one run ---

TTransportRows::TTransportRows() = default;
// Defined here because the header only forward-declares TSQLUlvekTableDB, and unique_ptr needs the
// complete type to delete it.
TTransportRows::~TTransportRows() = default;

const TSQLUlvekTableDB* TTransportRows::Lines() {
  if (!linesRead_) {
    // Set before the query, so a query that returned nothing is remembered too and not repeated at
    // the next call.
    linesRead_ = true;
    lines_ = QuietSelect(ldCMR, {}, "", 0, kLineColumns, {});
  }
  return lines_.get();
}

// Collects the distinct ids of the lines first and then fetches the rows of each table together,
// instead of one query per line.
void TTransportRows::ReadRowsOfLines() {
  rowsRead_ = true;
  const TSQLUlvekTableDB* lines = Lines();
  if (!lines) return;
  std::set<int64_t> adrIds, packIds;
  for (int r = 1; r <= lines->RowCount(); ++r) {
    const int64_t adr = ReferenceNumber(RawUTF8(lines->GetU(r, lcAdrId)));
    if (adr >= 1) adrIds.insert(adr);
    const int64_t pack = ReferenceNumber(RawUTF8(lines->GetU(r, lcAdrPack)));
    // The placeholder with Found = false stays in the map if the query finds no such row.
    // RowADRState then takes the id as known and missing and does not look it up again. The result
    // of emplace also keeps repeated ids out of packIds.
    if (pack >= 1 && packaging_.emplace(pack, TPackagingMarks{}).second) packIds.insert(pack);
  }
  adr_ = ReadADRInfos(adrIds);
  const TRowsByID rows = QuietSelectByIDs(ldAdrPackaging, {"lq", "tank"}, packIds);
  if (!rows.Rows) return;
  const int lq = rows.Rows->FieldIndex("lq"), tank = rows.Rows->FieldIndex("tank");
  for (int r = 1; r <= rows.Rows->RowCount(); ++r) {
    // IDs counts from 0 and runs parallel to the table rows, which count from 1.
    auto it = packaging_.find(rows.IDs[static_cast<size_t>(r - 1)]);
    if (it == packaging_.end() || it->second.Found) continue;  // the first row, as a lookup of one id finds it
    it->second = {true, ReadQuantity(rows.Rows->GetU(r, lq)) > 0, ReadQuantity(rows.Rows->GetU(r, tank)) > 0};
  }
}

// The returned reference stays valid while other ids are added, because std::map does not move its
// elements. It ends with this object.
const TADRInfo& TTransportRows::ADR(int64_t id) {
  if (!rowsRead_) ReadRowsOfLines();
  auto it = adr_.find(id);
  if (it == adr_.end()) {
    // an id no line names: read on its own
    TADRInfo info;
    GetADRInfo(info, std::to_string(id));
    it = adr_.emplace(id, std::move(info)).first;
  }
  return it->second;
}

bool TTransportRows::RoadAllowed(const RawUTF8& adrId) {
  const int64_t id = ReferenceNumber(adrId);
  if (id < 1) return true;  // no ADR entry: nothing forbids the road
  return (GetTransportModes(ADR(id)) & tmRoad) != 0;
}

// Applies the same rules as TCMRClass::GetRowADRState, but takes the ADR and packaging rows from
// the maps. A packaging id that no line names is read singly and then kept.
uint8_t TTransportRows::RowADRState(const RawUTF8& adrId, const RawUTF8& adrPack, TCMROutputs& outputs) {
  return ADRStateOf(
      adrId, adrPack, outputs, [this](int64_t id) -> const TADRInfo& { return ADR(id); },
      [this](int64_t id) {
        if (!rowsRead_) ReadRowsOfLines();
        auto it = packaging_.find(id);
        if (it == packaging_.end()) it = packaging_.emplace(id, ReadPackagingMarks(id)).first;
        return it->second;
      });
}

namespace {

// Empty text gives -1 (no category) and text that is no number gives -2 (bad data). The clamp
// comes before the narrowing: 4294967297 would otherwise wrap to the valid category 1, but becomes
// 1000 and is treated as outside the range.
int32_t CategoryOf(std::string_view podlimit) {
  const RawUTF8 text = TrimUTF8(podlimit);
  if (text.empty()) return -1;
  const int64_t n = TextToInt64Def(text, INT64_MIN);
  if (n == INT64_MIN) return -2;  // no number: bad data
  return static_cast<int32_t>(std::clamp<int64_t>(n, -2, 1000));
}

RawUTF8 CategoryText(int32_t category) { return category == -1 ? RawUTF8("-") : std::to_string(category); }

// Well-formed UTF-8 without control characters: the JSON library copies such
// a text unchanged but for quotes and backslashes.
bool IsPlainUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x20) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    uint32_t code = 0, least = 0;
    // The lead byte gives the number of continuation bytes, its own share of the code bits and the
    // smallest code that needs this length.
    if (c >= 0xC2 && c <= 0xDF) length = 1, code = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) length = 2, code = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) length = 3, code = c & 0x07, least = 0x10000;
    else return false;
    // The sequence takes length + 1 bytes, so fewer left means it is cut off at the end of the
    // text.
    if (end - p <= length) return false;
    for (int i = 1; i <= length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong forms, codes past the Unicode range and surrogates. The bytes E0 80 80, for
    // example, decode to 0, which is below the least value 0x800 of a three-byte form.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    p += length + 1;
  }
  return true;
}

}  // namespace

// --- texts the calculation reads ---

TTexts CMRUnitTexts() { return JSONArrayToRawUTF8Array(TranslatorField("cmb_jn", "v")); }

// "[2]" loses its brackets and gives units[2]. A negative number or one past the end gives an
// empty text, as does a word that is not in the list.
RawUTF8 CMRUnitText(const TTexts& units, const RawUTF8& index) {
  const RawUTF8 text = TrimUTF8(StripDoubleQuotes(StripBrackets(TrimUTF8(index))));
  const int64_t n = TextToInt64Def(text, INT64_MIN);
  if (n == INT64_MIN) {
    // a unit copied from an item as its text ("l") stands for itself
    return std::find(units.begin(), units.end(), text) != units.end() ? text : RawUTF8();
  }
  return n >= 0 && n < static_cast<int64_t>(units.size()) ? units[static_cast<size_t>(n)] : RawUTF8();
}

// --- the calculation ---

void TCMRClass::InitUlimitRecord(TUlimitRecord& r) {
  // Drops the rows of an earlier run and sets the totals to zero. A record in this state is
  // exempt, since a quantity of 0 does not exceed even the limit 0 of category 0.
  r.Rows.clear();
  for (int c = 0; c < 5; ++c) {
    r.Categories[static_cast<size_t>(c)] = TUlimitRow{};
    r.Categories[static_cast<size_t>(c)].Category = c;
    r.Categories[static_cast<size_t>(c)].Quantity = 0;
    r.Categories[static_cast<size_t>(c)].Points = 0;
    r.Categories[static_cast<size_t>(c)].Limit = kCategoryLimits[c];
  }
}

// Reads the tables afresh at each call. The info variable lives outside the lambda so that the
// reference it returns is still valid while ADRStateOf uses it.
uint8_t TCMRClass::GetRowADRState(const RawUTF8& adrId, const RawUTF8& adrPack, TCMROutputs& outputs) {
  TADRInfo info;
  return ADRStateOf(
      adrId, adrPack, outputs,
      [&info](int64_t id) -> const TADRInfo& {
        GetADRInfo(info, std::to_string(id));
        return info;
      },
      ReadPackagingMarks);
}

bool TCMRClass::IsWithinLQLimit(const RawUTF8& limit, const RawUTF8& unit, double density, double package) {
  // A missing density is stored as 0 and is taken as 1, so a volume then compares like the same
  // number by mass.
  if (density == 0) density = 1;
  // the number with its decimal comma or point ("0,5 kg" is half a kilogram)
  RawUTF8 number;
  // Skips what stands before the first digit, then collects digits and one separator: "0,5 kg"
  // gives "0.5".
  size_t i = 0;
  while (i < limit.size() && !(limit[i] >= '0' && limit[i] <= '9')) ++i;
  for (; i < limit.size(); ++i) {
    const char c = limit[i];
    if (c >= '0' && c <= '9') number += c;
    else if ((c == ',' || c == '.') && number.find('.') == RawUTF8::npos) number += '.';
    else break;
  }
  const double n = number.empty() ? 0 : TextToFloatDef(number, 0);
  // A limit without a number, or with 0, admits no package at all, not even an empty one.
  if (!(n > 0)) return false;
  RawUTF8 limitUnit;
  // The unit is what remains of the limit without digits and separators, cut at the first blank:
  // "1 L net" leaves "l net" and then "l".
  for (char c : limit)
    if (!(c >= '0' && c <= '9') && c != ',' && c != '.') limitUnit += c;
  limitUnit = TrimUTF8(LowerCaseUTF8(limitUnit));
  if (const size_t blank = limitUnit.find(' '); blank != RawUTF8::npos) limitUnit.resize(blank);
  double l = QuantityToBaseUnit(limitUnit, n);
  // Litres are multiplied by the density on both sides, so that a volume can be compared with a
  // mass. The test looks for the letter, so "ml" is scaled as well.
  if (limitUnit.find('l') != RawUTF8::npos) l *= density;
  double p = package;
  if (unit.find('l') != RawUTF8::npos) p *= density;
  return p <= l;
}

void TCMRClass::AddComponentsForTransport(TItemInfoRecords& components, TMessageTargetPtr window,
                                          const RawUTF8& prodId) {
  const LoadData table = GetDataKeyContext().RegisterTable;
  const RawUTF8 product = DisplayValue(prodId, "prod_id");
  if (table == ldNone || product.empty()) return;
  auto dataSet = RegistryDataSet(table);
  auto row = SelectProductRow(table, product, {"prod_id"});
  if (!dataSet || !row || row->RowCount() < 1) return;
  TAllData* all = GetAllData();
  const RawUTF8 language = all && all->State ? all->State->GetLanguage() : RawUTF8();
  TItemInfoRecords found;
  LoadItemInfos(found, dataSet.get(), 2, false, language, row->GetID(1));
  for (TItemInfoRecord& record : found) {
    // The list already holds the records added for earlier lines, so a component shared by several
    // products is added once and its dossier is requested once.
    if (IndexOfItemInfo(components, record.ID) >= 0) continue;
    components.push_back(record);
    // a component classified by its dossier needs the dossier for the names
    if (record.Source == 2 && window) RequestDossier(nullptr, record.DossierURL, window, 0, false, record.ID);
  }
}

// For callers that need no rows afterwards: the rows read here are dropped on return.
void TCMRClass::ComputeUnderLimit(TItemInfoRecords& components, TMessageTargetPtr window, TUlimitRecord& r) {
  TTransportRows transport;
  ComputeUnderLimit(components, window, r, transport);
}

void TCMRClass::ComputeUnderLimit(TItemInfoRecords& components, TMessageTargetPtr window, TUlimitRecord& r,
                                  TTransportRows& transport) {
  // The record is reset before the lines are read, so with no lines the caller gets empty rows and
  // zero totals, not the previous result.
  InitUlimitRecord(r);
  const TSQLUlvekTableDB* rows = transport.Lines();
  if (!rows) return;
  const TTexts units = CMRUnitTexts();
  // These flags gather over the loop and are applied after it, because a later line can withdraw
  // an output from lines already handled.
  bool noADR = false, noIATA = false, noIMDG = false;
  // bad data is logged once, not after every edit
  static std::mutex loggedMutex;
  // The key joins product and category text, so the same bad line is logged once per process, but
  // again when its category changes to another bad value.
  static std::set<RawUTF8> loggedCategories;
  for (int k : RowsInIdOrder(*rows)) {
    auto s = [&](TLineColumn column) { return RawUTF8(rows->GetU(k, column)); };
    TUlimitRow row;
    const RawUTF8 prodId = s(lcProdId);
    row.ProdID = ReferenceNumber(prodId);
    row.AdrState = transport.RowADRState(s(lcAdrId), s(lcAdrPack), row.Outputs);
    // Taken before the quantity test below can also set asLimitedQuantity, so it keeps apart the
    // lines that have this state from their packaging mark.
    row.LQPackaging = row.AdrState == asLimitedQuantity;
    row.Category = CategoryOf(s(lcCategory));
    row.ProductName = DisplayValue(prodId, "prod_id");
    const RawUTF8 unit = CMRUnitText(units, s(lcUnit));
    const RawUTF8 packaging = s(lcPackage) + " " + unit;
    const double density = ReadQuantity(s(lcDensity));
    const double package = ReadQuantity(s(lcPackage));
    row.Quantity = ReadQuantity(s(lcQuantity));
    row.Status = usCounted;
    // Category 4 and the categories outside the range get limit 0, which keeps them out of the
    // points step and its division.
    row.Limit = row.Category >= 0 && row.Category <= 3 ? r.Categories[static_cast<size_t>(row.Category)].Limit : 0;
    if (row.Category == -1 || row.Category == 4) {
      row.Status = usNotCounted;
    } else if (CategoryExcludes(row.Category)) {
      row.Status = usExcluded;
      // Assigned, not added: several such lines still leave 1 and 1001. A quantity of 1 over the
      // limit 0 is what makes FirstCategoryOverLimit return 0.
      r.Categories[0].Quantity = kCategoryZeroQuantity;
      r.Categories[0].Points = kCategoryZeroPoints;
      bool first = false;
      if (row.Category != 0) {
        std::lock_guard lock(loggedMutex);
        first = loggedCategories.insert(prodId + "|" + s(lcCategory)).second;
      }
      if (first)
        TUlvekLog::Family().Add(
            sllWarning, "Consignment line " + row.ProductName + ": transport category outside 0..4: " + s(lcCategory));
    }
    // Comes after the category test and overrides its result, so a line without road output is
    // excluded even if it was only not counted before.
    if (!row.Outputs.Has(oCMR)) {
      row.Status = usExcluded;
      noADR = true;
    }
    if (!row.Outputs.Has(oIMDG)) noIMDG = true;
    if (!row.Outputs.Has(oIATA)) noIATA = true;
    if (row.Outputs.Has(oIATA) || row.Outputs.Has(oIMDG)) AddComponentsForTransport(components, window, prodId);
    // Gives 4 when the output is not open to the line, 1 when the line is a limited quantity for
    // that mode, else 3. A tank never reaches the quantity test.
    auto airOrSea = [&](TCMROutput output, TLineColumn limitKey) -> uint8_t {
      if (!row.Outputs.Has(output)) return 4;
      if (row.AdrState == asLimitedQuantity) return 1;
      if (row.AdrState != asTank && IsWithinLQLimit(s(limitKey), unit, density, package)) return 1;
      return 3;
    };
    row.IataState = airOrSea(oIATA, lcIataLQ);
    row.ImdgState = airOrSea(oIMDG, lcImdgLQ);
    // The order matters: excluded and uncounted lines lose their quantity first, then tanks and
    // limited-quantity packaging. Only a line still counted is measured against its own limit. The
    // value -1 keeps a line out of the points step.
    if (row.Status != usCounted) {
      row.Quantity = -1;
    } else if (row.AdrState == asTank || row.AdrState == asLimitedQuantity) {
      row.Quantity = -1;
      row.Status = usNotCounted;
    } else if (IsWithinLQLimit(s(lcLQ1), unit, density, package)) {
      row.AdrState = asLimitedQuantity;  // still counts
    }
    if (row.Quantity != -1 && row.Limit > 0) {
      // The factor is rounded before it is multiplied: 100 units of category 2 give 1000/333 =
      // 3.003, so 3, and 300 points. In category 1 the factor is 50, so 20 units give 1000.
      const int64_t multiplier = RoundHalfEven(1000.0 / row.Limit);
      row.Points = static_cast<int32_t>(RoundHalfEven(static_cast<double>(multiplier) * row.Quantity));
      TUlimitRow& category = r.Categories[static_cast<size_t>(row.Category)];
      category.Quantity += row.Quantity;
      category.Points += row.Points;
    }
    // Written before the corrections below, which is enough because they change only AdrState and
    // Outputs, and neither is part of the JSON.
    UlimitRowToJSON(row, s(lcName), s(lcUN), packaging, s(lcAmount));
    r.Rows.push_back(std::move(row));
  }
  // a tank goes by road only, and its load is fully regulated
  if (CountAdrState(r, asTank) > 0) {
    // One tank changes every row: states 0 and 1 rise to asRegulated, while asNoADROutput and
    // asTank are higher and stay.
    for (TUlimitRow& row : r.Rows) {
      if (row.AdrState < asRegulated) row.AdrState = asRegulated;
      row.Outputs.Remove(oIMDG);
      row.Outputs.Remove(oIATA);
    }
  }
  // an output is offered only when every line allows it
  for (TUlimitRow& row : r.Rows) {
    if (noADR) row.Outputs.Remove(oCMR);
    if (noIATA) row.Outputs.Remove(oIATA);
    if (noIMDG) row.Outputs.Remove(oIMDG);
  }
}

// --- derived values ---

int32_t TCMRClass::FirstCategoryOverLimit(const TUlimitRecord& r) {
  // Returns the lowest category whose quantity is strictly above its limit, so exactly 333 in
  // category 2 still passes. The result 0 means that a line of category 0, or one outside the
  // range, excludes the exemption.
  for (int c = 0; c < 5; ++c) {
    const TUlimitRow& category = r.Categories[static_cast<size_t>(c)];
    if (category.Quantity > category.Limit) return c;
  }
  return -1;
}

int32_t TCMRClass::TotalPoints(const TUlimitRecord& r) {
  // Added in 64 bits and capped, so a very large load cannot wrap to a small or negative total.
  int64_t sum = 0;
  for (const TUlimitRow& row : r.Rows)
    if (row.Status == usCounted) sum += row.Points;
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// Both tests are needed: 15 units of category 1 (750 points) and 100 of category 2 (300 points)
// each stay under their limit, but together make 1050.
bool TCMRClass::IsExempt(const TUlimitRecord& r) { return FirstCategoryOverLimit(r) == -1 && TotalPoints(r) <= 1000; }

double TCMRClass::CountedQuantity(const TUlimitRecord& r) {
  double sum = 0;
  for (const TUlimitRow& row : r.Rows)
    if (row.Status == usCounted) sum += row.Quantity;
  return sum;
}

uint8_t TCMRClass::NoteStatus(const TUlimitRecord& r) {
  if (!IsExempt(r)) return 3;
  uint8_t m = 0;
  // The highest state in the load decides, so the numeric order of the ADR states is part of this
  // rule.
  for (const TUlimitRow& row : r.Rows) m = std::max(m, row.AdrState);
  if (m == asRegulated) return TotalPoints(r) < 1000 ? 2 : 3;
  if (m == asTank) return 3;
  return m;
}

TCMROutputs TCMRClass::CommonOutputs(const TUlimitRecord& r) {
  // Without this, an empty load would keep the full starting set, since no row would remove
  // anything.
  if (r.Rows.empty()) return {};
  TCMROutputs common = CMROutputs({oCMR, oIMDG, oIATA});
  for (const TUlimitRow& row : r.Rows)
    for (TCMROutput o : {oCMR, oIMDG, oIATA})
      if (!row.Outputs.Has(o)) common.Remove(o);
  return common;
}

int32_t TCMRClass::CountAdrState(const TUlimitRecord& r, uint8_t state) {
  return static_cast<int32_t>(
      std::count_if(r.Rows.begin(), r.Rows.end(), [&](const TUlimitRow& row) { return row.AdrState == state; }));
}

std::array<RawUTF8, 5> TCMRClass::PointsByCategory(const TUlimitRecord& r) {
  // Places 0 to 3 hold categories 1 to 4 and place 4 the total. Zero sums become empty texts, but
  // a category 4 line shows its "0". With 10 units of category 2 and a category 4 line the result
  // is "", "30", "", "0", "30".
  std::array<int64_t, 5> sums{};
  bool categoryFour = false;
  for (const TUlimitRow& row : r.Rows) {
    if (row.Category == 4) categoryFour = true;
    if (row.Status == usCounted && row.Category >= 1 && row.Category <= 4)
      sums[static_cast<size_t>(row.Category - 1)] += row.Points;
  }
  sums[4] = TotalPoints(r);
  std::array<RawUTF8, 5> texts;
  for (size_t i = 0; i < 5; ++i) texts[i] = sums[i] == 0 ? RawUTF8() : std::to_string(sums[i]);
  if (categoryFour) {
    texts[3] = "0";
    if (texts[4].empty()) texts[4] = "0";
  }
  return texts;
}

int32_t TCMRClass::IndexOfUlimitRow(const TUlimitRecord& r, const RawUTF8& prodRef) {
  const int64_t id = ReferenceNumber(prodRef);
  const RawUTF8 name = DisplayValue(prodRef, "prod_id");
  // When a product stands on several lines, the first one is returned.
  for (size_t i = 0; i < r.Rows.size(); ++i) {
    const TUlimitRow& row = r.Rows[i];
    // a product code without a number is found by its text
    if (id >= 0 ? row.ProdID == id : (!name.empty() && row.ProductName == name)) return static_cast<int32_t>(i);
  }
  return -1;
}

RawUTF8 TCMRClass::UnderLimitSummary(const TUlimitRecord& r) {
  // An excluding line is named in place of the points, as the total does not count it and could
  // look harmless.
  if (FirstCategoryOverLimit(r) == 0) {
    RawUTF8 name;
    for (const TUlimitRow& row : r.Rows)
      if (CategoryExcludes(row.Category)) {
        name = row.ProductName;
        break;
      }
    TAllData* all = GetAllData();
    const RawUTF8 language = all && all->State ? all->State->GetLanguage() : RawUTF8();
    const RawUTF8 item = UpperFirstChar(PluralForm(TranslatorField("items", "t"), 1, language));
    return FormatText("% % %", {item, name, TranslatorField("noulimit", "t")});
  }
  const TTexts wording = JSONArrayToRawUTF8Array(TranslatorField("cmrvals", "v2"));
  const int32_t points = TotalPoints(r);
  // The first wording is for a load of up to 1000 points, the second for one above. A list that is
  // too short leaves the wording empty but still shows the points.
  const size_t index = points > 1000 ? 1 : 0;
  return FormatText("% (%/1000)", {index < wording.size() ? wording[index] : RawUTF8(), points});
}

void TCMRClass::UlimitRowToJSON(TUlimitRow& row, const RawUTF8& name, const RawUTF8& un, const RawUTF8& packaging,
                                const RawUTF8& amount) {
  // These four texts consist of digits, points and dashes made here, so the UTF-8 test below need
  // not cover them.
  const RawUTF8 category = CategoryText(row.Category);
  const RawUTF8 limit = row.Status == usCounted ? std::to_string(row.Limit) : RawUTF8("-");
  const RawUTF8 quantity = row.Quantity == -1 ? RawUTF8("-") : FixedTwo(row.Quantity);
  const RawUTF8 points = row.Points > 0 ? std::to_string(row.Points) : RawUTF8("-");
  // The window recalculates after every edit: clean texts are written
  // directly, exactly as the JSON library writes them; others go through the
  // library, which repairs broken UTF-8.
  if (IsPlainUtf8(row.ProductName) && IsPlainUtf8(name) && IsPlainUtf8(amount) && IsPlainUtf8(packaging) &&
      IsPlainUtf8(un)) {
    RawUTF8& out = row.JSON;
    out.clear();
    out.reserve(128 + row.ProductName.size() + name.size() + amount.size() + packaging.size() + un.size());
    // Each key carries its own brace or comma, so the order of the calls is fixed. It must match
    // the order of the library branch below, or the two would give different texts. The status is
    // the only member written as a number.
    auto member = [&out](const char* key, std::string_view text) {
      out += key;
      JsonAppendQuoted(out, text);
    };
    member("{\"prod_id\":", row.ProductName);
    member(",\"nazev_prod\":", name);
    member(",\"podlimit\":", category);
    member(",\"koef\":", limit);
    member(",\"mnozstvi\":", quantity);
    member(",\"ammount\":", amount);
    member(",\"baleni\":", packaging);
    member(",\"un\":", un);
    out += ",\"status\":";
    out += std::to_string(row.Status);
    member(",\"point\":", points);
    out += '}';
    return;
  }
  json o = json::object();
  o["prod_id"] = row.ProductName;
  o["nazev_prod"] = name;
  o["podlimit"] = category;
  o["koef"] = limit;
  o["mnozstvi"] = quantity;
  o["ammount"] = amount;
  o["baleni"] = packaging;
  o["un"] = un;
  o["status"] = row.Status;
  o["point"] = points;
  row.JSON = o.dump(-1, ' ', false, json::error_handler_t::replace);
}

RawUTF8 TCMRClass::UnderLimitRowsJSON(const TUlimitRecord& r) {
  json rows = json::array();
  for (const TUlimitRow& row : r.Rows) {
    // A row whose JSON does not parse to an object is left out instead of failing the whole list.
    json o = ParseJSONOrNull(row.JSON);
    if (o.is_object()) rows.push_back(std::move(o));
  }
  if (!r.Rows.empty()) {
    TColumnsInfo columns;
    LoadTableColumns(GetAllData(), columns, "cmr");
    const RawUTF8 caption = StringToUTF8Text(ColumnCaption(columns, "podlimit"));
    // Adds a summary row for each category with a counted quantity. 100 units of category 2 show
    // "(100.00/333)" in the packaging member and 300 points; quantity and limit show "-".
    for (int c = 1; c <= 4; ++c) {
      const TUlimitRow& category = r.Categories[static_cast<size_t>(c)];
      if (!(category.Quantity > 0)) continue;
      TUlimitRow summary;
      summary.Status = usSummary;
      summary.Quantity = -1;
      summary.Points = category.Points;
      summary.Category = c;
      summary.Limit = category.Limit;
      UlimitRowToJSON(summary, FormatText("% %", {caption, c}), "",
                      FormatText("(%/%)", {FixedTwo(category.Quantity), category.Limit}), "");
      rows.push_back(ParseJSONOrNull(summary.JSON));
    }
  }
  return rows.dump(-1, ' ', false, json::error_handler_t::replace);
}

RawUTF8 TCMRClass::DisplayValue(const RawUTF8& value, const RawUTF8& column) {
  (void)column;  // every consignment column shows its value without brackets
  return TrimUTF8(StripDoubleQuotes(StripBrackets(TrimUTF8(value))));
}

// --- products of the line editor ---

int32_t TCMRClass::IndexOfCMRItem(const TCMRItems& items, const RawUTF8& text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].ProdID == text) return static_cast<int32_t>(i);
  return -1;
}

int32_t TCMRClass::LoadCMRItem(TCMRItems& items, LoadData list, const RawUTF8& value, int64_t id) {
  const TTexts columns = {"prod_id", "nazev_prod", "adr", "adrpack", "jn", "baleni", "hustota"};
  // A given value takes precedence, and the row id is used only when the value is empty.
  auto rows = !value.empty() ? SelectProductRow(list, value, columns) : QuietSelectByID(list, columns, id);
  if (!rows || rows->RowCount() < 1) return -1;
  const RawUTF8 prodId(rows->GetU(1, "prod_id"));
  // The search uses the stored prod_id, not the text asked for. A product already in the list is
  // overwritten in place, so its index stays the same.
  int32_t index = IndexOfCMRItem(items, prodId);
  if (index < 0) {
    items.emplace_back();
    index = static_cast<int32_t>(items.size() - 1);
  }
  TCMRItem& item = items[static_cast<size_t>(index)];
  item = TCMRItem{};
  item.ProdID = prodId;
  item.Name = rows->GetU(1, "nazev_prod");
  item.AdrPack = rows->GetU(1, "adrpack");
  item.Unit = rows->GetU(1, "jn");
  item.Adr = rows->GetU(1, "adr");
  item.Packaging = ReadQuantity(rows->GetU(1, "baleni"));
  item.Density = RangeTextToFloat(UTF8ToText(rows->GetU(1, "hustota")), true, 0);
  GetADRInfo(item.ADRInfo, item.Adr);
  return index;
}

}  // namespace ulvek
