/*
 * Turns the limit row ids stored with an item into records, edits these lists by CAS number and
 * writes them out again. Loading reads the ids with StoredLimitIds, fetches the rows in one query
 * per list and copies them with ReadRows; a missing table or a failed query gives an empty list.
 * The lists belong to the caller and nothing is kept between calls. CAS numbers are trimmed in the
 * records and on entry of the add and remove functions, because they are compared exactly.
 */
#include "hazard/ExposureLimits.h"

#include <algorithm>
#include <memory>
#include <string>

#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// The columns a limit list reads from its table: CAS number, name, qualifier, value.
struct TLimitColumns {
  LoadData Table;
  const char* Cas;
  const char* Name;
  const char* Qualifier;
  const char* Value;
};

// PEL and NPK come from the same table and differ just in the value column, so one id in both
// lists means the same row. PairedRows relies on this, as it does for OEL and STEL.
TLimitColumns PelNpkColumns(const char* key) { return {ldPelNpk, "cas", "t", "m", key}; }
TLimitColumns PelNpkEUColumns(const char* key) { return {ldPelNpkEU, "cas", "t", "m", key}; }
const TLimitColumns kBioColumns = {ldBioLimit, "cas", "l", "n", "v"};

// The replace handler turns broken UTF-8 into the replacement character; the default handler would
// throw.
RawUTF8 Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A whole number above 0 written in decimal digits only (blanks around it allowed).
bool WholeIdText(std::string_view text, int64_t& id) {
  const RawUTF8 t = TrimUTF8(RawUTF8(text));
  // Eighteen digits always fit into int64_t, so the sum below cannot overflow. Leading zeros count
  // towards the limit: "007" gives 7.
  if (t.empty() || t.size() > 18) return false;
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  id = value;
  return value > 0;
}

bool IdOfItem(const json& item, int64_t& id) {
  // The unsigned case has to come first: is_number_integer is also true for unsigned numbers, and
  // a value above INT64_MAX would turn negative when read as int64_t.
  if (item.is_number_unsigned()) {
    const uint64_t u = item.get<uint64_t>();
    if (u == 0 || u > static_cast<uint64_t>(INT64_MAX)) return false;
    id = static_cast<int64_t>(u);
    return true;
  }
  if (item.is_number_integer()) {
    id = item.get<int64_t>();
    return id > 0;
  }
  return item.is_string() && WholeIdText(item.get_ref<const std::string&>(), id);
}

TPelRecords ReadRows(const TSQLUlvekTableDB& rows, const TLimitColumns& c) {
  TPelRecords records;
  for (int r = 1; r <= rows.RowCount(); ++r)
    records.push_back({rows.GetID(r), RawUTF8(rows.GetU(r, c.Name)), RawUTF8(rows.GetU(r, c.Qualifier)),
                       TrimUTF8(RawUTF8(rows.GetU(r, c.Cas))), RawUTF8(rows.GetU(r, c.Value))});
  return records;
}

// The rows of the stored ids, in the table's order.
TPelRecords LoadByIds(const json& stored, const TLimitColumns& c, const RawUTF8& language) {
  const std::vector<int64_t> ids = StoredLimitIds(stored);
  auto ds = RegistryDataSet(c.Table);
  if (ids.empty() || !ds) return {};
  try {
    auto rows = ds->SelectInLanguage({"id"}, false, "", "", language, "", qfIn, {c.Cas, c.Name, c.Qualifier, c.Value},
                                     {IntegersToSQLList(ids)});
    return rows ? ReadRows(*rows, c) : TPelRecords{};
  } catch (const std::exception& e) {
    LogDroppedException(std::string("exposure limits by id: ") + e.what());
    return {};
  }
}

// The rows of a CAS number; with firstOnly the one with the highest value of its own key.
TPelRecords LoadByCas(const RawUTF8& cas, const TLimitColumns& c, bool firstOnly) {
  auto ds = RegistryDataSet(c.Table);
  if (!ds) return {};
  try {
    // Ordering downwards by the list's own value column and taking one row picks the highest
    // limit.
    auto rows = firstOnly ? ds->Select({c.Cas}, std::string("order by ") + c.Value + " desc", qfOrderBy | qfLimit1,
                                       {c.Cas, c.Name, c.Qualifier, c.Value}, {cas})
                          : ds->Select({c.Cas}, "", 0, {c.Cas, c.Name, c.Qualifier, c.Value}, {cas});
    return rows ? ReadRows(*rows, c) : TPelRecords{};
  } catch (const std::exception& e) {
    LogDroppedException(std::string("exposure limits by CAS number: ") + e.what());
    return {};
  }
}

// A CAS number worth looking up: something is left without blanks and dashes.
bool UsableCas(const RawUTF8& cas) {
  return std::any_of(cas.begin(), cas.end(), [](char c) { return c != '-' && static_cast<unsigned char>(c) > ' '; });
}

