#pragma once
// The engine's reports of the export button tests, made in a unit of their
// own that keeps the workbook's headers out of the tests' widget code.

#include <QString>
#include <memory>

#include "platform/Messages.h"
#include "server/ReportEngine.h"

namespace ulvek {
class TAllData;
}

namespace ulvek::test {

// The three-sheet report of the output tests (five pages) as the engine's
// report, with its title, output folder and progress window.
std::unique_ptr<TPreview> ThreeSheetEngineReport(TAllData* all, const QString& title, const QString& folder,
                                                 TMessageTargetPtr progressWindow);
uint32_t EngineReportOutputs(TPreview& preview);
QString EngineReportFileName(TPreview& preview);
int WorkbookSheets(const TWorkbook& workbook);

}  // namespace ulvek::test
