/*
 * Builds real report previews for window tests and lets those tests inspect or change the workbook
 * behind them. FilledReport writes a template file, runs the engine on it and hands ownership of
 * the preview to the caller. The accessors then take that preview as a plain TPreview and reach
 * the engine's fields through one downcast. The file helpers at the end work on xlsx files alone
 * and need no preview.
 */
#include "tests/reportforms/ReportFixtures.h"

#include "reports/engine/ReportPreview.h"
#include "reports/render/RenderPage.h"
#include "reports/workbook/Xlsx.h"
#include "tests/export/ExportTestSupport.h"

namespace ulvek::test {
namespace {

// The reference cast throws std::bad_cast when a test passes a preview that is not a
// TReportPreview.
TReportPreview& Engine(TPreview& preview) { return dynamic_cast<TReportPreview&>(preview); }

}  // namespace

bool ReportFontsAvailable() { return ReportFontsReady(); }

std::unique_ptr<TPreview> FilledReport(TAllData* all, const QString& templateFolder, int sheets, int rows,
                                       const QString& title, const QString& outputFolder, const QString& fileName) {
  // Counts over all calls in the process, so two reports sharing a folder get template0.xlsx and
  // template1.xlsx, not one overwritten file.
  static int made = 0;
  auto wb = std::make_unique<TWorkbook>();
  for (int s = 0; s < sheets; ++s) {
    const QString name = QStringLiteral("List %1").arg(s + 1);
    // A new workbook already has sheet 0, so with sheets = 3 the first is renamed and only "List
    // 2" and "List 3" are added.
    TWorksheet* sheet = s == 0 ? wb->Sheet(0) : wb->AddSheet(name);
    if (s == 0) wb->RenameSheet(0, name);
    FillSheet(*wb, *sheet, rows);
    // Written after FillSheet, so the tag holds A1 whatever the filling put there.
    sheet->SetText(1, 1, QStringLiteral("<#Title;>"));
  }
  const QString path = templateFolder + QStringLiteral("/template%1.xlsx").arg(made++);
  EXPECT_TRUE(WriteXlsxFile(*wb, path)) << path.toStdString();
  auto p = std::make_unique<TReportPreview>(nullptr, QString(), nullptr, true, QString(), nullptr, "CZ", all);
  p->Title = title;
  p->OutputFolder = outputFolder;
  p->OutputFileName = fileName;
  p->LoadTemplate(path);
  p->OpenTemplate();
  // Must precede RunReport, and the name must match the tag in A1.
  p->Report->SetValue(QStringLiteral("Title"), title);
  const std::vector<int> everySheet;
  p->RunReport(QStringLiteral("CreateTest"), nullptr, nullptr, &everySheet, true);
  p->DeleteEmptySheet();
  p->Workbook->ActiveSheet = 0;
  EXPECT_EQ(p->Workbook->SheetCount(), sheets);
  return p;
}

void SetReportOutputs(TPreview& preview, uint32_t outputs) { Engine(preview).Outputs = outputs; }
void SetReportFolder(TPreview& preview, const QString& folder) { Engine(preview).OutputFolder = folder; }
void SetReportFileName(TPreview& preview, const QString& name) { Engine(preview).OutputFileName = name; }

void RefillSheets(TPreview& preview, const std::function<int(int)>& rowsOfSheet) {
  TWorkbook& wb = *Engine(preview).Workbook;
  for (int s = 0; s < wb.SheetCount(); ++s) FillSheet(wb, *wb.Sheet(s), rowsOfSheet(s));
}

int ReportActiveSheet(TPreview& preview) { return Engine(preview).Workbook->ActiveSheet; }
QString ReportSheetName(TPreview& preview, int index) { return Engine(preview).Workbook->Sheet(index)->Name(); }
int SheetPageCount(TPreview& preview, int index) {
  // The pages are laid out anew on each call, so a count taken after RefillSheets reflects the new
  // rows.
  return TWorkbookPages(*Engine(preview).Workbook, index).PageCount();
}
int AllPageCount(TPreview& preview) {
  return TWorkbookPages(*Engine(preview).Workbook, TPageScope::AllVisibleSheets).PageCount();
}

bool RenameSheetInFile(const QString& file, int index, const QString& name, const QString& to) {
  TXlsxReadResult read = ReadXlsxFile(file);
  // An unreadable file ends here, before anything is written.
  if (!read.Workbook) return false;
  read.Workbook->RenameSheet(index, name);
  return WriteXlsxFile(*read.Workbook, to.isEmpty() ? file : to);
}

bool WriteSmallWorkbook(const QString& file, const QString& sheetName) {
  TWorkbook wb;
  wb.RenameSheet(0, sheetName);
  FillSheet(wb, *wb.Sheet(0), 5);
  return WriteXlsxFile(wb, file);
}

QString RunReadingTool(const QString& tool, const QStringList& args) { return RunTool(tool, args); }

}  // namespace ulvek::test
