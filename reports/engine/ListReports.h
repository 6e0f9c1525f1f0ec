#pragma once
// The list reports over the general template "report.xlsx": any query
// result with column captions (wide lists split into page parts of a few
// columns, each part run on its own and the parts joined side by side into
// one sheet), the JSON document of a message table, and the list exports of
// the import and export dialog (a query result as a plain table, and the
// product amounts of a register file with one sheet per workplace).
//
//   TReportPreview p(...);
//   p.ColumnWidths = {20, 30, 50};
//   p.ColumnAligns = {0, 0, 2};
//   ReportList(p, {&rows}, "Látky", {}, {"Látky"}, {"Název", "CAS", "Množství"}, "report.xlsx");
//
// Everything here is headless and runs in any thread on its own preview.

#include <QString>
#include <QStringList>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "reports/engine/ReportPreview.h"

namespace ulvek {

class TBasicData;
class TGridTree;
class TSQLUlvekTableDB;

// The template of the list reports.
inline constexpr const char* kListTemplateName = "report.xlsx";
// The most columns one part of a list holds (the record table's c0 ... c19).
inline constexpr int kListPartColumnLimit = 20;

// How many columns one page part of a list of columnCount columns holds,
// and whether the parts are printed landscape. A fixed layout keeps the
// whole list in one part up to columnsPerPage columns, else parts of 6.
int ColumnLayout(int columnCount, bool& landscape, bool fixed, int columnsPerPage = 8);

// Turns the widths (pixels) of count consecutive columns from first into
// per cent of their group: the shares add up to 100 (the last column takes
// the rounding difference) and a column with no share gets a little of
// every other's.
void NormalizeColumnWidths(std::vector<int>& widths, size_t first, size_t count);
// The same for every group of columnsPerPart consecutive columns and the
// remainder.
void NormalizeColumnWidthsByParts(std::vector<int>& widths, int columnsPerPart);

// Whether a data set's "#image" cells should become pictures: one of the
// register files' tables with a "ghs" column (GHS symbols switched on) or an
// "adr" column (ADR symbols switched on).
bool HasPictureColumns(const TBasicData* dataSet, bool ghsSymbols, bool adrSymbols);
// The same with the switches of the program's settings.
bool HasPictureColumns(const TBasicData* dataSet);

// The list report of the rows of queries[0] (queries[1], when given, holds
// the summary rows) under the captions, through the template (a name or the
// local path of a fetched template). Title and subtitle replace the
// preview's own when given. The queries stay the caller's.
void ReportList(TReportPreview& p, const std::vector<const TSQLUlvekTableDB*>& queries, const QString& title,
                const QString& subtitle, const QStringList& sheetNames, const QStringList& captions,
                const QString& templateName = QString::fromLatin1(kListTemplateName), bool fixed = false,
                bool growTopMargin = false, bool quiet = false);

// The list report of a message table's JSON document (members "label",
// "t0Width" ... "t3Width", "Header", "items", "ptext", "items2"; names
// matched without regard to case).
void ReportHTMLList(TReportPreview& p, const RawUTF8& document);

// Any query result as a plain table: the captions of its columns from the
// data set's column list, every column 50 wide, title "Export", sheet
// "export".
void ExportQueryResult(TReportPreview& p, const TSQLUlvekTableDB& result, const TBasicData* table);

// The product amounts of a register file, one result per workplace, into
// one sheet per workplace (named after it) whose hidden cell K4 holds the
// sheet's key. Title is the register file's name, table its item list.
void ExportProductAmounts(TReportPreview& p, const std::vector<const TSQLUlvekTableDB*>& results,
                          const QString& templateName, const QString& title, const QStringList& sheetNames,
                          const TBasicData* table, const QStringList& keys);

// The list report of several results, one sheet per result named by
// sheetNames, with the preview's column widths and alignments.
void ReportListSheets(TReportPreview& p, const std::vector<const TSQLUlvekTableDB*>& results, int orientation,
                      const QString& templateName, const QStringList& captions, const QStringList& sheetNames);

// The list report of what a table view's grid shows: its visible columns
// (captions, widths as per cent of each page part, alignments from the Qt
// alignments of the grid's columns) and its rows in view order, with the
// total rows when the view sums. Titled after the register file or the
// table, the search text in the subtitle; every sheet named sheetName
// when given.
void CreateTreePreview(TReportPreview& p, TGridTree& tree, const std::vector<uint8_t>& alignments,
                       TBasicData* dataSet, const QString& sheetName, const RawUTF8& language,
                       const QString& searchText);

// Connects the message dialog's list report and the table views' grid
// report to this engine.
void ConnectListReports();

}  // namespace ulvek
