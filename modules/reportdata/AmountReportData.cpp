/*
 * Turns the items of the open register file into substance amounts in kg. BuildAmountTable reads
 * the item rows and hands them to AmountRowsTable, which filters them, works out each item's mass
 * and then either lists the items holding one chosen substance or sums the substances over the
 * items. The captions and the preview make the same choice by testing whether
 * PickedDataValues(substance) is empty, so they need the same substance text as the table and must
 * change together with it. The leading "ID" column of the result has neither caption nor width.
 */
#include "modules/reportdata/AmountReportData.h"

#include <unordered_map>

#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"
#include "hazard/ItemInfo.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "reports/engine/ReportPreview.h"
#include "server/DataKeys.h"

namespace ulvek {

namespace {

constexpr int kAmountMassUnits = 5;  // unit indexes 0..4 are masses, 5..9 volumes
constexpr int kAmountSubtitleLimit = 70;

// The open register file's item table; ldNone without one.
LoadData AmountRegisterTable() {
  const LoadData table = GetDataKeyContext().RegisterTable;
  return IsRegisterTable(table) ? table : ldNone;
}

// The upper end of a concentration text (a single value is its own end).
double AmountUpperShare(const RawUTF8& text) {
  TItemInfoRecord record;
  SetConcentration(record, text);
  return record.ConcTo;
}

// The names ("t", or the given field) of the rows of a table by ids, joined by ", ".
QString AmountRowNames(LoadData table, const RawUTF8& ids, const char* field, const RawUTF8& language) {
  // Each id is looked up with its own query, so the names come out in the order of the picks. An
  // id that is not a positive number or has no row is left out without a gap.
  TAllData* all = GetAllData();
  const auto ds = all && table != ldNone ? all->GetShared(table) : nullptr;
  if (!ds) return {};
  QStringList names;
  for (const RawUTF8& id : PickedDataValues(ids)) {
    const int64_t n = TextToInt64Def(id, 0);
    if (n <= 0) continue;
    const auto rows = ds->SelectInLanguage({"id"}, false, "", "", language, "", qfLimit1, {field}, {std::to_string(n)});
    if (rows && rows->RowCount() > 0) names << rows->GetString(1, rows->FieldIndex(field));
  }
  return names.join(QStringLiteral(", "));
}

// The column's own caption names both units, but volumes are turned into mass here, so "(kg/l)"
// gives way to "(kg)".
QString AmountRspCaption(const RawUTF8& language) {
  QString caption = ReportColumnCaption(ReportColumnList("aoui", language), "rsp");
  caption.remove(QStringLiteral("(kg/l)"));
  return caption.trimmed() + QStringLiteral(" (kg)");
}

}  // namespace

// Values are compared as text, so "5" does not match "05". An empty filter matches nothing, which
// is why the callers test for an empty filter first.
bool ValueInList(const RawUTF8& cell, const TTexts& filter) {
  TRawUTF8Array values;
  JSONArrayColumn(cell, 0, values);
  for (const RawUTF8& f : filter)
    for (const RawUTF8& v : values)
      if (v == f) return true;
  return false;
}

double AmountItemQuantity(const RawUTF8& aou, const RawUTF8& unit, const RawUTF8& density) {
  double quantity = 0;
  // Member 1 of a workplace entry is its amount; a shorter entry adds nothing. With
  // [[4,"100"],[7,"50"]], a volume unit and the density "0.8-0.9" the result is 150 * 0.9 = 135.
  for (const auto& entry : ParseJSONArrayOfArrays(aou))
    if (entry.size() > 1) quantity += TextToFloatDef(entry[1], 0);
  if (quantity > 0) {
    const int index = UnitIndex(unit);
    if (index >= kAmountMassUnits) {
      // a range of densities counts with its upper end; a dash of any kind
      QString text = QString::fromStdString(density);
      text.replace(QChar(0x2013), QLatin1Char('-')).replace(QChar(0x2014), QLatin1Char('-'));
      double d = RangeTextToFloat(text, true, 0);
      // Without a usable density a litre counts as a kilogram; a factor of 0 would drop the item
      // from the totals.
      if (d <= 0) d = 1;
      quantity *= d;
    }
  }
  return quantity;
}

std::unique_ptr<TSQLUlvekTableDB> AmountRowsTable(const TSQLUlvekTableDB& items, const RawUTF8& workplaces,
                                                  const RawUTF8& states, const RawUTF8& substance,
                                                  const RawUTF8& language, const TMessageTargetPtr& window,
                                                  double minimum) {
  const TTexts workplaceFilter = PickedDataValues(workplaces);
  const TTexts stateFilter = PickedDataValues(states);
  const TTexts substanceFilter = PickedDataValues(substance);
  const bool withSubstance = !substanceFilter.empty();
  // Only the first picked id is reported as the chosen substance.
  const int64_t substanceId = withSubstance ? TextToInt64Def(substanceFilter.front(), 0) : 0;
  const int cProd = items.FieldIndex("prod_id"), cName = items.FieldIndex("nazev_prod");
  const int cState = items.FieldIndex("stav_pouzivani"), cAou = items.FieldIndex("aou");
  const int cItems = items.FieldIndex("items"), cUnit = items.FieldIndex("jn"), cDensity = items.FieldIndex("hustota");
  // A column the rows do not have reads as empty text, so it yields no quantity, no components and
  // no filter match.
  auto cell = [&items](int r, int c) { return c >= 0 ? RawUTF8(items.GetU(r, c)) : RawUTF8(); };

  TSumaryItems summary;
  std::unordered_map<int64_t, size_t> summaryIndex;
  std::unordered_map<std::string, double> shares;  // concentration text -> upper bound
  std::vector<std::optional<std::string>> cells;
  int counter = 3;
  for (int r = 1; r <= items.RowCount(); ++r) {
    // The counter shows activity, not the share done: it moves one step per ten rows from 3 to 100
    // and starts again at 3, which happens after 980 rows.
    if (r % 10 == 0) {
      PostProgress({}, pkProgress, counter, 100, window, WM_REPORT_PROGRESS, 0);
      counter = counter >= 100 ? 3 : counter + 1;
    }
    const RawUTF8 aou = cell(r, cAou);
    const double quantity = AmountItemQuantity(aou, cell(r, cUnit), cell(r, cDensity));
    const RawUTF8 composition = cell(r, cItems);
    // an item counts with its whole quantity, whichever of its workplaces the filter names
    if (!stateFilter.empty() && !ValueInList(cell(r, cState), stateFilter)) continue;
    if (!workplaceFilter.empty() && !ValueInList(aou, workplaceFilter)) continue;
    if (withSubstance && !ValueInList(composition, substanceFilter)) continue;
    for (const auto& component : ParseJSONArrayOfArrays(composition)) {
      if (component.empty()) continue;
      const int64_t id = TextToInt64Def(component[0], 0);
      if (id <= 0) continue;
      const RawUTF8 concentration = component.size() > 1 ? component[1] : RawUTF8();
      // The same concentration texts recur in many items, so each distinct text is parsed once per
      // call.
      auto share = shares.find(concentration);
      if (share == shares.end()) share = shares.emplace(concentration, AmountUpperShare(concentration)).first;
      const double bound = share->second;
      if (withSubstance) {
        if (id != substanceId) continue;
        // The minimum is held against the item's whole quantity, not the substance's part of it,
        // and an equal quantity stays. The tiny kAmountSubstanceMinimum therefore drops just the
        // items without a quantity.
        if (minimum > quantity) break;
        cells.emplace_back(std::to_string(r));
        cells.emplace_back(cell(r, cProd));
        cells.emplace_back(cell(r, cName));
        cells.emplace_back(FormatFixed(2, quantity).toStdString());
        cells.emplace_back(FormatFixed(2, bound).toStdString());
        // An item of 200 kg with an upper share of 25 gives 50.00.
        cells.emplace_back(FormatFixed(2, quantity * bound / 100).toStdString());
        // One row per item: a second entry of the same substance in the composition is not looked
        // at.
        break;
      }
      // The map holds positions in the summary, not pointers, because push_back may move the
      // elements. The summary itself keeps the order in which the substances were first met.
      auto it = summaryIndex.find(id);
      if (it == summaryIndex.end()) {
        // the substance's identifiers and name, once
        TItemInfoRecords one;
        // The lookup takes a composition text, so one is made with this id and an empty
        // concentration. If it yields no record, the substance still gets its sum, with blank
        // identifiers and name.
        ItemInfosFromJSON(one, "[[" + std::to_string(id) + ",\"\"]]", 2, false, language);
        TSumaryItem item;
        item.ID = id;
        if (!one.empty()) {
          item.RegNo = one.front().RField;
          item.EIN = one.front().ECNumber;
          item.Cas = one.front().CASNumber;
          item.Index = one.front().IndexNumber;
          item.Text = ItemInfoName(one.front());
        }
        it = summaryIndex.emplace(id, summary.size()).first;
        summary.push_back(std::move(item));
      }
      // An item of 135 kg with an upper share of 20 adds 27 kg. A substance entered twice in one
      // item adds both shares.
      summary[it->second].Value += bound * 0.01 * quantity;
    }
  }
  if (withSubstance)
    return ReportRowsResult({"ID", "prod_id", "nazev_prod", "value", "hmp", "hm"}, std::move(cells));
  // The minimum can be applied only now that the sums are complete. Here an equal value is
  // dropped, so a minimum of 0 hides substances without a quantity. The "ID" is the place in the
  // unfiltered summary and may skip numbers.
  for (size_t i = 0; i < summary.size(); ++i) {
    const TSumaryItem& s = summary[i];
    if (!(s.Value > minimum)) continue;
    cells.emplace_back(std::to_string(i + 1));
    cells.emplace_back(s.RegNo);
    cells.emplace_back(s.EIN);
    cells.emplace_back(s.Cas);
    cells.emplace_back(s.Text);
    cells.emplace_back(FormatFixed(2, s.Value).toStdString());
  }
  return ReportRowsResult({"ID", "regno", "ein", "cas", "text", "value"}, std::move(cells));
}

std::unique_ptr<TSQLUlvekTableDB> BuildAmountTable(const RawUTF8& workplaces, const RawUTF8& states,
                                                   const RawUTF8& substance, const RawUTF8& language,
                                                   const TMessageTargetPtr& window, const QString& minimum) {
  PostProgress({}, pkStarted, 3, 100, window, WM_REPORT_PROGRESS, 0);
  // A minimum that is not a number counts as 0.
  const double least = StringToFloatDef(TrimText(minimum), 0);
  TAllData* all = GetAllData();
  const LoadData table = AmountRegisterTable();
  const auto ds = all && table != ldNone ? all->GetShared(table) : nullptr;
  std::unique_ptr<TSQLUlvekTableDB> items;
  if (ds) {
    try {
      items = ds->Select({}, "", 0, {"prod_id", "nazev_prod", "stav_pouzivani", "aou", "items", "jn", "hustota"}, {});
    } catch (const std::exception&) {
      // A failed read is handled like an empty register file: the result has the "ID" column and
      // no rows, and the finishing message below is still posted.
      items.reset();
    }
  }
  std::unique_ptr<TSQLUlvekTableDB> result;
  if (items && items->RowCount() > 0)
    result = AmountRowsTable(*items, workplaces, states, substance, language, window, least);
  else
    result = ReportRowsResult({"ID"}, {});
  PostProgress({}, pkFinished, 100, 100, window, WM_REPORT_PROGRESS, 0);
  return result;
}

// The captions follow the result's columns after "ID": product id, name, quantity, share and
// substance quantity for a chosen substance, otherwise the three identifiers, the name and the
// sum. A column moved in AmountRowsTable has to move here and in SetupAmountPreview too.
QStringList BuildAmountCaptions(const RawUTF8& substance, const RawUTF8& language) {
  const TColumnsInfo items = ReportColumnList("table", language);
  if (!PickedDataValues(substance).empty()) {
    QString share = ReportTranslation("edt_hm", "t", language);
    // The translated text may carry its own percent sign; it is taken off because the same words
    // head both the "(%)" and the "(kg)" column.
    share.remove(QLatin1Char('%'));
    share = share.trimmed();
    return {ReportColumnCaption(items, "prod_id"), ReportColumnCaption(items, "nazev_prod"), AmountRspCaption(language),
            share + QStringLiteral(" (%)"), share + QStringLiteral(" (kg)")};
  }
  const TColumnsInfo eccs = ReportColumnList("eccs", language);
  return {ReportColumnCaption(eccs, "r"), ReportColumnCaption(eccs, "e"), ReportColumnCaption(eccs, "c"),
          ReportColumnCaption(items, "items"), AmountRspCaption(language)};
}

void SetupAmountPreview(TReportPreview& preview, const RawUTF8& workplaces, const RawUTF8& states,
                        const RawUTF8& language, const RawUTF8& substance) {
  preview.Title = ReportTranslation("btn_repamount", "h", language);
  const LoadData table = AmountRegisterTable();
  TAllData* all = GetAllData();
  const auto ds = all && table != ldNone ? all->GetShared(table) : nullptr;
  // The cast gives null for a null table or one of another type; the subtitle then has no file
  // name after the colon.
  const auto* file = dynamic_cast<const TTableData*>(ds.get());
  QString subtitle = ReportTranslation("page_file", "t", language) + QStringLiteral(": ") + (file ? file->Name : QString());
  const TColumnsInfo items = ReportColumnList("table", language);
  // Workplace names come from the list paired with the open file, so they need that file; the
  // states and substances below have tables of their own.
  if (!PickedDataValues(workplaces).empty() && ds)
    subtitle += QStringLiteral(", ") + ReportColumnCaption(ReportColumnList("aoui", language), "aou") +
                QStringLiteral(": ") + AmountRowNames(ds->PairedAouList(), workplaces, "aou", language);
  if (!PickedDataValues(states).empty())
    subtitle += QStringLiteral(", ") + ReportColumnCaption(items, "stav_pouzivani") + QStringLiteral(": ") +
                AmountRowNames(ldStatus, states, "t", language);
  if (!PickedDataValues(substance).empty())
    subtitle += QStringLiteral(", ") + ReportColumnCaption(items, "items") + QStringLiteral(": ") +
                AmountRowNames(ldEccs, substance, "t", language);
  // The cut is by characters and leaves no mark, so with many picks the last names, or whole
  // filters, are missing from the subtitle.
  preview.Subtitle = subtitle.left(kAmountSubtitleLimit);
  // Five widths and alignments for the five captioned columns; either set of widths adds up to
  // 100.
  if (!PickedDataValues(substance).empty()) {
    preview.ColumnWidths = {10, 40, 20, 15, 15};
    preview.ColumnAligns = {0, 0, 1, 1, 1};
  } else {
    preview.ColumnWidths = {19, 9, 9, 43, 20};
    preview.ColumnAligns = {0, 0, 0, 1, 1};
  }
}

}  // namespace ulvek
