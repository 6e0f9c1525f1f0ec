/*
 * Builds the frame shared by the report dialogs: panels, status bar, close button and an export
 * button whose controller turns a chosen output into a call of the subclass's CheckInput. The
 * constructor works out Ready from the server and the user's right. TakeChosenOutput and
 * NewPreview serve a subclass's BuildReport: the first takes over language and template owner, the
 * second makes a preview the Exporter owns. Progress comes back through target_, which switches
 * one status panel between text and a bar. TReportBuild brackets a build, so the wait cursor and
 * the progress end on every way out.
 */
#include "reports/forms/ReportForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <cmath>

#include "controls/AlignLayout.h"
#include "controls/Dpi.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/WindowUtils.h"
#include "data/base/DialogResult.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/settings/State.h"
#include "data/settings/SystemInfo.h"
#include "data/store/AllData.h"
#include "data/store/QueryResult.h"
#include "data/text/TextUtils.h"
#include "reports/engine/ReportPreview.h"
#include "reports/engine/ReportProgressBar.h"
#include "reports/forms/Exporter.h"
#include "server/DataModule.h"
#include "server/ItemFiles.h"
#include "server/ServerRequests.h"
#include "server/ThreadPool.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

constexpr int kPanelHeight = 41;
constexpr int kStripHeight = 8;
constexpr int kStatusBarHeight = 25;
constexpr TColor kStatusBarColor = 15459546;
constexpr int kWidening = 100;

// Falls back to the built-in colours while there is no state, so a dialog can be styled without
// one.
TUlvekColors FormTheme() {
  if (tState* s = GetState()) return s->GetActiveColors();
  return BuiltInColors();
}

double Scale(const QWidget* w) { return GetScaleFactor(w); }

}  // namespace

TReportForm::TReportForm(QWidget* owner, const QString& name) : TUlvekAppForm(owner) {
  // 1. the form and its controls
  setObjectName(name);
  setWindowFlag(Qt::Window, true);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  resize(kClientWidth, kClientHeight);

  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, kPanelHeight);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetIndent(12);
  StatusBar = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, kStatusBarHeight);
  StatusBar->SetColor(kStatusBarColor);
  StatusBar->EnableMarquee = true;
  PanelBottom = MakeAligned<TUlvekPanel>(this, "PanelBottom", TAlign::alBottom, kPanelHeight);
  PanelBottom->SetColor(clSilver);
  PanelBottom->SetMargin(kStripHeight);
  PanelBottomRight = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomRight", TAlign::alRight, 82);
  btn_close = MakeAligned<TUlvekSVGButton>(PanelBottomRight, "btn_close", TAlign::alLeft, 70);
  btn_close->SetCaption(QStringLiteral("Zavřít"));
  btn_close->ModalResult = mrDialogCancel;
  btn_close->Cancel = true;
  btn_close->OnClick = [this] { btn_closeClick(); };
  LabelPanel2 = MakeAligned<TLabelPanel>(PanelBottom, "LabelPanel2", TAlign::alRight, 112);
  btn_export = MakeAligned<TUlvekSVGButton>(LabelPanel2, "btn_export", TAlign::alLeft, 100);
  btn_export->SetCaption(QStringLiteral("export"));
  btn_export->SetImageName(QStringLiteral("output"));
  SetAlignMargins(btn_export, QMargins(0, 0, 12, 0));
  PanelBottomLeft = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomLeft", TAlign::alClient);
  btn_close->setFixedHeight(25);
  btn_export->setFixedHeight(25);
  FindFormControls();

  // 2. five status panels
  StatusBar->SetupPanels({20, 20, 20, 20, 20}, {true, true, true, true, true}, true);
  for (int i = 0; i < 5; ++i)
    if (TLabelPanel* panel = StatusBar->GetPanel(i)) panel->SetTyp(TLabelPanelTyp::lptHTML);
  // The preview posts its progress here; a message of another kind is answered with 0 and
  // otherwise ignored.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) -> int64_t {
    return m.Msg == WM_REPORT_PROGRESS ? ReportProgressNotification(m) : 0;
  });

  // 3. the export button's controller: a chosen output checks the inputs
  Exporter = std::make_unique<TExporter>(this, nullptr, btn_export, kReportOutputs, false, QStringLiteral("r"));
  // CheckInput is pure virtual in this class, so it may run only once the subclass is constructed;
  // here it is merely stored for a later click.
  Exporter->OnBeforeExport = [this] { CheckInput(Exporter.get()); };
  Exporter->SetVisible(false);

  // 4. - 5. no result yet; ready when the server answers and the user may report
  SetModalResult(0);
  // Both conditions must hold: the user's right is looked up only after the server check passed,
  // and a missing state counts as no right.
  Ready = CheckServerAvailable(this, false);
  if (Ready) {
    const tState* state = GetState();
    Ready = state && state->HasRight(TUserRights{urReport}, false, this);
  }
  // 6. the report's defaults
  if (Ready) {
    StatusText.clear();
    TemplateOwner = "ulvek";
    if (const tState* state = GetState()) ReportLanguage = state->GetLanguage();
    // The ordinary dialog grows from 445 to 545 pixels. This happens only when Ready is set, and
    // it relies on the object name given at the top of the constructor.
    if (objectName() != QLatin1String(kReportUserFormName)) resize(width() + kWidening, height());
    MessagePanel = kProgressPanel;
    OnAfterDPIChanged = [this](TUlvekAppForm*) { DPIChangedLayout(); };
  }
}

