/*
 * Builds a frameless top-level window that paints its own caption bar, caption buttons and
 * one-pixel frame line, and handles its own dragging, edge resizing, modal loop and status text. A
 * left press on the caption bar or on a window edge goes to BeginSizeMove, which hands the run to
 * the window system or, failing that, follows the pointer through an application-wide event filter
 * until EndSizeMove. The caption bar and the form share the window's pixel density, which must be
 * stored on the form before anything is scaled. The status bar, tab set and panels are not created
 * here but looked up among the form's children at show time.
 */
#include "controls/UlvekBaseForm.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "controls/AlignLayout.h"
#include "controls/BaseFormSettings.h"
#include "controls/Dpi.h"
#include "controls/Glyphs.h"
#include "controls/ScreenPlacement.h"
#include "controls/SvgEffects.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekTabSet.h"

namespace ulvek {

namespace {

constexpr TColor kQuickHoverColor = 0x957B50;
constexpr int kTransparentTop = 5;  // the top resize edge reaches into the caption bar

// Hands the events of the application to a function while a move or resize runs.
class TEventTap : public QObject {
 public:
  // Installed on the application object, the filter sees events before their receivers do,
  // whichever widget holds the mouse. A tap that returns true keeps the event from its receiver.
  TEventTap(QObject* parent, std::function<bool(QObject*, QEvent*)> tap) : QObject(parent), tap_(std::move(tap)) {
    qApp->installEventFilter(this);
  }
  ~TEventTap() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override { return tap_(watched, e); }