void AddFirstOfCas(TPelRecords& list, const RawUTF8& cas, const TLimitColumns& c) {
  for (TPelRecord& r : LoadByCas(cas, c, true)) list.push_back(std::move(r));
}

void RemoveCas(TPelRecords& list, const RawUTF8& cas) {
  std::erase_if(list, [&](const TPelRecord& r) { return r.cas == cas; });
}

json MemberOf(const json& doc, const char* key) { return doc.is_object() ? DocGetVar(doc, key) : json(); }

RawUTF8 IdsJSON(const TPelRecords& records) {
  json ids = json::array();
  for (const TPelRecord& r : records) ids.push_back(r.id);
  return Dump(ids);
}

// Records without a limit are skipped, and the name stands in when the CAS number is empty, "-" or
// "0". CAS 50-00-0 with qualifier "D" and value 0.5 gives "50-00-0 [D]: 0.5", with a blank
// qualifier "50-00-0: 0.5".
RawUTF8 DisplayText(const TPelRecords& records, const RawUTF8& separator) {
  RawUTF8 out;
  bool first = true;
  for (const TPelRecord& r : records) {
    if (IsEmptyLimitValue(r.v)) continue;
    RawUTF8 entry = IsEmptyLimitValue(r.cas) ? r.n : r.cas;
    const RawUTF8 qualifier = TrimUTF8(r.m);
    entry += qualifier.empty() ? ": " : " [" + r.m + "]: ";
    entry += r.v;
    if (!first) out += separator;
    out += entry;
    first = false;
  }
  return out;
}

// The qualifier split at "," into trimmed pieces, as a JSON array text; the
// qualifier itself when it has no piece.
RawUTF8 QualifierPieces(const RawUTF8& m) {
  const TTexts pieces = SplitAtSeparator(m, ",");
  if (pieces.empty()) return m;
  json array = json::array();
  for (const RawUTF8& p : pieces) array.push_back(TrimUTF8(p));
  return Dump(array);
}

// The qualifier as a JSON array of one string.
RawUTF8 QualifierArray(const RawUTF8& m) { return Dump(json::array({m})); }

// The qualifiers arrive as JSON text and become a string inside the row, so a reader has to parse
// them a second time. Rows are joined by commas without outer brackets.
void AddRow(RawUTF8& out, const TPelRecord& r, const RawUTF8& value, const RawUTF8& partnerValue,
            const RawUTF8& qualifiers) {
  if (!out.empty()) out += ',';
  out += Dump(json::array({r.n, r.cas, value, partnerValue, qualifiers}));
}

// The rows of a list paired with its partner list by row id, then the
// partner's records that have no pair.
RawUTF8 PairedRows(const TPelRecords& first, const TPelRecords& partner, RawUTF8 (*qualifiers)(const RawUTF8&)) {
  // With ids 5 and 7 in the first list and 7 and 9 in the partner, all with limits, the rows are
  // 5, 7 and 9: row 7 carries both values, 5 an empty partner value, 9 an empty first value. A
  // pair stays when at least one side has a limit.
  RawUTF8 out;
  for (const TPelRecord& r : first) {
    const int k = FindPelRecordByID(partner, r.id);
    const RawUTF8 partnerValue = k >= 0 ? partner[static_cast<size_t>(k)].v : RawUTF8();
    if (!IsEmptyLimitValue(r.v) || !IsEmptyLimitValue(partnerValue)) AddRow(out, r, r.v, partnerValue, qualifiers(r.m));
  }
  for (const TPelRecord& r : partner)
    if (FindPelRecordByID(first, r.id) < 0 && !IsEmptyLimitValue(r.v)) AddRow(out, r, {}, r.v, qualifiers(r.m));
  return out.empty() ? RawUTF8("[]") : out;
}

}  // namespace

// " - " counts as no limit but "0.0" as one, since the text is compared and not read as a number.
bool IsEmptyLimitValue(std::string_view text) {
  const RawUTF8 t = TrimUTF8(RawUTF8(text));
  return t.empty() || t == "-" || t == "0";
}

// Ids keep their order and duplicates. The text "[12, "7", 0, 3.5]" is parsed and gives 12 and 7.
// The function calls itself just for a parsed array, whose items go through IdOfItem and are not
// parsed further.
std::vector<int64_t> StoredLimitIds(const json& value) {
  std::vector<int64_t> ids;
  int64_t id = 0;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (WholeIdText(text, id)) return {id};
    const json parsed = ParseJSONOrNull(text);
    return parsed.is_array() ? StoredLimitIds(parsed) : ids;
  }
  if (value.is_array()) {
    for (const json& item : value)
      if (IdOfItem(item, id)) ids.push_back(id);
    return ids;
  }
  if (IdOfItem(value, id)) ids.push_back(id);
  return ids;
}

