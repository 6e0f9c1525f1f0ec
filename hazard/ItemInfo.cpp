/*
 * Turns the composition lists stored as JSON into component records, completes them from the
 * catalogue, info, Annex VI and dossier data, and writes them back as JSON or display text.
 * FillItemInfos reads the catalogue rows of a whole list at once, while AddItemInfo updates or
 * inserts a single record and returns its position. Both take the info row before the catalogue
 * row and use Source -1 for a source not yet known. SetConcentration and StoredConcentrationText
 * convert between stored text and the ConcFrom/ConcTo pair. The rest merges, sorts and describes
 * records, and renders composite values for the change history.
 */
#include "hazard/ItemInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "data/numbers/FormatSettings.h"
#include "data/numbers/NumberUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "hazard/ReferenceLookups.h"
#include "platform/Rounding.h"
#include "server/DataKeys.h"
#include "server/LanguageLists.h"
#include "server/RequestBuilders.h"

namespace ulvek {
namespace {

// When another language is asked for, ids from here up get a lookup with the customer id as
// schema.
constexpr int64_t kFirstCustomerId = 2000000;  // rows the customer made locally

bool OtherLanguage(const RawUTF8& language) { return !IsCurrentLanguage(language); }

// Scales, rounds to a whole number and scales back. At 2 decimals 0.125 becomes 12.5, half-even
// rounding makes it 12, and the result is 0.12.
double RoundTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return static_cast<double>(RoundHalfEven(value * scale)) / scale;
}

// The shortest decimal text (never an exponent) with at most `digits` significant digits.
RawUTF8 SignificantText(double value, int digits) {
  if (!std::isfinite(value) || value == 0) return "0";
  char buf[64];
  // Scientific form counts precision after the leading digit, hence digits - 1. With 3 digits
  // 12.3456 is written as 1.23e+01, read back as 12.3 and printed plainly below.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  double rounded = value;
  std::from_chars(buf, ec == std::errc() ? p : buf, rounded);
  // Without a precision, to_chars writes the fewest digits that give the same double, so zeros
  // padded in by the rounding step disappear.
  auto [q, ec2] = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
  return RawUTF8(buf, ec2 == std::errc() ? q : buf);
}

// Swaps the last point or comma for the mark, so 1234.5 becomes 1234,5. A whole number has none
// and stays as it is.
RawUTF8 WithDecimalMark(RawUTF8 number, char mark) {
  if (mark != '.') {
    const size_t p = number.find_last_of(".,");
    if (p != RawUTF8::npos) number[p] = mark;
  }
  return number;
}

// NameIndex 0 to 3 selects Name1 to Name4, and any other value falls back to Name1. Name4 comes
// from the info row, the other three from the catalogue row.
const RawUTF8& ChosenName(const TItemInfoRecord& r) {
  switch (r.NameIndex) {
    case 1: return r.Name2;
    case 2: return r.Name3;
    case 3: return r.Name4;
    default: return r.Name1;
  }
}

// Must ask for every column that TakeCatalogueRow will read under the same two flags, so change
// both together.
TTexts CatalogueColumns(bool withIdentifiers, bool otherLanguage) {
  TTexts columns = {"t", "t2", "t3"};
  if (withIdentifiers) columns.insert(columns.end(), {"e", "c", "i", "r", "d", "url", "inci"});
  if (otherLanguage) columns.push_back("rowid");
  return columns;
}

// For another language the catalogue id is taken from "rowid", and the row's own id serves when
// that text is not a number.
int64_t CatalogueRowId(const TSQLUlvekTableDB& rows, int row, bool otherLanguage) {
  return otherLanguage ? TextToInt64Def(rows.GetU(row, "rowid"), rows.GetID(row)) : rows.GetID(row);
}

// The first row of each id in a result: a component list looks its rows up
// once per component, and scanning the rows each time grew with the square.
class TRowsById {
 public:
  // emplace leaves an id that is already there, so with id 7 in rows 1 and 2, Find(7) gives 1. A
  // null result makes an empty index in which nothing is found.
  template <typename IdOf>
  TRowsById(const TSQLUlvekTableDB* rows, IdOf idOf) {
    if (!rows) return;
    first_.reserve(static_cast<size_t>(rows->RowCount()));
    for (int r = 1; r <= rows->RowCount(); ++r) first_.emplace(idOf(*rows, r), r);
  }
  // Rows count from 1, so callers can test for a hit with row > 0.
  int Find(int64_t id) const {
    const auto it = first_.find(id);
    return it == first_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<int64_t, int> first_;
};

// Uses the same id rule as TakeCatalogueRow, so a record found through this index keeps its ID
// when the row is taken.
TRowsById CatalogueRowsById(const TSQLUlvekTableDB* rows, bool otherLanguage) {
  return TRowsById(rows,
                   [otherLanguage](const TSQLUlvekTableDB& t, int r) { return CatalogueRowId(t, r, otherLanguage); });
}

void TakeCatalogueRow(TItemInfoRecord& record, const TSQLUlvekTableDB& rows, int row, bool identifiers,
                      bool otherLanguage, bool resetNameIndex) {
  record.Name1 = rows.GetU(row, "t");
  record.Name2 = rows.GetU(row, "t2");
  record.Name3 = rows.GetU(row, "t3");
  // Falls back to Name1 when the chosen name is empty. Name4 must already be filled from the info
  // row by now, or a record with NameIndex 3 would lose its choice.
  if (resetNameIndex && ChosenName(record).empty()) record.NameIndex = 0;
  record.ID = CatalogueRowId(rows, row, otherLanguage);
  if (!identifiers) return;
  record.ECNumber = rows.GetU(row, "e");
  record.CASNumber = rows.GetU(row, "c");
  record.IndexNumber = rows.GetU(row, "i");
  record.RField = rows.GetU(row, "r");
  record.DossierURL = rows.GetU(row, "url");
  record.INCIName = rows.GetU(row, "inci");
  record.DList = CatalogueListMarks(rows.GetU(row, "d"));
}

// The info rows ("eccsid", "t4", "du", "cltyp") of catalogue ids: the current
// language, then, in another language when rows were found, that language.
std::unique_ptr<TSQLUlvekTableDB> InfoRows(const TIDArray& ids, const RawUTF8& language) {
  if (ids.empty()) return nullptr;
  // "eccsid" is selected as well because InfoRowsById needs it to match rows to records; the order
  // of the result is not relied on.
  const TTexts columns = {"eccsid", "t4", "du", "cltyp"};
  const RawUTF8 list = IntegersToSQLList(ids);
  auto rows = QuietSelectInLanguage(ldECCSInfo, {"eccsid"}, qfIn, columns, {list});
  if (rows && OtherLanguage(language)) {
    // The swap is for the whole result, not row by row. If the second query gives null, the rows
    // of the current language stay.
    if (auto other = QuietSelectInLanguage(ldECCSInfo, {"eccsid"}, qfIn, columns, {list}, language))
      rows = std::move(other);
  }
  return rows;
}

// An empty or unreadable "cltyp" gives Source -1, which later steps replace with a default. Values
// 0 and 1 lead to the dossier and the Annex VI data.
void TakeInfoRow(TItemInfoRecord& record, const TSQLUlvekTableDB& rows, int row) {
  record.Name4 = rows.GetU(row, "t4");
  record.DUList = CatalogueListMarks(rows.GetU(row, "du"));
  record.Source = static_cast<int>(TextToInt64Def(TrimUTF8(rows.GetU(row, "cltyp")), -1));
}

// An unreadable "eccsid" is filed under -1, apart from the positive ids that the query asks for.
TRowsById InfoRowsById(const TSQLUlvekTableDB* rows) {
  return TRowsById(rows,
                   [](const TSQLUlvekTableDB& t, int r) { return TextToInt64Def(TrimUTF8(t.GetU(r, "eccsid")), -1); });
}

// The Annex VI or dossier data of a record by its source.
void LoadClassificationData(TItemInfoRecord& r) {
  // A source still unknown counts as Annex VI. Source 2 loads nothing here; LoadStudyDossiers
  // fetches that data separately.
  if (r.Source == -1) r.Source = 1;
  if (r.Source == 0) LoadDossierInfo(r.Dossier, r.ID);
  else if (r.Source == 1) LoadAnnexInfo(r.Annex, r.ID);
}

// A merged component never ends with a zero concentration.
void NormaliseRange(TItemInfoRecord& r) {
  constexpr double kSmallest = 0.0000000001;
  double single = r.ConcTo;
  if (r.ConcFrom != r.ConcTo) {
    const double from = RoundTo(r.ConcFrom, 5), to = RoundTo(r.ConcTo, 5);
    // A range keeps 5 decimals while at least one bound is not rounded to zero. For 0.000001 to
    // 0.000002 both become 0, so the range collapses to its upper bound, rounded to 10 decimals.
    if (from != 0 || to != 0) {
      r.ConcFrom = from;
      r.ConcTo = to;
      return;
    }
  }
  single = RoundTo(single, 10);
  // If even 10 decimals leave zero, the smallest value stands in, so that ConcentrationText still
  // prints something for a merged component.
  if (single == 0) single = kSmallest;
  r.ConcFrom = r.ConcTo = single;
}

// Source 2 has two labels, split by whether DList holds one exact mark. An unknown source gives no
// label.
RawUTF8 SourceLabel(const TItemInfoRecord& r) {
  switch (r.Source) {
    case 0: return " (U)";
    case 1: return " (A.VI)";
    case 2: return std::find(r.DList.begin(), r.DList.end(), "\xC4\x89") != r.DList.end() ? " (C&L)" : " (D)";
    default: return {};
  }
}

RawUTF8 TableTitleOf(LoadData table) {
  auto ds = RegistryDataSet(table);
  return ds && ds->Columns ? TableTitle(*ds->Columns) : RawUTF8();
}

// Prints two decimals even for whole numbers, so 5 becomes 5,00 with a comma as separator.
// to_chars ignores the C locale, so the separator comes from the formats alone.
QString FixedTwo(double value, const TFormatSettings& formats) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  return UTF8ToText(WithDecimalMark(RawUTF8(buf, ec == std::errc() ? p : buf), formats.DecimalSeparator));
}

// Hazard class names are shown in English in every language.
const TTextContext& EnglishClassNames() {
  // Built on the first call and reused afterwards; AddClassAndDanger asks for it each time it
  // meets a new class code.
  static const TTextContext english{"EN", EnglishFormatSettings()};
  return english;
}

}  // namespace