 private:
  std::function<bool(QObject*, QEvent*)> tap_;
};

// How often the end of a move or resize run by the window system is looked for.
constexpr int kSizeMoveWatchMs = 100;

QFont DesktopFont(double points) {
  QFont f = QApplication::font();
  f.setPointSizeF(points);
  return f;
}

QFont GlyphFont(double points) {
  QFont f(kMDL2Font);
  f.setPointSizeF(points);
  return f;
}

Qt::Alignment HorizontalFlag(TAlignment a) {
  switch (a) {
    case TAlignment::taLeftJustify: return Qt::AlignLeft;
    case TAlignment::taRightJustify: return Qt::AlignRight;
    case TAlignment::taCenter: return Qt::AlignHCenter;
  }
  return Qt::AlignLeft;
}

}  // namespace

// ----- quick button -------------------------------------------------------------

TUlvekQuickButton::TUlvekQuickButton(QWidget* parent) : QWidget(parent) {
  resize(45, 32);
  setFont(GlyphFont(9));
  setAttribute(Qt::WA_Hover);
}

void TUlvekQuickButton::SetButtonState(TUlvekQuickControlState s) {
  // An unchanged state returns early, so repeated enter and press events cause no extra repaint.
  if (s == state_) return;
  state_ = s;
  update();
}

void TUlvekQuickButton::SetButtonStyle(TUlvekQuickButtonStyle s) {
  if (s == style_) return;
  style_ = s;
  // The three window styles bring their own glyph; the other styles leave the caption as it was.
  switch (s) {
    case TUlvekQuickButtonStyle::qbsQuit: SetCaption(QString(QChar(kGlyphQuit))); break;
    case TUlvekQuickButtonStyle::qbsMax: SetCaption(QString(QChar(kGlyphMax))); break;
    case TUlvekQuickButtonStyle::qbsMin: SetCaption(QString(QChar(kGlyphMin))); break;
    default: break;
  }
}

void TUlvekQuickButton::SetCaption(const QString& c) {
  caption_ = c;
  update();
}

// Opening the menu is put into OnClick and replaces a handler set before. Passing null clears
// menu_ but leaves OnClick alone; a handler installed here then finds no menu and does nothing.
void TUlvekQuickButton::SetDropdownMenu(QMenu* menu) {
  menu_ = menu;
  if (!menu) return;
  menu->setLayoutDirection(layoutDirection());
  OnClick = [this] {
    // x() and y() are relative to the parent, so the point is mapped by the parent: 4 pixels in
    // from the button's left side, just below its bottom.
    if (menu_ && parentWidget()) menu_->popup(parentWidget()->mapToGlobal(QPoint(x() + 4, y() + height())));
  };
}

int TUlvekQuickButton::GetCaptionWidth() const { return FontTextWidth(font(), caption_); }

// Gives the image area and, through textX, where the caption starts. At scale 1 and height 32 with
// a caption, the margin is 4 and z is 29, so the image gets (4, 4, 29, 25) and the text starts at
// 28. Without a caption and at width 46, z is 35 and the image is centred at x = 5, starting 2
// pixels above the button.
QRect TUlvekQuickButton::ImageRect(int& textX) const {
  textX = 0;
  // Without a usable image the rectangle is empty and textX stays 0, so the caption has the whole
  // button.
  if (!Images || ImageIndex < 0 || ImageIndex >= Images->Count()) return QRect();
  const double f = GetScaleFactor(this);
  const int h = height();
  if (!caption_.isEmpty()) {
    const int a = ScaleValue(4, f);
    const int z = static_cast<int>(std::lround(h - 3 * f));
    textX = h - 4;
    return QRect(a, a, z, z - a);
  }
  const int z = static_cast<int>(std::lround(h + 3 * f));
  const int l = (width() - z) / 2;
  textX = l;
  const int top = -ScaleValue(2, f);
  return QRect(l, top, z, z - top);
}

void TUlvekQuickButton::Rescale() {
  const int ppi = GetControlPPI(this);
  const double f = ppi / 96.0;
  setFont(GlyphFont(font().pointSizeF()));
  switch (style_) {
    case TUlvekQuickButtonStyle::qbsNone: resize(ScaleValue(width(), f), height()); break;
    case TUlvekQuickButtonStyle::qbsQuit:
    case TUlvekQuickButtonStyle::qbsMax:
    // These widths come from the fixed 46 and the density alone, so repeated calls give the same
    // result: at 144 ppi, 46 * 1.5 = 69.
    case TUlvekQuickButtonStyle::qbsMin: resize(ScaleValue(46, f), height()); break;
    case TUlvekQuickButtonStyle::qbsHighlight: break;
  }
  if (Images && ImageIndex >= 0 && ImageIndex < Images->Count() && style_ != TUlvekQuickButtonStyle::qbsHighlight) {
    int img = 16;
    if (ppi > 168) img *= 2;
    const int n = GetCaptionWidth() + img + 8;
    // Above 168 ppi a button with an image gets a width that replaces the one from the switch. At
    // 192 ppi the factor is 2 and the image counts 32: a caption 100 wide needs 140, so the
    // standard 170 holds; one 150 wide needs 190 and gets 214.
    if (ppi > 168) {
      if (caption_.isEmpty()) resize(28 * f >= n ? ScaleValue(28, f) : ScaleValue(28, f) + 16, height());
      else resize(85 * f >= n ? ScaleValue(85, f) : n + 24, height());
    }
  }
  // The width may have changed, so the neighbours on the caption bar have to be laid out again.
  Realign(parentWidget());
  update();
}

void TUlvekQuickButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  int textOffset = 0;
  if (state_ != TUlvekQuickControlState::csNone) p.fillRect(rect(), ToQColor(kQuickHoverColor));
  // Hover and press share one fill. Only hover shifts the caption by two pixels, so a press shows
  // as the text moving back.
  if (state_ == TUlvekQuickControlState::csHover) textOffset = 2;
  int x = 0;
  const QRect img = ImageRect(x);
  if (!img.isEmpty()) {
    // The drawing is kept square by the shorter side, so an area of 35 by 37 gives an image of 35
    // by 35.
    const int side = std::min(img.width(), img.height());
    // the images are one-colour line drawings: drawn in the text colour, like the glyphs
    DrawSvg(p, QRect(img.topLeft(), QSize(side, side)), Images->SvgText(ImageIndex),
            isEnabled() ? 1.0 : kDisabledSaturation, 1.0, ToQColor(TextColor));
  }
  DrawFontText(p, QRect(x + textOffset, 0, width() - x - textOffset, height()), font(), caption_, ToQColor(TextColor),
               static_cast<int>(HorizontalFlag(CaptionAlignment) | Qt::AlignVCenter));
}

void TUlvekQuickButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // The press is the button's: it does not reach the caption bar, which
    // would start moving the window.
    if (isEnabled()) SetButtonState(TUlvekQuickControlState::csPress);
    // Accepted for a disabled button too, so pressing one does not drag the window either.
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

