/*
 * Runs a clickable tile made of a picture and an HTML label that share the area by one size ratio.
 * Setters store a value and then bring the panel colour or the label into line with it, and
 * PaintPanel repeats this on each paint, which also picks up fields written directly. RebuildHTML
 * replaces the label when the parent or the PPI changes. Clicks come either from the label through
 * HTMLClick or from the bare panel through the mouse events, and both end in Click.
 */
#include "controls/UlvekHTMLPanel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/ButtonedEdit.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/SvgEffects.h"
#include "platform/Rounding.h"

namespace ulvek {

namespace {}  // namespace

TUlvekHTMLPanel::TUlvekHTMLPanel(QWidget* parent) : TLabelPanel(parent) {
  SetColor(clSilver);
  setAutoFillBackground(false);
  if (parent) RebuildHTML();
}

TUlvekHTMLPanel::~TUlvekHTMLPanel() = default;

void TUlvekHTMLPanel::SyncColor() {
  // PaintPanel calls this too, so the comparison keeps an unchanged colour from being set again in
  // the middle of a paint.
  if (Color() != StateColor()) SetColor(StateColor());
}

void TUlvekHTMLPanel::SetNormalColor(TColor c) {
  normalColor_ = c;
  SyncColor();
}

void TUlvekHTMLPanel::SetDownColor(TColor c) {
  downColor_ = c;
  SyncColor();
}

void TUlvekHTMLPanel::SetDownButton(bool on) {
  downButton_ = on;
  SyncColor();
}

void TUlvekHTMLPanel::SetDown(bool on) {
  // A panel that is not a down button ignores the call and keeps its stored state.
  if (!downButton_) return;
  down_ = on;
  SyncColor();
  repaint();
}

void TUlvekHTMLPanel::SetImagePosition(TImagePosition position) {
  imagePosition_ = position;
  if (THtmlLabel* html = HTML())
    html->SetAlignment(position == TImagePosition::ImageUp ? (Qt::AlignTop | Qt::AlignHCenter)
                                                           : (Qt::AlignVCenter | Qt::AlignLeft));
  update();
}

void TUlvekHTMLPanel::SetImageName(const QString& name) {
  imageName_ = name;
  update();
}

void TUlvekHTMLPanel::SetImageIndex(int index) {
  imageIndex_ = index;
  update();
}

void TUlvekHTMLPanel::SetSVGImages(const TSvgImageList* list) {
  svgImages_ = list;
  // The two picture lists exclude each other: the last setter called wins, and passing null leaves
  // the panel with neither.
  images_ = nullptr;
}

void TUlvekHTMLPanel::SetImages(TEditImageList* list) {
  images_ = list;
  svgImages_ = nullptr;
}

TRect TUlvekHTMLPanel::HTMLRect() const {
  TRect r(0, 0, width(), height());
  if (imagePosition_ == TImagePosition::ImageUp) {
    r.Top = RoundToInt((1 - sizeRatio_) * height());
    r.Bottom -= Rounded() / 2;
  } else {
    // At width 200, ratio 0.4, border width 1, no shift and no rounding, the text starts at 80,
    // and the inset of 2 makes it run from 82 to 198.
    r.Left = RoundToInt(sizeRatio_ * width()) + ImageShiftLeft;
    r.Right -= Rounded() / 2;
  }
  return r.Inflated(-(BorderWidth() + 1));
}

void TUlvekHTMLPanel::SetSizeRatio(double ratio) {
  sizeRatio_ = ratio;
  if (THtmlLabel* html = HTML()) {
    const QRect r = HTMLRect().ToQRect();
    // Resizes, paints and rebuilds come through here with an unchanged ratio just to place the
    // label again, so equal geometry is left alone.
    if (html->geometry() != r) html->setGeometry(r);
  }
}

void TUlvekHTMLPanel::RebuildHTML() {
  QString keptText;
  QMargins keptBorders;
  if (THtmlLabel* old = HTML()) {
    keptText = old->Text();
    keptBorders = old->Borders();
    SetHTMLChild(nullptr);
    // Freed once the current event is over: a rebuild may start from a paint.
    old->hide();
    // The old label lives on until the event loop deletes it. Without its name, filter and
    // connections it can neither be found as "HTML" nor report moves and clicks to this panel.
    old->setObjectName(QString());
    old->removeEventFilter(this);
    old->disconnect(this);
    old->deleteLater();
  }
  auto* html = new THtmlLabel(this);
  html->setObjectName(QStringLiteral("HTML"));
  html->SetAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  html->SetFontColor(FontColor());
  html->installEventFilter(this);
  connect(html, &THtmlLabel::Clicked, this, &TUlvekHTMLPanel::HTMLClick);
  // Borders are carried over only together with a text; an empty label starts again with its
  // default ones.
  if (!keptText.isEmpty()) {
    html->SetText(keptText);
    html->SetBorders(keptBorders);
  }
  SetHTMLChild(html);
  builtPPI_ = GetControlPPI(this);
  // These two calls reach the label through HTML(), so they must come after SetHTMLChild. They
  // give the new label the current alignment and place.
  SetImagePosition(imagePosition_);
  SetSizeRatio(sizeRatio_);
  html->show();
}

void TUlvekHTMLPanel::HTMLClick() {
  // The state flips and is painted before Click, so a handler already sees the new state.
  if (downButton_) down_ = !down_;
  SyncColor();
  repaint();
  Click();
}

void TUlvekHTMLPanel::Click() {
  if (OnClick) OnClick();
  emit Clicked();
}

TRect TUlvekHTMLPanel::GetImageRect() const {
  if (imagePosition_ == TImagePosition::ImageUp) return TRect(1, 1, width() - 1, RoundToInt(height() * sizeRatio_));
  return TRect(1, 1, RoundToInt(sizeRatio_ * width()), height() - 1);
}

TRect TUlvekHTMLPanel::SVGImageRect() const {
  const double s = GetScaleFactor(this);
  const int sl = RoundToInt(ImageShiftLeft * s), st = RoundToInt(ImageShiftTop * s);
  TRect r = GetImageRect();
  if (imagePosition_ == TImagePosition::ImageUp) {
    // The shifts are insets on both sides here, not a move of the picture.
    r = TRect(r.Left + 2 * st, r.Top + sl, r.Right - 2 * st, r.Bottom - sl);
  } else {
    // An image rectangle of 1, 1, 80, 99 with scaled shifts of 5 and 3 becomes 6, 7, 75, 93;
    // rounded corners then move it 4 to the right, and hovering moves it 1 to the left.
    r = TRect(r.Left + sl, r.Top + 2 * st, r.Right - sl, r.Bottom - 2 * st);
    if (Rounded() > 0) {
      r.Left += 4;
      r.Right += 4;
    }
  }
  r.Left -= hoverOffset_;
  r.Right -= hoverOffset_;
  return r;
}

QPoint TUlvekHTMLPanel::PictureOrigin() const {
  const int h = images_ ? images_->Height : 0;
  const int y = (height() - h) / 2 + ImageShiftTop;
  // A disabled tile ignores ImageShiftLeft and draws at x = 4. A picture 24 high in a tile of 60
  // starts at y = 18, plus ImageShiftTop.
  return QPoint(isEnabled() ? ImageShiftLeft : 4, y);
}

int TUlvekHTMLPanel::FindSVGByName(const QString& name) const {
  return svgImages_ ? svgImages_->IndexOfName(name) : -1;
}

QByteArray TUlvekHTMLPanel::GetImageSVG() const {
  if (!svgImages_ || (imageIndex_ < 0 && imageName_.isEmpty())) return {};
  // A name takes precedence over the index, and a name that is not found gives no picture instead
  // of falling back to the index.
  const int index = imageName_.isEmpty() ? imageIndex_ : FindSVGByName(imageName_);
  return index >= 0 ? svgImages_->SvgText(index) : QByteArray();
}

void TUlvekHTMLPanel::PaintPanel(QPainter& p) {
  SyncColor();
  // The rebuild is queued so that no child is replaced during this paint. It stores the new PPI,
  // which ends the condition.
  if (HTML() && builtPPI_ != GetControlPPI(this))
    QMetaObject::invokeMethod(this, &TUlvekHTMLPanel::RebuildHTML, Qt::QueuedConnection);
  else SetSizeRatio(sizeRatio_);
  TLabelPanel::PaintPanel(p);
  if (svgImages_) {
    if (svgImages_->Count() == 0) return;
    const QByteArray svg = GetImageSVG();
    if (svg.isEmpty()) return;
    // a disabled tile shows its picture pale and without colour
    DrawSvg(p, SVGImageRect().ToQRect(), svg, isEnabled() ? 1.0 : kDisabledSaturation, isEnabled() ? 1.0 : 0.5);
    return;
  }
  if (!images_ || images_->Images.empty() || imageIndex_ < 0 || imageIndex_ >= static_cast<int>(images_->Images.size()))
    return;
  // Saturation is changed on this copy, so the picture in the list keeps its colours.
  QImage picture = images_->Images[static_cast<size_t>(imageIndex_)];
  // A disabled tile shows its picture without colour.
  if (!isEnabled()) ApplySaturation(picture, 0.0);
  p.drawImage(PictureOrigin(), picture);
}

void TUlvekHTMLPanel::ShiftBorders(int delta) {
  THtmlLabel* html = HTML();
  if (!html) return;
  // The left border stands for all four, so unequal borders become equal after the first hover.
  const int all = html->Borders().left() + delta;
  html->SetBorders(QMargins(all, all, all, all));
}

void TUlvekHTMLPanel::enterEvent(QEnterEvent* e) {
  if (HotTrack) {
    hoverOffset_ = 1;
    // leaveEvent applies the exact opposite; if the two differed, the borders would drift with
    // each pass of the mouse.
    ShiftBorders(imagePosition_ == TImagePosition::ImageLeft ? -1 : 1);
    update();
  }
  TLabelPanel::enterEvent(e);
}

void TUlvekHTMLPanel::leaveEvent(QEvent* e) {
  if (HotTrack) {
    hoverOffset_ = 0;
    ShiftBorders(imagePosition_ == TImagePosition::ImageLeft ? 1 : -1);
    update();
  }
  TLabelPanel::leaveEvent(e);
}

bool TUlvekHTMLPanel::OverHTML(const QPoint& pos) const {
  const THtmlLabel* html = HTML();
  return html && !html->isHidden() && HTMLRect().Contains(pos.x(), pos.y());
}

void TUlvekHTMLPanel::mousePressEvent(QMouseEvent* e) {
  // A press on the HTML label is its own click (HTMLClick), not the panel's.
  pressed_ = e->button() == Qt::LeftButton && !OverHTML(e->position().toPoint());
  TLabelPanel::mousePressEvent(e);
}

void TUlvekHTMLPanel::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  // Press and release must both fall on the bare panel, so dragging onto or off the label is no
  // click.
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(pos) && !OverHTML(pos);
  // Cleared before Click, so a handler that runs its own event loop does not meet a stale press.
  pressed_ = false;
  if (click) Click();
  TLabelPanel::mouseReleaseEvent(e);
}

void TUlvekHTMLPanel::resizeEvent(QResizeEvent* e) {
  TLabelPanel::resizeEvent(e);
  SetSizeRatio(sizeRatio_);
}

void TUlvekHTMLPanel::changeEvent(QEvent* e) {
  // A panel created without a parent gets its label here, and one moved to another parent gets a
  // fresh label with the old text.
  if (e->type() == QEvent::ParentChange && parentWidget()) RebuildHTML();
  TLabelPanel::changeEvent(e);
}

bool TUlvekHTMLPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HTML() && event->type() == QEvent::MouseMove && OnMouseMove) {
    auto* m = static_cast<QMouseEvent*>(event);
    const QPoint pos = m->position().toPoint();
    // The position is relative to the label, not to the panel passed along with it.
    OnMouseMove(this, m->modifiers(), pos.x(), pos.y());
  }
  return TLabelPanel::eventFilter(watched, event);
}

}  // namespace ulvek
