/*
 * Wraps a ready-made workbook in an engine report and reads an export's results back from it, with
 * callers handling only the base type TPreview.
 */
#include "tests/reportforms/ExporterReports.h"

#include "reports/engine/ReportPreview.h"
#include "tests/export/ExportTestSupport.h"

namespace ulvek::test {

std::unique_ptr<TPreview> ThreeSheetEngineReport(TAllData* all, const QString& title, const QString& folder,
                                                 TMessageTargetPtr progressWindow) {
  auto p = std::make_unique<TReportPreview>(nullptr, QString(), nullptr, true, QString(), std::move(progressWindow),
                                            "CZ", all);
  // Put in directly, so no report has to be run to fill it.
  p->Workbook = ThreeSheetReport();
  p->Title = title;
  p->OutputFolder = folder;
  return p;
}

uint32_t EngineReportOutputs(TPreview& preview) {
  // A preview of another kind gives 0, the same as a report without outputs.
  auto* report = dynamic_cast<TReportPreview*>(&preview);
  return report ? report->Outputs : 0;
}

QString EngineReportFileName(TPreview& preview) {
  auto* report = dynamic_cast<TReportPreview*>(&preview);
  return report ? report->OutputFileName : QString();
}

int WorkbookSheets(const TWorkbook& workbook) { return workbook.SheetCount(); }

}  // namespace ulvek::test
