#pragma once
// What the preview window reads and changes of the engine's report and its
// workbook. Kept apart from the window's own unit so that the window's code
// does not depend on the workbook's headers.

#include <QString>
#include <cstdint>
#include <memory>

namespace ulvek {

class TPreview;
class TWorkbook;

// The engine's report settings the window starts from (defaults for a
// preview that is not the engine's).
struct TPreviewReportInfo {
  bool IsEngineReport = false;
  QString OutputFolder;
  QString OutputFileName;
  uint32_t Outputs = 103;
  bool LogoEnabled = false;
  bool HasLogo = false;
  bool UseWatermark = false;
  QString PageText, OfText;
  int ExportMode = 1;
  int32_t ExportValue = 120;
};
TPreviewReportInfo ReadReportInfo(TPreview* preview);

// The engine's logo and watermark switches (nothing for other previews).
void ShowReportLogo(TPreview* preview, bool show);
void SetReportWatermark(TPreview* preview, bool use);

int WorkbookSheetCount(const TWorkbook* workbook);
QString WorkbookSheetName(const TWorkbook* workbook, int index);  // 0-based
int WorkbookActiveSheet(const TWorkbook* workbook);
void SetWorkbookActiveSheet(TWorkbook* workbook, int index);

// Reads a saved copy into the engine's report in place of its workbook;
// false with the reason when the file cannot be read (the report keeps its
// workbook). The replaced workbook comes back in previous.
bool ReloadReportWorkbook(TPreview* preview, const QString& fileName, QString& error,
                          std::shared_ptr<TWorkbook>& previous);

}  // namespace ulvek
