// The preview window opened offscreen over a 100-page report until its
// first page is painted (BM_OpenPreviewWindow), beside the renderer drawing
// that page alone, at the zoom the window shows it with (BM_RenderFirstPageBaseline),
// in the same run. The window cuts the pages and draws that page on its
// render thread while it builds and shows itself: the counter "drawn_ahead"
// is 1 when the first paint showed that image (0 would mean it drew the
// page again itself). The thumbnails of pages out of view are not drawn:
// the counter "thumbnails" reports how many were once the window had settled.
//
// The window's backing store and the page image are of nearly one size;
// glibc's moving mmap threshold then decides per run whether they come
// from fresh pages each time, which on a machine with dear page faults
// (virtual machines) makes whole runs several times slower. For steady
// figures run with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>

#include "bench/support/PreviewBenchReport.h"
#include "reports/forms/PagePreviewer.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/PreviewThumbnails.h"
#include "reports/render/FontSubstitution.h"

namespace {

using namespace ulvek;

constexpr int kWidth = 1100, kHeight = 760;

TPreview& Report() {
  static std::unique_ptr<TPreview> report = bench::HundredPageReport();
  return *report;
}

std::unique_ptr<TPreviewForm> OpenUntilPainted() {
  auto form = std::make_unique<TPreviewForm>(nullptr, &Report());
  form->resize(kWidth, kHeight);
  form->show();
  while (form->MainPreview->RenderCount() == 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return form;
}

// The zoom the window opens with (the page's width fitted to the view).
double WindowZoom() {
  static const double zoom = [] {
    std::unique_ptr<TPreviewForm> form = OpenUntilPainted();
    return form->MainPreview->Zoom();
  }();
  return zoom;
}

void BM_OpenPreviewWindow(benchmark::State& state) {
  int thumbnails = 0, pages = 0, drawnAhead = 0;
  for (auto _ : state) {
    std::unique_ptr<TPreviewForm> form = OpenUntilPainted();
    state.PauseTiming();
    drawnAhead = form->MainPreview->Document()->PagesDrawnAhead();
    // the thumbnails in view are drawn once the window settles (they start
    // a frame after the page)
    QElapsedTimer settling;
    settling.start();
    while (form->Thumbs->RenderingHeld() && settling.elapsed() < 500)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    thumbnails = form->Thumbs->RenderedCount();
    pages = form->Thumbs->PageCount();
    form.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["thumbnails"] = thumbnails;
  state.counters["drawn_ahead"] = drawnAhead;
  state.counters["zoom"] = WindowZoom();
}
BENCHMARK(BM_OpenPreviewWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RenderFirstPageBaseline(benchmark::State& state) {
  const double zoom = WindowZoom();
  for (auto _ : state) {
    QImage image = bench::RenderFirstPage(Report(), zoom);
    benchmark::DoNotOptimize(image);
  }
  state.counters["zoom"] = zoom;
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