void TUlvekQuickButton::mouseReleaseEvent(QMouseEvent* e) {
  if (!isEnabled() || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  // Qt sends the release to the widget that took the press, so the pointer may be elsewhere by
  // now; letting go outside cancels the click.
  const bool inside = rect().contains(e->position().toPoint());
  QWidget* form = window();
  // A button without a parent is its own window and has no form to act on. For the others the
  // built-in window action runs first, and OnClick and Clicked still follow it.
  if (inside && form != this) {
    switch (style_) {
      case TUlvekQuickButtonStyle::qbsQuit: form->close(); break;
      case TUlvekQuickButtonStyle::qbsMax:
        if (form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
          form->showNormal();
        else form->showMaximized();
        break;
      case TUlvekQuickButtonStyle::qbsMin: form->showMinimized(); break;
      default: break;
    }
  }
  // The state is settled before the handlers run, so the button is no longer marked as pressed
  // while a handler opens a menu or a dialog.
  SetButtonState(inside ? TUlvekQuickControlState::csHover : TUlvekQuickControlState::csNone);
  if (inside) {
    if (OnClick) OnClick();
    emit Clicked();
  }
}

void TUlvekQuickButton::enterEvent(QEnterEvent* e) {
  if (isEnabled()) SetButtonState(TUlvekQuickControlState::csHover);
  QWidget::enterEvent(e);
}

void TUlvekQuickButton::leaveEvent(QEvent* e) {
  if (isEnabled()) SetButtonState(TUlvekQuickControlState::csNone);
  QWidget::leaveEvent(e);
}

// ----- caption bar ----------------------------------------------------------------

TUlvekCaption::TUlvekCaption(QWidget* parent) : QWidget(parent) {
  setObjectName("CaptionBar");
  caption_ = "   Caption bar";
  setFont(DesktopFont(BaseFormSettings().CaptionFontPoints));
  resize(width(), 32);
  AdjustHeight();
}

void TUlvekCaption::SetCaption(const QString& c) {
  caption_ = c;
  update();
}

// The height comes from the metrics of the enclosing window, so it is asked for again when the
// scale changes; the width is left to the layout.
void TUlvekCaption::AdjustHeight() { resize(width(), GetCaptionMetrics(window(), 0).Top); }

int TUlvekCaption::IconSizeFor(int ppi, int barHeight) {
  int size;
  switch (ppi) {
    case 96: size = 16; break;
    case 120: size = 24; break;
    case 144:
    case 168: size = 32; break;
    // Densities outside the list go by the bar height: at 192 ppi a bar of 90 gets a 64 pixel
    // icon, a bar of 60 gets 32.
    default: size = barHeight > 80 ? 64 : 32; break;
  }
  // An icon taller than the bar falls back to 16, for example 32 in a bar of 30.
  if (barHeight < size) size = 16;
  return size;
}

// The argument is not used: the bar and its buttons read the density from the window, which is why
// ApplyPPI stores the new value before it calls this. The font is rebuilt from the application
// font with its point size kept.
void TUlvekCaption::ChangeScale(int) {
  const double points = font().pointSizeF();
  AdjustHeight();
  setFont(DesktopFont(points));
  for (QObject* o : children())
    if (auto* b = qobject_cast<TUlvekQuickButton*>(o)) b->Rescale();
  update();
}

// True in the top strip of a bar that is aligned to the top of a normal, not maximised window.
// mousePressEvent ignores a press there, so Qt passes it on to the form, whose HitTest can start a
// resize from the top edge.
bool TUlvekCaption::IsTransparentAt(const QPoint& p) const {
  const QWidget* form = window();
  return form != this && form->windowState() == Qt::WindowNoState && GetAlign(this) == TAlign::alTop &&
         p.y() < kTransparentTop;
}

QMenu* TUlvekCaption::SystemMenu() {
  // Built on first use and kept; its actions stay bound to the window the bar was in at that time.
  if (menu_) return menu_;
  menu_ = new QMenu(this);
  QWidget* form = window();
  menu_->addAction(tr("Restore"), form, &QWidget::showNormal);
  menu_->addAction(tr("Minimize"), form, &QWidget::showMinimized);
  menu_->addAction(tr("Maximize"), form, &QWidget::showMaximized);
  menu_->addSeparator();
  menu_->addAction(tr("Close"), form, &QWidget::close);
  return menu_;
}

void TUlvekCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(BackColor));
  const int ppi = GetControlPPI(this);
  // Stored as well as used: mousePressEvent takes the clickable icon area from the size painted
  // last.
  iconSize_ = IconSizeFor(ppi, height());
  if (ShowCaption && !caption_.isEmpty()) {
    Qt::Alignment v = Qt::AlignVCenter;
    if (VerticalAlignment == TVerticalAlignment::taAlignTop) v = Qt::AlignTop;
    if (VerticalAlignment == TVerticalAlignment::taAlignBottom) v = Qt::AlignBottom;
    p.setFont(font());
    p.setPen(ToQColor(TextColor));
    // The text starts 5 pixels after the icon, which itself begins at 8: with a 16 pixel icon that
    // is x = 29.
    p.drawText(QRect(iconSize_ + 13, 0, width() - iconSize_ - 13, height()),
               static_cast<int>(HorizontalFlag(Alignment) | v) | Qt::TextSingleLine | Qt::TextExpandTabs, caption_);
  }
  DrawSvg(p, QRect(8, (height() - iconSize_) / 2, iconSize_, iconSize_), IconSvg("app"));
}