TTexts CatalogueListMarks(std::string_view value) {
  if (IsJSONEmpty(value)) return {};
  return JSONArrayToRawUTF8Array(CharsToJSONArray(TrimUTF8(value)));
}

// --- loading and parsing ---

void LoadItemInfos(TItemInfoRecords& records, TBasicData* dataSet, int level, bool skipExisting,
                   const RawUTF8& language, int64_t rowId) {
  // Cleared before anything can fail, so a missing dataset, a missing row or a failed read leaves
  // an empty list and not the previous one.
  records.clear();
  if (!dataSet) return;
  RawUTF8 items;
  try {
    auto row = dataSet->SelectByID({"items"}, 0, rowId);
    if (!row || !row->HasRows()) return;
    items = row->GetU(1, "items");
  } catch (const std::exception&) {
    return;
  }
  if (TrimUTF8(items) == "[]") return;
  ItemInfosFromJSON(records, items, level, skipExisting, language);
}

TRawUTF8ArrayArray CompositionEntries(const RawUTF8& items) {
  const RawUTF8 text = TrimUTF8(items);
  TRawUTF8ArrayArray entries;
  if (!IsJSONArrayText(text)) return entries;
  if (IsJSONArrayOfArrays(text)) return ParseJSONArrayOfArrays(text);
  // A plain id list is widened to the full entry form: [5,7] becomes {5,0,0} and {7,0,0}, meaning
  // no concentration and the first name.
  for (const RawUTF8& id : JSONArrayToRawUTF8Array(text)) entries.push_back({id, "0", "0"});
  return entries;
}

