#pragma once
// The main of the benchmarks that build widgets: an offscreen application
// around Google Benchmark's run.

#include <benchmark/benchmark.h>

#include <QApplication>

namespace ulvek::bench {

inline int RunOffscreenBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace ulvek::bench
