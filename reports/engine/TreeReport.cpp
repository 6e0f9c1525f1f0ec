// The grid report of the table views: what a view's grid shows, printed
// through the list report.

#include <Qt>
#include <algorithm>

#include "data/base/ThreadMessages.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "reports/engine/ListReports.h"
#include "reports/engine/ReportPreview.h"
#include "views/TreeReports.h"
#include "views/ViewExtraction.h"

namespace ulvek {

namespace {

// A grid column without a width counts as this many pixels.
constexpr int kDefaultTreeColumnWidth = 100;

// The list report's alignment (0 left, 1 centred, 2 right) of a Qt alignment.
int ReportAlignment(uint8_t qt) {
  // Right is tested before centred, and whatever has neither flag counts as left.
  if (qt & Qt::AlignRight) return 2;
  if (qt & Qt::AlignHCenter) return 1;
  return 0;
}

// The visible grid columns in display order.
std::vector<const TGridColumn*> ShownColumns(const TGridTree& tree) {
  // The pointers lead into tree.Columns and are valid only as long as that list is not changed.
  std::vector<const TGridColumn*> columns;
  for (const TGridColumn& c : tree.Columns)
    if (c.Visible) columns.push_back(&c);
  // A stable sort keeps columns with equal positions in the order of the tree.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const TGridColumn* a, const TGridColumn* b) { return a->Position < b->Position; });
  return columns;
}

// An empty language means the current one. Without a state, a named language never counts as
// current, so its texts are loaded explicitly.
bool IsCurrentLanguage(const RawUTF8& language) {
  const tState* state = GetState();
  return language.empty() || (state && language == state->GetLanguage());
}

// The title of the report: the register file's name, else the table's title
// in the language (the temporary list takes its partner's).
QString TreeTitle(TBasicData* dataSet, const RawUTF8& language) {
  if (!dataSet) return {};
  if (const auto* file = dynamic_cast<const TTableData*>(dataSet); file && IsRegisterTable(dataSet->Table))
    return file->Name;
  TAllData* all = dataSet->AllData ? dataSet->AllData : GetAllData();
  TBasicData* source = dataSet;
  if (dataSet->Table == ldTemp && all)
    if (TBasicData* partner = all->GetObject(ldTemp2)) source = partner;
  if (IsCurrentLanguage(language) && source->Columns) return QString::fromStdString(TableTitle(*source->Columns));
  // The columns already loaded serve the current language only; for another one the title is read
  // into a temporary object, and the data set stays as it is.
  TColumnsInfo columns;
  LoadTableColumns(all, columns, source->TableName, language);
  return QString::fromStdString(TableTitle(columns));
}

// Gives "word: search text" with the word in the report's language, or nothing if the search is
// blank. If no translation is found, the key popup_search itself stands in for the word.
QString SearchSubtitle(const QString& searchText, const RawUTF8& language) {
  const QString search = searchText.trimmed();
  if (search.isEmpty()) return {};
  TAllData* all = GetAllData();
  const auto rows = all ? all->GetTranslations({"popup_search"}, 0, IsCurrentLanguage(language) ? RawUTF8() : language)
                        : nullptr;
  const QString word = rows ? rows->LookupString("popup_search", "n", "t") : QString();
  return (word.isEmpty() ? QStringLiteral("popup_search") : word) + QStringLiteral(": ") + search;
}

// Lets the views start the report through ITreeReports without knowing the report classes.
class TTreeReports final : public ITreeReports {
 public:
  void CreateTreePreview(TPreview& preview, TGridTree& tree, const std::vector<uint8_t>& alignments,
                         TBasicData* dataSet, const QString& sheetName, const RawUTF8& language,
                         const QString& searchText) override {
    // A preview of another type is ignored. The ulvek:: is needed because the member of the same
    // name would otherwise hide the free function.
    if (auto* p = dynamic_cast<TReportPreview*>(&preview))
      ulvek::CreateTreePreview(*p, tree, alignments, dataSet, sheetName, language, searchText);
  }
};

}  // namespace

// Fetches the rows as the grid shows them, derives widths, alignments and titles from the grid and
// the data set, and leaves the printing to ReportList. The settings on p must be complete before
// that call.
void CreateTreePreview(TReportPreview& p, TGridTree& tree, const std::vector<uint8_t>& alignments,
                       TBasicData* dataSet, const QString& sheetName, const RawUTF8& language,
                       const QString& searchText) {
  // 1. the rows as the grid shows them
  p.ReportProgress({}, pkStarted, 100, 1);
  TTextContext text = DesktopTextContext();
  // The language override applies to the cell texts; title and subtitle get the language
  // separately below.
  if (!language.empty()) text.Language = language;
  std::vector<std::unique_ptr<TSQLUlvekTableDB>> tables;
  try {
    BuildViewReportTable(tree, text, dataSet ? static_cast<LoadData>(dataSet->Table) : ldNone, true, {}, {}, tables);
  } catch (const std::exception& e) {
    // Ends before column settings or sheets of p are touched.
    p.ReportError(QString::fromUtf8(e.what()), QStringLiteral("CreateTreePreview"), true);
    return;
  }
  p.ReportProgress({}, pkProgress, 100, 5);
  // Guarantees a usable first table, since the captions are read from it below. A view without
  // rows thus still gives a report.
  if (tables.empty() || !tables.front()) tables.insert(tables.begin(), TSQLUlvekTableDB::CreateEmpty());

  // 2. - 4. the columns: widths in per cent of each page part, alignments
  const std::vector<const TGridColumn*> columns = ShownColumns(tree);
  bool landscape = false;
  const int perPart = ColumnLayout(static_cast<int>(columns.size()), landscape, false, p.ColumnsPerPage);
  p.ColumnWidths.clear();
  p.ColumnAligns.clear();
  for (const TGridColumn* c : columns) {
    p.ColumnWidths.push_back(c->Width > 0 ? c->Width : kDefaultTreeColumnWidth);
    // Alignments are looked up by the column's own index, not its display position, so a moved
    // column keeps its alignment. A negative index becomes a huge one in the cast and ends up as
    // left.
    const size_t index = static_cast<size_t>(c->Index);
    p.ColumnAligns.push_back(index < alignments.size() ? ReportAlignment(alignments[index]) : 0);
  }
  // Up to here the widths are pixels; they can only be converted once all of them are collected.
  NormalizeColumnWidthsByParts(p.ColumnWidths, perPart);
  // 5. pictograms as pictures
  p.ReplaceImageTags = HasPictureColumns(dataSet);
  // 6. - 7.
  const QString title = TreeTitle(dataSet, language);
  const QString subtitle = SearchSubtitle(searchText, language);
  // 8.
  QStringList captions;
  const TSQLUlvekTableDB& rows = *tables.front();
  for (int c = 0; c < rows.FieldCount(); ++c)
    captions << QString::fromStdString(rows.FieldName(c));
  // These are plain pointers into tables, which keeps ownership and must live until ReportList
  // returns.
  std::vector<const TSQLUlvekTableDB*> queries;
  for (const auto& t : tables)
    if (t) queries.push_back(t.get());
  ReportList(p, queries, title, subtitle, {title}, captions, QString::fromLatin1(kListTemplateName));
  // 9. every sheet named after the caller's name
  if (!sheetName.isEmpty() && p.Workbook) {
    // The active sheet is put back after the loop. Each name is worked out against the workbook as
    // renamed so far.
    const int active = p.Workbook->ActiveSheet;
    for (int s = 0; s < p.Workbook->SheetCount(); ++s)
      p.Workbook->RenameSheet(s, MakeValidSheetName(sheetName, p.Workbook.get(), QLatin1Char('_')));
    p.Workbook->ActiveSheet = active;
  }
}

// Has to run before a view asks the seam for ITreeReports.
void ConnectTreeReports() { TSeam<ITreeReports>::Connect(std::make_shared<TTreeReports>()); }

}  // namespace ulvek
