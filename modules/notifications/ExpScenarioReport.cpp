/*
 * Fills an exposure scenario report, running the template once per product. A product's stored
 * JSON record and seven computed texts become name and value pairs, which FillExpScenario hands to
 * the report engine. ReadExpScenarioProduct reads a single product with its own queries;
 * TExpScenarioReader serves a long list by index, loading products in batches and keeping the
 * catalogue rows it has looked up for later batches. CreateExpScenario connects the reader to
 * FillExpScenario. Both ways of reading end in ExpScenarioValues, so a change to one usually
 * concerns the other.
 */
#include "modules/notifications/ExpScenarioReport.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextContext.h"
#include "data/text/TextUtils.h"
#include "hazard/ExposureLimits.h"
#include "hazard/HGHSInfo.h"
#include "hazard/ItemInfo.h"
#include "hazard/Workplaces.h"
#include "modules/transport/CMRTexts.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "reports/engine/ReportPreview.h"
#include "reports/page/PageUtils.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kExpScenarioRunName = "CreateExpScenario";
// Progress per product; the end alone reports 100.
constexpr int kExpScenarioStep = 5;
constexpr int kExpScenarioLastRunning = 99;

// Joins the class texts with a bare comma. ClassesOf ends in the same loop, so the two must be
// changed together.
QString ExpScenarioClasses(const RawUTF8& classes, const RawUTF8& language) {
  THGHSInfo info;
  LoadHGHSInfo(info, classes, language, true);
  QStringList texts;
  for (const int id : GetHazardClassIds(info, 0)) texts << QString::fromStdString(GetHazardClassText(info, id, false));
  return texts.join(QLatin1Char(','));
}

void SetExpScenarioLimits(TExpScenarioComputed& computed, const TPelNPKInfo& limits) {
  TPelNPKTexts texts;
  PelNPKTexts(limits, ", ", texts);
  computed.Pel = QString::fromStdString(texts.pel);
  computed.Npk = QString::fromStdString(texts.npk);
  computed.Oel = QString::fromStdString(texts.oel);
  computed.Stel = QString::fromStdString(texts.stel);
}

// A product's record; an empty object when the row is gone or does not parse.
json ExpScenarioRecord(std::string_view text) {
  json record = ParseJSONOrNull(text);
  return record.is_object() ? record : json::object();
}

}  // namespace

// The record's own fields come first, in their stored order, and the seven computed texts after
// them. The report is given the pairs in this order, so a record field that happens to be called
// "pel" is followed by the computed one. A record that is no object adds no pairs.
std::vector<std::pair<QString, QString>> ExpScenarioValues(const json& record, const TExpScenarioComputed& computed) {
  std::vector<std::pair<QString, QString>> values;
  if (record.is_object()) {
    values.reserve(record.size() + 7);
    // the keys of an object are unique: each one's own value is what a look-up by its name finds
    for (auto it = record.begin(); it != record.end(); ++it)
      values.emplace_back(QString::fromStdString(it.key()), UTF8ToText(VariantToUTF8Text(it.value())));
  }
  values.emplace_back(QStringLiteral("slvalue"), computed.Composition);
  values.emplace_back(QStringLiteral("aouvalue"), computed.Workplaces);
  values.emplace_back(QStringLiteral("classvalue"), computed.Classes);
  values.emplace_back(QStringLiteral("pel"), computed.Pel);
  values.emplace_back(QStringLiteral("npk"), computed.Npk);
  values.emplace_back(QStringLiteral("oel"), computed.Oel);
  values.emplace_back(QStringLiteral("stel"), computed.Stel);
  return values;
}

