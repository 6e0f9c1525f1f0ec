/*
 * Paints and drives four independent widgets through Qt events: a check box, a resize grip, a
 * masked line edit and a memo with its own border. The check box keeps its state in FChecked and
 * FModified, and ApplyAutoSize fits both the widget and an HTML caption child that is built late.
 * The grip collects a drag in FFrame and resizes the window when the button is released. The
 * masked edit colours a label that sits beside it in the parent, and FModified picks the colour as
 * focus comes and goes. The memo lets its base class paint first and draws the border afterwards.
 */
#include "controls/UlvekCheckBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRubberBand>
#include <QTimer>

#include "controls/Dpi.h"
#include "controls/Drawing.h"
#include "controls/Glyphs.h"
#include "controls/HtmlLabel.h"

namespace ulvek {

// --- check box ---

TUlvekCheckBox::TUlvekCheckBox(QWidget* parent) : QWidget(parent) {
  resize(90, 19);
  setFocusPolicy(Qt::NoFocus);
}

void TUlvekCheckBox::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  update();
}

void TUlvekCheckBox::SetModified(bool v) {
  FModified = v;
  update();
}

void TUlvekCheckBox::SetCaption(const QString& caption) {
  FCaption = caption;
  if (FHTML) FHTML->SetText(caption);
  ApplyAutoSize();
  update();
}

void TUlvekCheckBox::SetUseHTML(bool on) {
  if (!on || FUseHTML) return;
  FUseHTML = true;
  // A page of statements holds hundreds of boxes of which a few are seen:
  // the HTML caption is built when the box is first painted (or asked for).
  update();
}

// Asking for the label builds it on demand, so even this const getter can create a child widget;
// MadeHTML is the way to look without building.
THtmlLabel* TUlvekCheckBox::HTML() const {
  if (FUseHTML && !FHTML) const_cast<TUlvekCheckBox*>(this)->CreateHTML();
  return FHTML;
}

void TUlvekCheckBox::CreateHTML() {
  FHTML = new THtmlLabel(this);
  // set up and placed first, the caption is laid out once at its width
  FHTML->BeginUpdate();
  // FHTML is already set here, so the ApplyAutoSize call below can give the label its geometry
  // before the update block ends and the layout runs.
  FHTML->setObjectName(QStringLiteral("HTML"));
  FHTML->SetAutoHeight(true);
  FHTML->SetBorders(QMargins(4, 4, 4, 4));
  FHTML->SetAlignment(Qt::AlignVCenter);
  FHTML->SetLinkColor(LinkColor);
  FHTML->SetText(FCaption);
  ApplyAutoSize();
  FHTML->EndUpdate();
  // a click on the HTML caption flips the box as well
  connect(FHTML, &THtmlLabel::Clicked, this, [this] {
    if (!isEnabled()) return;
    FChecked = !FChecked;
    if (OnClick) OnClick(this);
    update();
  });
  FHTML->show();
  ApplyAutoSize();
}

// The glyph is sized one point above the widget's font, so it grows with both the font and the
// PPI.
int TUlvekCheckBox::GlyphWidth() const { return PointsToPixels(font().pointSizeF() + 1, GetControlPPI(this)); }

int TUlvekCheckBox::GetAutoWidth() const {
  return GlyphWidth() + ScaleValue(4, GetScaleFactor(this)) + fontMetrics().horizontalAdvance(FCaption) + Spacing;
}

void TUlvekCheckBox::SetAutoSize(bool on) {
  FAutoSize = on;
  ApplyAutoSize();
}

// The widget gets 4 pixels more than GetAutoWidth. With a glyph of 13, a scale of 1, a caption of
// 50 and Spacing 2, the auto width is 13 + 4 + 50 + 2 = 69 and the box becomes 73 wide. The HTML
// label takes what is left beside glyph and gap, at least 1 pixel, and it is placed even when auto
// size is off.
void TUlvekCheckBox::ApplyAutoSize() {
  const int g = GlyphWidth(), gap = ScaleValue(4, GetScaleFactor(this));
  if (FAutoSize) resize(GetAutoWidth() + 4, std::max(g, fontMetrics().height()));
  if (FHTML) FHTML->setGeometry(g + gap, 0, std::max(1, width() - g - gap), height());
}

void TUlvekCheckBox::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    ApplyAutoSize();
    update();
  }
}

void TUlvekCheckBox::mousePressEvent(QMouseEvent* e) {
  // a press the HTML caption passed on has flipped the box already
  if (FHTML && FHTML->geometry().contains(e->position().toPoint())) {
    update();
    return;
  }
  if (e->button() == Qt::LeftButton && isEnabled()) {
    // Both flags change before OnClick runs, so the handler already reads the new state.
    FChecked = !FChecked;
    FModified = true;
    if (OnClick) OnClick(this);
  }
  update();
}

