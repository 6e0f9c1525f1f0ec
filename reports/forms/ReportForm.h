#pragma once
// TReportForm: the common frame of the report dialogs. A caption panel with
// the report's title, the dialog's own inputs (group boxes a subclass adds
// between the panels), a bottom panel with the export button and the close
// button, and a status bar whose panel 1 shows a progress bar while the
// report is built. Choosing an output on the export button calls
// CheckInput; when the inputs are complete it calls BuildReport, which
// leaves a filled preview in the exporter; the exporter then shows the
// preview window or writes the chosen output.
//
//   class TMyReportForm : public TReportForm {
//     TMyReportForm(QWidget* owner) : TReportForm(owner, "MyReportForm") { ...; AdjustHeight({box}, 2, true); }
//     void CheckInput(QObject*) override { if (RequireText(edt_name, label)) BuildReport(); }
//     void BuildReport() override {
//       TReportBuild build(*this);
//       auto rows = ...;
//       if (NoReportData(rows.get())) return;
//       TReportPreview& p = NewPreview();
//       ReportList(p, {rows.get()}, ...);
//     }
//   };
//   TMyReportForm f(main);
//   if (f.Ready) f.Execute();
//
// Everything runs on the main thread.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/UlvekTypes.h"
#include "platform/Messages.h"

namespace ulvek {

class TExporter;
class TLabelPanel;
class TReportPreview;
class TSQLUlvekTableDB;
class TUlvekGroupBox;
class TUlvekPanel;
class TUlvekStatusBar;
class TUlvekSVGButton;

// The component name of the one report dialog that keeps its designed width.
inline constexpr const char* kReportUserFormName = "ReportUserForm";

class TReportForm : public TUlvekAppForm {
  Q_OBJECT
 public:
  // The dialog's designed client size.
  static constexpr int kClientWidth = 445;
  static constexpr int kClientHeight = 426;
  // The status panel that shows the progress.
  static constexpr int kProgressPanel = 1;
  // The outputs of a report dialog: XLSX, PDF, HTML, text and printer.
  static constexpr uint32_t kReportOutputs = 103;

  // name: the dialog's component name (set before the width rule applies).
  TReportForm(QWidget* owner, const QString& name);
  ~TReportForm() override;

  // --- controls ---
  TLabelPanel* PanelTop = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TLabelPanel* PanelBottomLeft = nullptr;
  TLabelPanel* LabelPanel2 = nullptr;
  TUlvekSVGButton* btn_export = nullptr;
  TLabelPanel* PanelBottomRight = nullptr;
  TUlvekSVGButton* btn_close = nullptr;
  TUlvekStatusBar* StatusBar = nullptr;

  // --- fields ---
  QString StatusText;
  std::function<void(TReportForm*)> OnBeforeShow;
  std::unique_ptr<TExporter> Exporter;
  std::unique_ptr<TSQLUlvekTableDB> Translations;
  RawUTF8 ReportLanguage;
  RawUTF8 TemplateOwner;
  bool OwnTemplate = false;
  QString TemplateName;
  QString ReportCaption;
  // Set by the constructor: the central server answers and the user may
  // report. The opener shows the dialog only when it is set.
  bool Ready = false;

  // Validates the inputs and, when they are complete, calls BuildReport.
  virtual void CheckInput(QObject* sender) = 0;
  // Queries the data and leaves a filled preview in the exporter.
  virtual void BuildReport() = 0;

  // Shows the dialog modally (OnBeforeShow first).
  int Execute();
  // Whether this customer has a template of its own by the name (or the
  // name with "_CZ" before its extension).
  bool HasOwnTemplate(const QString& name) const;
  // Shows a text in the status panel.
  void SetStatus(const QString& text);
  // The dialog's height from its group boxes, plus Extra; with
  // SetConstraints that height is also its least.
  void AdjustHeight(const std::vector<TUlvekGroupBox*>& Boxes, int Extra, bool SetConstraints);
  void SetFormStyle() override;
  // The close button: the dialog closes with the cancel result.
  void btn_closeClick();
  // Sets the caption (the window title and the top panel).
  void SetReportCaption(const QString& caption);

  // The progress message of a report being built (WM_REPORT_PROGRESS).
  virtual int64_t ReportProgressNotification(const TWindowMessage& message);
  // Where the dialog's report sends its progress.
  TMessageTargetPtr ProgressTarget() const { return target_; }
  // Re-lays the dialog after a change of screen density.
  void DPIChangedLayout();

 protected:
  // The common checks of CheckInput: a required input whose text is empty
  // (trimmed) shows Err_value_required with its label, gets the focus and
  // answers false.
  bool RequireText(QWidget* input, const QString& text, const QString& label);
  // No result or no rows: Err_no_report_data is shown, the exporter's
  // preview freed, and the answer is true.
  bool NoReportData(const TSQLUlvekTableDB* result);
  // A new preview for the dialog (its progress to the dialog, in the report
  // language), held by the exporter.
  TReportPreview& NewPreview(const QString& fileNamePrefix);
  // The language and template owner of the chosen output (build step 2).
  void TakeChosenOutput();

  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FormDestroy();
  TMessageTargetPtr target_;
  bool destroyed_ = false;
};

// The hourglass for the time of a report build, and the final progress
// message when it ends.
class TReportBuild {
 public:
  explicit TReportBuild(TReportForm& form);
  ~TReportBuild();
  TReportBuild(const TReportBuild&) = delete;
  TReportBuild& operator=(const TReportBuild&) = delete;

 private:
  TReportForm& form_;
};

}  // namespace ulvek
