#pragma once
// TExporter: the export button of list and report forms. It hangs the
// report outputs (and, when asked, the template sets) as menus on a main
// button and an optional second control. A chosen entry has the owner form
// build the report (OnBeforeExport, which hands a TPreview in through
// SetPreview); the report then opens in the preview window, or, for the
// entries of the control that lists the outputs, goes straight to a file
// with progress to the report's progress window and the message "m15".
//
// Forms do not make it themselves: CreateExporter (controls/ExporterSeam.h)
// asks the factory that the program's start connects (ConnectExporterFactory).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "controls/ExporterSeam.h"
#include "data/base/UlvekTypes.h"
#include "data/files/ReportOutput.h"

class QWidget;

namespace ulvek {

class TMenuItem;
class TUlvekSVGButton;

class TExporter : public QObject, public IExporter {
  Q_OBJECT
 public:
  TExporter(QWidget* ownerForm, QWidget* secondControl, TUlvekSVGButton* mainButton, uint32_t outputs,
            bool templateMenu, const QString& reportName);
  ~TExporter() override;  // FreePreview

  // The running direct export's cycling progress (Tag: 0..99).
  QTimer Timer;
  int TimerTag = 0;
  int MainButtonWidth = 0;
  QString Title;
  // the preview being shown or exported (owned)
  bool Busy = false;
  // Where the report's templates come from: "ulvek" (the shared ones) or
  // the logged-in customer's identifier.
  RawUTF8 TemplateOwner;
  QPointer<QWidget> OwnerForm;
  QPointer<TUlvekSVGButton> MainButton;
  QPointer<QWidget> SecondControl;
  uint32_t Outputs = 0;
  bool TemplateMenu = false;
  // The entry chosen last (its template set, language, output, fast).
  TReportOutPut ReportOutput;
  bool SecondVisible = true;
  QString ReportName;
  bool OutputsOnMainButton = false;
  // After a direct export wrote its file.
  std::function<void(const QString& fileName)> OnFileCreated;
  // The preview just before it is shown or exported.
  std::function<void(TPreview& preview)> OnBeforeReport;

  // --- IExporter ---
  TPreview* Preview() const override { return preview_.get(); }
  void SetPreview(std::unique_ptr<TPreview> preview) override;
  void FreePreview() override;
  void SetTitle(const QString& title) override;
  void SetReportName(const QString& name) override;
  void SetVisible(bool visible) override;
  void SetOutputsOnMainButton(bool on) override;
  RawUTF8 ReportLanguage() const override { return ReportOutput.Lang; }
  RawUTF8 ReportTemplateOwner() const override { return TemplateOwner; }

  void SetTemplateMenu(bool on);
  void SetOutputs(uint32_t outputs);
  // Runs the first entry of the second control's menu (true) or of the
  // main button's: the first output under the first template set with
  // template menus, else the first entry.
  void RunDefault(bool second);
  // Rebuilds the menus of both controls.
  void BuildMenu();
  // Widens the second control (and its parent) to its caption.
  void ResizeSecondControl();

  // The click of every menu entry (none: a control without menu was clicked).
  void OnMenuClick(TMenuItem* item);
  void DoReport();
  void OnTimer();
  void ReportProgress(int percent, const QString& text);
  void ReportDone(bool success, const QString& fileName);

  // The outputs in ascending order.
  std::vector<TPreviewOutput> OutputList() const;
  // The name of a direct export: the title, the preview's title, else
  // "Report_" and the date and time.
  QString DirectExportName() const;

 protected:
  // Shows the preview window over the preview, modally.
  virtual void ShowPreviewWindow(TPreview& preview);

 private:
  void BuildControlMenu(TUlvekSVGButton* button, bool outputs);
  // The hourglass while a direct export runs (set once, taken back once).
  void BusyCursor();
  void NormalCursor();
  bool cursorSet_ = false;
  std::unique_ptr<TPreview> preview_;
  // a preview whose direct export ended; freed once the export has returned
  std::unique_ptr<TPreview> finished_;
};

// The program's factory of export buttons.
class TExporterFactory final : public IExporterFactory {
 public:
  std::unique_ptr<IExporter> CreateExporter(QWidget* owner, const TExporterSetup& setup) override;
};
// Connects TExporterFactory (the program's start-up).
void ConnectExporterFactory();

}  // namespace ulvek