void TUlvekCaption::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (IsTransparentAt(pt)) {
    e->ignore();  // the window's own top edge
    return;
  }
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // The same vertical centring as in paintEvent: a bar of 32 with an icon of 16 gives t = 8 and a
  // square from (8, 8). A left press in it never starts a move, even with the system menu
  // disabled.
  const int t = (height() - iconSize_) / 2;
  if (QRect(8, t, iconSize_, height() - 2 * t).contains(pt)) {
    if (SystemMenuEnabled) SystemMenu()->popup(mapToGlobal(QPoint(0, height())));
    return;
  }
  // A TUlvekBaseForm runs the move itself, so that OnSizeMove and the frame line follow it; for
  // another kind of window the window system is asked directly.
  if (DragToMove && window() != this) {
    if (auto* form = qobject_cast<TUlvekBaseForm*>(window()))
      form->BeginSizeMove(TFormHit::Client, e->globalPosition().toPoint());
    else if (QWindow* w = window()->windowHandle()) w->startSystemMove();
  }
}

void TUlvekCaption::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton && SystemMenuEnabled) {
    SystemMenu()->popup(e->globalPosition().toPoint());
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void TUlvekCaption::mouseDoubleClickEvent(QMouseEvent* e) {
  auto* form = qobject_cast<TUlvekBaseForm*>(window());
  // A window without the minimise and maximise buttons has a fixed size, so a double click must
  // not maximise it.
  if (form && form->MinMaxButtons()) {
    if (form->windowState() & Qt::WindowMaximized) form->showNormal();
    else if (!(form->windowState() & Qt::WindowMinimized)) form->showMaximized();
  }
  QWidget::mouseDoubleClickEvent(e);
}

// ----- base form ----------------------------------------------------------------

TUlvekBaseForm::TUlvekBaseForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  // Comes first because the caption height and button widths below are scaled by the density
  // stored here.
  SetFormPPI(this, GetMonitorDpi(screen()));
  setFont(DesktopFont(BaseFormSettings().FormFontPoints));
  // Without tracking, Qt reports moves only while a button is held, and the resize cursor would
  // not appear when the pointer merely passes over an edge.
  setMouseTracking(true);
  resize(852, 461);
  // Set before the buttons are created, since CreateCaptionButton copies it into them.
  captionColor_ = BaseFormSettings().CaptionColor;
  captionBar_ = new TUlvekCaption(this);
  captionBar_->SetCaption(QString());
  captionBar_->BackColor = captionColor_;
  SetAlign(captionBar_, TAlign::alTop);
  TAlignLayout::Of(this)->SetOrderFirst(captionBar_);  // the caption bar stays on top
  captionBar_->AdjustHeight();
  // A virtual call inside a constructor reaches this class's own version, so an override in a
  // descendant is not run for these four buttons.
  for (int kind = 0; kind <= 3; ++kind) CreateCaptionButton(kind);
  for (int kind = 1; kind <= 3; ++kind) captionButtons_[static_cast<size_t>(kind)]->setVisible(minMaxButtons_);
  helpButton_ = captionButtons_[3];
  AlignCaptionButtons();
  UpdateFrame();
  RestoreBounds = geometry();
  sizeMoveWatch_.setInterval(kSizeMoveWatchMs);
  connect(&sizeMoveWatch_, &QTimer::timeout, this, [this] {
    // The window system does not always tell when its move ends: a released
    // button ends it too.
    if (sizeMoveActive_ && sizeMoveBySystem_ && QGuiApplication::mouseButtons() == Qt::NoButton) EndSizeMove();
  });
}

// The filter has no parent and its function holds a pointer to this form, so it must go with the
// form if a move is still running. After a finished run the pointer is null and the delete does
// nothing.
TUlvekBaseForm::~TUlvekBaseForm() { delete sizeMoveFilter_; }

int TUlvekBaseForm::PixelsPerInch() const { return FormPPI(this); }

void TUlvekBaseForm::SetColor(TColor c) {
  color_ = c;
  update();
}

// A value other than 0 closes the form while ShowModal is running; 0, or a call outside ShowModal,
// just stores the value.
void TUlvekBaseForm::SetModalResult(int value) {
  modalResult_ = value;
  if (value != 0 && modalLoop_) close();
}