TReportForm::~TReportForm() { FormDestroy(); }

// Runs its steps once, however often it is called. The threads owned by the dialog are ended
// first, before the translations and the exporter they might still need are released.
void TReportForm::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (DataModul && DataModul->ThreadPool()) DataModul->ThreadPool()->TerminateOwner(this);
  Translations.reset();
  Exporter.reset();
  // the Escape that closed the dialog must not reach the window below
  TStaticActions::WaitEscapeReleased();
}

void TReportForm::btn_closeClick() {
  SetModalResult(mrDialogCancel);
  close();
}

int TReportForm::Execute() {
  if (OnBeforeShow) OnBeforeShow(this);
  return ShowModal();
}

// The namespace qualifier is needed: without it the method would call itself without end.
bool TReportForm::HasOwnTemplate(const QString& name) const { return ulvek::HasOwnTemplate(name); }

void TReportForm::SetReportCaption(const QString& caption) {
  ReportCaption = caption;
  setWindowTitle(caption);
  if (CaptionBar()) CaptionBar()->SetCaption(caption);
  PanelTop->SetCaption(caption);
}

void TReportForm::SetStatus(const QString& text) {
  // An unchanged text is skipped, which is why whoever blanks the panel by another way must also
  // clear StatusText.
  if (text == StatusText) return;
  StatusText = text;
  if (TLabelPanel* panel = StatusBar->GetPanel(kProgressPanel)) panel->setFixedWidth(std::max(20, StatusBar->width() - 50));
  SetStatusText(text, kProgressPanel);
}

// Sums the heights of the fixed panels, the caption bar if it is shown, and each box with its
// vertical margins. With no caption bar, a box 300 high and a top margin of 8, the sum is 25 + 41
// + 41 + 300 + 8, and an Extra of 2 makes it 417. Null boxes are skipped, and the boxes must have
// their final heights before the call.
void TReportForm::AdjustHeight(const std::vector<TUlvekGroupBox*>& Boxes, int Extra, bool SetConstraints) {
  int height = StatusBar->height() + PanelBottom->height() + PanelTop->height() +
               (CaptionBar() && !CaptionBar()->isHidden() ? CaptionBar()->height() : 0);
  for (TUlvekGroupBox* box : Boxes) {
    if (!box) continue;
    const TAlignLayout* layout = box->parentWidget() ? TAlignLayout::Find(box->parentWidget()) : nullptr;
    const QMargins m = layout && layout->AlignWithMargins(box) ? layout->Margins(box) : QMargins();
    height += box->height() + m.top() + m.bottom();
  }
  height += Extra;
  resize(width(), height);
  if (SetConstraints) {
    // the designed window's frame is part of its client area here: no 8 pixels more
    setMinimumHeight(height);
    setMinimumWidth(width());
  }
  // The bottom panel is scaled from its design constants and not from its present size, so
  // repeated calls don't add up: at a scale of 1.5 the height 41 becomes 62 and the margin 8
  // becomes 12.
  const double scale = Scale(this);
  PanelBottom->setFixedHeight(static_cast<int>(std::lround(kPanelHeight * scale)));
  PanelBottom->SetMargin(static_cast<int>(std::lround(kStripHeight * scale)));
}

