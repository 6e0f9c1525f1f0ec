// Drawing a filled 1,000-row list report (8 columns with borders, a header
// row repeated as print title, about 22 A4 pages) into QImage pages at 96
// DPI: pagination and drawing together. Baseline in the same run: the same
// cell texts and grid lines drawn with bare QPainter calls (no layout, no
// formats) on images of the same size. Also: pagination alone of a
// 100,000-row sheet.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench/ListReportWorkbook.h"
#include "bench/ReportBenchStart.h"
#include "reports/render/FontSubstitution.h"
#include "reports/render/RenderPage.h"

using namespace ulvek;

namespace {

constexpr int kRows = bench::kListRows, kCols = bench::kListCols;

TWorkbook& ListWorkbook() { return bench::ListReportWorkbook(); }

void BM_RenderListReport(benchmark::State& state) {
  TWorkbook& wb = ListWorkbook();
  int pages = 0;
  for (auto _ : state) {
    TWorkbookPages doc(wb, TPageScope::ActiveSheet);
    pages = doc.PageCount();
    for (int i = 0; i < pages; ++i) benchmark::DoNotOptimize(RenderPage(doc, i, 1.0));
  }
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderListReport)->Unit(benchmark::kMillisecond)->MinTime(3);

// The baseline: texts at fixed places and grid lines, no layout and no formats.
void BM_BareQPainterBaseline(benchmark::State& state) {
  TWorkbook& wb = ListWorkbook();
  const TWorksheet& s = *wb.Sheet(0);
  std::vector<QString> texts;
  for (int r = 1; r <= kRows + 1; ++r)
    for (int c = 1; c <= kCols; ++c) texts.push_back(DisplayText(s, r, c, {}));
  const QFont font = ReportFont("Calibri", 11, false, false, 72);
  const int rowsPerPage = 48, pages = (kRows + 1 + rowsPerPage - 1) / rowsPerPage;
  for (auto _ : state) {
    for (int page = 0; page < pages; ++page) {
      QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      p.setFont(font);
      for (int i = 0; i < rowsPerPage; ++i) {
        const int r = page * rowsPerPage + i;
        if (r > kRows) break;
        const double y = 72 + i * 20;
        p.drawLine(QPointF(67, y), QPointF(67 + kCols * 64, y));
        for (int c = 0; c < kCols; ++c) {
          p.drawLine(QPointF(67 + c * 64, y), QPointF(67 + c * 64, y + 20));
          p.drawText(QPointF(69 + c * 64, y + 16), texts[size_t(r * kCols + c)]);
        }
      }
      p.end();
      benchmark::DoNotOptimize(image);
    }
  }
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareQPainterBaseline)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_Paginate100kRows(benchmark::State& state) {
  TWorkbook wb;
  TWorksheet& s = *wb.Sheet(0);
  for (int r = 1; r <= 100000; ++r)
    for (int c = 1; c <= kCols; ++c) s.SetNumber(r, c, r + c);
  wb.SetPrintTitles(0, 1, 1);
  TQtTextMeasurer measurer;
  for (auto _ : state) {
    const TSheetPages pages = TPaginator(wb, measurer).Paginate(0);
    benchmark::DoNotOptimize(pages.RowBands.data());
    state.counters["pages"] = pages.PageCount();
  }
}
BENCHMARK(BM_Paginate100kRows)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  const auto app = ulvek::bench::StartReportBench(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