// Blocks in a local event loop until closeEvent quits it. The result is reset first, so a form
// closed without SetModalResult returns 0.
int TUlvekBaseForm::ShowModal() {
  modalResult_ = 0;
  // Qt applies a new modality only to a window that is not yet shown, so this has to stand before
  // show().
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec();
  modalLoop_ = nullptr;
  if (OnAfterModal) OnAfterModal(QApplication::activeWindow());
  return modalResult_;
}

void TUlvekBaseForm::closeEvent(QCloseEvent* e) {
  if (modalLoop_) modalLoop_->quit();
  QWidget::closeEvent(e);
}

void TUlvekBaseForm::showEvent(QShowEvent* e) {
  // The lookup is repeated at later shows only as long as none of the four controls has been
  // found.
  if (!statusBar_ && !tabSet_ && !topPanel_ && !buttonPanel_) FindFormControls();
  // Moving to a screen of another density rescales the window.
  if (QWindow* w = windowHandle(); w && !screenHooked_) {
    // The native window does not exist in the constructor, so the connection is made here; the
    // flag keeps later shows from connecting a second time.
    screenHooked_ = true;
    connect(w, &QWindow::screenChanged, this, [this](QScreen* screen) { ApplyPPI(GetMonitorDpi(screen)); });
  }
  // a window another window opened shows inside the screen of its opener
  if (isWindow() && parentWidget() && !e->spontaneous()) KeepInsideScreen(this, parentWidget());
  QWidget::showEvent(e);
}

void TUlvekBaseForm::SetMinMaxButtons(bool value) {
  if (value == minMaxButtons_) return;
  minMaxButtons_ = value;
  if (captionButtons_[1])
    for (int kind = 1; kind <= 3; ++kind)
      if (captionButtons_[static_cast<size_t>(kind)]) captionButtons_[static_cast<size_t>(kind)]->setVisible(value);
  // A window without these buttons keeps its size.
  if (value) {
    // The sizes are valid only after the buttons were switched off once; before that the limits
    // stay as they are.
    if (minSize_.isValid()) setMinimumSize(minSize_);
    if (maxSize_.isValid()) setMaximumSize(maxSize_);
  } else {
    // Both limits are saved before setFixedSize overwrites them with the current size.
    minSize_ = minimumSize();
    maxSize_ = maximumSize();
    setFixedSize(size());
  }
  AlignCaptionButtons();
}

// An unchanged or non-positive density is ignored. In this class only the caption bar is rescaled;
// descendants override the method to scale their own controls.
void TUlvekBaseForm::ApplyPPI(int value) {
  if (value == PixelsPerInch() || value <= 0) return;
  SetFormPPI(this, value);
  captionBar_->ChangeScale(value);
}

// Creates one button and files it under its kind; a kind out of range gives null. Call it once per
// kind, as the slot is overwritten, and run AlignCaptionButtons afterwards to give the new button
// its place.
TUlvekQuickButton* TUlvekBaseForm::CreateCaptionButton(int kind) {
  if (kind < 0 || kind >= kCaptionButtonCount) return nullptr;
  auto* b = new TUlvekQuickButton(captionBar_);
  captionButtons_[static_cast<size_t>(kind)] = b;
  b->resize(ScaleValue(46, GetScaleFactor(this)), b->height());
  // The glyphs keep the button's own text colour (white): the caption bar
  // is drawn in a dark theme colour, and a hovered or pressed button in a
  // dark fill whatever the caption colour.
  b->BackColor = captionColor_;
  QMargins m(0, 2, 0, 2);
  switch (kind) {
    case 0:
      b->SetButtonStyle(TUlvekQuickButtonStyle::qbsQuit);
      m.setRight(2);
      break;
    case 1: b->SetButtonStyle(TUlvekQuickButtonStyle::qbsMax); break;
    case 2: b->SetButtonStyle(TUlvekQuickButtonStyle::qbsMin); break;
    case 3: b->SetCaption(QString()); break;
    case 4: b->SetCaption(QString(QChar(kGlyphLanguage))); break;
    case 5: b->SetCaption(QString(QChar(kGlyphMore))); break;
    case 6: b->SetCaption(QString(QChar(kGlyphReadOnly))); break;
    default: break;
  }
  b->setObjectName(QStringLiteral("CaptionButton%1").arg(kind));
  SetAlignMargins(b, m);
  b->show();
  return b;
}

void TUlvekBaseForm::AlignCaptionButtons() {
  TAlignLayout* layout = TAlignLayout::Of(captionBar_);
  for (TUlvekQuickButton* b : captionButtons_) {
    if (!b) continue;
    // Moving a button to x = 0 before aligning it makes its place depend on the order of kinds in
    // this loop and not on where it stood before.
    layout->SetPosition(b, QPoint(0, b->y()));
    layout->SetAlign(b, TAlign::alRight);
  }
}

