/*
 * Gives callers that hold only a TPreview or a TWorkbook pointer access to report and sheet data.
 * The preview functions find the engine's report by a dynamic_cast; for other previews the setters
 * do nothing and the readers return defaults. The workbook functions accept null and treat it as
 * having no sheets.
 */
#include "reports/forms/PreviewReportAccess.h"

#include "reports/engine/ReportPreview.h"
#include "reports/workbook/Workbook.h"
#include "reports/workbook/Xlsx.h"

namespace ulvek {

// For a null or foreign preview the result is a default TPreviewReportInfo, so check
// IsEngineReport before relying on the other fields.
TPreviewReportInfo ReadReportInfo(TPreview* preview) {
  TPreviewReportInfo info;
  auto* report = dynamic_cast<TReportPreview*>(preview);
  if (!report) return info;
  info.IsEngineReport = true;
  info.OutputFolder = report->OutputFolder;
  info.OutputFileName = report->OutputFileName;
  info.Outputs = report->Outputs;
  info.LogoEnabled = report->LogoEnabled;
  info.HasLogo = report->HasLogo;
  info.UseWatermark = report->UseWatermark;
  info.PageText = report->PageText;
  info.OfText = report->OfText;
  info.ExportMode = report->ExportMode;
  info.ExportValue = report->ExportValue;
  return info;
}

void ShowReportLogo(TPreview* preview, bool show) {
  if (auto* report = dynamic_cast<TReportPreview*>(preview)) report->ShowLogo(show);
}

void SetReportWatermark(TPreview* preview, bool use) {
  if (auto* report = dynamic_cast<TReportPreview*>(preview)) report->SetWatermark(use);
}

int WorkbookSheetCount(const TWorkbook* workbook) { return workbook ? workbook->SheetCount() : 0; }

QString WorkbookSheetName(const TWorkbook* workbook, int index) {
  const TWorksheet* sheet = workbook ? workbook->Sheet(index) : nullptr;
  return sheet ? sheet->Name() : QString();
}

// A null workbook also gives 0, the index of a first sheet; only WorkbookSheetCount tells the two
// apart.
int WorkbookActiveSheet(const TWorkbook* workbook) { return workbook ? workbook->ActiveSheet : 0; }

// An index out of range leaves the active sheet as it was: with 3 sheets, 0 to 2 are taken, -1 and
// 3 ignored.
void SetWorkbookActiveSheet(TWorkbook* workbook, int index) {
  if (workbook && index >= 0 && index < workbook->SheetCount()) workbook->ActiveSheet = index;
}

bool ReloadReportWorkbook(TPreview* preview, const QString& fileName, QString& error,
                          std::shared_ptr<TWorkbook>& previous) {
  auto* report = dynamic_cast<TReportPreview*>(preview);
  if (!report) {
    error = QStringLiteral("The report cannot be reloaded");
    return false;
  }
  // The file is read completely before the report is touched, so a failed read leaves the current
  // workbook in place and previous unchanged.
  TXlsxReadResult read = ReadXlsxFile(fileName);
  if (!read.Workbook) {
    error = read.Error;
    return false;
  }
  // The old workbook goes to the caller instead of being destroyed here; raw pointers to it stay
  // valid only while previous or a copy of it is held.
  previous = std::shared_ptr<TWorkbook>(std::move(report->Workbook));
  report->Workbook = std::move(read.Workbook);
  return true;
}

}  // namespace ulvek