void LoadPelNPKInfo(TPelNPKInfo& info, const json& pelIds, const json& npkIds, const json& oelIds, const json& stelIds,
                    const RawUTF8& language) {
  info.pel = LoadByIds(pelIds, PelNpkColumns("pel"), language);
  info.npk = LoadByIds(npkIds, PelNpkColumns("npk"), language);
  info.oel = LoadByIds(oelIds, PelNpkEUColumns("oel"), language);
  info.stel = LoadByIds(stelIds, PelNpkEUColumns("stel"), language);
}

void LoadPelNPKFromJSON(TPelNPKInfo& info, const RawUTF8& itemJson, const RawUTF8& language) {
  const json doc = ParseJSONOrNull(itemJson);
  LoadPelNPKInfo(info, MemberOf(doc, "exp_limit"), MemberOf(doc, "expozice"), MemberOf(doc, "oel"),
                 MemberOf(doc, "stel"), language);
}

void LoadBioLimitFromJSON(TBioLimitInfo& info, const RawUTF8& itemJson, const RawUTF8& language) {
  info.bio = LoadByIds(MemberOf(ParseJSONOrNull(itemJson), "blim"), kBioColumns, language);
}

// The PEL list alone decides for PEL and NPK, the OEL list for OEL and STEL. The two lists of a
// pair may take different rows: with row 5 (PEL 10, NPK 30) and row 6 (PEL 20, NPK 25), PEL takes
// 6 and NPK takes 5, and the report shows them as two rows because the ids differ.
void AddPelNPKByCAS(TPelNPKInfo& info, const RawUTF8& cas) {
  const RawUTF8 c = TrimUTF8(cas);
  if (!UsableCas(c)) return;
  if (FindPelRecordByCAS(info.pel, c) < 0) {
    AddFirstOfCas(info.pel, c, PelNpkColumns("pel"));
    AddFirstOfCas(info.npk, c, PelNpkColumns("npk"));
  }
  if (FindPelRecordByCAS(info.oel, c) < 0) {
    AddFirstOfCas(info.oel, c, PelNpkEUColumns("oel"));
    AddFirstOfCas(info.stel, c, PelNpkEUColumns("stel"));
  }
}

void RemovePelNPKByCAS(TPelNPKInfo& info, const RawUTF8& cas) {
  const RawUTF8 c = TrimUTF8(cas);
  for (TPelRecords* list : {&info.pel, &info.npk, &info.oel, &info.stel}) RemoveCas(*list, c);
}

void AddBioLimitByCAS(TPelRecords& bio, const RawUTF8& cas) {
  const RawUTF8 c = TrimUTF8(cas);
  if (!UsableCas(c) || FindPelRecordByCAS(bio, c) >= 0) return;
  for (TPelRecord& r : LoadByCas(c, kBioColumns, false)) bio.push_back(std::move(r));
}

void RemoveBioLimitByCAS(TPelRecords& bio, const RawUTF8& cas) { RemoveCas(bio, TrimUTF8(cas)); }

int FindPelRecordByCAS(const TPelRecords& records, const RawUTF8& cas) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].cas == cas) return static_cast<int>(i);
  return -1;
}

int FindPelRecordByID(const TPelRecords& records, int64_t id) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].id == id) return static_cast<int>(i);
  return -1;
}

// The members of TPelNPKTexts share one type, so the compiler does not notice a swapped order; it
// must stay pel, npk, oel, stel.
TPelNPKTexts PelNPKInfoToJSON(const TPelNPKInfo& info) {
  return {IdsJSON(info.pel), IdsJSON(info.npk), IdsJSON(info.oel), IdsJSON(info.stel)};
}

RawUTF8 BioLimitsToJSON(const TPelRecords& bio) { return IdsJSON(bio); }

TPelNPKTexts PelNPKInfoTexts(const TPelNPKInfo& info, const RawUTF8& separator) {
  TPelNPKTexts texts;
  PelNPKTexts(info, separator, texts);
  return texts;
}

void PelNPKTexts(const TPelNPKInfo& info, const RawUTF8& separator, TPelNPKTexts& texts) {
  texts = {DisplayText(info.pel, separator), DisplayText(info.npk, separator), DisplayText(info.oel, separator),
           DisplayText(info.stel, separator)};
}

// STEL leads its pair and OEL is the partner, so the third item of a row is the STEL value and the
// fourth the OEL value. National qualifiers are split at commas, "D, I" becoming two pieces, while
// European ones stay whole.
TPelNPKRows PelNPKInfoRows(const TPelNPKInfo& info) {
  return {PairedRows(info.pel, info.npk, QualifierPieces), PairedRows(info.stel, info.oel, QualifierArray)};
}

}  // namespace ulvek