TUlvekQuickButton* TUlvekBaseForm::GetCaptionButton(int kind) const {
  if (kind < 0 || kind >= kCaptionButtonCount) return nullptr;
  return captionButtons_[static_cast<size_t>(kind)];
}

void TUlvekBaseForm::SetCaptionColor(TColor c) {
  captionColor_ = c;
  captionBar_->BackColor = c;
  for (TUlvekQuickButton* b : captionButtons_)
    if (b) b->BackColor = c;
  captionBar_->update();
  // The form repaints too, because its frame line is drawn in the caption colour.
  update();
}

// Looks at direct children only. Status bars and tab sets are known by type, the two panels also
// by object name; with several matches the last one wins.
void TUlvekBaseForm::FindFormControls() {
  for (QObject* o : children()) {
    if (auto* sb = qobject_cast<TUlvekStatusBar*>(o)) {
      statusBar_ = sb;
    } else if (auto* up = qobject_cast<TUlvekPanel*>(o); up && up->objectName() == "UlvekPanel") {
      buttonPanel_ = up;
    } else if (auto* ts = qobject_cast<TUlvekTabSet*>(o)) {
      tabSet_ = ts;
    } else if (auto* lp = qobject_cast<TLabelPanel*>(o); lp && lp->objectName() == "PanelTop") {
      topPanel_ = lp;
    }
  }
}

void TUlvekBaseForm::SetStatusText(const QString& text, int panelIndex) {
  if (!statusBar_) return;
  // The room left for the text: a bar of 600 whose other HTML panels take 100 and 150 leaves 600 -
  // 20 - 250 = 330, so a text 400 wide has to scroll.
  int freeWidth = statusBar_->width() - 20;
  for (int i = 0; i < statusBar_->ListCount(); ++i) {
    TLabelPanel* p = statusBar_->ListItem(i);
    if (p && i != panelIndex && p->Typ() == TLabelPanelTyp::lptHTML) freeWidth -= p->width();
  }
  freeWidth = std::max(0, freeWidth);
  if (statusBar_->EnableMarquee && QFontMetrics(font()).horizontalAdvance(text) > freeWidth) {
    // The scrolling line joins the captions of the HTML panels, with the new text in place of the
    // target's. The target panel's own caption is not changed in this case.
    QString line;
    for (int i = 0; i < statusBar_->ListCount(); ++i) {
      TLabelPanel* p = statusBar_->ListItem(i);
      if (p && p->Typ() == TLabelPanelTyp::lptHTML) line += " " + (i == panelIndex ? text : p->Caption());
    }
    statusBar_->ShowMarquee(true, line);
    return;
  }
  statusBar_->ShowMarquee(false, QString());
  if (TLabelPanel* p = statusBar_->GetPanel(panelIndex)) p->SetCaption(text + "   ");
}

void TUlvekBaseForm::ClearStatusPanels(const std::vector<int>& panels, bool messagePanel, TUlvekStatusBar* bar) {
  if (!bar) bar = statusBar_;
  if (!bar) return;
  for (int i : panels)
    if (TLabelPanel* p = bar->GetPanel(i)) p->SetCaption(QString());
  if (messagePanel) {
    if (TLabelPanel* p = bar->GetPanel(MessagePanel)) p->SetCaption(QString());
    // An empty text is never wider than the free space, so this call also ends a marquee that is
    // still running.
    if (bar == statusBar_) SetStatusText(QString(), MessagePanel);
  }
}

// Stacks the fixed controls and then the optional ones from the bottom of the caption bar,
// skipping null entries. With the bar ending at 32, controls 40 and 24 high start at 32 and 72.
// Alignment is held back meanwhile so that the layout does not move a control before all have
// their position.
void TUlvekBaseForm::StackTopControlsEx(const std::vector<QWidget*>& optional, const std::vector<QWidget*>& fixed) {
  TAlignLayout* layout = TAlignLayout::Of(this);
  layout->DisableAlign();
  int y = captionBar_->y() + captionBar_->height();
  for (const auto* list : {&fixed, &optional})
    for (QWidget* w : *list) {
      if (!w) continue;
      layout->SetPosition(w, QPoint(w->x(), y));
      y += w->height();
    }
  layout->EnableAlign();
}

