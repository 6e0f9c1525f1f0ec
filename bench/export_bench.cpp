// The outputs of a filled 1,000-row, 8-column list report (about 23 A4
// pages), each beside a baseline measured in the same run:
// - PDF with outline and watermark, in pages per second, beside the same
//   cell texts and grid lines drawn with bare QPainter calls into QPdfWriter;
// - HTML with the clean-up, in MB of finished HTML per second, beside the
//   same cell texts written as a bare <table> with a string builder;
// - eight PDF exports in eight threads at once, beside one thread.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <thread>

#include "bench/ListReportWorkbook.h"
#include "reports/export/HtmlConversion.h"
#include "reports/export/HtmlExporter.h"
#include "reports/export/PdfExport.h"
#include "bench/ReportBenchStart.h"
#include "reports/render/FontSubstitution.h"
#include "reports/render/RenderPage.h"

using namespace ulvek;

namespace {

constexpr int kRows = bench::kListRows, kCols = bench::kListCols;

const QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

QString Watermark() {
  static const QString file = [] {
    const QString f = Folder().filePath("watermark.png");
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30, 60));
    image.save(f);
    return f;
  }();
  return file;
}

TWorkbook& ListWorkbook() { return bench::ListReportWorkbook(); }

std::vector<QString> CellTexts() {
  const TWorksheet& s = *ListWorkbook().Sheet(0);
  std::vector<QString> texts;
  for (int r = 1; r <= kRows + 1; ++r)
    for (int c = 1; c <= kCols; ++c) texts.push_back(DisplayText(s, r, c, {}));
  return texts;
}

int ExportPdf(const QString& file) {
  TPdfExport pdf(ListWorkbook());
  pdf.OnPage = WatermarkPageEvent(Watermark());
  int pages = 0;
  pdf.OnProgress = [&](int, int count) { pages = count; };
  pdf.Export(file, TPageScope::AllVisibleSheets);
  return pages;
}

void BM_PdfListReport(benchmark::State& state) {
  const QString file = Folder().filePath("list.pdf");
  int pages = 0;
  for (auto _ : state) pages = ExportPdf(file);
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PdfListReport)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// The baseline: texts at fixed places and grid lines into QPdfWriter, no
// layout, no formats, no outline, no watermark.
void BM_BarePdfBaseline(benchmark::State& state) {
  const std::vector<QString> texts = CellTexts();
  const int rowsPerPage = 46, pages = (kRows + 1 + rowsPerPage - 1) / rowsPerPage;
  const QString file = Folder().filePath("bare.pdf");
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    const double scale = writer.resolution() / 96.0;
    p.scale(scale, scale);
    p.setFont(ReportFont("Calibri", 11, false, false, 96));
    for (int page = 0; page < pages; ++page) {
      if (page > 0) writer.newPage();
      for (int i = 0; i < rowsPerPage; ++i) {
        const int r = page * rowsPerPage + i;
        if (r > kRows) break;
        const double y = 72 + i * 20;
        p.drawLine(QPointF(67, y), QPointF(67 + kCols * 80, y));
        for (int c = 0; c < kCols; ++c) {
          p.drawLine(QPointF(67 + c * 80, y), QPointF(67 + c * 80, y + 20));
          p.drawText(QPointF(69 + c * 80, y + 16), texts[size_t(r * kCols + c)]);
        }
      }
    }
    p.end();
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
  }
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePdfBaseline)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_HtmlListReport(benchmark::State& state) {
  TPreviewOptions options;
  options.OutputFile = Folder().filePath("list.html");
  options.Title = QStringLiteral("List");
  qint64 bytes = 0;
  for (auto _ : state) {
    THTMLExporter(ListWorkbook(), options).Export();
    bytes = QFile(options.OutputFile).size();
  }
  state.counters["KB"] = double(bytes) / 1024;
  state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HtmlListReport)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// The baseline: the same texts, escaped, as a bare <table> built in a string.
void BM_BareHtmlTableBaseline(benchmark::State& state) {
  const std::vector<QString> texts = CellTexts();
  const QString file = Folder().filePath("bare.html");
  qint64 bytes = 0;
  for (auto _ : state) {
    QString html = QStringLiteral("<html><body><table>");
    for (int r = 0; r <= kRows; ++r) {
      html += QStringLiteral("<tr>");
      for (int c = 0; c < kCols; ++c)
        html +=
            QStringLiteral("<td>") + THtmlConversion::Escape(texts[size_t(r * kCols + c)]) + QStringLiteral("</td>");
      html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    const QByteArray utf8 = html.toUtf8();
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(utf8);
    bytes = utf8.size();
  }
  state.counters["KB"] = double(bytes) / 1024;
  state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareHtmlTableBaseline)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// Eight PDF exports of the same workbook in eight threads at once.
void BM_PdfEightThreads(benchmark::State& state) {
  const int threads = int(state.range(0));
  int pages = 0;
  for (auto _ : state) {
    std::vector<std::thread> running;
    std::vector<int> counts(size_t(threads), 0);
    for (int i = 0; i < threads; ++i)
      running.emplace_back(
          [i, &counts] { counts[size_t(i)] = ExportPdf(Folder().filePath(QStringLiteral("thread%1.pdf").arg(i))); });
    for (auto& t : running) t.join();
    pages = 0;
    for (int c : counts) pages += c;
  }
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PdfEightThreads)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const auto app = ulvek::bench::StartReportBench(argc, argv);
  ListWorkbook();
  Watermark();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
