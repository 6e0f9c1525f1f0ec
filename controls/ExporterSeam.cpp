#include "controls/ExporterSeam.h"
#include "platform/Seams.h"

namespace ulvek {
namespace {
TExporterFactory& Factory() {
  static TExporterFactory factory;
  return factory;
}
}  // namespace

void SetExporterFactory(TExporterFactory factory) {
  NoteSeam("ExporterFactory", bool(factory));
  Factory() = std::move(factory);
}

std::unique_ptr<IExporter> CreateExporter(QWidget* owner, const TExporterSetup& setup) {
  if (!Factory()) return nullptr;
  return Factory()(owner, setup);
}

}  // namespace ulvek