namespace {

// ItemInfosFromJSON; `catalogued`, when given, tells per record whether its
// catalogue row was read in the current language.
void FillItemInfos(TItemInfoRecords& records, const RawUTF8& items, int level, bool skipExisting,
                   const RawUTF8& language, std::vector<char>* catalogued) {
  records.clear();
  if (catalogued) catalogued->clear();
  const TRawUTF8ArrayArray entries = CompositionEntries(items);
  if (entries.empty()) return;

  const bool other = OtherLanguage(language);
  TIDArray ids, localIds;
  std::unordered_set<int64_t> listed;
  // a record is kilobytes large: built in place, the array never regrows
  records.reserve(entries.size());
  for (const TRawUTF8Array& entry : entries) {
    if (entry.empty()) continue;
    const int64_t id = TextToInt64Def(TrimUTF8(entry[0]), 0);
    // With skipExisting the first entry of an id wins and later ones are dropped, including their
    // concentrations. LoadMixtureComponents therefore adds up concentrations itself.
    if (skipExisting && !listed.insert(id).second) continue;
    TItemInfoRecord& r = records.emplace_back();
    r.InClassification = true;
    // -1 means that no info row has given a source so far.
    r.Source = -1;
    r.ID = id;
    // The third item is the name choice, forced into 0 to 3: a missing one gives 0, and 7 gives 3.
    // ChosenName and the test for Name4 below rely on this range.
    r.NameIndex = entry.size() > 2 ? std::clamp(static_cast<int>(TextToInt64Def(TrimUTF8(entry[2]), 0)), 0, 3) : 0;
    r.Extra = entry.size() > 3 ? entry[3] : RawUTF8();
    // Level 0 keeps what the entry itself says except its concentration, 1 adds the catalogue
    // names, 2 the concentration, identifiers and info rows, and 3 the classification data. Ids of
    // zero or less are never looked up.
    if (level >= 1 && id > 0) {
      ids.push_back(id);
      if (other && id >= kFirstCustomerId) localIds.push_back(id);
    }
    if (level >= 2) SetConcentration(r, entry.size() > 1 ? entry[1] : RawUTF8());
  }
  // Sized after the loop because skipped entries make fewer records than entries; flag k must
  // belong to record k.
  if (catalogued) catalogued->assign(records.size(), 0);
  if (level < 1 || ids.empty()) return;

  // the catalogue rows of all components at once
  const TTexts columns = CatalogueColumns(level >= 2, other);
  auto rows = QuietSelectInLanguage(ldEccs, {"id"}, qfIn, columns, {IntegersToSQLList(ids)}, language);
  std::unique_ptr<TSQLUlvekTableDB> localRows;
  if (other && !localIds.empty()) {
    const RawUTF8 customer = AppState() ? AppState()->GetCustomerId() : RawUTF8();
    // Local ids are also part of the general query above; these rows are used just for records
    // which that query did not find.
    localRows = QuietSelectInLanguage(ldEccs, {"id"}, qfIn, columns, {IntegersToSQLList(localIds)}, language, customer);
  }

  // Name4 is stored in the info table, so even a level 1 call has to read that table once a record
  // chooses it.
  const bool usesName4 = std::any_of(records.begin(), records.end(), [](const auto& r) { return r.NameIndex == 3; });
  if (level >= 2 || usesName4) {
    auto info = InfoRows(ids, language);
    const TRowsById infoRows = InfoRowsById(info.get());
    // Runs before the catalogue rows are taken, because TakeCatalogueRow checks whether the chosen
    // name, possibly Name4, is empty.
    for (TItemInfoRecord& r : records) {
      const int row = infoRows.Find(r.ID);
      if (row > 0) TakeInfoRow(r, *info, row);
    }
  }
  const TRowsById catalogueRows = CatalogueRowsById(rows.get(), other);
  const TRowsById localCatalogueRows = CatalogueRowsById(localRows.get(), other);
  for (size_t k = 0; k < records.size(); ++k) {
    TItemInfoRecord& r = records[k];
    if (r.ID <= 0) continue;
    int row = catalogueRows.Find(r.ID);
    const TSQLUlvekTableDB* source = rows.get();
    if (row < 0) {
      row = localCatalogueRows.Find(r.ID);
      source = localRows.get();
    }
    if (row > 0) {
      TakeCatalogueRow(r, *source, row, level >= 2, other, true);
      // Marks rows read in the current language only, since LoadMixtureComponents skips a second
      // read on the strength of this flag.
      if (catalogued && !other) (*catalogued)[k] = 1;
    }
  }
  // Comes last because it depends on the Source taken from the info row and the ID taken from the
  // catalogue row.
  if (level >= 3)
    for (TItemInfoRecord& r : records) LoadClassificationData(r);
}

// The entries of a composition: [[id, concentration, ...], ...] or a plain id list.
TRawUTF8ArrayArray MixtureItemEntries(const RawUTF8& items) {
  const RawUTF8 text = TrimUTF8(items);
  if (IsJSONArrayOfArrays(text)) return ParseJSONArrayOfArrays(text);
  // A plain id gets no second item here, so its concentration text is empty and SetConcentration
  // turns it into 0.
  TRawUTF8ArrayArray entries;
  if (IsJSONArrayText(text))
    for (const RawUTF8& id : JSONArrayToRawUTF8Array(text)) entries.push_back({id});
  return entries;
}

// What AddItemInfo adds to a record of a catalogued id that it already holds
// and has just read in the current language: the Annex VI rows of its index
// number, and the source from its list marks when the info row gives none.
void CompleteCataloguedItemInfo(TItemInfoRecord& r) {
  // Uses the index number already in the record, which saves the catalogue read that LoadAnnexInfo
  // would make.
  LoadAnnexEntries(r.Annex, r.IndexNumber);
  if (r.Source == -1) {
    r.Source = 1;
    const auto listed = [&r](const char* code) {
      // rfind at position 0 is a prefix test, so the code C also matches a mark such as C1.
      const auto starts = [code](const RawUTF8& mark) { return mark.rfind(code, 0) == 0; };
      return std::any_of(r.DList.begin(), r.DList.end(), starts) ||
             std::any_of(r.DUList.begin(), r.DUList.end(), starts);
    };
    // Source becomes 2 only if a D mark exists without any C mark; with both, or with neither, it
    // stays 1.
    if (!listed("C") && listed("D")) r.Source = 2;
  }
  if (r.Source == 0) LoadDossierInfo(r.Dossier, r.ID);
}

}  // namespace

void ItemInfosFromJSON(TItemInfoRecords& records, const RawUTF8& items, int level, bool skipExisting,
                       const RawUTF8& language) {
  FillItemInfos(records, items, level, skipExisting, language, nullptr);
}

