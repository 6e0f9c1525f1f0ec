/*
 * Turns a click on a report menu entry into a finished report. OnMenuClick reads the choice and
 * lets the owner form supply a preview through OnBeforeExport; DoReport then shows it modally or
 * exports it directly. A direct export reports back through ReportProgress and ends in ReportDone.
 * Busy, the owned preview, the timer and the wait cursor are shared by these steps, so each way
 * out has to put them back.
 */
#include "reports/forms/Exporter.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "controls/ControlRegistry.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/ErrorKinds.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/FileUtils.h"
#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "reports/Fonts.h"
#include "reports/forms/ExporterReport.h"
#include "reports/forms/PreviewDialogs.h"
#include "reports/forms/PreviewForm.h"
#include "reports/forms/PreviewReportAccess.h"
#include "server/PreviewExport.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

// The shared templates' owner.
constexpr const char* kSharedTemplates = "ulvek";
// The room of the drop-down arrow and margins beside a caption.
constexpr int kSecondControlExtra = 47;
// The parent's first width, kept once when the second control widens it.
constexpr const char* kFirstWidthProperty = "ExporterFirstWidth";

// Without a program state the language is empty.
RawUTF8 CurrentLanguage() {
  const tState* state = GetState();
  return state ? state->GetLanguage() : RawUTF8();
}

}  // namespace

TExporter::TExporter(QWidget* ownerForm, QWidget* secondControl, TUlvekSVGButton* mainButton, uint32_t outputs,
                     bool templateMenu, const QString& reportName)
    : OwnerForm(ownerForm),
      MainButton(mainButton),
      SecondControl(secondControl),
      Outputs(outputs),
      TemplateMenu(templateMenu),
      ReportName(reportName) {
  Timer.setInterval(250);
  Timer.setSingleShot(false);
  connect(&Timer, &QTimer::timeout, this, [this] { OnTimer(); });
  // The width at construction is the base for all later widening in ResizeSecondControl.
  MainButtonWidth = mainButton ? mainButton->width() : 0;
  BuildMenu();
  ResizeSecondControl();
}

TExporter::~TExporter() {
  Timer.stop();
  // The override cursor belongs to the whole application and would outlast this object.
  NormalCursor();
  FreePreview();
}

void TExporter::SetPreview(std::unique_ptr<TPreview> preview) { preview_ = std::move(preview); }

void TExporter::FreePreview() { preview_.reset(); }

void TExporter::SetTitle(const QString& title) {
  Title = title;
  // Without a preview only the title is kept; DoReport brings it into the report later through
  // DirectExportName.
  SetEngineReportFileName(preview_.get(), title);
}

void TExporter::SetReportName(const QString& name) {
  ReportName = name;
  BuildMenu();
}

void TExporter::SetTemplateMenu(bool on) {
  if (on == TemplateMenu) return;
  TemplateMenu = on;
  BuildMenu();
}

void TExporter::SetOutputs(uint32_t outputs) {
  if (outputs == Outputs) return;
  Outputs = outputs;
  BuildMenu();
}

void TExporter::SetOutputsOnMainButton(bool on) {
  if (on == OutputsOnMainButton) return;
  OutputsOnMainButton = on;
  BuildMenu();
}

void TExporter::SetVisible(bool visible) {
  if (visible == SecondVisible) return;
  SecondVisible = visible;
  if (!SecondControl) return;
  SecondControl->setVisible(visible);
  // BuildMenu passes over a hidden second control, so its menu may be out of date and is rebuilt
  // when the control appears.
  if (visible)
    if (auto* button = qobject_cast<TUlvekSVGButton*>(SecondControl.data()))
      BuildControlMenu(button, !OutputsOnMainButton);
  ResizeSecondControl();
}

std::vector<TPreviewOutput> TExporter::OutputList() const {
  std::vector<TPreviewOutput> list;
  // Bit n stands for the output with the value n, so an Outputs of 5 gives the values 0 and 2.
  // Bits above pfPrinter are ignored.
  for (int bit = 0; bit <= static_cast<int>(TPreviewOutput::pfPrinter); ++bit)
    if (Outputs & (1u << bit)) list.push_back(static_cast<TPreviewOutput>(bit));
  return list;
}

void TExporter::BuildControlMenu(TUlvekSVGButton* button, bool outputs) {
  if (!button) return;
  // the button and its entries may outlive the controller
  TStaticButton::BuildReportMenu(button, outputs, ReportName.toStdString(), OutputList(), TemplateMenu,
                                 [self = QPointer<TExporter>(this)](TMenuItem* item) {
                                   if (self) self->OnMenuClick(item);
                                 });
}

