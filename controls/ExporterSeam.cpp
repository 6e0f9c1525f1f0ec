/*
 * Passes each controller request to the factory that TSeam returns; TNull logs the seam name and
 * yields null, so callers must test the result.
 */
#include "controls/ExporterSeam.h"

#include "data/base/SeamLog.h"

namespace ulvek {

std::unique_ptr<IExporter> IExporterFactory::TNull::CreateExporter(QWidget*, const TExporterSetup&) {
  LogSeamNotConnected(kSeamName);
  return nullptr;
}

std::unique_ptr<IExporter> CreateExporter(QWidget* owner, const TExporterSetup& setup) {
  return TSeam<IExporterFactory>::Get()->CreateExporter(owner, setup);
}

}  // namespace ulvek
