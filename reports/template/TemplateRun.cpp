/*
 * Runs a template workbook in place: the config is read first, then the sheets are filled one
 * after another, and only then are sheets deleted, renamed, shown or hidden. Each sheet gets a
 * plan that carries its pointer, its new name and the requests raised while it was evaluated from
 * the filling loop to the closing loops. The values, tables and config come from the report
 * object, which also evaluates sheet names that hold tags. Formulas are recalculated last, once
 * the sheets have their final names.
 */
#include "reports/template/TemplateRun.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include "reports/render/QtTextMeasurer.h"
#include "reports/template/TemplateError.h"
#include "reports/workbook/FormulaEvaluator.h"

namespace ulvek {

namespace {

// The top-left cell of a drawing anchor, from its XML.
QString AnchorCell(const QByteArray& xml) {
  // The optional prefix group accepts both "<xdr:col>" and "<col>".
  static const QRegularExpression col(QStringLiteral("<(?:\\w+:)?col>(\\d+)</")),
      row(QStringLiteral("<(?:\\w+:)?row>(\\d+)</"));
  const QString text = QString::fromUtf8(xml);
  const auto c = col.match(text), r = row.match(text);
  if (!c.hasMatch() || !r.hasMatch()) return QStringLiteral("A1");
  // The anchor counts from 0 and cell references from 1, so col 2 and row 4 give C5.
  return CellReference(r.captured(1).toInt() + 1, c.captured(1).toInt() + 1);
}

// Charts are not supported: a template holding one is refused, naming it.
void RefuseCharts(const TWorksheet& sheet) {
  for (const QByteArray& anchor : sheet.RawAnchors)
    if (anchor.contains("drawingml/2006/chart"))
      throw ETemplateError(TTemplateErrorClass::Unsupported, QStringLiteral("charts are not supported"),
                           sheet.Name() + '!' + AnchorCell(anchor));
}

// The run's sheets are named and told apart by pointer, since sheets are
// renamed and deleted only at the end.
struct TSheetPlan {
  TWorksheet* Sheet = nullptr;
  bool Skipped = false;  // a "." sheet
  bool Config = false;
  QString NewName;
  TSheetRequests Requests;
};

// A measurer given by the caller wins; otherwise one is made and owned here, but only under a
// QGuiApplication. With neither, Get() returns null. The fill options hold the bare pointer, so
// this object must outlive the fills.
class TMeasurerChoice {
 public:
  explicit TMeasurerChoice(const TTextMeasurer* given) {
    if (given) {
      chosen_ = given;
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      own_ = std::make_unique<TQtTextMeasurer>();
      chosen_ = own_.get();
    }
  }
  const TTextMeasurer* Get() const { return chosen_; }

