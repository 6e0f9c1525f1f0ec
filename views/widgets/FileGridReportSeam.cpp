/*
 * Stands in for the report dialog when none is connected: it logs the call, tells the user and
 * returns false, leaving the preview unfilled.
 */
#include "views/widgets/FileGridReportSeam.h"

#include "controls/UlvekDialog.h"
#include "data/base/SeamLog.h"
#include "views/widgets/FileGrid.h"

namespace ulvek {

bool IFileGridReports::TNull::RunFilterReport(TFileGrid* grid, const QString&, const RawUTF8&, TPreview&) {
  LogSeamNotConnected(kSeamName);
  ShowMessageText(QStringLiteral("The report of a filtered register file is not available in this build."), {}, {},
                  dkInformation, grid);
  return false;
}

}  // namespace ulvek