int TUlvekBaseForm::GetPanelsHeight() const {
  const TAlignLayout* layout = TAlignLayout::Find(this);
  int sum = 0;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // isHidden asks about the child alone, so panels still count when the form itself is not
    // visible.
    if (!w || w->isHidden()) continue;
    if (!qobject_cast<TLabelPanel*>(w) && !qobject_cast<QGroupBox*>(w) && !qobject_cast<TUlvekCaption*>(w)) continue;
    sum += w->height();
    if (layout && layout->Align(w) != TAlign::alNone && layout->AlignWithMargins(w))
      sum += layout->Margins(w).top() + layout->Margins(w).bottom();
  }
  return sum;
}

// The sides are tested before top and bottom, so a corner resizes the width. With an edge of 4 and
// a width of 852, x from 848 to 852 counts as the right edge. A window without the minimise and
// maximise buttons has no resize edges.
TFormHit TUlvekBaseForm::HitTest(const QPoint& p) const {
  if (!minMaxButtons_) return TFormHit::Client;
  const int edge = BaseFormSettings().ResizeEdge;
  if (p.x() >= 0 && p.x() <= edge) return TFormHit::Left;
  if (p.x() >= width() - edge && p.x() <= width()) return TFormHit::Right;
  if (p.y() >= 0 && p.y() <= edge) return TFormHit::Top;
  if (p.y() >= height() - edge && p.y() <= height()) return TFormHit::Bottom;
  return TFormHit::Client;
}

void TUlvekBaseForm::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = mapFromGlobal(e->globalPosition().toPoint());
  const TFormHit hit = HitTest(pt);
  if (e->button() == Qt::LeftButton && hit != TFormHit::Client && windowState() == Qt::WindowNoState) {
    raise();
    BeginSizeMove(hit, e->globalPosition().toPoint());
    return;
  }
  QWidget::mousePressEvent(e);
}

void TUlvekBaseForm::BeginSizeMove(TFormHit edge, const QPoint& globalPos) {
  // A second start during a run is ignored, as is one on an embedded, maximised or minimised form.
  if (sizeMoveActive_ || !isWindow() || windowState() != Qt::WindowNoState) return;
  if (edge != TFormHit::Client && !minMaxButtons_) return;  // a fixed window is only moved
  sizeMoveActive_ = true;
  inSizeMove_ = true;
  sizeMoveEdge_ = edge;
  // The start point and geometry stay fixed for the whole run; TrackSizeMove measures from them,
  // so small steps add up to no drift.
  sizeMoveStart_ = globalPos;
  sizeMoveGeometry_ = geometry();
  // Listeners get 561 at the start of a run; EndSizeMove sends the matching 562.
  if (OnSizeMove) OnSizeMove(561);
  update();  // no frame line while the window moves
  delete sizeMoveFilter_;
  // The tap sits on the application because a press on the caption bar leaves the mouse with the
  // bar, and the form itself would not receive the moves.
  sizeMoveFilter_ = new TEventTap(nullptr, [this](QObject* watched, QEvent* e) {
    // The receiver first: events of plain objects may come from other
    // threads, so only the events of widgets are read.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
    switch (e->type()) {
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A move without the left button means its release went unnoticed, so the run ends here.
        if (!(m->buttons() & Qt::LeftButton)) {
          EndSizeMove();
          return false;
        }
        if (sizeMoveBySystem_) return false;
        TrackSizeMove(m->globalPosition().toPoint());
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) return false;
        // The last pointer position is applied before the run ends, as no move event need have
        // reported it.
        if (!sizeMoveBySystem_) TrackSizeMove(m->globalPosition().toPoint());
        EndSizeMove();
        return true;
      }
      case QEvent::Enter:
        // the pointer comes back to the window when the window system lets it go
        if (sizeMoveBySystem_ && QGuiApplication::mouseButtons() == Qt::NoButton) EndSizeMove();
        return false;
      default: return false;
    }
  });
  QWindow* w = windowHandle();
  // Indexed by the value of TFormHit, so the order must stay Client, Left, Right, Top, Bottom.
  static const Qt::Edges edges[] = {{}, Qt::LeftEdge, Qt::RightEdge, Qt::TopEdge, Qt::BottomEdge};
  // Both calls return false where the platform cannot do it. Then, or without a native window, the
  // tap moves the window through TrackSizeMove.
  sizeMoveBySystem_ =
      w && (edge == TFormHit::Client ? w->startSystemMove() : w->startSystemResize(edges[static_cast<int>(edge)]));
  if (sizeMoveBySystem_) sizeMoveWatch_.start();
}

