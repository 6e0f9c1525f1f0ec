/*
 * Fills a spreadsheet template with rows and captions and leaves the finished sheets in the
 * preview's output workbook. The entry points share the TReportPreview: they load and open the
 * template, set margins, header and footer, hand over the column values and the tables "header",
 * "record" and "sum", then call RunReport. The template must be opened before values are set,
 * because they go into the preview's current Report. Wide lists run once per part in separate
 * workbooks and are joined side by side, while several results become one sheet each. The
 * placeholder sheet is removed last, since earlier steps count on its position.
 */
#include "reports/engine/ListReports.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "data/base/ThreadMessages.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextContext.h"
#include "platform/Seams.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportKind.h"
#include "server/DataModule.h"

namespace ulvek {

namespace {

// Passed to RunReport by ReportList and ReportListSheets, and also the source named with the
// missing-template errors, including the one in ReportHTMLList.
const QString kListReportName = QStringLiteral("ReportList");

// Page set-up of the list reports, in inches.
constexpr TPageMargins kLandscapeMargins = {0.17, 1.0, 0, 0.269291338582677, 0, 0};
constexpr TPageMargins kPortraitMargins = {0.17, 0.9055118110237, 0.17, 0.269291338582677, 0, 0};
constexpr TPageMargins kMessageTableMargins = {0.17, 1.1, 0.17, 0.669291338582677, 0, 0};
constexpr TPageMargins kSheetsPortraitMargins = {0.17, 0.9055, 0.17, 0.2693, 0, 0};
constexpr TPageMargins kSheetsLandscapeMargins = {0.17, 1.1, 0, 0.2693, 0, 0};

bool InList(int n, std::initializer_list<int> values) { return std::find(values.begin(), values.end(), n) != values.end(); }

// The header and footer of every template sheet but the last (the config
// sheet), the template's own page set-up kept.
void ComposeTemplateSheets(TReportPreview& p, const QString& title, const QString& subtitle) {
  // The header and footer calls take a workbook but no sheet, so ActiveSheet selects the target.
  // It is moved through the sheets and put back afterwards, because later steps rely on the
  // template's own active sheet.
  TWorkbook& wb = *p.TemplateWorkbook;
  const int active = wb.ActiveSheet;
  for (int s = 0; s + 1 < wb.SheetCount(); ++s) {
    wb.ActiveSheet = s;
    SetReportHeader(wb, title, subtitle, false, p.LogoFile, p.LogoLayout);
    SetReportFooter(wb, 1, p.PageText, true, true, 0, false, 0, p.Margins, p.OfText, ReportFooterTexts(p.AllData()));
  }
  wb.ActiveSheet = active;
}

// Changes the first sheet only, and does nothing when the workbook has no such sheet.
void SetOrientation(TWorkbook& wb, bool landscape) {
  if (TWorksheet* sheet = wb.Sheet(0))
    sheet->PageSetup.Orientation = landscape ? TOrientation::Landscape : TOrientation::Portrait;
}

// The list template's values of one part: widths and alignments of its
// columns (from the preview's, starting at offset), orientation and count.
void SetPartValues(TReportPreview& p, size_t offset, int columns, int orientation) {
  // Template names restart at 0 in each part while the preview's vectors run on over the whole
  // list. In a list of 13 columns split 7 + 6, the second part has offset 7, so its Width0 is
  // ColumnWidths[7]. Columns beyond the end of a vector get no value at all.
  TTemplateReport& r = *p.Report;
  for (int j = 0; j < columns; ++j) {
    const size_t k = offset + size_t(j);
    if (k < p.ColumnWidths.size()) r.SetValue(QStringLiteral("Width%1").arg(j), p.ColumnWidths[k]);
    if (k < p.ColumnAligns.size()) r.SetValue(QStringLiteral("Align%1").arg(j), p.ColumnAligns[k]);
  }
  r.SetValue(QStringLiteral("PageOrientation"), orientation);
  r.SetValue(QStringLiteral("ColumnCount"), columns);
}

// Must run after OpenTemplate and before RunReport. The text functions start from the desktop
// context but take the preview's language, so a report can be made in another language than the
// desktop's.
void HandListTables(TReportPreview& p, const std::vector<TColumnRecord>& header,
                    const std::vector<TColumnRecord>& records, const std::vector<TColumnRecord>& sum) {
  TTemplateReport& r = *p.Report;
  r.AddTable(QStringLiteral("header"), ColumnRecordTable(header));
  r.AddTable(QStringLiteral("record"), ColumnRecordTable(records));
  r.AddTable(QStringLiteral("sum"), ColumnRecordTable(sum));
  TTextContext text = DesktopTextContext();
  text.Language = p.Language;
  RegisterReportFunction(r, QStringLiteral("PctW"), text);
  RegisterReportFunction(r, QStringLiteral("fontformat"), text);
}

// One row of values spread over the parts: runs of perPart values, the rest
// of the row (up to the record table's width) into the last part.
void SpreadRow(const QStringList& values, int perPart, std::vector<std::vector<TColumnRecord>>& parts) {
  // With 13 values, perPart 7 and two parts, part 0 gets values 0 to 6 and part 1 gets 7 to 12,
  // each stored from c[0] on. Every call adds one row to every part, which keeps the parts' rows
  // level when they are joined. A row needs at least (parts - 1) * perPart values, because the
  // runs before the last are read without asking for the row's length.
  const int count = static_cast<int>(parts.size());
  for (int part = 0; part < count; ++part) {
    TColumnRecord row;
    const int first = part * perPart;
    const int last = part + 1 < count ? first + perPart : static_cast<int>(values.size());
    for (int i = first, j = 0; i < last && j < kListPartColumnLimit; ++i, ++j) row.c[size_t(j)] = values[i];
    parts[size_t(part)].push_back(std::move(row));
  }
}

// Rows are numbered from 1 to RowCount() by the callers, columns from 0.
QStringList RowTexts(const TSQLUlvekTableDB& q, int row) {
  QStringList values;
  values.reserve(q.FieldCount());
  for (int c = 0; c < q.FieldCount(); ++c) values << q.GetString(row, c);
  return values;
}

// Strings come out without quotes and null as empty text; numbers, booleans and nested values keep
// their JSON form. The replace handler matters because dump would otherwise throw on invalid
// UTF-8.
QString JsonText(const nlohmann::ordered_json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The values of a row of a message table (an object's members or an
// array's elements, in order); members beyond the table's columns are left
// out.
QStringList JsonRow(const nlohmann::ordered_json& v, int columns) {
  // ordered_json keeps members in document order, so an object's values land in columns by
  // position and its keys play no part. A plain value becomes a row of one cell.
  QStringList out;
  if (v.is_object() || v.is_array()) {
    for (const auto& item : v) {
      if (out.size() >= columns) break;
      out << JsonText(item);
    }
  } else {
    out << JsonText(v);
  }
  return out;
}

// The first match in document order wins. The pointer leads into doc and is valid only as long as
// doc is. A null result means absent, which differs from a member that is present with the value
// null.
const nlohmann::ordered_json* MemberNoCase(const nlohmann::ordered_json& doc, const char* name) {
  if (!doc.is_object()) return nullptr;
  const QString wanted = QString::fromLatin1(name);
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (QString::fromStdString(it.key()).compare(wanted, Qt::CaseInsensitive) == 0) return &it.value();
  return nullptr;
}

// Missing members, other types and text that is not a whole number give 0. The text " 40 " gives
// 40, "12.5" gives 0, while the number 12.5 is rounded to 13.
int JsonInt(const nlohmann::ordered_json* v) {
  if (!v) return 0;
  if (v->is_number()) return static_cast<int>(std::lround(v->get<double>()));
  if (v->is_string()) return QString::fromStdString(v->get<std::string>()).trimmed().toInt();
  return 0;
}

}  // namespace

// --- layout ---

int ColumnLayout(int columnCount, bool& landscape, bool fixed, int columnsPerPage) {
  // The split tries to avoid a nearly empty last part: 11 columns go 6 + 5 in portrait, 13 go 7 +
  // 6, 17 go 9 + 8 and 24 go 8 + 8 + 8 in landscape. Up to 10 columns stay in one part. The result
  // is 0 for an empty list, so callers that divide by it must raise it to 1 first.
  const int n = columnCount;
  landscape = true;
  if (fixed) return n <= columnsPerPage ? n : 6;
  if (n <= 5) {
    landscape = false;
    return std::max(0, n);
  }
  if (n <= 10) return n;
  if (InList(n, {11, 12, 21, 22, 23})) {
    landscape = false;
    return 6;
  }
  if (InList(n, {13, 14})) return 7;
  if (InList(n, {15, 16, 24, 31, 32, 35, 36, 46, 47, 48})) return 8;
  if (InList(n, {17, 18, 25, 26, 27, 33, 34, 37, 38, 42, 43, 44, 45})) return 9;
  if (InList(n, {19, 20, 28, 29, 30, 39, 40}) || (n >= 49 && n <= 200)) return 10;
  return 6;
}

void NormalizeColumnWidths(std::vector<int>& widths, size_t first, size_t count) {
  // A start beyond the vector changes nothing, and a count reaching past the end is cut to what is
  // there.
  if (first >= widths.size() || count == 0) return;
  count = std::min(count, widths.size() - first);
  const auto begin = widths.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = begin + static_cast<std::ptrdiff_t>(count);
  double total = 0;
  for (auto it = begin; it != end; ++it) total += std::max(0, *it);
  // With no positive width there is nothing to share out, so the group keeps its values. Negative
  // widths count as 0 in the total and in the shares.
  if (total <= 0) return;
  int sum = 0;
  for (auto it = begin; it != end; ++it) {
    *it = static_cast<int>(std::lround(std::max(0, *it) * 100.0 / total));
    sum += *it;
  }
  // Rounding can miss 100: three equal widths become 33, 33, 33, and the last is raised to 34.
  if (sum > 0 && sum != 100) *(end - 1) += 100 - sum;
  if (count < 2) return;
  // Widths 100, 200, 0 first become 33, 67, 0. The empty column then gets 2 * 2 = 4 and the others
  // give up 2 each, leaving 31, 65, 4, which still adds up to 100. A single column has no others
  // to take from, hence the return before this.
  const int others = static_cast<int>(count) - 1;
  for (auto it = begin; it != end; ++it) {
    if (*it > 0) continue;
    int groupTotal = 0;
    for (auto o = begin; o != end; ++o) groupTotal += *o;
    // the column needs room to be seen: at least 2 per cent of every other
    const int rest = std::max(100 - groupTotal, 2 * others);
    const int share = static_cast<int>(std::lround(double(rest) / others));
    *it = rest;
    for (auto o = begin; o != end; ++o)
      if (o != it) *o -= share;
  }
}

void NormalizeColumnWidthsByParts(std::vector<int>& widths, int columnsPerPart) {
  // Zero or less means one group over all columns. The step in the loop is held at 1 or more so
  // that it always moves on.
  if (columnsPerPart <= 0) columnsPerPart = static_cast<int>(widths.size());
  for (size_t first = 0; first < widths.size(); first += size_t(std::max(1, columnsPerPart)))
    NormalizeColumnWidths(widths, first, size_t(columnsPerPart));
}

bool HasPictureColumns(const TBasicData* dataSet, bool ghsSymbols, bool adrSymbols) {
  if (!dataSet || !IsRegisterTable(dataSet->Table) || !dataSet->Columns) return false;
  if (!ghsSymbols && !adrSymbols) return false;
  return IndexOfColumn(*dataSet->Columns, "ghs") >= 0 || IndexOfColumn(*dataSet->Columns, "adr") >= 0;
}

bool HasPictureColumns(const TBasicData* dataSet) {
  // Without a data module the default-constructed settings decide.
  const TAppSetting settings = DataModul ? DataModul->AppSetting : TAppSetting();
  return HasPictureColumns(dataSet, settings.GHSSymbol, settings.ADRSymbol);
}

// --- the list report ---

void ReportList(TReportPreview& p, const std::vector<const TSQLUlvekTableDB*>& queries, const QString& title,
                const QString& subtitle, const QStringList& sheetNames, const QStringList& captions,
                const QString& templateName, bool fixed, bool growTopMargin, bool quiet) {
  // 1. - 2. the template
  if (!quiet) p.ReportProgress({}, pkStarted, 100, 1);
  // An empty TemplateName after the call is how a failed load shows.
  p.LoadTemplate(templateName);
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templateName), kListReportName, true);
    return;
  }
  // 3. titles and sheet names
  if (!title.isEmpty()) p.Title = title;
  if (!subtitle.isEmpty()) p.Subtitle = subtitle;
  // Names left from an earlier run of the same preview are dropped here.
  p.SheetNames.clear();
  for (const QString& name : sheetNames) p.SheetNames << MakeValidSheetName(name, p.Workbook.get(), '_');
  // 4. - 6. template, layout and page set-up
  p.OpenTemplate();
  const int columnCount = static_cast<int>(captions.size());
  bool landscape = false;
  // ColumnsPerPage is read as the limit of a fixed layout and then overwritten with the chosen
  // split, so a second fixed report on the same preview starts from the new value. The minimum of
  // 1 keeps the part count below from dividing by zero when there are no captions.
  p.ColumnsPerPage = std::max(1, ColumnLayout(columnCount, landscape, fixed, p.ColumnsPerPage));
  p.SetLogoZoom(landscape ? 0.85 : 0.7);
  p.Margins = landscape ? kLandscapeMargins : kPortraitMargins;
  if (growTopMargin) {
    // Two subtitle lines fit the normal margin, and each further one adds 0.2 inch: four lines add
    // 0.4.
    const int lines = static_cast<int>(p.Subtitle.split('\n').size());
    if (lines >= 3) p.Margins[1] += 0.2 * (lines - 2);
  }
  if (p.Subtitle.contains(QStringLiteral("\r\n"))) p.Margins[1] += 0.07;
  // 7. parts: part 0 into the output, every further one into its own workbook
  const int perPart = p.ColumnsPerPage;
  // Rounds up, so 13 columns at 7 per part make 2 parts. An empty list still gets one part, which
  // lets the template run.
  const int parts = std::max(1, (columnCount + perPart - 1) / perPart);
  std::vector<std::unique_ptr<TWorkbook>> partBooks;
  for (int part = 1; part < parts; ++part) {
    auto wb = std::make_unique<TWorkbook>();
    wb->RenameSheet(0, QString::fromLatin1(kEmptySheetName));
    partBooks.push_back(std::move(wb));
  }
  // 8. header and footer of the template's sheets
  if (p.TemplateWorkbook) ComposeTemplateSheets(p, p.Title, p.Subtitle);
  // 9. rows, summary rows and captions over the parts
  const size_t partCount = static_cast<size_t>(parts);
  std::vector<std::vector<TColumnRecord>> records(partCount), sums(partCount), headers(partCount);
  std::vector<int> partColumns(partCount, 0);
  for (int part = 0; part < parts; ++part)
    partColumns[size_t(part)] =
        std::min(kListPartColumnLimit, part + 1 < parts ? perPart : columnCount - part * perPart);
  if (!queries.empty() && queries[0]) {
    const TSQLUlvekTableDB& q = *queries[0];
    for (int r = 1; r <= q.RowCount(); ++r) SpreadRow(RowTexts(q, r), perPart, records);
  }
  if (queries.size() > 1 && queries[1]) {
    const TSQLUlvekTableDB& q = *queries[1];
    for (int r = 1; r <= q.RowCount(); ++r) SpreadRow(RowTexts(q, r), perPart, sums);
  }
  if (!quiet) p.ReportProgress({}, pkProgress, 100, 10);
  SpreadRow(captions, perPart, headers);
  // with several parts the pictures are made once the parts are joined
  const bool pictures = p.ReplaceImageTags;
  // Switched off on the preview itself, so the old value has to be restored after the loop, also
  // when a run fails and breaks out of it.
  if (parts > 1) p.ReplaceImageTags = false;
  // 10. one run per part
  size_t offset = 0;
  for (int part = 0; part < parts; ++part) {
    // Part 0 uses the template opened earlier, the one that received the header and footer. Later
    // parts need a newly opened template for their own values, but no header, as only their rows
    // are copied into part 0's sheet.
    if (part > 0) p.OpenTemplate();
    if (p.TemplateWorkbook) SetOrientation(*p.TemplateWorkbook, landscape);
    if (p.Report) {
      SetPartValues(p, offset, partColumns[size_t(part)], landscape ? 1 : 0);
      HandListTables(p, headers[size_t(part)], records[size_t(part)], sums[size_t(part)]);
    }
    // Moves on by this part's real column count, so the next part picks up its widths and
    // alignments where this one ended.
    offset += size_t(partColumns[size_t(part)]);
    if (!quiet) p.ReportProgress({}, pkProgress, 100, 20 + 10 * part);
    TWorkbook* target = part == 0 ? p.Workbook.get() : partBooks[size_t(part - 1)].get();
    const int sheets = p.RunReport(kListReportName, nullptr, target);
    if (p.HasError) break;
    target->ActiveSheet = sheets - 1;
    if (part == 0 && !p.SheetNames.isEmpty())
      p.Workbook->RenameSheet(sheets - 1, MakeValidSheetName(p.SheetNames.front(), p.Workbook.get(), '_'));
  }
  p.ReplaceImageTags = pictures;
  // 11. the parts side by side on the output's report sheet
  if (parts > 1 && !p.HasError && p.Workbook->SheetCount() >= 2) {
    // Index 0 is still the placeholder sheet at this point, which puts the report at index 1 in
    // the output and in each part's workbook.
    const int reportSheet = 1;
    TWorksheet& sheet = *p.Workbook->Sheet(reportSheet);
    if (partColumns.back() < 2) sheet.PageSetup.CenterHorizontally = false;
    sheet.PageSetup.FitToPage = true;
    // One page across for each part.
    sheet.PageSetup.FitWidth = parts;
    // Columns count from 1 here: after a first part of 7 columns the next one starts at column 8,
    // and CopySheetRows returns the start for the part after it.
    int next = partColumns[0] + 1;
    for (int part = 1; part < parts; ++part) {
      TWorkbook& from = *partBooks[size_t(part - 1)];
      if (from.SheetCount() < 2) continue;
      next = CopySheetRows(from, *p.Workbook, 1, next, partColumns[size_t(part)], reportSheet);
    }
    if (pictures) p.ReplaceImageCells(*p.Workbook);
    p.Workbook->ActiveSheet = reportSheet;
  }
  // 12. the end
  if (!quiet) p.ReportProgress({}, pkFinished, 100, 100);
  // Has to follow the join, which addresses sheets by an index that includes the placeholder.
  p.DeleteEmptySheet();
}

