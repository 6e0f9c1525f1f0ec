#pragma once
// The start every report benchmark shares: an offscreen application and the
// report fonts, with a note for each font file that is missing (the figures
// then measure the fallback fonts).

#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "reports/render/FontSubstitution.h"

namespace ulvek::bench {

inline std::unique_ptr<QGuiApplication> StartReportBench(int& argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  const TFontRegistration& fonts = RegisterReportFonts();
  for (const QString& file : fonts.Missing) std::fprintf(stderr, "report font missing: %s\n", qPrintable(file));
  return app;
}

// A folder of the run's own for what the benchmarks write.
inline QTemporaryDir& BenchFolder() {
  static QTemporaryDir dir;
  return dir;
}

#ifdef ULVEK_SOURCE_DIR
// The stand-in server's list template, read from the sources.
inline const QString& ListTemplateFile() {
  static const QString file = QStringLiteral(ULVEK_SOURCE_DIR "/tests/peer/templates/report.xlsx");
  return file;
}
#endif

}  // namespace ulvek::bench