// When the select answers nothing or the row is gone, text stays empty and the record becomes an
// empty object; the rest still runs, so the seven computed pairs are there in any case.
TExpScenarioProduct ReadExpScenarioProduct(LoadData listTable, int64_t id, const RawUTF8& language) {
  TExpScenarioProduct product;
  auto row = QuietSelect(listTable, {"id"}, "", qfLimit1, {"data"}, {std::to_string(id)});
  const RawUTF8 text = row && row->RowCount() > 0 ? RawUTF8(row->GetU(1, "data")) : RawUTF8();
  product.Record = ExpScenarioRecord(text);
  const json& record = product.Record;
  product.Name = DocGetString(record, "nazev_prod");

  TExpScenarioComputed computed;
  TAouList workplaces;
  GetAouList(workplaces, listTable, language, id);
  computed.Workplaces = QString::fromStdString(JoinAouNames(workplaces));
  TItemInfoRecords components;
  ItemInfosFromJSON(components, DocGetU(record, "items"), 2, false, language);
  computed.Composition = ItemInfosText(components, 1, DesktopTextContext().FormatsFor(language));
  TPelNPKInfo limits;
  LoadPelNPKFromJSON(limits, text, language);
  SetExpScenarioLimits(computed, limits);
  computed.Classes = ExpScenarioClasses(DocGetU(record, "class"), language);
  product.Values = ExpScenarioValues(record, computed);
  return product;
}

// --- the reader of a whole report ---