// --- the message table ---

void ReportHTMLList(TReportPreview& p, const RawUTF8& document) {
  const QString reportName = QStringLiteral("ReportHTMLList");
  const nlohmann::ordered_json doc = ParseJson<nlohmann::ordered_json>(document, nullptr, false);
  if (!doc.is_object()) {
    // nothing a list could show
    p.ReportError(QString::fromUtf8(kNoDataMessage), reportName, true);
    p.DeleteEmptySheet();
    return;
  }
  // 2. columns
  const bool four = MemberNoCase(doc, "t3Width") != nullptr;
  const int columns = four ? 4 : 3;
  p.ColumnWidths.clear();
  p.ColumnAligns.assign(size_t(columns), 0);
  for (int c = 0; c < columns; ++c)
    p.ColumnWidths.push_back(JsonInt(MemberNoCase(doc, QStringLiteral("t%1Width").arg(c).toLatin1().constData())));
  // 3. title
  const nlohmann::ordered_json* label = MemberNoCase(doc, "label");
  p.Title = label ? JsonText(*label) : QString();
  // 4. template
  p.LoadTemplate(QString::fromLatin1(kListTemplateName));
  if (p.TemplateName.isEmpty()) {
    p.ReportError(QString::fromUtf8("Nelze nahr\xEF\xBF\xBDt s\xEF\xBF\xBD"
                                    "ablonu report.xlsx"),
                  kListReportName, true);
    return;
  }
  // 5. sheet name, page set-up
  p.SheetNames = {MakeValidSheetName(p.Title.isEmpty() ? QStringLiteral("List") : p.Title, nullptr, '_')};
  p.OpenTemplate();
  p.SetLogoZoom(0.7);
  p.Margins = kMessageTableMargins;
  if (p.TemplateWorkbook) {
    SetReportHeader(*p.TemplateWorkbook, p.Title, QString(), false, p.LogoFile, p.LogoLayout);
    SetReportFooter(*p.TemplateWorkbook, 5, p.PageText, true, false, 0, false, 0, p.Margins, p.OfText,
                    ReportFooterTexts(p.AllData()));
  }
  // 6. rows
  std::vector<TColumnRecord> header, records;
  // Values beyond the column count are dropped, and missing ones leave their cells at the default.
  // An empty list therefore makes the blank row that sets "ptext" and "items2" apart from the rows
  // above.
  auto addRow = [columns](std::vector<TColumnRecord>& target, const QStringList& values) {
    TColumnRecord row;
    for (int i = 0; i < std::min<int>(columns, values.size()); ++i) row.c[size_t(i)] = values[i];
    target.push_back(std::move(row));
  };
  if (const auto* h = MemberNoCase(doc, "Header")) addRow(header, JsonRow(*h, columns));
  if (const auto* items = MemberNoCase(doc, "items"); items && items->is_array())
    for (const auto& item : *items) addRow(records, JsonRow(item, columns));
  if (const auto* ptext = MemberNoCase(doc, "ptext")) {
    addRow(records, {});
    addRow(records, {JsonText(*ptext)});
  }
  if (const auto* items2 = MemberNoCase(doc, "items2"); items2 && items2->is_array()) {
    addRow(records, {});
    for (const auto& item : *items2) addRow(records, JsonRow(item, columns));
  }
  // 7. the run
  if (p.Report) {
    SetPartValues(p, 0, columns, 0);
    HandListTables(p, header, records, {});
  }
  const int sheets = p.RunReport(reportName);
  // Fewer than two sheets means that no report sheet joined the placeholder, so there is nothing
  // to rename.
  if (!p.HasError && sheets >= 2) {
    p.Workbook->ActiveSheet = sheets - 1;
    p.Workbook->RenameSheet(sheets - 1, MakeValidSheetName(p.SheetNames.front(), p.Workbook.get(), '_'));
  }
  p.DeleteEmptySheet();
}