// Adds up the components of several mixtures, each weighted by the mixture's share of the product.
// The totals end in ConcFrom and ConcTo of one record per component, sorted by size.
void LoadMixtureComponents(const RawUTF8& mixtures, TItemInfoRecords& components) {
  components.clear();
  std::vector<std::pair<int64_t, double>> shares;  // mixture id, share of the product
  TIDArray ids;
  for (const TRawUTF8Array& entry : ParseJSONArrayOfArrays(mixtures)) {
    if (entry.empty()) continue;
    const int64_t id = TextToInt64Def(TrimUTF8(entry[0]), 0);
    if (id <= 0) continue;
    // The stored share is a percentage, so 25 becomes the factor 0.25. A missing or unreadable
    // share counts as 0 and adds nothing to the totals.
    shares.emplace_back(id, (entry.size() > 1 ? TextToFloatDef(TrimUTF8(entry[1]), 0) : 0) * 0.01);
    ids.push_back(id);
  }
  if (ids.empty()) return;
  auto rows = QuietSelect(ldMSDS, {"id"}, "", qfIn, {"items"}, {IntegersToSQLList(ids)});
  if (!rows) return;

  std::vector<RawUTF8> lists;
  for (int r = 1; r <= rows->RowCount(); ++r) lists.emplace_back(rows->GetU(r, "items"));
  // One record per component, however many mixtures hold it.
  std::vector<char> catalogued;
  FillItemInfos(components, MergeJSONArrays(lists), 2, true, {}, &catalogued);
  std::unordered_map<int64_t, int> at;
  at.reserve(components.size());
  for (size_t k = 0; k < components.size(); ++k) {
    // FillItemInfos has set the concentration of the first entry found; it must go, or that entry
    // would be counted twice in the sums below.
    components[k].ConcFrom = components[k].ConcTo = 0;
    // These positions, like the flags in taken and catalogued, hold as long as records are neither
    // inserted nor reordered. That is why sorting waits until the end.
    at.emplace(components[k].ID, static_cast<int>(k));
  }
  const auto indexOf = [&at](int64_t id) {
    const auto it = at.find(id);
    return it == at.end() ? -1 : it->second;
  };

  // The catalogue data of the listed components was read above for all of
  // them at once; each taken record is completed once below instead of being
  // read again for every mixture that holds it.
  std::vector<char> taken(components.size(), 0);
  for (int r = 1; r <= rows->RowCount(); ++r) {
    const int64_t mixture = rows->GetID(r);
    const auto share = std::find_if(shares.begin(), shares.end(), [&](const auto& s) { return s.first == mixture; });
    if (share == shares.end()) continue;
    for (const TRawUTF8Array& entry : MixtureItemEntries(RawUTF8(rows->GetU(r, "items")))) {
      if (entry.empty()) continue;
      const int k = indexOf(TextToInt64Def(TrimUTF8(entry[0]), 0));
      if (k < 0) continue;
      // Saves the running totals, because both branches below overwrite the record's concentration
      // with that of the current entry.
      const double from = components[k].ConcFrom, to = components[k].ConcTo;
      const RawUTF8 concentration = entry.size() > 1 ? entry[1] : RawUTF8();
      // Strips brackets as AddItemInfo does, so both branches look for the record under the same
      // id.
      const int t = indexOf(TextToInt64Def(StripBrackets(TrimUTF8(entry[0])), 0));
      if (t >= 0 && components[t].ID > 0 && catalogued[t]) {
        SetConcentration(components[t], concentration);
        taken[t] = 1;
      } else {
        // Index -1 forbids inserting a record, which would shift the positions kept in the map,
        // and name index -1 leaves the chosen name alone.
        AddItemInfo(components, entry[0], entry[0], {}, -1, -1, concentration);
      }
      // Weights this entry and adds the saved total. With 10-20 at share 0.5, then 5 at share 0.2,
      // the record goes from 5-10 to 6-11.
      components[k].ConcFrom = components[k].ConcFrom * share->second + from;
      components[k].ConcTo = components[k].ConcTo * share->second + to;
    }
  }
  for (size_t k = 0; k < components.size(); ++k)
    if (taken[k]) CompleteCataloguedItemInfo(components[k]);
  SortItemInfos(components);
}

// The record is found by id, while its data is read by catalogueId, so the two may differ. Returns
// the record's position, or -1 when the id is not held and a negative index forbids inserting it.
int AddItemInfo(TItemInfoRecords& records, const RawUTF8& id, const RawUTF8& catalogueId, const RawUTF8& language,
                int index, int nameIndex, const RawUTF8& concentration) {
  const int64_t itemId = TextToInt64Def(StripBrackets(TrimUTF8(id)), 0);
  const int64_t catId = TextToInt64Def(StripBrackets(TrimUTF8(catalogueId)), 0);
  int at = IndexOfItemInfo(records, itemId);
  const bool existing = at >= 0;
  if (existing) {
    if (nameIndex != -1) records[at].NameIndex = std::clamp(nameIndex, 0, 3);
  } else {
    if (index < 0) return -1;
    // An index past the end appends: 9 in a list of 3 records becomes position 3.
    at = std::min(index, static_cast<int>(records.size()));
    TItemInfoRecord fresh;
    fresh.ID = itemId;
    records.insert(records.begin() + at, std::move(fresh));
  }
  // Taken only after the insertion, which may move the records in memory and would leave an
  // earlier reference dangling.
  TItemInfoRecord& r = records[at];
  SetConcentration(r, concentration);
  LoadAnnexInfo(r.Annex, catId);

  const auto info = InfoRows({catId}, language);
  // Without an info row an existing record keeps its earlier Source, Name4 and DUList. When there
  // is one, it has to be taken before the catalogue row, whose name check may look at Name4.
  if (info) TakeInfoRow(r, *info, 1);

  const bool other = OtherLanguage(language);
  const RawUTF8 schema = other && catId >= kFirstCustomerId && AppState() ? AppState()->GetCustomerId() : RawUTF8();
  auto rows = QuietSelectInLanguage(ldEccs, {"id"}, qfIn, CatalogueColumns(true, other), {IntegersToSQLList({catId})},
                                    language, schema);
  // A record that was already held may have its name choice reset if that name is empty; a newly
  // inserted one has made no choice yet.
  if (rows) TakeCatalogueRow(r, *rows, 1, true, other, existing);

  // The list marks were just read with the rows of this id in the current
  // language: they answer which list holds it without reading them again,
  // and Annex VI rows of an id already loaded are not read again either.
  // (An info table that cannot be read gives no marks either way.)
  const bool marksRead = rows && rows->RowCount() > 0 && !other && r.ID == catId;
  const bool infoRead = info != nullptr;
  const auto listed = [&r, marksRead, infoRead](const char* code) {
    if (!marksRead) return EccsListContains(code, r.ID);
    const auto starts = [code](const RawUTF8& mark) { return mark.rfind(code, 0) == 0; };
    // DUList counts only if the info row was read in this call, since otherwise its marks may
    // remain from an earlier one.
    return std::any_of(r.DList.begin(), r.DList.end(), starts) ||
           (infoRead && std::any_of(r.DUList.begin(), r.DUList.end(), starts));
  };
  if (r.Source == -1) {
    r.Source = 1;
    // The Annex data above was read for catId. When the record ends up with a different ID, it is
    // read again for that one.
    if (r.ID != catId) LoadAnnexInfo(r.Annex, r.ID);
    if (!listed("C") && listed("D")) r.Source = 2;
  }
  if (r.Source == 0) LoadDossierInfo(r.Dossier, r.ID);
  else if (r.Source == 1 && r.ID != catId) LoadAnnexInfo(r.Annex, r.ID);
  return at;
}

