#pragma once
// The reports the window tests show, made by the engine from templates the
// tests write, and what the tests read and change of their workbooks. A
// unit of its own that keeps the workbook's headers out of the tests' widget
// code.

#include <QString>
#include <functional>
#include <memory>

#include "server/ReportEngine.h"

namespace ulvek {
class TAllData;
}

namespace ulvek::test {

// The report fonts are there (a missing font fails the test with its name).
bool ReportFontsAvailable();
// A report of `sheets` sheets ("List 1", ...) of `rows` rows each, filled by
// the engine from a template (written into templateFolder) whose A1 shows
// the title; its output folder and file name are given.
std::unique_ptr<TPreview> FilledReport(TAllData* all, const QString& templateFolder, int sheets, int rows,
                                       const QString& title, const QString& outputFolder, const QString& fileName);
void SetReportOutputs(TPreview& preview, uint32_t outputs);
void SetReportFolder(TPreview& preview, const QString& folder);
void SetReportFileName(TPreview& preview, const QString& name);
// Fills the sheets again with rowsOfSheet(index) rows each.
void RefillSheets(TPreview& preview, const std::function<int(int)>& rowsOfSheet);
int ReportActiveSheet(TPreview& preview);
QString ReportSheetName(TPreview& preview, int index);
// The printed pages of one sheet (0-based) and of all visible sheets.
int SheetPageCount(TPreview& preview, int index);
int AllPageCount(TPreview& preview);
// Renames a sheet of a workbook file (a user's edit of the copy); false
// when the file cannot be read or written. With `to`, it is written there.
bool RenameSheetInFile(const QString& file, int index, const QString& name, const QString& to = {});
// A one-sheet workbook file with the sheet name and a few rows.
bool WriteSmallWorkbook(const QString& file, const QString& sheetName);
// A tool's standard output; the test fails when the tool is missing or fails.
QString RunReadingTool(const QString& tool, const QStringList& args);

}  // namespace ulvek::test