// --- list exports ---

void ExportQueryResult(TReportPreview& p, const TSQLUlvekTableDB& result, const TBasicData* table) {
  QStringList captions;
  for (int c = 0; c < result.FieldCount(); ++c) {
    const std::string& name = result.FieldName(c);
    QString caption = table && table->Columns ? ColumnCaption(*table->Columns, name) : QString();
    // a column the list does not describe keeps its own name
    captions << (caption.isEmpty() ? QString::fromStdString(name) : caption);
  }
  // Widths and alignments must match the captions in number and order, because the template gets
  // them by position.
  p.ColumnWidths.assign(size_t(result.FieldCount()), 50);
  p.ColumnAligns.assign(size_t(result.FieldCount()), 0);
  ReportList(p, {&result}, QStringLiteral("Export"), QString(), {QStringLiteral("export")}, captions,
             QString::fromLatin1(kListTemplateName));
}

void ReportListSheets(TReportPreview& p, const std::vector<const TSQLUlvekTableDB*>& results, int orientation,
                      const QString& templateName, const QStringList& captions, const QStringList& sheetNames) {
  // 1. progress and template
  p.ReportProgress({}, pkStarted, 100, 1);
  p.LoadTemplate(templateName);
  if (p.TemplateName.isEmpty()) {
    p.ReportError(MissingTemplateMessage(templateName), kListReportName, true);
    return;
  }
  // 2. one workbook per result
  std::vector<std::unique_ptr<TWorkbook>> books;
  // Each result runs into its own workbook, so its sheets can be copied to the output without
  // mixing with those of other results.
  for (size_t i = 0; i < results.size(); ++i) {
    auto wb = std::make_unique<TWorkbook>();
    wb->RenameSheet(0, QString::fromLatin1(kEmptySheetName));
    books.push_back(std::move(wb));
  }
  p.SetLogoZoom(0.75);
  // 3. sheet names and captions
  QStringList names;
  for (const QString& name : sheetNames) names << MakeValidSheetName(name, p.Workbook.get(), '_');
  std::vector<TColumnRecord> header;
  {
    TColumnRecord row;
    for (int i = 0; i < std::min<int>(kListPartColumnLimit, captions.size()); ++i) row.c[size_t(i)] = captions[i];
    header.push_back(std::move(row));
  }
  const bool landscape = orientation == 1;
  // 4. one run per result
  for (size_t i = 0; i < results.size(); ++i) {
    const TSQLUlvekTableDB* result = results[i];
    const QString name = i < size_t(names.size()) ? names[int(i)] : QString();
    p.OpenTemplate();
    if (!p.TemplateWorkbook || !p.Report) break;
    ComposeTemplateSheets(p, name, QString());
    std::vector<std::vector<TColumnRecord>> records(1);
    // With a single part SpreadRow treats it as the last one and takes the whole row, up to the
    // column limit. A null result still runs, with no rows and no columns, so the results after it
    // keep their places against sheetNames.
    if (result)
      for (int r = 1; r <= result->RowCount(); ++r) SpreadRow(RowTexts(*result, r), kListPartColumnLimit, records);
    p.Margins = landscape ? kSheetsLandscapeMargins : kSheetsPortraitMargins;
    SetReportFooter(*p.TemplateWorkbook, 1, p.PageText, true, true, 0, false, 0, p.Margins, p.OfText,
                    ReportFooterTexts(p.AllData()));
    SetOrientation(*p.TemplateWorkbook, landscape);
    const int columns = result ? std::min(kListPartColumnLimit, result->FieldCount()) : 0;
    SetPartValues(p, 0, columns, orientation);
    HandListTables(p, header, records[0], {});
    p.ReportProgress({}, pkProgress, 100, 10 * int64_t(i) + 20);
    TWorkbook& book = *books[i];
    p.RunReport(kListReportName, nullptr, &book);
    if (p.HasError) break;
    // The placeholder is looked up by name and deleted before copying, so it does not reach the
    // output once per result. It stays when it is the only sheet.
    const int sentinel = book.SheetIndex(QString::fromLatin1(kEmptySheetName));
    if (sentinel >= 0 && book.SheetCount() > 1) book.DeleteSheet(sentinel);
    for (int s = 0; s < book.SheetCount(); ++s) p.Workbook->CopySheetFrom(book, s);
    // SetSheetNameSafe is given no sheet index, so the sheet just copied is made active first.
    p.Workbook->ActiveSheet = p.Workbook->SheetCount() - 1;
    if (!name.isEmpty()) SetSheetNameSafe(MakeValidSheetName(name, p.Workbook.get(), '_'), *p.Workbook, '_');
  }
  // 5. the end
  p.ReportProgress({}, pkFinished, 100, 100);
  p.DeleteEmptySheet();
}