// Runs each record from startIndex on through AddItemInfo under its own id. A negative start means
// the first record, and index -1 ensures that nothing is inserted while the loop runs.
void RefreshItemInfos(TItemInfoRecords& records, const RawUTF8& language, int startIndex) {
  for (size_t k = static_cast<size_t>(std::max(startIndex, 0)); k < records.size(); ++k) {
    const RawUTF8 id = std::to_string(records[k].ID);
    // AddItemInfo sets the concentration from its argument, so the present one is passed as text;
    // an empty text would reset it to 0.
    AddItemInfo(records, id, id, language, -1, records[k].NameIndex, StoredConcentrationText(records[k]));
  }
}

void LoadStudyDossiers(TItemInfoRecords& records) {
  for (TItemInfoRecord& r : records) {
    if (r.Source != 2) continue;
    const RawUTF8 answer = WaitDossierText(r.DossierURL, r.ID);
    // Accepts the answer as an object or as an object enclosed in one pair of brackets. Anything
    // else is skipped and leaves the record's StudyDossier unchanged.
    const nlohmann::ordered_json doc = ParseJSONOrNull(RemoveEnclosingChars(TrimUTF8(answer), "[", "]"));
    if (!doc.is_object()) continue;
    const int64_t id = VariantToInt64(DocGetVar(doc, "id"));
    ParseDossierJSON(r.StudyDossier, VariantToUTF8Text(DocGetVar(doc, "Dossier")),
                     VariantToUTF8Text(DocGetVar(doc, "Study")), id);
  }
}

void LoadAnnexInfo(TAnnexInfo& info, int64_t catalogueId) {
  // Cleared before the checks, so an invalid id or a failed lookup leaves no entries of a previous
  // substance behind.
  ClearAnnexInfo(info);
  if (catalogueId <= 0) return;
  auto row = QuietSelectByID(ldEccs, {"i"}, catalogueId);
  if (row) LoadAnnexEntries(info, RawUTF8(row->GetU(1, "i")));
}

void SetConcentration(TItemInfoRecord& record, const RawUTF8& text) {
  const RawUTF8 t = TrimUTF8(text);
  if (t.empty()) {
    record.ConcFrom = record.ConcTo = 0;
    return;
  }
  // The first dash splits the range: 5-10 gives 5 and 10, while 7.5 gives 7.5 twice. A leading
  // dash leaves the lower part empty, so -5 means 0 to 5. Stored numbers must not use exponents,
  // whose minus sign would split them.
  const size_t dash = t.find('-');
  record.ConcFrom = TextToFloatDef(TrimUTF8(t.substr(0, dash)), 0);
  record.ConcTo = dash == RawUTF8::npos ? record.ConcFrom : TextToFloatDef(TrimUTF8(t.substr(dash + 1)), 0);
}

// --- array operations ---

int IndexOfItemInfo(const TItemInfoRecords& records, int64_t id) {
  // A linear search in which the first match wins; if an id occurs twice, the later record is not
  // reached by callers that search by id.
  for (size_t k = 0; k < records.size(); ++k)
    if (records[k].ID == id) return static_cast<int>(k);
  return -1;
}

bool ItemInfoIsEmpty(const TItemInfoRecords& records, int index) {
  return index < 0 || static_cast<size_t>(index) >= records.size() || records[index].ID <= 0;
}

bool DeleteItemInfo(TItemInfoRecords& records, int64_t id) {
  // Records without a real id cannot be removed this way, even if their ID equals the argument.
  if (id <= 0) return false;
  const int k = IndexOfItemInfo(records, id);
  if (k < 0) return false;
  records.erase(records.begin() + k);
  return true;
}

void ClearItemInfos(TItemInfoRecords& records) { records.clear(); }

void SetItemInfoInClassification(TItemInfoRecords& records, bool flag, int64_t id) {
  const int k = IndexOfItemInfo(records, id);
  if (k >= 0) records[k].InClassification = flag;
}

void SortItemInfos(TItemInfoRecords& records) {
  // the order is found on indexes and the records moved once along its
  // cycles: sorting kilobyte records directly moved each many times and
  // took a second array of them
  std::vector<size_t> order(records.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Puts the largest upper bound first and breaks ties by the larger lower bound. The stable sort
  // keeps records with equal ranges in their former order.
  std::stable_sort(order.begin(), order.end(), [&records](size_t a, size_t b) {
    if (records[a].ConcTo != records[b].ConcTo) return records[a].ConcTo > records[b].ConcTo;
    return records[a].ConcFrom > records[b].ConcFrom;
  });
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    // Follows one cycle with a single spare record. For order {2,0,1}, record 0 is held, 2 moves
    // to 0, 1 moves to 2, and the held one goes to 1.
    TItemInfoRecord held = std::move(records[start]);
    size_t at = start;
    while (order[at] != start) {
      const size_t from = order[at];
      records[at] = std::move(records[from]);
      // Marks the place as done, so the outer loop passes over the rest of this cycle instead of
      // moving its records again.
      order[at] = at;
      at = from;
    }
    records[at] = std::move(held);
    order[at] = at;
  }
}

void MergeItemInfos(TItemInfoRecords& records, const TItemInfoRecords& other) {
  for (const TItemInfoRecord& o : other) {
    int k = IndexOfItemInfo(records, o.ID);
    if (k < 0) {
      records.push_back(o);
      k = static_cast<int>(records.size()) - 1;
    } else {
      records[k].ConcFrom += o.ConcFrom;
      records[k].ConcTo += o.ConcTo;
    }
    // Applies to appended copies as well as to sums, so a component added with concentration 0
    // also gets the smallest value.
    NormaliseRange(records[k]);
  }
}

void SubtractItemInfos(TItemInfoRecords& records, const TItemInfoRecords& other) {
  for (const TItemInfoRecord& o : other) {
    const int k = IndexOfItemInfo(records, o.ID);
    if (k < 0) continue;
    // Each bound is subtracted on its own and stops at 0: 5-10 minus 7 gives 0-3. A component that
    // reaches zero stays in the list.
    records[k].ConcFrom = std::max(0.0, records[k].ConcFrom - o.ConcFrom);
    records[k].ConcTo = std::max(0.0, records[k].ConcTo - o.ConcTo);
  }
}

// --- texts ---