namespace {

// Products read per query: enough to share the catalogue look-ups, small
// enough that a report of thousands of products holds few records at once.
constexpr int kEsBatch = 100;

struct TEsComponentNames {
  RawUTF8 Name1, Name2, Name3, Name4;
};

// One row of a limit table: CAS number (trimmed), name, qualifier and the
// values of its two keys.
struct TEsLimitRow {
  RawUTF8 Cas, Name, Qualifier, First, Second;
};
using TEsLimitRows = std::unordered_map<int64_t, TEsLimitRow>;

struct TEsClassText {
  bool Found = false;
  RawUTF8 Code, Text;  // "cl" and "t"
};

// The entries of an "items" text: id, concentration and name index, read as
// ItemInfosFromJSON reads them.
struct TEsItemEntry {
  int64_t Id = 0;
  RawUTF8 Concentration;
  int NameIndex = 0;
};

// An entry without a third part uses name 0, and an index outside 0 to 3 is pulled to the nearer
// end: 7 becomes 3, -1 becomes 0. An id that is no number becomes 0; the entry stays in the list
// with its concentration, but its name is not looked up.
std::vector<TEsItemEntry> EsItemEntries(const RawUTF8& items) {
  std::vector<TEsItemEntry> out;
  for (const TRawUTF8Array& entry : CompositionEntries(items)) {
    if (entry.empty()) continue;
    TEsItemEntry& e = out.emplace_back();
    e.Id = TextToInt64Def(TrimUTF8(entry[0]), 0);
    e.Concentration = entry.size() > 1 ? entry[1] : RawUTF8();
    e.NameIndex = entry.size() > 2 ? std::clamp(static_cast<int>(TextToInt64Def(TrimUTF8(entry[2]), 0)), 0, 3) : 0;
  }
  return out;
}

// The record's keys of limit ids: PEL and NPK (national), OEL and STEL (European).
constexpr const char* kEsLimitKeys[4] = {"exp_limit", "expozice", "oel", "stel"};

// The ids stored under a key of the record, sorted and each once: the order
// in which a query of the table by these ids answers its rows.
std::vector<int64_t> EsLimitIds(const json& record, const char* key) {
  std::vector<int64_t> ids = StoredLimitIds(DocGetVar(record, key));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

// Holds the loaded batch and the look-up tables of the whole report. The tables grow from batch to
// batch, so an id shared by many products is asked for once. The Asked sets also remember ids
// without a row, which the maps of found rows cannot show.
struct TExpScenarioReader::TImpl {
  struct TRead {
    bool Found = false;
    RawUTF8 Data, Aou;
  };
  // A product of the loaded batch: its record, composition, limit ids and
  // workplaces read once, when the batch is loaded.
  struct TBatchProduct {
    int64_t Id = 0;
    RawUTF8 Data;
    json Record;
    // Set once Record has been moved out to a caller; it must then be parsed again from Data,
    // which is kept for that.
    bool Taken = false;
    std::vector<TEsItemEntry> Items;
    std::vector<int64_t> LimitIds[4];  // of kEsLimitKeys
    TAouList Workplaces;               // without their names
  };

  LoadData ListTable;
  LoadData AouTable;
  std::vector<int64_t> Ids;
  RawUTF8 Language;
  TFormatSettings Formats;

  int BatchStart = 0;
  std::vector<TBatchProduct> Batch;

  std::unordered_map<int64_t, TEsComponentNames> Components;  // also the ids not found, with no names
  TEsLimitRows National, European;                            // PEL/NPK, OEL/STEL rows found
  std::unordered_set<int64_t> NationalAsked, EuropeanAsked;   // ids looked up, found or not
  std::unordered_map<int64_t, RawUTF8> Workplaces;            // names of the rows found
  std::unordered_set<int64_t> WorkplacesAsked;
  std::unordered_map<RawUTF8, QString> Classes;          // by the "class" text
  std::unordered_map<int64_t, TEsClassText> ClassTexts;  // also the classes not found

  void LoadBatch(int start);
  void LoadComponents(const std::vector<int64_t>& ids);
  void LoadLimits(std::vector<int64_t> ids, LoadData table, const char* first, const char* second,
                  std::unordered_set<int64_t>& asked, TEsLimitRows& rows);
  void LoadWorkplaces(std::vector<int64_t> ids);
  QString Composition(const std::vector<TEsItemEntry>& entries) const;
  void AddLimits(TPelRecords& out, const std::vector<int64_t>& ids, const TEsLimitRows& rows, bool first) const;
  QString WorkplaceNames(TAouList list) const;
  const QString& ClassesOf(const RawUTF8& classes);
};

TExpScenarioReader::TExpScenarioReader(LoadData listTable, std::vector<int64_t> ids, const RawUTF8& language)
    : impl_(std::make_unique<TImpl>()) {
  impl_->ListTable = listTable;
  // The workplace table of a list table lies MaxRegisterTables further on in LoadData;
  // LoadWorkplaces tests the result with IsAouList before querying it.
  impl_->AouTable = static_cast<LoadData>(listTable + MaxRegisterTables);
  impl_->Ids = std::move(ids);
  impl_->Language = language;
  impl_->Formats = DesktopTextContext().FormatsFor(language);
}

TExpScenarioReader::~TExpScenarioReader() = default;

int TExpScenarioReader::Count() const { return static_cast<int>(impl_->Ids.size()); }

// An index outside the list gives an empty product without values. A batch starts at the index
// asked for, not at a multiple of kEsBatch: 250 products read in order load batches at 0, 100 and
// 200, the last one of 50. Asking for 99 after 100 loads 99 to 198 afresh, so read in rising
// order.
TExpScenarioProduct TExpScenarioReader::Product(int index) {
  TImpl& m = *impl_;
  TExpScenarioProduct product;
  if (index < 0 || index >= Count()) return product;
  if (index < m.BatchStart || index >= m.BatchStart + static_cast<int>(m.Batch.size())) m.LoadBatch(index);
  TImpl::TBatchProduct& b = m.Batch[static_cast<size_t>(index - m.BatchStart)];
  // Tested before the flag is set: at the first request Record is the one LoadBatch parsed, at a
  // later one it has been moved away and is built again.
  if (b.Taken) b.Record = ExpScenarioRecord(b.Data);
  b.Taken = true;
  product.Record = std::move(b.Record);
  const json& record = product.Record;
  product.Name = DocGetString(record, "nazev_prod");

  TExpScenarioComputed computed;
  computed.Workplaces = m.WorkplaceNames(b.Workplaces);
  computed.Composition = m.Composition(b.Items);
  TPelNPKInfo limits;
  // LimitIds follows kEsLimitKeys: 0 and 1 are national, 2 and 3 European. The flag chooses the
  // value column, so true reads pel or oel and false reads npk or stel from the same rows.
  m.AddLimits(limits.pel, b.LimitIds[0], m.National, true);
  m.AddLimits(limits.npk, b.LimitIds[1], m.National, false);
  m.AddLimits(limits.oel, b.LimitIds[2], m.European, true);
  m.AddLimits(limits.stel, b.LimitIds[3], m.European, false);
  SetExpScenarioLimits(computed, limits);
  computed.Classes = m.ClassesOf(DocGetU(record, "class"));
  product.Values = ExpScenarioValues(record, computed);
  return product;
}

// Replaces the batch, so references into the old one end here. The rows are read in one query and
// parsed while the ids they mention are gathered; the loaders at the end then resolve the ids of
// the whole batch together.
void TExpScenarioReader::TImpl::LoadBatch(int start) {
  BatchStart = start;
  Batch.clear();
  const int end = std::min(start + kEsBatch, static_cast<int>(Ids.size()));
  std::vector<int64_t> wanted(Ids.begin() + start, Ids.begin() + end);
  std::unordered_map<int64_t, TRead> read;
  {
    // The query gets each id once; wanted keeps the order and the repeats of the list, which the
    // loop below needs.
    std::vector<int64_t> distinct = wanted;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (auto rows = QuietSelect(ListTable, {"id"}, "", qfIn, {"data", "aou"}, {IntegersToSQLList(distinct)})) {
      const int data = rows->FieldIndex("data"), aou = rows->FieldIndex("aou");
      for (int r = 1; r <= rows->RowCount(); ++r) {
        TRead& to = read[rows->GetID(r)];
        if (to.Found) continue;  // the first row of an id, as a query of that id alone answers
        to = {true, RawUTF8(rows->GetU(r, data)), RawUTF8(rows->GetU(r, aou))};
      }
    }
  }

  std::vector<int64_t> components, national, european, workplaces;
  Batch.reserve(wanted.size());
  for (const int64_t id : wanted) {
    // An id without a row gets an entry too, with an empty record. Leaving it out would shift the
    // ones behind it, and Product finds its entry by index - BatchStart.
    TBatchProduct& b = Batch.emplace_back();
    b.Id = id;
    RawUTF8 aou;
    if (auto it = read.find(id); it != read.end()) {
      b.Data = it->second.Data;
      aou = it->second.Aou;
    }
    b.Record = ExpScenarioRecord(b.Data);
    b.Items = EsItemEntries(DocGetU(b.Record, "items"));
    for (const TEsItemEntry& e : b.Items)
      if (e.Id > 0 && !Components.count(e.Id)) components.push_back(e.Id);
    for (size_t k = 0; k < 4; ++k) {
      b.LimitIds[k] = EsLimitIds(b.Record, kEsLimitKeys[k]);
      std::vector<int64_t>& to = k < 2 ? national : european;
      to.insert(to.end(), b.LimitIds[k].begin(), b.LimitIds[k].end());
    }
    ParseAouList(b.Workplaces, aou, ListTable, Language);  // the list table holds no workplaces: no names read
    for (const TAouRecord& w : b.Workplaces)
      if (w.id > 0) workplaces.push_back(w.id);
  }
  LoadComponents(components);
  LoadLimits(std::move(national), ldPelNpk, "pel", "npk", NationalAsked, National);
  LoadLimits(std::move(european), ldPelNpkEU, "oel", "stel", EuropeanAsked, European);
  LoadWorkplaces(std::move(workplaces));
}

// The names of the components not read yet, in one catalogue look-up.
void TExpScenarioReader::TImpl::LoadComponents(const std::vector<int64_t>& ids) {
  // Emplacing empty names marks an id as asked and drops repeats in one step: for 7, 9, 7 the
  // second 7 is already there, so missing holds 7 and 9. An id the catalogue lacks stays in the
  // map and is not asked for again.
  std::vector<int64_t> missing;
  for (const int64_t id : ids)
    if (Components.emplace(id, TEsComponentNames{}).second) missing.push_back(id);
  if (missing.empty()) return;
  json entries = json::array();
  // Has the shape of an "items" entry so that ItemInfosFromJSON can read it; concentration and
  // name index are fillers, as the names alone are used.
  for (const int64_t id : missing) entries.push_back(json::array({id, "0", 0}));
  TItemInfoRecords records;
  ItemInfosFromJSON(records, entries.dump(), 2, false, Language);
  // Records are matched to ids by position, which relies on one record per entry in the same
  // order. Testing both sizes keeps a shorter or longer answer within bounds.
  for (size_t k = 0; k < records.size() && k < missing.size(); ++k) {
    const TItemInfoRecord& r = records[k];
    Components[missing[k]] = {r.Name1, r.Name2, r.Name3, r.Name4};
  }
}

// first and second name the table's two value columns, which become First and Second of a row. ids
// is a copy, since it is cut down and sorted here.
void TExpScenarioReader::TImpl::LoadLimits(std::vector<int64_t> ids, LoadData table, const char* first,
                                           const char* second, std::unordered_set<int64_t>& asked, TEsLimitRows& rows) {
  // insert reports false for an id already in the set, so this drops the ids of earlier batches
  // and the repeats within this one. An id counts as asked even when the query finds no row for
  // it.
  std::erase_if(ids, [&](int64_t id) { return !asked.insert(id).second; });
  if (ids.empty()) return;
  std::sort(ids.begin(), ids.end());
  auto found =
      QuietSelectInLanguage(table, {"id"}, qfIn, {"cas", "t", "m", first, second}, {IntegersToSQLList(ids)}, Language);
  if (!found) return;
  const int cas = found->FieldIndex("cas"), name = found->FieldIndex("t"), qualifier = found->FieldIndex("m");
  const int one = found->FieldIndex(first), two = found->FieldIndex(second);
  for (int r = 1; r <= found->RowCount(); ++r)
    rows.emplace(found->GetID(r), TEsLimitRow{TrimUTF8(RawUTF8(found->GetU(r, cas))), RawUTF8(found->GetU(r, name)),
                                              RawUTF8(found->GetU(r, qualifier)), RawUTF8(found->GetU(r, one)),
                                              RawUTF8(found->GetU(r, two))});
}

void TExpScenarioReader::TImpl::LoadWorkplaces(std::vector<int64_t> ids) {
  if (!IsAouList(AouTable)) return;
  std::erase_if(ids, [&](int64_t id) { return !WorkplacesAsked.insert(id).second; });
  if (ids.empty()) return;
  std::sort(ids.begin(), ids.end());
  auto found = QuietSelectInLanguage(AouTable, {"id"}, qfIn, {"aou"}, {IntegersToSQLList(ids)}, Language);
  if (!found) return;
  const int aou = found->FieldIndex("aou");
  for (int r = 1; r <= found->RowCount(); ++r) Workplaces.emplace(found->GetID(r), RawUTF8(found->GetU(r, aou)));
}

// Builds the records from the entries and the names in Components, without a query. An entry whose
// id is not positive or not in the map keeps its place, with the concentration alone.
QString TExpScenarioReader::TImpl::Composition(const std::vector<TEsItemEntry>& entries) const {
  TItemInfoRecords records;
  records.reserve(entries.size());
  for (const TEsItemEntry& e : entries) {
    TItemInfoRecord& r = records.emplace_back();
    r.ID = e.Id;
    r.NameIndex = e.NameIndex;
    SetConcentration(r, e.Concentration);
    const auto it = e.Id > 0 ? Components.find(e.Id) : Components.end();
    if (it == Components.end()) continue;
    r.Name1 = it->second.Name1;
    r.Name2 = it->second.Name2;
    r.Name3 = it->second.Name3;
    r.Name4 = it->second.Name4;
    // a chosen name that is empty falls back to the first one
    if (ItemInfoName(r).empty()) r.NameIndex = 0;
  }
  return ItemInfosText(records, 1, Formats);
}

void TExpScenarioReader::TImpl::AddLimits(TPelRecords& out, const std::vector<int64_t>& ids,
                                          const TEsLimitRows& rows, bool first) const {
  for (const int64_t id : ids) {
    const auto it = rows.find(id);
    if (it == rows.end()) continue;
    const TEsLimitRow& row = it->second;
    out.push_back({id, row.Name, row.Qualifier, row.Cas, first ? row.First : row.Second});
  }
}

// list is a copy, so filling in names leaves the batch as it was for a second request. For the ids
// 5, 8, 5 the names go to the first two entries; the third keeps what it had.
QString TExpScenarioReader::TImpl::WorkplaceNames(TAouList list) const {
  // a workplace named twice is named at its first place only
  for (size_t k = 0; k < list.size(); ++k) {
    const auto it = Workplaces.find(list[k].id);
    if (it == Workplaces.end()) continue;
    const bool earlier = std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(k),
                                     [&](const TAouRecord& w) { return w.id == list[k].id; });
    if (!earlier) list[k].aou = it->second;
  }
  return QString::fromStdString(JoinAouNames(list));
}

// The classification's rows alone, with the texts of their classes from the
// report's own look-up: the statement and precaution texts are not shown.
const QString& TExpScenarioReader::TImpl::ClassesOf(const RawUTF8& classes) {
  // Products with the same "class" text share one result. The returned reference stays good while
  // the map grows, as unordered_map does not move its elements on a rehash.
  auto known = Classes.find(classes);
  if (known != Classes.end()) return known->second;
  THGHSInfo info;
  LoadHGHSInfo(info, classes, Language, false);
  // The placeholder put into ClassTexts lets a class enter this list once, however many rows of
  // info name it, and stays behind when the table has no row for it.
  std::vector<int64_t> missing;
  for (const THGHSInfoRecord& e : info)
    if (ClassTexts.emplace(e.classid, TEsClassText{}).second) missing.push_back(e.classid);
  if (!missing.empty()) {
    std::sort(missing.begin(), missing.end());
    if (auto rows = QuietSelectInLanguage(ldClass, {"id"}, qfIn, {"cl", "t"}, {IntegersToSQLList(missing)}, Language)) {
      const int code = rows->FieldIndex("cl"), text = rows->FieldIndex("t");
      for (int r = 1; r <= rows->RowCount(); ++r)
        ClassTexts[rows->GetID(r)] = {true, RawUTF8(rows->GetU(r, code)), RawUTF8(rows->GetU(r, text))};
    }
  }
  for (THGHSInfoRecord& e : info) {
    const TEsClassText& t = ClassTexts[e.classid];
    if (!t.Found) continue;
    e.classcode = t.Code;
    e.classtext = t.Text;
  }
  QStringList texts;
  for (const int id : GetHazardClassIds(info, 0)) texts << QString::fromStdString(GetHazardClassText(info, id, false));
  return Classes.emplace(classes, texts.join(QLatin1Char(','))).first->second;
}

// Runs the template for one product after another until an error occurs, then finishes the
// workbook with what was built. productAt is called with 0 to count - 1 in rising order, which
// suits the reader's batches.
void FillExpScenario(TReportPreview& p, int count, const std::function<TExpScenarioProduct(int)>& productAt,
                     const QString& templatePath) {
  const QString runName = QString::fromLatin1(kExpScenarioRunName);
  const QString title = QString::fromStdString(TranslatorField(kExpScenarioTitleKey, "t", p.Language));
  if (!title.isEmpty()) p.OutputFileName = title;
  // Sized up front, since the loop assigns names by index; a product not reached keeps an empty
  // one.
  p.SheetNames.clear();
  for (int i = 0; i < count; ++i) p.SheetNames << QString();
  p.LoadTemplate(templatePath);
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templatePath), runName, true);
    p.DeleteEmptySheet();
    return;
  }
  p.ReportProgress({}, pkStarted, 100, 1);
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  const TFooterTexts footerTexts = ReportFooterTexts(p.AllData());
  for (int i = 0; i < count && !p.HasError; ++i) {
    const TExpScenarioProduct product = productAt(i);
    p.SheetNames[i] = product.Name;
    p.OpenTemplate();
    if (!p.TemplateWorkbook || !p.Report) break;
    for (const char* f : {"OfLDList", "OfList"}) RegisterReportFunction(*p.Report, QString::fromLatin1(f), text);
    for (const auto& [key, value] : product.Values) p.Report->SetValue(key, value);
    TWorkbook& tw = *p.TemplateWorkbook;
    // SetReportFooter is called with each template sheet active in turn; the sheet that was active
    // before is restored ahead of the run.
    const int active = tw.ActiveSheet;
    for (int s = 0; s < tw.SheetCount(); ++s) {
      tw.ActiveSheet = s;
      SetReportFooter(tw, 1, p.PageText, true, false, 0, false, 0, p.Margins, p.OfText, footerTexts);
    }
    tw.ActiveSheet = active;
    // RunReport is given plain nlohmann::json and the record is the ordered kind, so it goes
    // through text. The replace handler substitutes bytes that are not valid UTF-8, where the
    // default one would throw.
    const nlohmann::json errorData =
        ParseJson<nlohmann::json>(product.Record.dump(-1, ' ', false, json::error_handler_t::replace), nullptr, false);
    // The subtraction turns a sheet number counted from 1 into ActiveSheet's count from 0.
    p.Workbook->ActiveSheet = p.RunReport(runName, &errorData) - 1;
    if (!p.HasError) {
      const QString name = MakeValidSheetName(product.Name, p.Workbook.get(), QLatin1Char('_'));
      SetSheetNameSafe(name, *p.Workbook, QLatin1Char('_'));
    }
    // Five points per product, held at 99: the first gives 5, the nineteenth 95, the twentieth and
    // later ones 99, as 100 is left to pkFinished.
    p.ReportProgress({}, pkProgress, 100, std::min(kExpScenarioStep * (i + 1), kExpScenarioLastRunning));
  }
  // finished also after an error: the sheets built so far are shown
  TWorkbook& wb = *p.Workbook;
  for (int s = 0; s < wb.SheetCount(); ++s) {
    wb.ActiveSheet = s;
    SetReportHeader(wb, p.Title, p.Subtitle, false, p.LogoFile, p.LogoLayout);
  }
  // Copies the template's sheets from the second on a single time for the whole report, from the
  // template opened last. They come in after the header loop, so they get no header from it.
  if (!p.HasError && p.TemplateWorkbook) p.CopyTemplateSheets(2, p.TemplateWorkbook->SheetCount());
  p.DeleteEmptySheet();
  for (int s = 0; s < wb.SheetCount(); ++s) wb.ActiveSheet = s;
  wb.ActiveSheet = 0;
  p.ReportProgress({}, pkFinished, 100, 100);
}

// The first column of products must be the id, and the order of the rows is the order of the
// sheets. The lambda refers to the local reader, which holds because FillExpScenario calls it
// before returning and does not keep it.
void CreateExpScenario(TReportPreview& p, const TSQLUlvekTableDB& products, LoadData listTable,
                       const QString& templatePath) {
  std::vector<int64_t> ids;
  ids.reserve(static_cast<size_t>(products.RowCount()));
  for (int r = 1; r <= products.RowCount(); ++r) ids.push_back(products.GetAsInt64(r, 0));
  TExpScenarioReader reader(listTable, std::move(ids), p.Language);
  FillExpScenario(
      p, reader.Count(), [&reader](int i) { return reader.Product(i); }, templatePath);
}

}  // namespace ulvek