void ExportProductAmounts(TReportPreview& p, const std::vector<const TSQLUlvekTableDB*>& results,
                          const QString& templateName, const QString& title, const QStringList& sheetNames,
                          const TBasicData* table, const QStringList& keys) {
  // 1. captions, widths and alignments
  static const char* const itemColumns[] = {"prod_id", "nazev_prod"};
  static const char* const amountColumns[] = {"rsp", "rsp_ks", "skl", "skl_ks", "prmn", "prmn_ks"};
  static const char* const lastColumns[] = {"jn", "baleni"};
  const TBasicData* amounts = p.AllData() ? p.AllData()->GetObject(ldAouI) : nullptr;
  // Falls back to the column's key when the data set or its caption is missing, so every column
  // has a heading.
  auto caption = [](const TBasicData* from, const char* key) {
    const QString text = from && from->Columns ? ColumnCaption(*from->Columns, key) : QString();
    return text.isEmpty() ? QString::fromLatin1(key) : text;
  };
  QStringList captions;
  for (const char* key : itemColumns) captions << caption(table, key);
  for (const char* key : amountColumns) captions << caption(amounts, key);
  for (const char* key : lastColumns) captions << caption(table, key);
  // Ten entries for the 2 + 6 + 2 captions above, adding up to 100. Result rows are placed by
  // position, so their fields must come in this same order.
  p.ColumnWidths = {7, 17, 10, 10, 10, 10, 10, 10, 9, 7};
  p.ColumnAligns = {0, 0, 2, 2, 2, 2, 2, 2, 2, 2};
  // 2. the sheets
  ReportListSheets(p, results, 1, templateName, captions, sheetNames);
  if (p.HasError) return;
  // 3. the key of every sheet in its hidden cell K4, the header
  constexpr int kKeyRow = 4, kKeyColumn = 11;
  const int active = p.Workbook->ActiveSheet;
  // Sheets, keys and sheetNames are matched by index alone, which relies on each result having
  // produced exactly one sheet, in the order of results.
  for (int i = 0; i < p.Workbook->SheetCount() && i < keys.size(); ++i) {
    TWorksheet& sheet = *p.Workbook->Sheet(i);
    if (sheet.Name() == QString::fromLatin1(kEmptySheetName)) continue;
    // the row is hidden only where the template keeps it free of records
    bool rowFree = true;
    // Looks at columns 1 to 10, the ones the list fills. Hiding the row while one of them holds
    // something would hide a record too.
    for (int c = 1; c < kKeyColumn && rowFree; ++c)
      if (sheet.Value(kKeyRow, c).Kind != TCellKind::Empty) rowFree = false;
    sheet.SetValue(kKeyRow, kKeyColumn, TCellValue::FromText(keys[i]));
    if (rowFree) sheet.SetRowHeight(kKeyRow, 0);
    // The zero column width hides the key even when the row has to stay visible.
    sheet.SetColumnWidth(kKeyColumn, 0);
    p.Workbook->ActiveSheet = i;
    SetReportHeader(*p.Workbook, title, i < sheetNames.size() ? sheetNames[i] : QString(), false, p.LogoFile,
                    p.LogoLayout);
  }
  p.Workbook->ActiveSheet = active;
}

// The grid report's side of the table views (TreeReport.cpp).
void ConnectTreeReports();

namespace {

class TListReportHtmlList final : public IReportHtmlList {
 public:
  void ReportHTMLList(TPreview& preview, const RawUTF8& source) override {
    // Previews of another class are passed over silently. The ulvek:: prefix is needed because
    // this method's own name hides the free function.
    if (auto* p = dynamic_cast<TReportPreview*>(&preview)) ulvek::ReportHTMLList(*p, source);
  }
};

}  // namespace

// Must be called before the message dialog's list report can reach this engine through the seam;
// the grid report is connected by the same call.
void ConnectListReports() {
  TSeam<IReportHtmlList>::Connect(std::make_shared<TListReportHtmlList>());
  ConnectTreeReports();
}

}  // namespace ulvek