 private:
  std::unique_ptr<TQtTextMeasurer> own_;
  const TTextMeasurer* chosen_ = nullptr;
};

}  // namespace

// Turns any text into a usable sheet name: "Q1/Q2" becomes "Q1_Q2". Apostrophes are stripped after
// the cut to 31 characters, so one that the cut leaves at the end goes too. Uniqueness is left to
// the caller.
QString ValidSheetName(const QString& name) {
  QString out = name;
  for (QChar& c : out)
    if (QStringView(u"\\/*[]:?").contains(c) || c.unicode() < 32) c = '_';
  out.truncate(31);
  while (out.startsWith('\'')) out.remove(0, 1);
  while (out.endsWith('\'')) out.chop(1);
  if (out.trimmed().isEmpty()) out = QStringLiteral("Sheet");
  return out;
}

// Errors pass through as exceptions, and AfterRun is then not called. Sheets are checked and
// filled one by one, so an error on a later sheet leaves the earlier ones already filled.
void RunTemplate(TTemplateReport& report, const TTemplateRunOptions& options) {
  if (options.BeforeRun) options.BeforeRun();
  TWorkbook& wb = report.Workbook();
  const int configIndex = report.ReadConfig();
  const TConfigSwitches switches = report.Config().Switches;
  TMeasurerChoice measurer(options.Measurer);

  std::vector<TSheetPlan> plans;
  for (int i = 0; i < wb.SheetCount(); ++i) {
    TSheetPlan plan;
    plan.Sheet = wb.Sheet(i);
    // Without a config sheet the index is -1, which matches no sheet.
    plan.Config = i == configIndex;
    plan.Skipped = !plan.Config && plan.Sheet->Name().startsWith('.');
    plans.push_back(plan);
  }

  for (int i = 0; i < int(plans.size()); ++i) {
    TSheetPlan& plan = plans[size_t(i)];
    // These sheets are neither evaluated nor checked for charts.
    if (plan.Config || plan.Skipped) continue;
    TWorksheet& sheet = *plan.Sheet;
    RefuseCharts(sheet);
    TSheetFillOptions fillOptions;
    fillOptions.Measurer = measurer.Get();
    fillOptions.HtmlMode = options.HtmlMode;
    fillOptions.ErrorsInResultFile = switches.ErrorsInResultFile;
    fillOptions.SemiAbsoluteReferences = switches.SemiAbsoluteReferences;
    TSheetFill fill(report, sheet, fillOptions);

    // The name first, with no record in context.
    TSheetRequests nameRequests;
    if (HasTagStart(sheet.Name())) {
      TTagContext ctx;
      ctx.Sheet = &sheet;
      ctx.Where = sheet.Name();
      ctx.KeepParts = true;
      const TCellResult r = report.Evaluate(sheet.Name(), ctx);
      for (const TTemplateAction& a : r.Actions) {
        if (a.Tag == TBuiltinTag::DeleteSheet) nameRequests.Delete = true;
        else if (a.Tag == TBuiltinTag::SheetVisible)
          nameRequests.Visibility = a.Keyword == QLatin1String("show")   ? TSheetState::Visible
                                    : a.Keyword == QLatin1String("hide") ? TSheetState::Hidden
                                                                         : TSheetState::VeryHidden;
      }
      plan.NewName = ValidSheetName(TemplateValueText(r.Value));
    }
    if (nameRequests.Delete) {
      plan.Requests = nameRequests;
      continue;  // a sheet that goes is not filled
    }
    const TBand root = BuildBandTree(wb, i, [&report](const QString& t) { return report.HasTable(t); });
    fill.FillSheet(root);
    plan.Requests = fill.Requests();
    // Visibility asked for by the sheet name overrides what the cells asked for.
    if (nameRequests.Visibility) plan.Requests.Visibility = nameRequests.Visibility;
  }

  // Removals, names and visibility at the end, so that indexes held above stay valid.
  std::vector<bool> removed(plans.size(), false);  // their sheets are freed: not to be touched below
  // Going backwards keeps plan index and sheet index equal: deleting sheet 3 leaves 0 to 2 in
  // place.
  for (int i = int(plans.size()) - 1; i >= 0; --i) {
    const TSheetPlan& plan = plans[size_t(i)];
    if (plan.Config || plan.Requests.Delete || plan.Requests.Config) {
      if (wb.SheetCount() > 1) {
        wb.DeleteSheet(i);
        removed[size_t(i)] = true;
      } else {
        // A workbook keeps one sheet: the last is cleared and hidden away.
        plan.Sheet->ClearCells();
        plan.Sheet->State = TSheetState::VeryHidden;
      }
    }
  }
  for (size_t p = 0; p < plans.size(); ++p) {
    if (removed[p]) continue;
    const TSheetPlan& plan = plans[p];
    const int index = wb.SheetIndex(plan.Sheet->Name());
    if (index < 0 || wb.Sheet(index) != plan.Sheet) continue;
    // A skipped sheet only loses its dot, so ".Notes" becomes "Notes". NewName is empty when the
    // name held no tag, and the sheet then keeps its name.
    QString name = plan.Skipped ? plan.Sheet->Name().mid(1) : plan.NewName;
    if (!name.isEmpty() && name != plan.Sheet->Name()) {
      name = ValidSheetName(name);
      QString unique = name;
      for (int n = 2; !wb.SheetNameError(unique, index).isEmpty() && n < 1000; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The base is shortened to make room: " (2)" takes 4 characters, leaving 27 of the name.
        unique = name.left(31 - suffix.size()) + suffix;
      }
      wb.RenameSheet(index, unique);
    }
    if (plan.Requests.Visibility) plan.Sheet->State = *plan.Requests.Visibility;
  }
  // The active sheet must be one that is shown.
  if (wb.ActiveSheet >= wb.SheetCount() || (wb.Active() && wb.Active()->State != TSheetState::Visible)) {
    wb.ActiveSheet = 0;
    for (int i = 0; i < wb.SheetCount(); ++i)
      if (wb.Sheet(i)->State == TSheetState::Visible) {
        wb.ActiveSheet = i;
        break;
      }
  }

  // Done after renaming and deletion, so AfterRun sees results computed on the final sheets.
  Recalculate(wb);
  if (options.AfterRun) options.AfterRun();
}

// The report works on the caller's workbook directly, so the result is left there.
void FillTemplate(TWorkbook& workbook, const TTemplateData& data, const TTemplateRunOptions& options) {
  TTemplateReport report(&workbook);
  for (const auto& [name, table] : data.Tables) report.AddTable(name, table);
  for (const auto& [name, value] : data.Values) report.SetValue(name, value);
  RunTemplate(report, options);
}

}  // namespace ulvek
