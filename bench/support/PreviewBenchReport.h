#pragma once
// The report of the preview window benchmark, made in a unit of its own
// that keeps the workbook's headers out of the benchmark's widget code.

#include <QImage>
#include <memory>

#include "server/ReportEngine.h"

namespace ulvek::bench {

// One sheet of 100 A4 pages of three bordered columns.
std::unique_ptr<TPreview> HundredPageReport();
// Its first page drawn alone at a zoom (1 = 96 pixels per inch).
QImage RenderFirstPage(TPreview& report, double zoom);

}  // namespace ulvek::bench