void TUlvekBaseForm::TrackSizeMove(const QPoint& globalPos) {
  const QPoint d = globalPos - sizeMoveStart_;
  QRect r = sizeMoveGeometry_;
  const QSize lo = minimumSize().expandedTo(QSize(1, 1)), hi = maximumSize();
  // std::clamp needs a lower bound not above the upper one, so a maximum smaller than the minimum
  // is raised to it.
  auto clampWidth = [&](int w) { return std::clamp(w, lo.width(), std::max(lo.width(), hi.width())); };
  auto clampHeight = [&](int h) { return std::clamp(h, lo.height(), std::max(lo.height(), hi.height())); };
  switch (sizeMoveEdge_) {
    case TFormHit::Client: r.moveTopLeft(sizeMoveGeometry_.topLeft() + d); break;
    case TFormHit::Left:
      // The right edge stays in place: from x = 100 and width 400, moving 30 to the right gives
      // width 370 and left = 500 - 370 = 130. With a minimum width of 380 the left side stops at
      // 120. The top edge works the same way against the bottom.
      r.setLeft(sizeMoveGeometry_.right() + 1 - clampWidth(sizeMoveGeometry_.width() - d.x()));
      break;
    case TFormHit::Right: r.setWidth(clampWidth(sizeMoveGeometry_.width() + d.x())); break;
    case TFormHit::Top:
      r.setTop(sizeMoveGeometry_.bottom() + 1 - clampHeight(sizeMoveGeometry_.height() - d.y()));
      break;
    case TFormHit::Bottom: r.setHeight(clampHeight(sizeMoveGeometry_.height() + d.y())); break;
  }
  if (r != geometry()) setGeometry(r);
}

void TUlvekBaseForm::EndSizeMove() {
  // A release, a move without a button, the pointer's return and the timer can each report the
  // end; only the first one counts.
  if (!sizeMoveActive_) return;
  sizeMoveActive_ = false;
  sizeMoveWatch_.stop();
  // The filter may be running this very call: it goes once the event is done.
  if (sizeMoveFilter_) {
    qApp->removeEventFilter(sizeMoveFilter_);
    sizeMoveFilter_->deleteLater();
    sizeMoveFilter_ = nullptr;
  }
  if (OnSizeMove) OnSizeMove(562);
  inSizeMove_ = false;
  UpdateFrame();
}

void TUlvekBaseForm::RefreshFrame(bool rebuild, int frameChange) {
  // Aligned again only for a top-level window with a positive frameChange; rebuild paints at once
  // instead of waiting for the next paint event.
  if (frameChange > 0 && isWindow()) Realign(this);
  inSizeMove_ = false;
  UpdateFrame();
  if (rebuild) repaint();
}

void TUlvekBaseForm::mouseMoveEvent(QMouseEvent* e) {
  switch (HitTest(e->position().toPoint())) {
    case TFormHit::Left:
    case TFormHit::Right: setCursor(Qt::SizeHorCursor); break;
    case TFormHit::Top:
    case TFormHit::Bottom: setCursor(Qt::SizeVerCursor); break;
    case TFormHit::Client: unsetCursor(); break;
  }
  QWidget::mouseMoveEvent(e);
}

void TUlvekBaseForm::UpdateFrame() {
  // The frame line shows only around a normal window.
  const bool framed = isWindow() && windowState() == Qt::WindowNoState;
  // The one-pixel padding keeps aligned children off the border, where paintEvent draws the frame
  // line.
  TAlignLayout::Of(this)->SetPadding(framed ? QMargins(1, 1, 1, 1) : QMargins());
  update();
}

void TUlvekBaseForm::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange) {
    // The bounds before maximising, to return to.
    const auto* change = static_cast<QWindowStateChangeEvent*>(e);
    // Only the step from normal to maximised records the bounds, so going from minimised to
    // maximised keeps the earlier ones.
    if ((windowState() & Qt::WindowMaximized) && change->oldState() == Qt::WindowNoState)
      RestoreBounds = normalGeometry();
    if (TUlvekQuickButton* b = captionButtons_[1])
      b->SetCaption(QString(QChar(windowState() == Qt::WindowNoState ? kGlyphMax : kGlyphRestore)));
    UpdateFrame();
  } else if (e->type() == QEvent::WindowTitleChange) {
    // The caption bar follows the window title, so setWindowTitle is enough to change its text.
    captionBar_->SetCaption(windowTitle());
  }
  QWidget::changeEvent(e);
}

void TUlvekBaseForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(color_));
  // The same window states as in UpdateFrame, and in addition no line during a move or resize;
  // EndSizeMove and RefreshFrame bring it back.
  if (isWindow() && windowState() == Qt::WindowNoState && !inSizeMove_)
    FrameRect(p, TRect(0, 0, width(), height()), captionColor_);
}

}  // namespace ulvek
