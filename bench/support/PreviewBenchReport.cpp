/*
 * Fills a bordered three-column sheet until it is long enough for a preview benchmark, hands it
 * over inside a report preview, and draws such a report's first page as an image.
 */
#include "bench/support/PreviewBenchReport.h"

#include <QDir>

#include "reports/engine/ReportPreview.h"
#include "reports/render/RenderPage.h"
#include "reports/workbook/NumberFormat.h"
#include "reports/workbook/Workbook.h"

namespace ulvek::bench {

std::unique_ptr<TPreview> HundredPageReport() {
  auto p = std::make_unique<TReportPreview>(nullptr, QString(), nullptr, true, QString(), nullptr, "CZ");
  p->Title = QStringLiteral("Seznam");
  p->OutputFolder = QDir::tempPath() + "/";
  p->OutputFileName = QStringLiteral("bench");
  auto wb = std::make_unique<TWorkbook>();
  TWorksheet& s = *wb->Sheet(0);
  TCellFormat body = wb->DefaultFormat();
  for (auto* b : {&body.Border.Left, &body.Border.Right, &body.Border.Top, &body.Border.Bottom})
    b->Style = TBorderStyle::Thin;
  const int text = wb->AddFormat(body);
  // Set after the text format is added, so only the number column gets it: row 3 holds 3001.5,
  // shown as 3,001.50.
  body.NumberFormat = NumberFormatFromCode("#,##0.00");
  const int number = wb->AddFormat(body);
  s.PageSetup.PaperSize = 9;
  s.HeaderFooter.DefaultFooter = QStringLiteral("&CPage &P of &N");
  // Pages are counted anew only between batches of 200 rows, so the sheet ends on a multiple of
  // 200 rows with at least 100 pages.
  for (int row = 1; TWorkbookPages(*wb, TPageScope::ActiveSheet).PageCount() < 100;) {
    for (int i = 0; i < 200; ++i, ++row) {
      s.SetValue(row, 1, TCellValue::FromText(QStringLiteral("Row %1").arg(row)), text);
      s.SetValue(row, 2, TCellValue::FromNumber(row * 1000.5), number);
      s.SetValue(row, 3, TCellValue::FromText(QStringLiteral("Item %1").arg(row)), text);
    }
  }
  p->Workbook = std::move(wb);
  return p;
}

// The report must already hold its workbook; page indexes start at 0.
QImage RenderFirstPage(TPreview& report, double zoom) {
  return RenderPage(*report.GetWorkbook(), TPageScope::AllVisibleSheets, 0, zoom);
}

}  // namespace ulvek::bench
