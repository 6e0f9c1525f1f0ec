#pragma once
// A whole template run: the template workbook filled in place from the
// values, tables, user functions and formats of a report object.
//
//   TWorkbook& wb = ...;                    // the template, e.g. from ReadXlsx
//   TTemplateReport report(&wb);            // one report object per run
//   report.AddTable("record", table);       // tables, values, functions ...
//   report.SetValue("Title", "Substances");
//   RunTemplate(report);                    // throws ETemplateError
//   WriteXlsx(wb, ...);
//
// Steps: the config sheet is read; every other sheet, in order, gets its
// name evaluated, its bands filled (BandFill.h), its headers and footers
// evaluated, its marked rows and columns fitted and its page breaks
// limited; sheets whose name starts with "." are left as they are and lose
// the dot; the config sheet and the sheets marked <#delete sheet> are
// removed, <#sheet visible> is applied, and every formula is recalculated.
// BeforeRun and AfterRun are raised around all of it.
//
// A template error stops the run with an ETemplateError whose message reads
// "<sheet>!<cell>: <what>" ("<sheet>!picture "<name>"", "<sheet>!header").
// The workbook is then half filled: the caller discards it (and builds its
// error workbook). With the config switch <#ErrorsInResultFile>, name, type
// and syntax errors of single cells are written into those cells
// ("Error: <what>") and the run goes on.

#include <functional>

#include "reports/template/BandFill.h"
#include "reports/template/TemplateReport.h"

namespace ulvek {

class TTextMeasurer;

struct TTemplateRunOptions {
  // Measures texts for autofit; nullptr: the report fonts through Qt when a
  // GUI application exists, else an estimate of 7 pixels a character.
  const TTextMeasurer* Measurer = nullptr;
  bool HtmlMode = false;  // every text cell is HTML unless it holds <#HTML(false)>
  // The two events of a run (progress 30 and 45 of 100 in the list reports).
  std::function<void()> BeforeRun, AfterRun;
};

// Fills report.Workbook() in place.
void RunTemplate(TTemplateReport& report, const TTemplateRunOptions& options = {});

// The same for a caller that only hands tables and values: a report object
// is made for the run. (Report kinds that need the user functions of the
// program register them on a TTemplateReport and call RunTemplate.)
struct TTemplateData {
  std::map<QString, std::shared_ptr<const TDataTable>> Tables;
  std::map<QString, TTemplateValue> Values;
};
void FillTemplate(TWorkbook& workbook, const TTemplateData& data, const TTemplateRunOptions& options = {});

// A sheet name made valid: forbidden characters ( \ / * [ ] : ? ) become
// "_", at most 31 characters, no apostrophe at either end, never empty.
QString ValidSheetName(const QString& name);

}  // namespace ulvek
