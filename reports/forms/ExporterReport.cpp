/*
 * Reaches the few fields of an engine report that the export button needs, and passes over other
 * previews.
 */
#include "reports/forms/ExporterReport.h"

#include "reports/engine/ReportPreview.h"

namespace ulvek {

namespace {
// The cast also gives null for a null preview, so callers such as TExporter::SetTitle need no
// check.
TReportPreview* EngineReport(TPreview* preview) { return dynamic_cast<TReportPreview*>(preview); }
}  // namespace

void SetEngineReportOutputs(TPreview* preview, uint32_t outputs) {
  if (TReportPreview* report = EngineReport(preview)) report->Outputs = outputs;
}

void SetEngineReportFileName(TPreview* preview, const QString& name) {
  if (TReportPreview* report = EngineReport(preview)) report->OutputFileName = name;
}

TMessageTargetPtr EngineReportProgressWindow(TPreview* preview) {
  TReportPreview* report = EngineReport(preview);
  return report ? report->ProgressWindow : nullptr;
}

}  // namespace ulvek
