// Reading and writing a 100,000-cell workbook (10,000 rows by 10 columns,
// half texts, half numbers, a few formats) made by python3-xlsxwriter, with
// python3-openpyxl's load_workbook and save of the same file timed in the
// same run as the baseline, and the memory the loaded model takes per cell.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "reports/workbook/Xlsx.h"

using namespace ulvek;

namespace {

QByteArray& Bytes() {
  static QByteArray b;
  return b;
}

bool RunPython(const QStringList& args, QByteArray* out) {
  QProcess p;
  p.start(QStringLiteral(ULVEK_BENCH_PYTHON3), args);
  if (!p.waitForStarted(10000) || !p.waitForFinished(600000)) return false;
  if (out) *out = p.readAllStandardOutput();
  const QByteArray err = p.readAllStandardError();
  if (p.exitCode() != 0) std::fprintf(stderr, "%s", err.constData());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

long RssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_ReadXlsx(benchmark::State& state) {
  for (auto _ : state) {
    TXlsxReadResult r = ReadXlsx(Bytes());
    if (!r.Workbook) state.SkipWithError(r.Error.toStdString().c_str());
    benchmark::DoNotOptimize(r.Workbook);
  }
  state.counters["cells"] = 100000;
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_WriteXlsx(benchmark::State& state) {
  TXlsxReadResult r = ReadXlsx(Bytes());
  if (!r.Workbook) {
    state.SkipWithError(r.Error.toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    QByteArray out = WriteXlsx(*r.Workbook);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  const QString file = dir.filePath("bench.xlsx");
  const QString script = QStringLiteral(ULVEK_SOURCE_DIR "/bench/xlsx_bench.py");
  if (!RunPython({script, "make", file}, nullptr)) {
    std::fprintf(stderr, "xlsx_bench: the workbook could not be made (python3-xlsxwriter for %s)\n",
                 ULVEK_BENCH_PYTHON3);
    return 1;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return 1;
  Bytes() = f.readAll();
  std::printf("workbook: %lld bytes, 100000 cells\n", (long long)Bytes().size());

  // Memory of the loaded model.
  {
    malloc_trim(0);
    const long before = RssKb();
    TXlsxReadResult r = ReadXlsx(Bytes());
    malloc_trim(0);  // what the reading took and gave back does not count
    const long after = RssKb();
    if (r.Workbook)
      std::printf("model memory: about %.0f bytes per cell (resident set grew by %ld KiB)\n",
                  (after - before) * 1024.0 / 100000, after - before);
  }

  QByteArray times;
  if (RunPython({script, "time", file}, &times)) std::printf("openpyxl baseline:\n%s", times.constData());
  else std::printf("openpyxl baseline: missing (python3-openpyxl is not installed for %s)\n", ULVEK_BENCH_PYTHON3);
  std::fflush(stdout);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
