/*
 * Finds the components of the current register file's items that stand on chosen lists and hands
 * them out as result tables. CreateItemStatusTables drives the work: ItemStatusRows turns items
 * into JSON rows, one for each component found on at least one list, and StatusTable passes these
 * through the temporary table ldTemp2 to get a query result. In workplace mode ItemsOfWorkplace
 * first picks the item ids, and the same steps repeat for each workplace. The register table held
 * in GetDataKeyContext selects the data; without one the results are empty.
 */
#include "modules/reportdata/ItemStatusTables.h"

#include <QLocale>
#include <algorithm>

#include "data/base/ThreadMessages.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "hazard/ItemInfo.h"
#include "hazard/ReferenceLookups.h"
#include "server/DataKeys.h"

namespace ulvek {

namespace {

using json = nlohmann::ordered_json;

// Gives null without a data store or for ldNone, so callers can pass ItemTable() on unchecked and
// test only the result.
std::shared_ptr<TBasicData> DataSetOf(LoadData table) {
  TAllData* all = GetAllData();
  if (!all || table == ldNone) return nullptr;
  return all->GetShared(table);
}

// The item table of the current register file; ldNone when none is current.
LoadData ItemTable() {
  const LoadData table = GetDataKeyContext().RegisterTable;
  return IsRegisterTable(table) ? table : ldNone;
}

// The codes of a text separated by "," (blanks around each code dropped).
std::vector<RawUTF8> SplitCodes(const RawUTF8& text) {
  std::vector<RawUTF8> codes;
  // Empty parts fall out twice, before and after trimming: "a, ,b," gives a and b.
  for (const QString& part : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
    const QString code = part.trimmed();
    if (!code.isEmpty()) codes.push_back(code.toStdString());
  }
  return codes;
}

// The items of a stored list value: a JSON array (of texts or numbers) or
// a "," separated text.
std::vector<RawUTF8> ListItems(const json& value) {
  std::vector<RawUTF8> items;
  json parsed = value;
  if (value.is_string()) {
    // Text that is no JSON array is split at its commas. "12,15" fails to parse and "12" parses as
    // a plain number, so both go this way.
    parsed = ParseJson<json>(value.get<std::string>(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return SplitCodes(value.get<std::string>());
  }
  if (!parsed.is_array()) return items;
  for (const json& entry : parsed) {
    // a workplace entry [id, rsp, skl, prmn] names its workplace first
    const json& item = entry.is_array() && !entry.empty() ? entry.front() : entry;
    // Numbers become decimal text, so [[5,"x"],7] gives "5" and "7" and callers can compare texts.
    // Null entries are dropped.
    if (item.is_string()) items.push_back(item.get<std::string>());
    else if (item.is_number_integer()) items.push_back(std::to_string(item.get<int64_t>()));
    else if (!item.is_null()) items.push_back(item.dump());
  }
  return items;
}

QString JoinTexts(const QStringList& texts) {
  return texts.join(QString::fromLatin1(DisplayListSeparator.data(), qsizetype(DisplayListSeparator.size())));
}

// The C locale keeps the point as decimal sign whatever the user's locale is: 2.5 gives 2.50.
QString TwoDecimals(double value) { return QLocale::c().toString(value, 'f', 2); }

// The rows of the item table (id, code, name, composition, status codes, workplaces).
std::unique_ptr<TSQLUlvekTableDB> ItemRows(TBasicData& items) {
  return items.Select({}, "", 0, {"prod_id", "nazev_prod", "items", "statusl", "aou"}, {});
}

}  // namespace

// Walks the items, their components and then the list codes. Empty itemIds means no filter, not an
// empty selection. A component on two lists gives one row that names both, and an item gives as
// many rows as it has listed components.
json ItemStatusRows(const RawUTF8& listCodes, const RawUTF8& language, const std::vector<int64_t>& itemIds) {
  json rows = json::array();
  const std::vector<RawUTF8> codes = SplitCodes(listCodes);
  const auto items = DataSetOf(ItemTable());
  if (codes.empty() || !items) return rows;
  const auto result = ItemRows(*items);
  if (!result) return rows;
  const TTextContext context = DesktopTextContext();
  const RawUTF8 textLanguage = context.LanguageOr(language);
  // the list codes' display texts, once
  std::vector<QString> codeTexts;
  for (const RawUTF8& code : codes) {
    // codeTexts runs parallel to codes, so one index serves both in the loop below. A code without
    // a display text stands for itself.
    const QString text = FormatDataValue(code, "lstatus", 0, textLanguage, context);
    codeTexts.push_back(text.isEmpty() ? QString::fromStdString(code) : text);
  }
  for (int r = 1; r <= result->RowCount(); ++r) {
    const int64_t id = result->GetID(r);
    if (!itemIds.empty() && std::find(itemIds.begin(), itemIds.end(), id) == itemIds.end()) continue;
    const RawUTF8 composition(result->GetU(r, "items"));
    if (composition.empty()) continue;
    TItemInfoRecords components;
    ItemInfosFromJSON(components, composition, 2, false, textLanguage);
    if (components.empty()) continue;
    const RawUTF8 statusCodes(result->GetU(r, "statusl"));
    // Formatted once for the item and repeated in the row of each listed component.
    const QString status =
        statusCodes.empty() ? QString() : FormatDataValue(statusCodes, "statusl", 0, textLanguage, context);
    for (const TItemInfoRecord& component : components) {
      QStringList lists;
      for (size_t c = 0; c < codes.size(); ++c)
        if (EccsListContains(codes[c], component.ID)) lists << codeTexts[c];
      if (lists.isEmpty()) continue;
      json row = json::object();
      row["prod_id"] = std::string(result->GetU(r, "prod_id"));
      row["nazev_prod"] = std::string(result->GetU(r, "nazev_prod"));
      row["i"] = component.IndexNumber;
      row["e"] = component.ECNumber;
      row["c"] = component.CASNumber;
      row["text"] = ItemInfoName(component);
      // A concentration from 2.5 to 10 reads 2.50-10.00.
      row["hm"] = (TwoDecimals(component.ConcFrom) + '-' + TwoDecimals(component.ConcTo)).toStdString();
      row["list"] = JoinTexts(lists).toStdString();
      row["statusl"] = status.toStdString();
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<int64_t> ItemsOfWorkplace(int64_t workplaceId) {
  std::vector<int64_t> ids;
  const auto items = DataSetOf(ItemTable());
  if (!items) return ids;
  const auto result = items->Select({}, "", 0, {"aou"}, {});
  if (!result) return ids;
  // Whole list entries are compared as text, so workplace 12 does not match an entry 112.
  const RawUTF8 wanted = std::to_string(workplaceId);
  for (int r = 1; r <= result->RowCount(); ++r) {
    const std::vector<RawUTF8> places = ListItems(result->GetVariant(r, result->FieldIndex("aou")));
    if (std::find(places.begin(), places.end(), wanted) != places.end()) ids.push_back(result->GetID(r));
  }
  return ids;
}

namespace {

// The status rows as a result table, through the temporary table.
std::unique_ptr<TSQLUlvekTableDB> StatusTable(const json& rows) {
  const auto temp = DataSetOf(ldTemp2);
  if (!temp) return nullptr;
  std::vector<RawUTF8> documents;
  documents.reserve(rows.size());
  // The temporary table is filled from one JSON text per row, so each object is dumped on its own
  // instead of the whole array.
  for (const json& row : rows) documents.push_back(row.dump());
  if (!temp->FillFromArray(documents, true, "A")) return nullptr;
  // The field order here is the column order of the report. The captions and widths for lkSVHC
  // with items in ListReportData.cpp follow it one by one, so a change here needs the same change
  // there.
  return temp->Select({}, "", 0, {"prod_id", "nazev_prod", "i", "e", "c", "text", "hm", "statusl", "list"}, {});
}

}  // namespace

std::vector<TItemStatusTable> CreateItemStatusTables(bool perWorkplace, const RawUTF8& listCodes,
                                                     const RawUTF8& language, const TMessageTargetPtr& window) {
  std::vector<TItemStatusTable> tables;
  if (SplitCodes(listCodes).empty()) return tables;
  PostProgress({}, pkStarted, 1, 100, window, WM_REPORT_PROGRESS, 0);
  if (!perWorkplace) {
    PostProgress({}, pkProgress, 10, 100, window, WM_REPORT_PROGRESS, 0);
    const json rows = ItemStatusRows(listCodes, language);
    if (rows.empty()) return tables;
    if (auto table = StatusTable(rows)) tables.push_back({0, std::move(table)});
    return tables;
  }
  const LoadData itemTable = ItemTable();
  // The workplace table of a register file stands 50 places after its item table in LoadData, so
  // the two groups of enum values have to keep this distance.
  const auto places = itemTable == ldNone ? nullptr : DataSetOf(LoadData(itemTable + 50));
  if (!places) return tables;
  const auto placeRows = places->Select({}, "", 0, {"aou"}, {});
  if (!placeRows) return tables;
  const int count = placeRows->RowCount();
  for (int r = 1; r <= count; ++r) {
    const int64_t placeId = placeRows->GetID(r);
    const std::vector<int64_t> ids = ItemsOfWorkplace(placeId);
    // ItemStatusRows takes an empty id list as all items, so a workplace without items has to be
    // passed over here.
    if (!ids.empty()) {
      const json rows = ItemStatusRows(listCodes, language, ids);
      if (!rows.empty())
        if (auto table = StatusTable(rows)) tables.push_back({placeId, std::move(table)});
    }
    // Posts after every second workplace, so 5 workplaces give messages at 2 and 4. The range is
    // the number of workplaces here, not 100.
    if (r % 2 == 0) PostProgress({}, pkProgress, r, count, window, WM_REPORT_PROGRESS, 0);
  }
  return tables;
}

QString GetAouNameById(const QString& id) {
  const LoadData itemTable = ItemTable();
  const auto places = itemTable == ldNone ? nullptr : DataSetOf(LoadData(itemTable + 50));
  bool ok = false;
  // Text that is no number clears ok, and the id then comes back as it was given, blanks included.
  // An id without a row or with an empty name does the same.
  const int64_t number = id.trimmed().toLongLong(&ok);
  if (!places || !ok) return id;
  const auto row = places->SelectByID({"aou"}, 0, number);
  if (!row || !row->HasRows()) return id;
  const QString name = row->GetString(1, row->FieldIndex("aou"));
  return name.isEmpty() ? id : name;
}

}  // namespace ulvek
