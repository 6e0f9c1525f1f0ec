/*
 * Prepares texts, column lists, edit rights and first rows for the list views from the data sets
 * held by the global TAllData. The functions do not call one another, but they share that object,
 * and those that need it give an empty result or do nothing while it does not exist. The two
 * Prepare functions create and fill work lists in place, whereas vtInitData loads the column
 * definitions if needed, builds a query from them and hands the rows to the caller.
 */
#include "views/ListTextServices.h"

#include <QObject>
#include <QStringList>
#include <exception>

#include "data/base/ErrorKinds.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/TableRegistry.h"
#include "data/text/JsonUtils.h"
#include "hazard/TransportRecords.h"
#include "hazard/VisualDataPrepare.h"
#include "platform/MainThread.h"
#include "server/ItemAmounts.h"

namespace ulvek {

using json = nlohmann::ordered_json;

RawUTF8 GHSSymbolsText(THGHSInfo& info, bool allPictograms) { return GetGHSSymbolNumbers(info, allPictograms); }

int TransportModesByID(int64_t id) { return id > 0 ? TransportModesOfADRCode(id) : 0; }

void ViewColumnItems(TColViewItems& items, const RawUTF8& cols, const RawUTF8& language) {
  // Cleared before the test, so an empty or "null" view leaves no columns from an earlier call.
  items.clear();
  if (cols.empty() || cols == "null") return;
  ViewColumnsWithCaptions(items, cols, language);
}

QString ChangeLogDataText(const RawUTF8& log, LoadData historyOf) {
  const json doc = ParseJSONOrNull(log);
  if (!doc.is_object()) return {};
  TAllData* all = GetAllData();
  // The shared pointer keeps the data set alive while its captions are read.
  std::shared_ptr<TBasicData> ds = all && historyOf != ldNone ? all->GetShared(historyOf) : nullptr;
  const std::shared_ptr<TColumnsInfo> columns = ds ? ds->Columns : nullptr;
  QStringList lines;
  for (const auto& [key, value] : doc.items()) {
    QString caption = columns ? ColumnCaption(*columns, key) : QString();
    if (caption.isEmpty()) caption = QString::fromStdString(key);
    // Strings are taken without their JSON quotes and other values as JSON text. With ldNone,
    // {"a":"x","b":5} gives the lines "a: x" and "b: 5", in the order stored.
    const RawUTF8 stored = value.is_string() ? value.get<std::string>() : value.dump();
    const QString text = historyOf != ldNone ? TStaticVTAction::GetValueText(stored, historyOf, key, -1, 0)
                                             : QString::fromStdString(stored);
    lines << caption + ": " + text;
  }
  return lines.join("\r\n");
}

// The lists named in the switch are decided there; only the others reach the register and code
// list rules. Without an application state nothing may be edited.
bool CanEditList(LoadData list) {
  const tState* state = AppState();
  if (!state) return false;
  auto any = [&](TUserRights rights) { return state->HasRight(rights, true); };
  switch (list) {
    case ldPCNTradeNames:
    case ldFilter: return any({uRedit});
    case ldCompany: return any({urAdmin, urAdmUsers});
    case ldInfoMail:
    case ldWebTitle:
    case ldAdr:
    case ldIATA:
    case ldIMDG:
    case ldADRPackagingCode: return any({urAdmin});
    case ldFiles:
    case ldAddon: return any({urFiles});
    case ldUser: return any({urAdmUsers, urAdmin});
    default: break;
  }
  if (IsRegisterTable(list)) return any({urFiles});
  // the code lists: the reference lists that also keep the customer's own rows
  const TTableRegistry& registry = TableRegistry();
  const size_t index = static_cast<size_t>(list);
  // The range is tested before the registry is indexed, and a list that matches no rule is
  // refused.
  if (index > 0 && index < registry.size() && (registry[index].Flags & rfLocalRows)) return any({urCiselnik});
  return false;
}

// Can be called repeatedly: the list is created once and filled only while it has no rows.
void PrepareTemplateTextShortcuts() {
  TAllData* all = GetAllData();
  if (!all || !IsMainThread()) return;
  if (!all->GetObject(ldMSDSTemplateTextSC)) all->CreateObject(ldMSDSTemplateTextSC);
  TBasicData* ds = all->GetObject(ldMSDSTemplateTextSC);
  if (ds && ds->UpdateRowCount() == 0) FillMsdsTemplateTextSC();
}

// Rows already present are kept, so a later call with another language does not change them.
void PrepareInfoMailTypes(const RawUTF8& language) {
  TAllData* all = GetAllData();
  if (!all || !IsMainThread()) return;
  if (!all->GetObject(ldInfoMailTyp)) all->CreateObject(ldInfoMailTyp);
  TBasicData* ds = all->GetObject(ldInfoMailTyp);
  if (ds && ds->UpdateRowCount() == 0) FillInfoMailTypes(language);
}

std::unique_ptr<TSQLUlvekTableDB> TStaticVTActionData::vtInitData(QObject* form, LoadData list, uint16_t queryFlags) {
  TAllData* all = GetAllData();
  std::shared_ptr<TBasicData> ds = all ? all->GetShared(list) : nullptr;
  if (!ds) return nullptr;
  std::unique_ptr<TSQLUlvekTableDB> rows;
  bool fixed = false;
  try {
    if (!ds->Columns) ds->LoadColumns();
    // Must outlive the reference below, which binds to it when no columns could be loaded.
    const TColumnsInfo empty;
    const TColumnsInfo& columns = ds->Columns ? *ds->Columns : empty;
    TTexts fields = VisibleColumnNames(columns);
    const TTexts fixedFields = FixedFilterFields(columns);
    const TTexts fixedValues = FixedFilterValues(columns);
    // Taken from the unfiltered names, so a fixed condition counts for the empty result test below
    // even if its name is dropped from the query.
    fixed = !fixedFields.empty();
    std::erase_if(fields, [](const RawUTF8& f) { return !IsSafeSQLName(f); });
    uint16_t flags = queryFlags;
    std::string sql;
    if (IsRegisterTable(list)) {
      // display columns computed from another key are read through that key
      const RawUTF8 mapped = MapColumnsToDataKeys(fields);
      if (!mapped.empty()) {
        TTexts keys = TextToRawUTF8Array(mapped);
        // The mapping yields new names, so they are checked again before they reach the statement.
        // If none remain, the visible columns stay in use.
        std::erase_if(keys, [](const RawUTF8& f) { return !IsSafeSQLName(f); });
        if (!keys.empty()) fields = keys;
      }
    }
    TTexts safeFixed, safeValues;
    // Name and value are kept or dropped together. With names a, b, c, values 1, 2, 3 and b
    // refused, a and c keep 1 and 3; filtering the names alone would pair c with 2.
    for (size_t i = 0; i < fixedFields.size() && i < fixedValues.size(); ++i)
      if (IsSafeSQLName(fixedFields[i])) {
        safeFixed.push_back(fixedFields[i]);
        safeValues.push_back(fixedValues[i]);
      }
    rows = ds->Select(safeFixed, sql, flags, fields, safeValues);
  } catch (const std::exception& e) {
    LogDroppedException(std::string("first rows of ") + ds->TableName + ": " + e.what());
    // A failed query then counts as an empty one in the test below.
    rows.reset();
  }
  const bool none = !rows || rows->RowCount() == 0;
  // No rows are normal under a reference or customer flag or a fixed condition. The row count
  // comes last, so it is asked for only when the other tests leave the empty result unexplained.
  if (none && !(queryFlags & (qfReferenceRows | qfCustomerRows)) && !fixed && ds->UpdateRowCount() > 0) {
    const QString owner = form ? QString::fromLatin1(form->metaObject()->className()) : QStringLiteral("TvtForm");
    EUlvekException error(
        {owner + ".CreateForm", QStringLiteral("Read data vtInitData"), QString::fromStdString(ds->TableName)},
        Err_connection_server, all, form);
    // The error is logged and not thrown, so the caller has to handle nullptr.
    error.Log();
    return nullptr;
  }
  return rows;
}

}  // namespace ulvek
