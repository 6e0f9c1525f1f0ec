/*
 * Runs a report kind by calling its optional steps in a fixed order on one preview. Data is
 * selected before the template is loaded, so an empty selection never opens the kind's template.
 * Both failures go to ReportError and still reach the closing progress and clean-up.
 */
#include "reports/engine/ReportKind.h"

#include "data/base/ThreadMessages.h"

namespace ulvek {

QString MissingTemplateMessage(const QString& templateName) {
  // the stored text holds replacement characters where its accents were
  return QString::fromUtf8(
             "Nelze nahr\xEF\xBF\xBDt \xEF\xBF\xBD"
             "ablonu ") +
         templateName;
}

void RunReportKind(TReportPreview& p, const TReportKind& kind) {
  p.ReportProgress({}, pkStarted, 100, 1);
  if (kind.Prepare) kind.Prepare(p);
  if (kind.SelectData && !kind.SelectData(p)) {
    p.ReportError(QString::fromUtf8(kNoDataMessage), kind.ReportName, true);
  } else {
    if (kind.SetTitles) kind.SetTitles(p);
    p.LoadTemplate(kind.TemplateName);
    if (p.TemplateName.isEmpty()) {
      p.ReportError(kind.MissingTemplateMessage.isEmpty() ? MissingTemplateMessage(kind.TemplateName)
                                                          : kind.MissingTemplateMessage,
                    kind.ReportName, true);
    } else {
      p.OpenTemplate();
      if (kind.ComposePage) kind.ComposePage(p);
      else p.ComposePage();
      if (kind.HandData) kind.HandData(p);
      p.HandRecords();
      // RunReport answers a sheet count, so 3 sheets give index 2; after a template error it
      // answers 1, giving index 0.
      p.Workbook->ActiveSheet = p.RunReport(kind.ReportName) - 1;
    }
  }
  p.ReportProgress({}, pkFinished, 100, 100);
  p.DeleteEmptySheet();
}

}  // namespace ulvek
