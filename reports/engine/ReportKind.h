#pragma once
// The frame every report kind follows: progress, data, titles, template,
// page, data handed over, the run, and the end that always comes (progress
// 100 and the placeholder sheet deleted). Nothing to report and a missing
// template each give the error workbook, logged and shown once.
//
//   TReportKind kind;
//   kind.ReportName = "CreateGHSHPPreview";
//   kind.TemplateName = "ghshp_report.xlsx";
//   kind.SelectData = [&](TReportPreview& p) { return !rows.empty(); };
//   kind.SetTitles = [&](TReportPreview& p) { p.Title = ...; p.SheetNames = {p.Title}; };
//   kind.HandData = [&](TReportPreview& p) { p.AddRecord(...); };
//   RunReportKind(preview, kind);

#include <QString>
#include <functional>

#include "reports/engine/ReportPreview.h"

namespace ulvek {

// The message of a report without data.
inline constexpr const char* kNoDataMessage = "Nenalezena data";

struct TReportKind {
  QString ReportName;    // in error reports: the report method's name
  QString TemplateName;  // "<name>_report.xlsx", "report.xlsx", ...
  // The message naming a missing template; empty: the list reports' text
  // and the template name.
  QString MissingTemplateMessage;
  // Step 1 after the start progress: logo layout, extra translations.
  std::function<void(TReportPreview&)> Prepare;
  // Step 2: selects the data; false when there is nothing to report.
  std::function<bool(TReportPreview&)> SelectData;
  // Step 3: Title, Subtitle, SheetNames, Outputs.
  std::function<void(TReportPreview&)> SetTitles;
  // Step 5 after the template is open: header and footer (none: the
  // preview's ComposePage with its defaults).
  std::function<void(TReportPreview&)> ComposePage;
  // Step 6: values, pictures, records, tables and user functions; the
  // records go to the run as table "Record" afterwards.
  std::function<void(TReportPreview&)> HandData;
};

// Runs a report kind on a preview; the sheet of the run is made active.
void RunReportKind(TReportPreview& preview, const TReportKind& kind);

// The list reports' message for a missing template (the stored text).
QString MissingTemplateMessage(const QString& templateName);

}  // namespace ulvek
