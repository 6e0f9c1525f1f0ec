// The preview window opened offscreen over a 100-page report until its
// first page is painted (BM_OpenPreviewWindow), beside the renderer drawing
// that page alone (BM_RenderFirstPageBaseline) in the same run. The
// thumbnails of pages out of view are not drawn: the counter
// "thumbnails" reports how many were.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <memory>

#include "reports/engine/ReportPreview.h"
#include "reports/forms/PagePreviewer.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/PreviewThumbnails.h"
#include "reports/render/FontSubstitution.h"
#include "reports/render/RenderPage.h"
#include "reports/workbook/NumberFormat.h"
#include "reports/workbook/Workbook.h"

namespace {

using namespace ulvek;

// One sheet of 100 A4 pages: a header row, then rows of three columns
// with borders.
std::unique_ptr<TReportPreview> HundredPageReport() {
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
  body.NumberFormat = NumberFormatFromCode("#,##0.00");
  const int number = wb->AddFormat(body);
  s.PageSetup.PaperSize = 9;
  s.HeaderFooter.DefaultFooter = QStringLiteral("&CPage &P of &N");
  int row = 1;
  for (; TWorkbookPages(*wb, TPageScope::ActiveSheet).PageCount() < 100;) {
    for (int i = 0; i < 200; ++i, ++row) {
      s.SetValue(row, 1, TCellValue::FromText(QStringLiteral("Row %1").arg(row)), text);
      s.SetValue(row, 2, TCellValue::FromNumber(row * 1000.5), number);
      s.SetValue(row, 3, TCellValue::FromText(QStringLiteral("Item %1").arg(row)), text);
    }
  }
  p->Workbook = std::move(wb);
  return p;
}

TReportPreview& Report() {
  static std::unique_ptr<TReportPreview> report = HundredPageReport();
  return *report;
}

void BM_OpenPreviewWindow(benchmark::State& state) {
  TReportPreview& report = Report();
  int thumbnails = 0, pages = 0;
  for (auto _ : state) {
    TPreviewForm form(nullptr, &report);
    form.resize(1100, 760);
    form.show();
    // until the page view has drawn its first page
    while (form.MainPreview->RenderCount() == 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.PauseTiming();
    QApplication::processEvents();
    thumbnails = form.Thumbs->RenderedCount();
    pages = form.Thumbs->PageCount();
    form.hide();
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["thumbnails"] = thumbnails;
}
BENCHMARK(BM_OpenPreviewWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RenderFirstPageBaseline(benchmark::State& state) {
  TReportPreview& report = Report();
  for (auto _ : state) {
    // the page at the zoom the window opens with (its width fitted)
    QImage image = RenderPage(*report.Workbook, TPageScope::AllVisibleSheets, 0, 1.0);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_RenderFirstPageBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const TFontRegistration& fonts = RegisterReportFonts();
  for (const QString& file : fonts.Missing) std::fprintf(stderr, "report font missing: %s\n", qPrintable(file));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