RawUTF8 ConcentrationText(const TItemInfoRecord& r, bool style, int decimals, const RawUTF8& separator,
                          char decimalSeparator) {
  // The upper bound alone decides: if it is 0 there is no text, whatever the lower bound holds.
  if (r.ConcTo == 0) return {};
  auto number = [&](double v, int digits) { return WithDecimalMark(SignificantText(v, digits), decimalSeparator); };
  if (r.ConcTo == r.ConcFrom) return number(r.ConcTo, style ? 8 : 10);
  if (style) {
    RawUTF8 text = number(r.ConcFrom, 5) + " - " + number(r.ConcTo, 5);
    // Long ranges give up their spaces: 0.12345 - 12.345 has 16 characters and becomes
    // 0.12345-12.345.
    if (text.size() > 15) std::erase(text, ' ');
    return text;
  }
  double low = r.ConcFrom, high = r.ConcTo;
  // Negative decimals mean no rounding to places; the limit of 10 significant digits still
  // applies. Single values and the style form have returned before this point.
  if (decimals >= 0) {
    low = RoundTo(low, decimals);
    high = RoundTo(high, decimals);
  }
  return number(low, 10) + separator + number(high, 10);
}

RawUTF8 ConcentrationText(const TItemInfoRecord& record, const TFormatSettings& formats, const RawUTF8& separator) {
  return ConcentrationText(record, false, -1, separator, formats.DecimalSeparator);
}

RawUTF8 StoredConcentrationText(const TItemInfoRecord& record) {
  // The dash and the point are fixed, whatever the user's number format, because SetConcentration
  // has to read this text back.
  return ConcentrationText(record, false, -1, "-", '.');
}

RawUTF8 ItemInfoName(const TItemInfoRecord& record) { return ChosenName(record); }

RawUTF8 ItemInfosToJSON(const TItemInfoRecords& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TItemInfoRecord& r : records) {
    if (r.ID <= 0) continue;
    // nlohmann makes an array of these braces; it would build an object only if each element were
    // itself a pair starting with a string.
    nlohmann::ordered_json entry = {r.ID, StoredConcentrationText(r)};
    if (!r.Extra.empty()) {
      // Extra is read back as the fourth item, so the name index is written before it even when it
      // is 0. Without Extra, a zero index is left out and the entry has two items.
      entry.push_back(r.NameIndex);
      entry.push_back(r.Extra);
    } else if (r.NameIndex != 0) {
      entry.push_back(r.NameIndex);
    }
    list.push_back(std::move(entry));
  }
  // Invalid UTF-8 in a text is replaced; nlohmann's default handler would throw here.
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

RawUTF8 ItemInfoText(const TItemInfoRecords& records, int index, bool withConcentration, bool identifierOff,
                     const TFormatSettings& formats) {
  if (index < 0 || static_cast<size_t>(index) >= records.size() || records[index].ID == -1) return {};
  const TItemInfoRecord& r = records[index];
  RawUTF8 text;
  if (!identifierOff) {
    // The first identifier present wins, in the order index, EC and CAS number, with Name1 as the
    // last resort.
    if (!r.IndexNumber.empty()) text = "Index: " + r.IndexNumber;
    else if (!r.ECNumber.empty()) text = "ES: " + r.ECNumber;
    else if (!r.CASNumber.empty()) text = "CAS: " + r.CASNumber;
    else text = r.Name1;
    text = r.Prefix + text;
  }
  if (withConcentration) {
    const RawUTF8 conc = ConcentrationText(r, formats);
    // Trimming removes the leading space that is left when the identifier is switched off. A zero
    // concentration adds no percent sign either.
    if (!conc.empty()) text = TrimUTF8(text + " " + conc + "%");
  }
  return text;
}

QString ItemInfosText(const TItemInfoRecords& records, int style, const TFormatSettings& formats) {
  QString out;
  QString separator = QStringLiteral(", ");
  for (const TItemInfoRecord& r : records) {
    const QString name = UTF8ToText(ChosenName(r));
    switch (style) {
      case 1: out += name + " (" + FixedTwo(r.ConcTo, formats) + " %), "; break;
      case 2: out += name + " CAS: " + UTF8ToText(r.CASNumber) + ", "; break;
      case 3: out += name + " CAS: " + UTF8ToText(r.CASNumber) + " (" + FixedTwo(r.ConcTo, formats) + " %), "; break;
      default: out += name + separator;
    }
  }
  // Each style ends its item with the same comma and space, so one cut removes the surplus after
  // the last record.
  if (out.endsWith(separator)) out.chop(separator.size());
  return out;
}

QString ItemInfoClassificationText(const TItemInfoRecords& records, int index, bool numbered,
                                   const TTextContext& context) {
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return {};
  const TItemInfoRecord& r = records[index];
  RawUTF8 label = SourceLabel(r);
  TClassAndDangerRecords classes;
  if (r.Source == 1 || r.Source == -1) {
    const TAnnexInfo& a = r.Annex;
    // The Annex lists run in parallel and the class list sets the length. Where another list is
    // shorter, its value counts as empty, 0 or no limit instead of being read past the end.
    for (size_t k = 0; k < a.classno.size(); ++k)
      AddClassAndDanger(classes, a.classno[k], k < a.h.size() ? a.h[k] : RawUTF8(),
                        k < a.l_limit.size() ? a.l_limit[k] : 0, k < a.h_limit.size() ? a.h_limit[k] : 0,
                        k < a.scl.size() && a.scl[k]);
    if (!HasAnnexEntries(a)) label.clear();
  } else {
    // Source 0 uses the registry dossier and the remaining ones the study dossier, which stays
    // empty until LoadStudyDossiers or another caller has filled it.
    const TDossierInfo& d = r.Source == 0 ? r.Dossier : r.StudyDossier;
    for (size_t k = 0; k < d.cl.size(); ++k)
      AddClassAndDanger(classes, d.cl[k], k < d.h.size() ? d.h[k] : RawUTF8(), k < d.scllow.size() ? d.scllow[k] : 0,
                        k < d.sclhigh.size() ? d.sclhigh[k] : 0, k < d.scl.size() && d.scl[k]);
  }
  // The limits are tested against the upper bound, so a range is judged by its highest
  // concentration.
  RawUTF8 classPart = ClassAndDangerText(classes, r.ConcTo);
  if (classPart.empty()) classPart = " - ";
  classPart += label;

  TTexts codes = r.DList;
  AppendRawUTF8Items(codes, r.DUList, false);
  RawUTF8 listPart;
  // Each code is wrapped in an array of its own, so it is formatted separately and the results can
  // be joined with commas.
  for (const RawUTF8& code : codes)
    AppendSeparated(listPart, StringToUTF8Text(FormatDataValue(RawUTF8ArrayToJSON({code}), "d", ldSVHC, {}, context)),
                    ", ");

  classPart = "<b> " + TableTitleOf(ldClass) + ": </b>" + classPart;
  if (!listPart.empty()) listPart = "<b> " + TableTitleOf(ldSVHC) + ": </b>" + listPart;
  if (numbered) return UTF8ToText("<b>" + std::to_string(index + 1) + ":</b>" + classPart + listPart);
  RawUTF8 text = classPart + listPart;
  while (!text.empty() && (text.back() == ',' || text.back() == ' ')) text.pop_back();
  return UTF8ToText(text);
}

