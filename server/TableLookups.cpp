/*
 * Decides, from per-table data, whether a row's key is free, which option bits a view gets and
 * which saved filters still fit. RowKeyOf and kOptionChanges hold the differences between tables,
 * so the functions that use them stay general. The key test and ProducerNames query the data sets,
 * and BuildFilterRecords calls ProducerNames to turn stored producer ids into filter text. No
 * state is kept between calls.
 */
#include "server/TableLookups.h"

#include <QStringList>
#include <algorithm>

#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/SqlLists.h"
#include "data/text/JsonUtils.h"
#include "data/text/TextUtils.h"
#include "server/DataKeys.h"

namespace ulvek {
namespace {

struct TRowKey {
  TTexts Fields;
  uint16_t Flags = 0;
  bool WholeText = false;  // found by containment, kept only when the whole text is equal
};

// The identifying fields of a table's rows and how their values are compared.
TRowKey RowKeyOf(LoadData table, const RawUTF8& keyField) {
  switch (table) {
    case ldEccs: return {{"e", "i", "c", "r"}, 0};
    case ldMSDSI: return {{"datum_bl", "revize"}, qfTypedValues};
    case ldCMR:
      // Numbers stored as texts or as numbers are found alike, but only an equal
      // number takes the key: "1" is still free when "10" and "21" exist.
      return {{"prod_id"}, qfLike | qfRowIdAsID, true};
    case ldMSDSMixture: return {{"bl"}, qfTypedValues};
    case ldStorage: return {{"t", "p"}, 0};
    case ldAddon:
    case ldAddonPublic: return {{"description", "atyp"}, qfTypedValues};
    case ldDistributor: return {{"n", "dtyp"}, qfTypedValues};
    default: return {{keyField}, 0};
  }
}

struct TOptionChange {
  LoadData Table;
  uint32_t Set;
  uint32_t Clear;
};

constexpr TOptionChange kOptionChanges[] = {
    {ldAdr, 0x10000, 0},
    {ldEccs, 0x10000, 0},
    {ldProducer, 0x10000, 0},
    {ldMSDSTemplateData, 0x10000, 0},
    {ldMSDSTemplateText, 0x10000, 0},
    {ldDistributor, 0x10000, 0},
    {ldClass, 0, 0x0010},
    {ldGHSHP, 0, 0x0010},
    {ldCard, 0x0420, 0},
    {ldMSDS, 0x10800, 0},
    {ldAddon, 0x10800, 0},
    {ldDocTemplate, 0x0800, 0},
    {ldMSDSI, 0x0800, 0},
    {ldAdrPackaging, 0x0200, 0},
    {ldClassI, 0x8000, 0},
    {ldMSDSMixture, 0x8000, 0x0002},
    {ldTemp, 0x1000, 0x0004},
    {ldModule, 0x0428, 0},
    {ldChangeLog, 0, 0x0001},
    {ldCompany, 0x0400, 0},
    {ldUser, 0x0400, 0},
    {ldtable49, 0x0400, 0},
    {ldCustomP, 0x0430, 0},
    {ldCustomCard, 0x10530, 0},
};

}  // namespace

// Asks the data set for rows matching the key fields, then judges the hits by rowId. A missing
// data set, an empty first key field or no query result counts as free. keyValues[0] must belong
// to the first field RowKeyOf gives, because the whole-text test compares those two.
bool IsRowKeyUnique(const TTexts& keyValues, LoadData table, const RawUTF8& keyField, int64_t rowId) {
  if (table == ldAccident || table == ldTemplate) return true;
  const TRowKey key = RowKeyOf(table, keyField);
  if (key.Fields.empty() || key.Fields[0].empty()) return true;
  auto ds = RegistryDataSet(table);
  if (!ds) return true;
  auto rows = ds->Select(key.Fields, "", key.Flags, {key.Fields[0]}, keyValues);
  if (!rows) return true;
  const RawUTF8 value = keyValues.empty() ? RawUTF8() : keyValues[0];
  TIDArray found;
  for (int r = 1; r <= rows->RowCount(); ++r)
    if (!key.WholeText || EqualsNoCaseASCII(rows->GetU(r, key.Fields[0]), value)) found.push_back(rows->GetID(r));
  if (found.empty()) return true;
  if (rowId < 0) return false;
  // Two hits fail even when one of them is rowId: with rows 4 and 9 found and rowId 4, row 9 still
  // holds the key.
  return found.size() == 1 && found[0] == rowId;
}

void AddTableOptionFlags(LoadData table, uint32_t& options) {
  for (const TOptionChange& change : kOptionChanges)
    if (change.Table == table) {
      // Clears before it sets, and bits in neither mask survive: for ldMSDSMixture 0x0003 becomes
      // 0x0001, then 0x8001. Only a table's first entry is used, so keep one entry per table.
      options = (options & ~change.Clear) | change.Set;
      return;
    }
}

QString ProducerNames(LoadData table, const RawUTF8& producerIds) {
  if (table != ldProducer) return {};
  const TIDArray ids = TextToIDArray(producerIds);
  if (ids.empty()) return {};
  auto rows = QuietSelect(ldProducer, {"id"}, "", qfIn, {"vyrobce"}, {IntegersToSQLList(ids)});
  if (!rows) return {};
  QStringList names;
  // Names follow the order of the query's rows, not of the ids, and an id without a row leaves no
  // gap.
  for (int r = 1; r <= rows->RowCount(); ++r) names << LowerCaseASCIIText(UTF8ToText(rows->GetU(r, "vyrobce")));
  return names.join(QLatin1Char('#'));
}

void BuildFilterRecords(const TFilterRecords& definitions, TBasicData* dataSet, bool& dropped,
                        TFilterRecords& filters) {
  // Emptied before definitions is read, so the two must not be the same object.
  filters.clear();
  dropped = false;
  const auto* table = dynamic_cast<const TTableData*>(dataSet);
  // Runs backwards so that the first definition is the last one handed to AddFilter.
  for (auto it = definitions.rbegin(); it != definitions.rend(); ++it) {
    TFilterRecord filter = *it;
    if (filter.Column >= 1000) {
      AddFilter(filters, filter);
      continue;
    }
    if (!filter.srLDName.empty()) filter.srLD = LoadDataByName(filter.srLDName);
    const RawUTF8 field = StringToUTF8Text(filter.FieldName);
    int column = -1;
    if (table) column = IndexOfViewColumn(table->ViewColumns, field);
    else if (dataSet && dataSet->Columns) column = IndexOfColumn(*dataSet->Columns, field);
    if (filter.srLD == ldProducer) filter.FilterValue = ProducerNames(filter.srLD, filter.srJSON);
    // Without a data set the column stays -1, so every definition below 1000 ends here.
    if (column < 0) {
      dropped = true;
      continue;
    }
    filter.Column = column;
    AddFilter(filters, filter);
  }
}

}  // namespace ulvek
