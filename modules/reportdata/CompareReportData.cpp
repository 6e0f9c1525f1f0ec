/*
 * Sets register files side by side, one row per product. BuildCompareTable lets
 * CollectCompareColumn add the files one after another to a shared list of records, each holding
 * one raw value per file; CompareRecordsTable then formats the values and may drop products that
 * agree everywhere. File number i stays slot i throughout, so the table, the captions and the
 * preview need the same files in the same order.
 */
#include "modules/reportdata/CompareReportData.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "data/base/ThreadMessages.h"
#include "data/numbers/NumberUtils.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/TextUtils.h"
#include "modules/reportdata/ReportDataCommon.h"
#include "reports/engine/ReportPreview.h"

namespace ulvek {

namespace {

// Which member of a workplace entry an amount key sums.
int CompareAmountIndex(const RawUTF8& key) {
  // Member 0 of an entry is not an amount, so a valid index is above 0 and IsCompareAmountKey can
  // test for that.
  if (key == "rsp") return 1;
  if (key == "skl") return 2;
  if (key == "prmn") return 3;
  return -1;
}

// The caption of a key in the item columns, else in the workplace amounts.
QString CompareKeyCaption(const RawUTF8& key, const RawUTF8& language) {
  const QString caption = ColumnCaption(ReportColumnList("table", language), key);
  if (!caption.isEmpty()) return caption;
  return ReportColumnCaption(ReportColumnList("aoui", language), key);
}

int CompareKeyAlignment(const RawUTF8& key, const RawUTF8& language) {
  // The item columns are asked before the workplace amounts, the same precedence as in
  // CompareKeyCaption; a key found in neither is left-aligned.
  for (const char* list : {"table", "aoui"}) {
    const TColumnsInfo columns = ReportColumnList(list, language);
    if (IndexOfColumn(columns, key) < 0) continue;
    // the report's alignments: 0 left, 1 centred, 2 right
    switch (ColumnByName(columns, key).Alignment) {
      case TColumnAlignment::Left: return 0;
      case TColumnAlignment::Center: return 1;
      case TColumnAlignment::Right: return 2;
    }
  }
  return 0;
}

}  // namespace

bool IsCompareAmountKey(const RawUTF8& key) { return CompareAmountIndex(key) > 0; }

RawUTF8 CompareField(const RawUTF8& key) { return IsCompareAmountKey(key) ? RawUTF8("aou") : key; }

void CollectCompareRows(TCompareRecords& records, size_t index, size_t fileCount, const TSQLUlvekTableDB& rows,
                        const RawUTF8& field) {
  // the products met so far, by their id (the first record of an id wins)
  std::unordered_map<std::string, size_t> known;
  known.reserve(records.size() + static_cast<size_t>(rows.RowCount()));
  for (size_t i = 0; i < records.size(); ++i) known.emplace(records[i].Prod_id, i);
  const int prodColumn = rows.FieldIndex("prod_id");
  const int nameColumn = rows.FieldIndex("nazev_prod");
  const int valueColumn = rows.FieldIndex(field);
  // Without product ids the rows cannot be matched to records, so the file adds nothing. A missing
  // name or value column only leaves blanks.
  if (prodColumn < 0) return;
  for (int r = 1; r <= rows.RowCount(); ++r) {
    RawUTF8 prodId(rows.GetU(r, prodColumn));
    const RawUTF8 value = valueColumn >= 0 ? RawUTF8(rows.GetU(r, valueColumn)) : RawUTF8();
    auto it = known.find(prodId);
    if (it == known.end()) {
      TCompareRecord record;
      record.Nazev_Prod = nameColumn >= 0 ? RawUTF8(rows.GetU(r, nameColumn)) : RawUTF8();
      // A slot for each file from the start, so files without this product stay empty.
      record.Column.assign(fileCount, RawUTF8());
      record.Prod_id = prodId;
      // The position is taken before push_back, when size() is still the index the new record will
      // get.
      it = known.emplace(std::move(prodId), records.size()).first;
      records.push_back(std::move(record));
    }
    TCompareRecord& record = records[it->second];
    // If a file lists a product id twice, the later row's value replaces the earlier one, while
    // the name stays from the first.
    if (index < record.Column.size()) record.Column[index] = value;
  }
}

void CollectCompareColumn(TCompareRecords& records, size_t index, const TTexts& files, const RawUTF8& key) {
  if (index >= files.size()) return;
  const RawUTF8 field = CompareField(key);
  const auto rows = RegisterFileItemRows(files[index], {"prod_id", "nazev_prod", field});
  if (rows) CollectCompareRows(records, index, files.size(), *rows, field);
}

RawUTF8 FormatCompareValue(const RawUTF8& value, const RawUTF8& key, const RawUTF8& language) {
  const int amount = CompareAmountIndex(key);
  if (amount > 0) {
    // only a list of workplace entries has amounts
    const RawUTF8 trimmed = TrimUTF8(value);
    // The check comes before parsing because plain text or broken JSON must give an empty cell,
    // not a sum of 0.
    if (trimmed.size() < 2 || trimmed.front() != '[' || !nlohmann::json::accept(trimmed)) return {};
    const TRawUTF8ArrayArray entries = ParseJSONArrayOfArrays(trimmed);
    if (entries.empty()) return {};
    // For "rsp", [[3,"10"],[4,"5"]] sums to 15 with four decimals. An entry too short to hold the
    // amount is passed over.
    double sum = 0;
    for (const auto& entry : entries)
      if (static_cast<int>(entry.size()) > amount) sum += TextToFloatDef(entry[static_cast<size_t>(amount)], 0);
    return FormatFixed(4, sum).toStdString();
  }
  if (value.empty()) return {};
  return TStaticVTAction::GetCellText(value, language, nullptr, ldNone, key, 1, 0).toStdString();
}

std::unique_ptr<TSQLUlvekTableDB> CompareRecordsTable(const TCompareRecords& records, size_t fileCount,
                                                      const RawUTF8& key, const RawUTF8& language,
                                                      const TMessageTargetPtr& window, bool differingOnly) {
  std::vector<std::string> names = {"ID", "prod_id", "nazev_prod"};
  for (size_t j = 0; j < fileCount; ++j) names.push_back("c" + std::to_string(j));
  std::vector<std::optional<std::string>> cells;
  std::vector<RawUTF8> values(fileCount);
  // the display texts repeat: each raw value is formatted once
  std::unordered_map<std::string, RawUTF8> shown;
  for (size_t n = 1; n <= records.size(); ++n) {
    const TCompareRecord& record = records[n - 1];
    if (n == 1 || n % 10 == 0) PostProgress({}, pkStarted, 3, 100, window, WM_REPORT_PROGRESS, 0);
    for (size_t j = 0; j < fileCount; ++j) {
      const RawUTF8& raw = j < record.Column.size() ? record.Column[j] : RawUTF8();
      auto it = shown.find(raw);
      if (it == shown.end()) it = shown.emplace(raw, FormatCompareValue(raw, key, language)).first;
      values[j] = it->second;
    }
    // Comparing neighbours is enough: if no pair differs, all are equal. The shown texts are
    // compared, so amounts split differently over workplaces but with the same sum count as equal,
    // while a missing product differs from a filled value. With a single file there is no pair and
    // no row remains.
    if (differingOnly) {
      bool differ = false;
      for (size_t j = 1; j < fileCount && !differ; ++j) differ = values[j] != values[j - 1];
      if (!differ) continue;
    }
    // The number is the product's place among the collected records, so it skips the products left
    // out.
    cells.emplace_back(std::to_string(n));
    cells.emplace_back(record.Prod_id);
    cells.emplace_back(record.Nazev_Prod);
    for (RawUTF8& v : values) cells.emplace_back(v);
  }
  return ReportRowsResult(std::move(names), std::move(cells));
}

std::unique_ptr<TSQLUlvekTableDB> BuildCompareTable(const TTexts& files, const RawUTF8& key, const RawUTF8& language,
                                                    const TMessageTargetPtr& window, bool differingOnly) {
  TCompareRecords CompareRecords;  // the products in the order first met
  // The order of the files decides the order of the rows and which file's product name is shown.
  for (size_t i = 0; i < files.size(); ++i) {
    PostProgress({}, pkStarted, 5, 100, window, WM_REPORT_PROGRESS, 0);
    CollectCompareColumn(CompareRecords, i, files, key);
  }
  if (CompareRecords.empty()) return ReportRowsResult({"ID"}, {});
  return CompareRecordsTable(CompareRecords, files.size(), key, language, window, differingOnly);
}

QStringList BuildCompareCaptions(const TTexts& files, const RawUTF8& key, const RawUTF8& language) {
  (void)key;
  const TColumnsInfo items = ReportColumnList("table", language);
  QStringList captions = {ReportColumnCaption(items, "prod_id"), ReportColumnCaption(items, "nazev_prod")};
  // One caption per file, matching the columns "c0", "c1" and so on; the "ID" column gets none.
  for (const RawUTF8& file : files) captions << RegisterFileShownName(file);
  return captions;
}

void SetupComparePreview(TReportPreview& preview, const TTexts& files, const RawUTF8& key, const RawUTF8& language) {
  preview.Title = ReportTranslation("btn_repcomp", "t2", language);
  QStringList names;
  for (const RawUTF8& file : files) names << RegisterFileShownName(file);
  // The line break puts the file names on the first line of the subtitle and the compared column
  // on the second.
  preview.Subtitle = ReportTranslation("btn_file", "t", language) + QStringLiteral(": ") +
                     names.join(QStringLiteral(", ")) + QStringLiteral("\r\n") +
                     ReportTranslation("columns", "t", language) + QStringLiteral(": ") +
                     CompareKeyCaption(key, language);
  preview.ColumnWidths = {10, 40};
  preview.ColumnAligns = {0, 0};
  const int count = static_cast<int>(files.size());
  const int align = CompareKeyAlignment(key, language);
  for (int j = 0; j < count; ++j) {
    // The files share the 50 left beside the id and the name. The division drops the remainder:
    // three files get 16 each, 98 in total.
    preview.ColumnWidths.push_back(50 / std::max(1, count));
    preview.ColumnAligns.push_back(align);
  }
}

}  // namespace ulvek