void TUlvekCheckBox::paintEvent(QPaintEvent*) {
  if (!parentWidget()) return;
  QPainter p(this);
  const TColor back = Transparent ? FromQColor(parentWidget()->palette().color(QPalette::Window))
                                  : FromQColor(palette().color(QPalette::Window));
  p.fillRect(rect(), ToQColor(back));
  const int g = GlyphWidth();
  // With width 90, Spacing 2 and a glyph of 13, the glyph starts at 2, or at 75 when aligned
  // right. With a gap of 4 the text then gets 71 pixels either way: from 19 to the right edge, or
  // from 0 up to the gap.
  const int x = AlignRight ? width() - Spacing - g : Spacing;
  const QRect glyph(x, (height() - g) / 2, g, g);
  // Disabled wins over modified, and modified counts only while ShowModified is on; the plain
  // caption further down follows the same order.
  const TColor color = !isEnabled() ? DisabledColor : ShowModified && FModified ? ModifiedColor : ImageColor;
  // The fill is inset by 2 pixels so that the background colour stays inside the outline of the
  // box glyph.
  p.fillRect(glyph.adjusted(2, 2, -2, -2), ToQColor(CheckBackGroundColor));
  const char32_t code =
      MacStyle ? (FChecked ? kMacCheckedGlyph : kMacUncheckedGlyph) : (FChecked ? kCheckedGlyph : kUncheckedGlyph);
  DrawGlyph(p, glyph, MacStyle ? kAppleFont : kMDL2Font, code, ToQColor(color), g, Qt::AlignCenter);
  // The HTML label is a child widget that paints itself, so the plain caption must not be drawn as
  // well.
  if (FUseHTML) {
    if (!FHTML) CreateHTML();
    return;
  }
  const TColor textColor = !isEnabled()                ? DisabledColor
                           : ShowModified && FModified ? ModifiedColor
                                                       : FromQColor(palette().color(QPalette::WindowText));
  p.setPen(ToQColor(textColor));
  const int gap = ScaleValue(4, GetScaleFactor(this));
  const QRect text =
      AlignRight ? QRect(0, 0, x - gap, height()) : QRect(x + g + gap, 0, width() - x - g - gap, height());
  p.drawText(text,
             Qt::AlignVCenter | Qt::TextExpandTabs | (WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine) |
                 (AlignRight ? Qt::AlignRight : Qt::AlignLeft),
             FCaption);
}

// --- size grip ---

TUlvekSizer::TUlvekSizer(QWidget* parent) : QWidget(parent) {
  resize(16, 16);
  setCursor(Qt::SizeFDiagCursor);
  if (parent) move(parent->width() - 16, parent->height() - 16);
}

// The step is tested at twice its length but applied once. For size 200 and minimum 150, a delta
// of -20 gives 160 in the test and returns 180, while -30 gives 140 and leaves the size at 200.
int TUlvekSizer::DragSize(int size, int delta, int minimum) {
  return 2 * delta + size >= minimum ? size + delta : size;
}

// Column 0 gets one square, column 1 two and column 2 three, each column ending at the bottom row.
void TUlvekSizer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor c = ToQColor(Color);
  // three columns 4 pixels apart, a triangle towards the corner
  for (int col = 0; col < 3; ++col)
    for (int row = 2 - col; row < 3; ++row) p.fillRect(5 + col * 4, 5 + row * 4, 2, 2, c);
}

void TUlvekSizer::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  FFrame = window()->frameGeometry();
  FLast = e->globalPosition().toPoint();
  // Without a parent the rubber band is a top-level window, so it can reach beyond the window
  // being resized.
  if (!FBand) FBand = new QRubberBand(QRubberBand::Rectangle);
  FBand->setGeometry(FFrame);
  FBand->show();
}

void TUlvekSizer::mouseMoveEvent(QMouseEvent* e) {
  // A null FFrame means that no drag is under way; the press fills it and the release clears it
  // again.
  if (!(e->buttons() & Qt::LeftButton) || FFrame.isNull()) return;
  const QPoint now = e->globalPosition().toPoint();
  const QPoint d = now - FLast;
  FFrame.setWidth(DragSize(FFrame.width(), d.x(), window()->minimumWidth()));
  FFrame.setHeight(DragSize(FFrame.height(), d.y(), window()->minimumHeight()));
  FLast = now;
  if (FBand) FBand->setGeometry(FFrame);
}

void TUlvekSizer::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || FFrame.isNull()) return;
  delete FBand;
  FBand = nullptr;
  window()->resize(FFrame.size());
  FFrame = QRect();
  if (OnMouseUpFinished) OnMouseUpFinished(this);
}

// --- masked edit ---

TUlvekMaskedEdit::TUlvekMaskedEdit(QWidget* parent) : QLineEdit(parent), FLabel(new TMYBoundLabel(parent)) {
  FLabel->setBuddy(this);
}

// The label is a child of the edit's parent, not of the edit, so Qt would not delete it together
// with the edit.
TUlvekMaskedEdit::~TUlvekMaskedEdit() { delete FLabel; }

void TUlvekMaskedEdit::ApplyLabelColor(TColor c) {
  QPalette pal = FLabel->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  FLabel->setPalette(pal);
}

void TUlvekMaskedEdit::SetModified(bool v) {
  FModified = v;
  if (ShowModified) ApplyLabelColor(v ? ModifiedColor : FLabelColor);
}