void TExporter::BuildMenu() {
  if (MainButton) BuildControlMenu(MainButton, OutputsOnMainButton);
  if (SecondControl && SecondVisible)
    if (auto* button = qobject_cast<TUlvekSVGButton*>(SecondControl.data()))
      BuildControlMenu(button, !OutputsOnMainButton);
}

void TExporter::ResizeSecondControl() {
  if (!SecondControl || !SecondVisible) return;
  auto* button = qobject_cast<TUlvekSVGButton*>(SecondControl.data());
  const QString caption = button ? button->Caption() : SecondControl->windowTitle();
  const QFont font = SecondControl->font();
  // QFont returns -1 for the size unit it was not set in, so one of the two sizes is real and the
  // other is passed as -500.
  const int needed =
      TextWidthInFont(caption, font.family(), (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0),
                      font.pointSize() > 0 ? font.pointSize() : -500, font.pixelSize() > 0 ? font.pixelSize() : -500) +
      kSecondControlExtra;
  if (needed <= MainButtonWidth) return;
  SecondControl->resize(needed, SecondControl->height());
  if (QWidget* parent = SecondControl->parentWidget()) {
    // Widening starts from the kept first width, so repeated calls do not add up. With a parent of
    // 300, a main button of 100 and 160 needed, the parent becomes 360 however often this runs.
    if (!parent->property(kFirstWidthProperty).isValid()) parent->setProperty(kFirstWidthProperty, parent->width());
    const int first = parent->property(kFirstWidthProperty).toInt();
    parent->resize(first + needed - MainButtonWidth, parent->height());
  }
}

void TExporter::RunDefault(bool second) {
  TUlvekSVGButton* button = second ? qobject_cast<TUlvekSVGButton*>(SecondControl.data()) : MainButton.data();
  if (!button) return;
  TMenuItem* menu = button->DropDownPopup ? button->DropDownPopup->Items() : nullptr;
  if (!menu || menu->Count() == 0 || !button->DropDownButton) {
    OnMenuClick(nullptr);
    return;
  }
  TMenuItem* first = menu->Item(0);
  // with template sets the entries hang under the first set
  if (TemplateMenu && first->Count() > 0) first = first->Item(0);
  OnMenuClick(first);
}

void TExporter::OnMenuClick(TMenuItem* item) {
  // The modal preview window runs an event loop in which another click can arrive; it is dropped
  // while a report is under way.
  if (Busy) return;
  Busy = true;
  TReportOutPut choice;
  choice.Lang = CurrentLanguage();
  // A readable entry replaces the whole choice, its language included. With no entry, or text that
  // does not parse, the default choice in the current language stands.
  if (item)
    if (const auto parsed = ReportOutPutFromJson(AllControls().GetObject(item)->DataText)) choice = *parsed;
  // The choice and the template owner are set before OnBeforeExport, since the form can ask for
  // them through ReportLanguage and ReportTemplateOwner while it builds the report.
  ReportOutput = choice;
  if (ReportOutput.Typ == 1) {
    TemplateOwner = kSharedTemplates;
  } else {
    const tState* state = GetState();
    TemplateOwner = state ? state->GetCustomerId() : RawUTF8();
  }
  // The old preview goes first: if the form then supplies none, DoReport finds nothing and ends
  // instead of showing the previous report again.
  FreePreview();
  try {
    if (OnBeforeExport) OnBeforeExport();
    DoReport();
  } catch (const std::exception& e) {
    // a report that could not be built leaves the button usable
    TUlvekLog::Family().Add(sllError, std::string("Export button: ") + e.what());
    FreePreview();
    NormalCursor();
    Busy = false;
  } catch (...) {
    TUlvekLog::Family().Add(sllError, "Export button: an unknown error");
    FreePreview();
    NormalCursor();
    Busy = false;
  }
}

QString TExporter::DirectExportName() const {
  if (!Title.isEmpty()) return Title;
  if (preview_ && !preview_->Title.isEmpty()) return preview_->Title;
  return QStringLiteral("Report_") + FormatDateTime(QDateTime::currentDateTime(), LocalFormatSettings());
}

void TExporter::ShowPreviewWindow(TPreview& preview) {
  TPreviewForm form(DialogMainForm(), &preview);
  form.ShowModal();
}