// Recomputes the height from the visible group boxes that are direct children, without touching
// the minimum size, and then refits the edits.
void TReportForm::DPIChangedLayout() {
  std::vector<TUlvekGroupBox*> boxes;
  for (TUlvekGroupBox* box : findChildren<TUlvekGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
    if (box->isVisible() && boxes.size() < 100) boxes.push_back(box);
  if (!boxes.empty()) AdjustHeight(boxes, 2, false);
  for (TUlvekEdit* edit : findChildren<TUlvekEdit*>()) {
    QWidget* parent = edit->parentWidget();
    const TAlignLayout* layout = parent ? TAlignLayout::Find(parent) : nullptr;
    // An edit anchored to the right keeps the same gap on both sides: at x = 12 in a parent 429
    // wide it becomes 405 wide.
    if (layout && (layout->Anchors(edit) & akRight)) edit->resize(parent->width() - 2 * edit->x(), edit->height());
  }
  const double scale = Scale(this);
  PanelBottom->setFixedHeight(static_cast<int>(std::lround(kPanelHeight * scale)));
  PanelBottom->SetMargin(static_cast<int>(std::lround(kStripHeight * scale)));
}

void TReportForm::SetFormStyle() {
  TUlvekAppForm::SetFormStyle();
  const TUlvekColors theme = FormTheme();
  ApplyThemeToControls(theme, {btn_close, btn_export, PanelTop, PanelBottom}, {1, 3, 1, 0});
  const bool newest = GetOS() && GetOS()->FontKind >= 4;
  for (TUlvekGroupBox* box : findChildren<TUlvekGroupBox*>()) {
    box->BorderColor = theme.GroupBox;
    if (newest) box->Rounded = 20;
    box->update();
  }
  PanelBottom->SetMargin(static_cast<int>(std::lround(kStripHeight * Scale(this))));
}

// Decodes one progress message and lets ReportBarStep decide, from the bar's position and whether
// the panel now shows text, what changes. The answer is 1 even for a message that can't be
// decoded.
int64_t TReportForm::ReportProgressNotification(const TWindowMessage& message) {
  TThreadProgressInfo info;
  if (!DecodeProgressMessage(message, info)) return 1;
  TLabelPanel* panel = StatusBar->GetPanel(kProgressPanel);
  if (panel) {
    const bool showsText = panel->Typ() != TLabelPanelTyp::lptProgress;
    const int position = panel->Progress() ? panel->Progress()->Position() : 0;
    const TReportBarStep step = ReportBarStep(info.Kind, info.Percent, position, showsText);
    // The panel must become a progress panel before the position is set, since the bar is fetched
    // again afterwards; a negative step position leaves the bar where it is.
    if (step.ToProgress) {
      panel->SetTyp(TLabelPanelTyp::lptProgress);
      panel->setFixedWidth(std::max(20, StatusBar->width() - 50));
    }
    if (step.Position >= 0 && panel->Progress()) panel->Progress()->SetPosition(step.Position);
    if (step.ToText) {
      panel->SetTyp(TLabelPanelTyp::lptHTML);
      SetStatusText(QString(), kProgressPanel);
      // SetStatus compares with StatusText, so without this the same text set again after a build
      // would be taken as already shown.
      StatusText.clear();
    }
  }
  StatusBar->repaint();
  return 1;
}

// A hidden input passes without a check, so a subclass can list inputs that only some of its
// choices show. With a null input the text is still checked, but there is nothing to focus.
bool TReportForm::RequireText(QWidget* input, const QString& text, const QString& label) {
  if (input && !input->isVisible()) return true;
  if (!TrimText(text).isEmpty()) return true;
  try {
    // The exception is thrown only to be caught right here and shown; it doesn't leave the method,
    // and the caller sees just false.
    throw EUlvekException({label}, Err_value_required, GetAllData(), this);
  } catch (EUlvekException& e) {
    e.Show();
  }
  if (input) SafeSetFocus(input);
  return false;
}

// A caller without a query result passes null to get the same message and clean-up.
bool TReportForm::NoReportData(const TSQLUlvekTableDB* result) {
  if (result && result->RowCount() > 0) return false;
  try {
    throw EUlvekException({}, Err_no_report_data, GetAllData(), this);
  } catch (EUlvekException& e) {
    e.Show();
  }
  if (Exporter) Exporter->FreePreview();
  return true;
}

// An empty language or owner in the exporter keeps the value set earlier, such as the
// constructor's defaults.
void TReportForm::TakeChosenOutput() {
  if (!Exporter) return;
  if (!Exporter->ReportOutput.Lang.empty()) ReportLanguage = Exporter->ReportOutput.Lang;
  if (!Exporter->TemplateOwner.empty()) TemplateOwner = Exporter->TemplateOwner;
}

TReportPreview& TReportForm::NewPreview(const QString& fileNamePrefix) {
  auto preview = std::make_unique<TReportPreview>(this, fileNamePrefix, nullptr, true, fileNamePrefix, target_,
                                                  ReportLanguage);
  // The reference stays good after the move, as only the ownership passes to the exporter; it ends
  // when the exporter lets the preview go. The Exporter must exist at this point.
  TReportPreview& p = *preview;
  p.TemplateSchema = QString::fromStdString(TemplateOwner);
  Exporter->SetPreview(std::move(preview));
  return p;
}

void TReportForm::keyPressEvent(QKeyEvent* e) {
  // Escape is accepted before the dialog closes, so the event goes no further up the parents, and
  // the result is the same cancel the close button gives.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  if (e->key() == Qt::Key_F1) {
    // Ctrl+F1 is left to others
    if (!(e->modifiers() & Qt::ControlModifier)) HelpButtonClick();
    e->accept();
    return;
  }
  TUlvekAppForm::keyPressEvent(e);
}

// --- the build frame ---

TReportBuild::TReportBuild(TReportForm& form) : form_(form) { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Runs on early returns too, so a build that stops for lack of data still ends its progress. The
// restore pairs with the constructor's override, as Qt keeps override cursors on a stack.
TReportBuild::~TReportBuild() {
  PostProgress({}, pkFinished, 100, 100, form_.ProgressTarget(), WM_REPORT_PROGRESS, 5);
  QApplication::restoreOverrideCursor();
}

}  // namespace ulvek
