// One report through the report engine: the stand-in server's list template
// over 1,000 rows of 8 columns, read from a local file, with the page header
// and footer, the run, the sheet copy into the output and the placeholder
// sheet deleted; then the output as PDF. Baselines in the same run: the
// template language's bare run of the same template and rows, and the PDF
// export of its result (the outputs' direct export with no options). Then eight such reports built and exported to PDF
// in eight threads against one thread.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <thread>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/text/TextContext.h"
#include "reports/ReportUserFunctions.h"
#include "reports/engine/ReportPreview.h"
#include "reports/export/SyncExport.h"
#include "bench/ReportBenchStart.h"
#include "reports/render/FontSubstitution.h"
#include "reports/template/TemplateRun.h"
#include "reports/workbook/Xlsx.h"

using namespace ulvek;

namespace {

constexpr int kRows = 1000, kCols = 8;

struct TBenchData {
  tState State;
  std::unique_ptr<TAllData> All;
  std::shared_ptr<TDataTable> Header, Records, Sum;
  std::vector<TColumnRecord> Rows;
};

TBenchData& Data() {
  static TBenchData* data = [] {
    auto* d = new TBenchData;
    d->State.SetCustomerId("BENCH");
    d->State.TempPath = bench::BenchFolder().path().toStdString() + "/";
    d->All = std::make_unique<TAllData>(nullptr, &d->State);
    TColumnRecord header;
    for (int c = 0; c < kCols; ++c) header.c[size_t(c)] = QStringLiteral("Column %1").arg(c + 1);
    d->Header = ColumnRecordTable({header});
    for (int r = 0; r < kRows; ++r) {
      TColumnRecord row;
      for (int c = 0; c < kCols; ++c)
        row.c[size_t(c)] = c % 2 ? QString::number(r * 3.25 + c) : QStringLiteral("Substance %1-%2").arg(r).arg(c);
      d->Rows.push_back(row);
    }
    d->Records = ColumnRecordTable(d->Rows);
    d->Sum = ColumnRecordTable({});
    return d;
  }();
  return *data;
}

// The values, tables and functions the list reports hand this template.
void HandListData(TTemplateReport& report) {
  TBenchData& d = Data();
  for (int c = 0; c < kCols; ++c) {
    report.SetValue(QStringLiteral("Width%1").arg(c), 12);
    report.SetValue(QStringLiteral("Align%1").arg(c), c % 2 ? 2 : 0);
  }
  report.SetValue(QStringLiteral("ColumnCount"), kCols);
  report.SetValue(QStringLiteral("PageOrientation"), 0);
  report.SetValue(QStringLiteral("Title"), QStringLiteral("Substances"));
  report.AddTable(QStringLiteral("header"), d.Header);
  report.AddTable(QStringLiteral("record"), d.Records);
  report.AddTable(QStringLiteral("sum"), d.Sum);
  TTextContext text = DesktopTextContext();
  RegisterReportFunction(report, QStringLiteral("PctW"), text);
}

// The baseline run: the template read and filled in place.
std::unique_ptr<TWorkbook> BareRun() {
  TXlsxReadResult read = ReadXlsxFile(bench::ListTemplateFile());
  TTemplateReport report(read.Workbook.get());
  TTextContext text = DesktopTextContext();
  RegisterRunFunctions(report, text);
  HandListData(report);
  RunTemplate(report);
  return std::move(read.Workbook);
}

// The same through a preview; false after a report error.
bool PreviewRun(TReportPreview& p) {
  p.Title = QStringLiteral("Substances");
  p.Subtitle = QStringLiteral("1,000 rows");
  p.LoadTemplate(bench::ListTemplateFile());
  if (p.TemplateName.isEmpty()) return false;
  p.OpenTemplate();
  p.ComposePage();
  HandListData(*p.Report);
  p.Workbook->ActiveSheet = p.RunReport(QStringLiteral("PreviewBench")) - 1;
  p.DeleteEmptySheet();
  return !p.HasError;
}

std::unique_ptr<TReportPreview> NewPreview() {
  return std::make_unique<TReportPreview>(nullptr, QString(), nullptr, false, QString(), nullptr, "EN",
                                          Data().All.get());
}

void BM_BareRunBaseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BareRun());
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareRunBaseline)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_PreviewRun(benchmark::State& state) {
  for (auto _ : state) {
    auto p = NewPreview();
    if (!PreviewRun(*p)) state.SkipWithError("the report failed");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PreviewRun)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_BarePdfBaseline(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> wb = BareRun();
  const QString file = bench::BenchFolder().filePath(QStringLiteral("bare.pdf"));
  for (auto _ : state) ExportTo(*wb, file, TPreviewOutput::pfPdf, TPreviewOptions{});
}
BENCHMARK(BM_BarePdfBaseline)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_PreviewExportPdf(benchmark::State& state) {
  auto p = NewPreview();
  PreviewRun(*p);
  const QString file = bench::BenchFolder().filePath(QStringLiteral("preview.pdf"));
  for (auto _ : state) p->ExportTo(file, TPreviewOutput::pfPdf, TPreviewOptions{});
}
BENCHMARK(BM_PreviewExportPdf)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// n reports built and exported to PDF at once, each in its own thread.
void BM_ReportsInThreads(benchmark::State& state) {
  const int threads = int(state.range(0));
  for (auto _ : state) {
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
      running.emplace_back([i] {
        auto p = NewPreview();
        PreviewRun(*p);
        p->ExportTo(bench::BenchFolder().filePath(QStringLiteral("thread%1.pdf").arg(i)), TPreviewOutput::pfPdf, TPreviewOptions{});
      });
    for (auto& t : running) t.join();
  }
  state.counters["reports/s"] = benchmark::Counter(double(threads) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportsInThreads)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const auto app = ulvek::bench::StartReportBench(argc, argv);
  if (!QFile::exists(bench::ListTemplateFile())) {
    std::fprintf(stderr, "missing template %s\n", qPrintable(bench::ListTemplateFile()));
    return 1;
  }
  Data();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
