#pragma once
// What the export button changes of the engine's report. A unit of its own:
// the workbook's cell format and the toolkit's panels each have a type of
// the same name, so no unit includes both.

#include <QString>
#include <cstdint>

#include "platform/Messages.h"

namespace ulvek {

class TPreview;

// The outputs the preview window offers (nothing for other previews).
void SetEngineReportOutputs(TPreview* preview, uint32_t outputs);
// The report's output file name (nothing for other previews).
void SetEngineReportFileName(TPreview* preview, const QString& name);
// The report's progress window; none for other previews.
TMessageTargetPtr EngineReportProgressWindow(TPreview* preview);

}  // namespace ulvek
