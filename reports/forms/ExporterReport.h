#pragma once
// What the export button changes of the engine's report. A unit of its own,
// so that the button's code does not depend on the workbook's headers.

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