void TExporter::DoReport() {
  if (!preview_) {
    Busy = false;
    return;
  }
  SetEngineReportOutputs(preview_.get(), Outputs);
  if (OnBeforeReport) OnBeforeReport(*preview_);

  if (!ReportOutput.Fast) {
    ShowPreviewWindow(*preview_);
    FreePreview();
    NormalCursor();
    Busy = false;
    return;
  }

  // straight to a file
  const QString name = DirectExportName();
  const TPreviewReportInfo info = ReadReportInfo(preview_.get());
  // A file name the report already carries is kept; only an empty one is filled in.
  if (info.IsEngineReport && info.OutputFileName.isEmpty()) SetEngineReportFileName(preview_.get(), name);
  SetReportWatermark(preview_.get(), false);
  preview_->WatermarkFile.clear();
  const QString safeName = SafeFileName(name, '_');
  QString folder = info.OutputFolder;
  if (folder.isEmpty())
    if (const tState* state = GetState()) folder = QString::fromStdString(state->GetReportPath());
  // Neither timer nor wait cursor is on yet, so freeing the preview and clearing Busy is enough
  // here.
  if (!PreparePreviewOutput(*preview_, folder, safeName)) {
    FreePreview();
    Busy = false;
    return;
  }
  // For PDF the timer stays off, and progress comes only through the callback passed to
  // ExportPreview.
  if (ReportOutput.Output != TPreviewOutput::pfPdf) Timer.start();
  BusyCursor();
  QString fileName;
  try {
    ExportPreview(
        *preview_, ReportOutput.Output, [this](int percent, const QString& text) { ReportProgress(percent, text); },
        fileName, [this](bool success, const QString& file) { ReportDone(success, file); });
  } catch (const std::exception& e) {
    // ReportDone has told the user that no file was made
    TUlvekLog::Family().Add(sllError, std::string("Direct export: ") + e.what());
  } catch (...) {
    TUlvekLog::Family().Add(sllError, "Direct export: an unknown error");
  }
  finished_.reset();
  // ReportProgress switches the wait cursor on again, so a call after ReportDone would leave it
  // standing. If the cursor is already normal, this does nothing.
  NormalCursor();
}

void TExporter::BusyCursor() {
  // Qt stacks override cursors, and ReportProgress calls this each time; the flag keeps it to one
  // entry, which a single restore removes.
  if (cursorSet_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursorSet_ = true;
}

void TExporter::NormalCursor() {
  if (!cursorSet_) return;
  QApplication::restoreOverrideCursor();
  cursorSet_ = false;
}

void TExporter::OnTimer() {
  // The tag runs from 0 to 99 and starts over, which at 250 ms a tick takes 25 seconds. Each 0 is
  // posted as pkStarted, so the progress window gets a new start every round.
  if (TimerTag > 99) TimerTag = 0;
  ReportProgress(TimerTag, QString());
  ++TimerTag;
}

void TExporter::ReportProgress(int percent, const QString& text) {
  if (const TMessageTargetPtr window = EngineReportProgressWindow(preview_.get())) {
    if (percent == 0) PostProgress(text, pkStarted, 0, 100, window, WM_REPORT_PROGRESS, 5);
    else PostProgress(text, pkProgress, percent, 100, window, WM_REPORT_PROGRESS, 5);
  }
  BusyCursor();
}

void TExporter::ReportDone(bool success, const QString& fileName) {
  Busy = false;
  NormalCursor();
  // The progress window is read from preview_, so this has to come before the preview is moved
  // away below.
  if (const TMessageTargetPtr window = EngineReportProgressWindow(preview_.get()))
    PostProgress(fileName, pkFinished, 100, 100, window, WM_REPORT_PROGRESS, 5);
  Timer.stop();
  TimerTag = 0;
  // freed once the export has returned: it still holds the preview
  finished_ = std::move(preview_);
  // This name marks printing, where no file exists that could be checked, announced or opened.
  if (fileName == QLatin1String("PRINT")) return;
  // A reported success is not enough; the file must also be there.
  if (!success || !QFileInfo::exists(fileName)) {
    EUlvekException error({Title}, Err_report_create, GetAllData(), OwnerForm.data());
    error.Log();
    error.Show();
    return;
  }
  if (OnFileCreated) OnFileCreated(fileName);
  // A yes opens the folder that holds the file, not the file itself: for /out/a.pdf it is /out.
  if (TSeam<IReportQuestions>::Get()->ShowFileCreated(OwnerForm.data(), fileName) == mrDialogYesVerified)
    ExecuteFile(QFileInfo(fileName).absolutePath());
}

// --- the factory ---

std::unique_ptr<IExporter> TExporterFactory::CreateExporter(QWidget* owner, const TExporterSetup& setup) {
  // The exporter gets no QObject parent, so the returned pointer is its sole owner.
  return std::make_unique<TExporter>(owner, setup.SecondControl, setup.MainButton, setup.Outputs, setup.TemplateMenu,
                                     setup.ReportName);
}

void ConnectExporterFactory() { TSeam<IExporterFactory>::Connect(std::make_shared<TExporterFactory>()); }

}  // namespace ulvek