void TUlvekMaskedEdit::SetLabelColor(TColor c) {
  FLabelColor = c;
  ApplyLabelColor(c);
}

// An edit without a mask accepts everything. Otherwise Qt's own mask check decides, and a failure
// is reported without touching the text.
bool TUlvekMaskedEdit::ValidateEdit() {
  if (inputMask().isEmpty() || hasAcceptableInput()) return true;
  // the text stays; the form decides what to show
  if (onError) onError(this, text(), TEditError::ErrInvalidValue);
  return false;
}

void TUlvekMaskedEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
    int k = key;
    // The handler gets the key by reference and can set it to 0 to keep the focus here. Either way
    // the key is consumed and does not reach QLineEdit.
    if (OnKeyDown) OnKeyDown(this, k);
    if (k != 0) {
      // these keys go to the previous control here
      QPointer<TUlvekMaskedEdit> self(this);
      QTimer::singleShot(0, this, [self] {
        if (self) self->focusNextPrevChild(false);
      });
      return;
    }
    return;
  }
  // Comparing the text before and after keeps caret moves and rejected characters from marking the
  // edit as modified.
  const QString before = text();
  QLineEdit::keyPressEvent(e);
  if (e->isAccepted() && text() != before) SetModified(true);
}

void TUlvekMaskedEdit::focusInEvent(QFocusEvent* e) {
  ApplyLabelColor(
      ContrastColor(ShowModified && FModified ? ModifiedColor : FLabelColor, ShowModified && FModified ? 15 : 25));
  QLineEdit::focusInEvent(e);
}

void TUlvekMaskedEdit::focusOutEvent(QFocusEvent* e) {
  // The result is ignored on purpose of flow: an invalid text is reported through onError, but the
  // focus still leaves.
  ValidateEdit();
  QLineEdit::focusOutEvent(e);
  ApplyLabelColor(ShowModified && FModified ? ModifiedColor : FLabelColor);
}

// Edit and label share a parent, so x() and y() are valid for both. With the edit at y 50, a label
// 15 high and LabelSpacing 3, the label lands at y 32.
void TUlvekMaskedEdit::PlaceLabel() {
  if (FLabel->parentWidget() != parentWidget()) FLabel->setParent(parentWidget());
  FLabel->adjustSize();
  FLabel->move(x(), y() - FLabel->height() - LabelSpacing);
}

void TUlvekMaskedEdit::moveEvent(QMoveEvent* e) {
  QLineEdit::moveEvent(e);
  PlaceLabel();
}

void TUlvekMaskedEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  PlaceLabel();
}

void TUlvekMaskedEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    QFont f = FLabel->font();
    f.setItalic(!isEnabled());
    FLabel->setFont(f);
  }
}

void TUlvekMaskedEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (!hasFocus() || !EnableFocus) return;
  QPainter p(this);
  p.setPen(ToQColor(FocusColor));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.drawRect(rect().adjusted(1, 1, -2, -2));
}

// --- memo ---

TUlvekMemo::TUlvekMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(2, 2, 2, 2);
}

void TUlvekMemo::SetRounded(int corner) {
  FRounded = corner;
  // The null event reuses the mask code below without sending the base class a resize that did not
  // happen.
  resizeEvent(nullptr);
  update();
}

void TUlvekMemo::resizeEvent(QResizeEvent* e) {
  if (e) QPlainTextEdit::resizeEvent(e);
  if (FRounded > 0) {
    QPainterPath path;
    // FRounded is the corner's diameter, so a value of 12 gives a radius of 6, here and in the
    // border drawn by event.
    path.addRoundedRect(QRectF(rect()), FRounded / 2.0, FRounded / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
}

bool TUlvekMemo::event(QEvent* e) {
  const bool r = QPlainTextEdit::event(e);
  if (e->type() == QEvent::Paint) {
    QPainter p(this);
    const bool focused = hasFocus();
    if (FRounded != 0) {
      p.setRenderHint(QPainter::Antialiasing);
      const TColor parentColor =
          parentWidget() ? FromQColor(parentWidget()->palette().color(QPalette::Window)) : RGBColor(240, 240, 240);
      // The half-pixel inset puts the antialiased 1-pixel line on pixel centres, which keeps its
      // straight sides sharp. The wider stroke in the parent's colour goes first, so the border
      // line lies on top of it.
      const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      p.setPen(QPen(ToQColor(parentColor), 2));
      p.drawRoundedRect(box, FRounded / 2.0, FRounded / 2.0);
      p.setPen(QPen(
          ToQColor(focused ? FromQColor(palette().color(QPalette::Text)) : DarkenColor(RGBColor(218, 228, 235), 10)),
          1));
      p.drawRoundedRect(box, FRounded / 2.0, FRounded / 2.0);
    } else {
      p.setPen(ToQColor(focused ? FocusedColor : BorderColor));
      p.drawRect(rect().adjusted(0, 0, -1, -1));
      p.setPen(ToQColor(focused ? FocusedColor : clWhite));
      p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
  }
  return r;
}

}  // namespace ulvek
