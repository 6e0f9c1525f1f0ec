#pragma once
// The start every report benchmark shares: an offscreen application and the
// report fonts, with a note for each font file that is missing (the figures
// then measure the fallback fonts).

#include <QGuiApplication>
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

}  // namespace ulvek::bench
