// The preview window opened offscreen over a 100-page report until its
// first page is painted (BM_OpenPreviewWindow), beside the renderer drawing
// that page alone (BM_RenderFirstPageBaseline) in the same run. The
// thumbnails of pages out of view are not drawn: the counter
// "thumbnails" reports how many were.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <memory>

#include "bench/support/PreviewBenchReport.h"
#include "reports/forms/PagePreviewer.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/PreviewThumbnails.h"
#include "reports/render/FontSubstitution.h"

namespace {

using namespace ulvek;

TPreview& Report() {
  static std::unique_ptr<TPreview> report = bench::HundredPageReport();
  return *report;
}

void BM_OpenPreviewWindow(benchmark::State& state) {
  TPreview& report = Report();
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
  TPreview& report = Report();
  for (auto _ : state) {
    // the page at the zoom the window opens with (its width fitted)
    QImage image = bench::RenderFirstPage(report);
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
