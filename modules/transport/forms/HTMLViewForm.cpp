/*
 * Builds a window with a heading panel, an HTML viewer in a group box, a button bar and a status
 * bar, and a derived window that fills the viewer with the under-limit page. The base constructor
 * makes the controls, then the derived constructor calls FinishCreate, which runs the layout hook
 * once. The text comes later through SetContent.
 */
#include "modules/transport/forms/HTMLViewForm.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>

#include "controls/CloseBar.h"
#include "controls/AlignLayout.h"
#include "controls/HtmlViewer.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/base/UlvekColors.h"
#include "data/settings/State.h"
#include "modules/transport/UnderLimitPage.h"

namespace ulvek {
namespace {

constexpr int kClientWidth = 791;
constexpr int kClientHeight = 724;
constexpr int kTimerInterval = 5000;  // kept for derived views; not used here

// The built-in colours stand in when there is no program state to ask.
TUlvekColors ViewTheme() {
  if (tState* s = GetState()) return s->GetActiveColors();
  return BuiltInColors();
}

}  // namespace

THTMLViewForm::THTMLViewForm(QWidget* owner) : TUlvekAppForm(owner) {
  setObjectName(QStringLiteral("HTMLViewForm"));
  setWindowFlag(Qt::Window, true);
  resize(kClientWidth, kClientHeight);

  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 48);
  PanelTop->SetColor(0xFFFFFF);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetIndent(16);

  StatusBarPanel = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 25);
  const TCloseBar closeBar = AddCloseBar(this);
  PanelBottom = closeBar.Panel;
  btn_close = closeBar.Close;
  btn_export = MakeAligned<TUlvekSVGButton>(PanelBottom, "btn_export", TAlign::alLeft, 100);
  SetAlignMargins(btn_export, QMargins(12, 8, 0, 8));
  btn_export->SetImageName(QStringLiteral("output"));
  // Hidden here, so a derived view that wants the export button has to show it.
  btn_export->hide();

  gb = MakeAligned<TUlvekGroupBox>(this, "gb", TAlign::alClient);
  SetAlignMargins(gb, QMargins(8, 4, 8, 4));
  htmlinfo = MakeAligned<THtmlViewer>(gb, "htmlinfo", TAlign::alClient);
  SetAlignMargins(htmlinfo, QMargins(6, 6, 6, 6));
  htmlinfo->DefFontName = QStringLiteral("Segoe UI");
  htmlinfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  htmlinfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  timer = new QTimer(this);
  timer->setObjectName(QStringLiteral("timer"));
  timer->setInterval(kTimerInterval);

  FindFormControls();
  StatusBarPanel->SetupPanels({20, 20}, {true, true}, true);
  ApplyThemeToControls(ViewTheme(), {btn_close, btn_export, gb, PanelBottom, htmlinfo}, {0, 0, 0, 0, 0});
  // moving the mouse over the window clears the hint panel
  for (QWidget* w : std::initializer_list<QWidget*>{this, PanelBottom, btn_close, htmlinfo->viewport()}) {
    // Without tracking, Qt reports mouse moves only while a button is held. The viewer is watched
    // through its viewport, because a scroll area gets its mouse events there.
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
}

THTMLViewForm::~THTMLViewForm() = default;

// Not called in the base constructor: during it a virtual call would still reach the base
// AdjustLayout, not the derived one.
void THTMLViewForm::FinishCreate() {
  AdjustLayout();
  Loaded();
}

void THTMLViewForm::SetContent(const RawUTF8&) {}

void THTMLViewForm::AdjustLayout() {}

void THTMLViewForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    SetModalResult(mrDialogCancel);
    close();
    return;
  }
  TUlvekAppForm::keyPressEvent(e);
}

void THTMLViewForm::showEvent(QShowEvent* e) {
  // centred on the owner the first time it is shown
  if (!centred_ && parentWidget()) {
    const QRect owner = parentWidget()->window()->frameGeometry();
    // A window of 791 x 724 is moved 395 left and 362 up from the owner's centre, so the two
    // centres meet.
    move(owner.center() - QPoint(width() / 2, height() / 2));
  }
  // Set without an owner too, so a later show leaves the window where the user moved it.
  centred_ = true;
  TUlvekAppForm::showEvent(e);
}

bool THTMLViewForm::eventFilter(QObject* watched, QEvent* e) {
  // The event is only observed here and goes on to the base class, so buttons and viewer still
  // react to it.
  if (e->type() == QEvent::MouseMove && StatusBarPanel) ClearStatusPanels({MessagePanel}, false, StatusBarPanel);
  return TUlvekAppForm::eventFilter(watched, e);
}

TPodlimitViewForm::TPodlimitViewForm(QWidget* owner) : THTMLViewForm(owner) {
  setObjectName(QStringLiteral("PodlimitViewForm"));
  FinishCreate();
}

// Turns 791 into 891. The width is added to the current one, so a second call would widen the
// window again.
void TPodlimitViewForm::AdjustLayout() { resize(width() + 100, height()); }

void TPodlimitViewForm::SetContent(const RawUTF8& text) {
  htmlinfo->LoadFromString(UnderLimitPage(text, ReadUnderLimitCaptions()));
}

}  // namespace ulvek