QString ItemInfoSourceCodes(const TItemInfoRecords& records, int index) {
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return {};
  const TItemInfoRecord& r = records[index];
  QString codes;
  if (HasAnnexEntries(r.Annex)) codes += QStringLiteral("DNGA");
  if (!r.DList.empty() || !r.DUList.empty()) codes += QStringLiteral("DNGO");
  return codes;
}

int IndexOfClassAndDanger(const TClassAndDangerRecords& records, const RawUTF8& classCode) {
  for (size_t k = 0; k < records.size(); ++k)
    if (records[k].ClassCode == classCode) return static_cast<int>(k);
  return -1;
}

void AddClassAndDanger(TClassAndDangerRecords& records, const RawUTF8& classCode, const RawUTF8& hStatement,
                       double lower, double upper, bool limits) {
  int k = IndexOfClassAndDanger(records, classCode);
  if (k < 0) {
    TClassAndDangerRecord fresh;
    fresh.ClassCode = classCode;
    fresh.ClassText = StringToUTF8Text(FormatDataValue(classCode, "class", ldClass, {}, EnglishClassNames()));
    records.push_back(std::move(fresh));
    k = static_cast<int>(records.size()) - 1;
  }
  TClassAndDangerRecord& r = records[k];
  // The test looks for the statement anywhere in the collected text, so a repeated H code for the
  // same class is listed once.
  if (!hStatement.empty() && r.HStatements.find(hStatement) == RawUTF8::npos)
    AppendSeparated(r.HStatements, hStatement, " ");
  // Later limits replace earlier ones of the same class; an entry without limits leaves those
  // already set in place.
  if (limits) {
    r.HasLimits = true;
    r.LowerLimit = lower;
    r.UpperLimit = upper;
  }
}

RawUTF8 ClassAndDangerText(const TClassAndDangerRecords& records, double concentration) {
  RawUTF8 out;
  // A class without limits is listed at any concentration. Both limits are inclusive: with 1 to 5,
  // a concentration of 5 is listed and 5.1 is not.
  for (const TClassAndDangerRecord& r : records)
    if (!r.HasLimits || (r.LowerLimit <= concentration && concentration <= r.UpperLimit))
      AppendSeparated(out, r.ClassText + " " + r.HStatements, ", ");
  return out;
}

// --- composite values in the change history ---

namespace {

// Old and new entries lined up: equal entries dropped, the rest paired by
// their first item, placeholders where one side has nothing.
void AlignHistoryParts(RawUTF8& oldPart, RawUTF8& newPart, const RawUTF8& key) {
  TRawUTF8ArrayArray olds = ParseJSONArrayOfArrays(oldPart);
  TRawUTF8ArrayArray news = ParseJSONArrayOfArrays(newPart);
  // An equal pair is removed from both sides at once, so an entry stored twice before and once now
  // still leaves one difference.
  for (auto it = olds.begin(); it != olds.end();) {
    auto same = std::find(news.begin(), news.end(), *it);
    if (same != news.end()) {
      news.erase(same);
      it = olds.erase(it);
    } else {
      ++it;
    }
  }
  TRawUTF8ArrayArray alignedOld, alignedNew;
  // Each new entry can be paired once. Those left unmarked after the loop are additions and
  // receive a placeholder on the old side.
  std::vector<bool> used(news.size(), false);
  for (const TRawUTF8Array& o : olds) {
    alignedOld.push_back(o);
    size_t match = news.size();
    for (size_t n = 0; n < news.size(); ++n)
      if (!used[n] && !o.empty() && !news[n].empty() && news[n][0] == o[0]) {
        match = n;
        break;
      }
    if (match < news.size()) {
      used[match] = true;
      alignedNew.push_back(news[match]);
    } else {
      // For old [[1,5],[2,3]] and new [[1,5],[3,4]], the equal entry goes, [2,3] faces this
      // placeholder, and [3,4] faces the one added below. Both sides end with the same number of
      // entries.
      alignedNew.push_back({"<#fillrem>"});
    }
  }
  for (size_t n = 0; n < news.size(); ++n) {
    if (used[n]) continue;
    alignedOld.push_back({key, "<#fill>"});
    alignedNew.push_back(news[n]);
  }
  oldPart = ArrayOfArraysToText(alignedOld, false);
  newPart = ArrayOfArraysToText(alignedNew, false);
}

RawUTF8 FillPhrase(const RawUTF8& part) {
  if (part.find("<#fil") == RawUTF8::npos) return {};
  auto row = QuietSelectInLanguage(ldTranslator, {"n"}, qfLimit1, {"v"}, {"<#fill>"});
  if (!row) return {};
  const TTexts phrases = JSONArrayToRawUTF8Array(row->GetU(1, "v"));
  // The two placeholders differ after "fill", so a part with only the removal marker does not
  // match here and takes item 3. A part holding both takes item 0.
  const size_t item = part.find("<#fill>") != RawUTF8::npos ? 0 : 3;
  if (item >= phrases.size() || phrases[item].empty()) return {};
  return UpperFirstChar(phrases[item]) + " ";
}

RawUTF8 LookupName(LoadData table, const char* keyField, const RawUTF8& key, const char* field) {
  if (table == ldNone || key.empty()) return {};
  std::unique_ptr<TSQLUlvekTableDB> row;
  // A numeric key is fetched by row id and other keys through a query in the data language. An
  // unreadable or negative id gives no name.
  if (std::string_view(keyField) == "id") {
    const int64_t id = TextToInt64Def(TrimUTF8(key), -1);
    if (id < 0) return {};
    row = QuietSelectByID(table, {field}, id);
  } else {
    row = QuietSelectInLanguage(table, {keyField}, qfLimit1, {field}, {key});
  }
  return row ? RawUTF8(row->GetU(1, field)) : RawUTF8();
}

RawUTF8 RenderHistoryList(const RawUTF8& part, const RawUTF8& key, const RawUTF8& phrase, bool firstPart,
                          TBasicData* dataSet) {
  RawUTF8 out;
  bool first = true;
  for (const TRawUTF8Array& entry : ParseJSONArrayOfArrays(part)) {
    const RawUTF8 id = entry.empty() ? RawUTF8() : entry[0];
    RawUTF8 item = entry.size() > 1 ? entry[1] : RawUTF8();
    const bool filled = item.find("<#f") != RawUTF8::npos;
    RawUTF8 name;
    // The first part names all of its entries, later parts only their first one.
    if (firstPart || first) {
      if (key == "aou") {
        if (dataSet) {
          name = LookupName(static_cast<LoadData>(dataSet->Table + 50), "id", id, "aou");
        } else if (auto row = QuietSelectInLanguage(ldTranslator, {"n"}, qfLimit1, {"t", "t2"}, {"btn_aou"})) {
          name = filled ? RawUTF8(row->GetU(1, "t")) : RawUTF8(row->GetU(1, "t2"));
        }
      } else if (key == "blitems") {
        name = LookupName(ldMSDS, "id", id, "nazev_prod");
      } else {
        name = LookupName(ldMsdsTemplate, "shortcut", id, "t");
      }
    }
    // The marker itself must not be shown, so the translated phrase takes its place, or nothing if
    // there is no phrase.
    if (filled) item = phrase;
    AppendSeparated(out, TrimUTF8(name + " " + item), ", ");
    first = false;
  }
  return out;
}

}  // namespace

void HistoryCompositeText(THistoryRecord& record, const RawUTF8& value, const RawUTF8& fieldKey,
                          const RawUTF8& splitter, const RawUTF8& joiner, TBasicData* dataSet) {
  record.Text.clear();
  if (!dataSet) dataSet = record.DataSet;
  TTexts parts = splitter.empty() ? TTexts{value} : SplitAtSeparator(value, splitter);
  for (RawUTF8& p : parts) p = TrimUTF8(p);
  // Only the first part is checked for being an array. Text has been cleared by then, so a plain
  // value leaves it empty.
  if (parts.empty() || !IsJSONArrayText(parts[0])) return;
  if (fieldKey == "value") {
    // Braces are rewritten as brackets before the alignment below, which parses its input as
    // arrays of arrays.
    for (RawUTF8& p : parts) {
      ReplaceAllInPlace(p, "},{", "]],[[");
      ReplaceAllInPlace(p, "{", "[[");
      ReplaceAllInPlace(p, "}", "]]");
      ReplaceAllInPlace(p, "\",\"", "\"],[\"");
    }
  }
  if (parts.size() >= 2) AlignHistoryParts(parts[0], parts[1], fieldKey);

  TTexts rendered;
  for (size_t i = 0; i < parts.size(); ++i) {
    const RawUTF8 phrase = FillPhrase(parts[i]);
    RawUTF8 text;
    if (fieldKey == "items") {
      // Refills Components for each part, so after the loop they hold the last one. The list is
      // cleared on the way, which is why Prefix can be set only afterwards.
      ItemInfosFromJSON(record.Components, parts[i], 2, false, {});
      if (!phrase.empty() && !record.Components.empty()) {
        record.Components[0].Prefix = phrase;
        // Later parts omit the identifier, and with it the prefix, leaving just the concentration
        // of their first component.
        text = ItemInfoText(record.Components, 0, true, i > 0,
                            DesktopTextContext().Formats);  // the desktop's change history
      }
    } else if (fieldKey == "aou" || fieldKey == "blitems" || fieldKey == "value") {
      text = RenderHistoryList(parts[i], fieldKey, phrase, i == 0, dataSet);
    }
    // An empty text is added too, so that each part keeps its place between the joiners.
    rendered.push_back(text);
  }
  record.Text = JoinRawUTF8Array(rendered, joiner);
}

bool StudyResultIsEmpty(const TDossierStudyResult& result) { return TrimUTF8(result.value + result.key).empty(); }

bool StudyIsEmpty(const TDossierStudy& study) {
  // A study without results counts as empty, because all_of is true for an empty range.
  return std::all_of(study.result.begin(), study.result.end(), StudyResultIsEmpty);
}

// --- identifiers and organ texts ---

RawUTF8 ItemInfoIdentifierText(const TItemInfoRecord& record) {
  return SubstanceIdentifierText(record.CASNumber, record.ECNumber, record.IndexNumber);
}

namespace {

RawUTF8 OrganTextIn(const RawUTF8& key, const RawUTF8& language) {
  // An empty language is treated as the current one, and its texts come from AnnexOrganText
  // instead of a query.
  if (language.empty() || IsCurrentLanguage(language)) return StringToUTF8Text(AnnexOrganText(key));
  auto rows = QuietSelectInLanguage(ldAnnexOrgan, {"key"}, 0, {"t"}, {key}, language);
  return rows ? RawUTF8(rows->GetU(1, "t")) : RawUTF8();
}

// Adds the pieces of a ","-separated text not yet present (trimmed, case ignored).
void MergeOrganPieces(RawUTF8& organs, const RawUTF8& added) {
  TTexts pieces;
  for (const RawUTF8& p : SplitText(organs, ",")) {
    const RawUTF8 t = TrimUTF8(p);
    if (!t.empty()) pieces.push_back(t);
  }
  for (const RawUTF8& p : SplitText(added, ",")) {
    const RawUTF8 t = TrimUTF8(p);
    if (t.empty()) continue;
    // Folding through QString also covers letters outside ASCII. Adding "kidney, Heart" to "Liver,
    // Kidney" gives "Liver, Kidney, Heart", with the first spelling kept.
    const QString folded = UTF8ToText(t).toCaseFolded();
    const bool present = std::any_of(pieces.begin(), pieces.end(),
                                     [&](const RawUTF8& q) { return UTF8ToText(q).toCaseFolded() == folded; });
    if (!present) pieces.push_back(t);
  }
  organs = JoinRawUTF8Array(pieces, ", ");
}

}  // namespace

void AddComponentsToHGHSInfo(THGHSInfo& info, const TItemInfoRecords& records) {
  if (info.empty() || records.empty()) return;
  // The first row's language is applied to all organ texts, so the rows of info are expected to
  // share one language.
  const RawUTF8 language = info[0].language;
  for (const TItemInfoRecord& record : records) {
    const TAnnexInfo& annex = record.Annex;
    if (!HasAnnexEntries(annex)) continue;
    // Organs and H codes are parallel lists, so the loop stops at the shorter one.
    for (size_t k = 0; k < annex.o.size() && k < annex.h.size(); ++k) {
      const RawUTF8 key = TrimUTF8(annex.o[k]);
      if (key.empty()) continue;
      const int element = FindHGHSCode(info, annex.h[k]);
      // Organs are added only to hazard rows that already exist; a component's code that the
      // product does not carry creates no new row.
      if (element < 0) continue;
      const RawUTF8 text = OrganTextIn(key, language);
      if (!text.empty()) MergeOrganPieces(info[element].organs, text);
    }
  }
}

}  // namespace ulvek
