/*
 * Keeps an indexed row of left-aligned label panels between a top and a bottom strip, and builds a
 * status bar on that host. The row lives in list_, whose guarded pointers turn null when a panel
 * is deleted elsewhere; panels placed in the host directly join it through SyncPanelList. Changes
 * to the row run between DisableAlign and EnableAlign, so the layout moves it once. In the status
 * bar GetPanel creates panels on demand, painting the grip also keeps the rightmost panel clear of
 * it, and ShowMarquee hides the row while the marquee runs.
 */
#include "controls/UlvekPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "controls/AlignLayout.h"
#include "controls/Dpi.h"
#include "controls/HtmlLabel.h"
#include "controls/UlvekMarquee.h"

namespace ulvek {

namespace {
constexpr int kScrollBarSize = 17;  // the corner square of the size grip
constexpr int kGripSpace = 16;
}  // namespace

// Both strips must exist before anything calls SyncPanelList, which tells them from row panels by
// these pointers, and before SetColorMargin or SetMargin, which use them unchecked.
TUlvekPanel::TUlvekPanel(QWidget* parent) : TLabelPanel(parent) {
  resize(width(), 100);
  SetColor(0xEBE4DA);
  if (parent) SetAlign(this, TAlign::alTop);
  panelVisible_ = isVisibleTo(parent);
  topPanel_ = CreateSubPanel(this);
  topPanel_->setObjectName("TopPanel");
  bottomPanel_ = CreateSubPanel(this);
  bottomPanel_->setObjectName("BottomPanel");
  topPanel_->resize(width(), margin_);
  bottomPanel_->resize(width(), margin_);
  topPanel_->SetColor(colorMargin_);
  bottomPanel_->SetColor(colorMargin_);
  SetAlign(topPanel_, TAlign::alTop);
  SetAlign(bottomPanel_, TAlign::alBottom);
}

TLabelPanel* TUlvekPanel::CreateSubPanel(QWidget* parent) {
  auto* p = new TLabelPanel(parent);
  p->SetCaption(QString());
  p->show();
  return p;
}

// Also returns null for a listed panel that has since been deleted: its entry stays, so the
// indices after it do not shift.
TLabelPanel* TUlvekPanel::ListItem(int index) const {
  if (index < 0 || index >= ListCount()) return nullptr;
  return list_[static_cast<size_t>(index)];
}

// Looks at direct children only and appends at the end, so indices already handed out stay valid.
void TUlvekPanel::SyncPanelList() {
  for (QObject* o : children()) {
    auto* p = qobject_cast<TLabelPanel*>(o);
    if (!p || p == topPanel_ || p == bottomPanel_) continue;
    bool listed = false;
    for (const auto& q : list_) listed = listed || q == p;
    if (!listed) list_.emplace_back(p);
  }
}

TLabelPanel* TUlvekPanel::GetPanel(int index) {
  SyncPanelList();
  return ListItem(index);
}

// Counts children rather than list_, so unlisted panels are included and entries of deleted ones
// are not: two strips and three panels give 5 - 2 = 3.
int TUlvekPanel::PanelCount() const {
  int n = 0;
  for (QObject* o : children())
    if (qobject_cast<TLabelPanel*>(o)) ++n;
  return n - 2;
}

int TUlvekPanel::AddPanel() {
  TLabelPanel* p = CreateSubPanel(this);
  p->resize(100, height());
  // The number is taken before the panel is listed, so it equals the index returned below.
  p->setObjectName("Panel" + QString::number(ListCount()));
  p->SetColor(colorPanel_);
  p->SetFontColor(FontColor());  // a sub-panel writes in its host's colour
  TAlignLayout* layout = TAlignLayout::Of(this);
  layout->DisableAlign();
  layout->SetMargins(p, QMargins(0, 0, rightMargin_, 0));
  layout->SetAlignWithMargins(p, useRightMargin_);
  layout->SetAlign(p, TAlign::alLeft);
  // Placed after every other panel, so the new one ends the row.
  layout->SetPosition(p, QPoint(1 << 20, 0));
  layout->EnableAlign();
  list_.emplace_back(p);
  return ListCount() - 1;
}

// The strips are never listed and so survive, as does a placed panel that no sync has listed yet.
void TUlvekPanel::ClearPanels() {
  for (auto& p : list_) delete p.data();
  list_.clear();
}

void TUlvekPanel::ApplyTabIndex() {
  SyncPanelList();
  for (auto& p : list_)
    if (p) p->setVisible(!autoHideTabs_ || p->TabIndex == tabIndex_);
}

void TUlvekPanel::SetTabIndexGroup(int value) {
  tabIndex_ = value;
  ApplyTabIndex();
}

void TUlvekPanel::SetAutoHideTabs(bool on) {
  autoHideTabs_ = on;
  ApplyTabIndex();
}

// Replaces only the right margin and keeps the other three sides. In a status bar this also
// overwrites the wider margin PaintGrip gave the last panel; the next paint restores it if that
// panel still reaches the grip.
void TUlvekPanel::ApplyMargins() {
  SyncPanelList();
  TAlignLayout* layout = TAlignLayout::Of(this);
  layout->DisableAlign();
  for (auto& p : list_) {
    if (!p) continue;
    QMargins m = layout->Margins(p);
    m.setRight(rightMargin_);
    layout->SetMargins(p, m);
    layout->SetAlignWithMargins(p, useRightMargin_);
  }
  layout->EnableAlign();
}

void TUlvekPanel::SetUseRightMargin(bool on) {
  useRightMargin_ = on;
  ApplyMargins();
}

void TUlvekPanel::SetRightMargin(int value) {
  rightMargin_ = value;
  ApplyMargins();
}

void TUlvekPanel::SetPanelVisible(bool on) {
  panelVisible_ = on;
  setVisible(on);
}

void TUlvekPanel::SetColorPanel(TColor c) {
  SyncPanelList();
  for (auto& p : list_)
    if (p) p->SetColor(c);
  colorPanel_ = c;
}

void TUlvekPanel::SetColorMargin(TColor c) {
  colorMargin_ = c;
  topPanel_->SetColor(c);
  bottomPanel_->SetColor(c);
}

void TUlvekPanel::SetMargin(int value) {
  margin_ = value;
  topPanel_->resize(topPanel_->width(), value);
  bottomPanel_->resize(bottomPanel_->width(), value);
  Realign(this);
}

// ---------------------------------------------------------------------------

TUlvekStatusBar::TUlvekStatusBar(QWidget* parent) : TUlvekPanel(parent) {
  // Strips of zero height leave the full height of the bar to the row.
  SetMargin(0);
  resize(width(), 25);
  if (parent) SetAlign(this, TAlign::alBottom);
  SetColor(0xEBE4DA);
  SetColorPanel(0xEBE4DA);
  setMouseTracking(true);
  // Color() is read here, so the bar's own colour has to be set first.
  progressStyle_.Color = Color();
  progressStyle_.BorderColor = Color();
  progressStyle_.BarColor = progressStyle_.BarColor2 = 0x808080;
  progressStyle_.ShowText = progressStyle_.ShowPercent = true;
  progressStyle_.Border = progressStyle_.Smooth = progressStyle_.Gradient = false;
  progressStyle_.Steps = 11;
  progressStyle_.Font = nullptr;  // the bar's font
  OnPaint = [this](QPainter& p, const TRect& r, TLabelPanel*) { PaintGrip(p, r); };
}

// Goes by position, not by index: panels at x 0, 120 and 60 give index 1. On equal x the lower
// index wins.
int TUlvekStatusBar::LastPanelIndex() const {
  int best = -1, bestLeft = 0;
  for (int i = 0; i < ListCount(); ++i) {
    const TLabelPanel* p = ListItem(i);
    if (p && (best < 0 || p->x() > bestLeft)) {
      best = i;
      bestLeft = p->x();
    }
  }
  return best;
}

// Past the end of the list it adds one panel at a time: with two listed, index 3 adds two, and
// only the one at index 3 gets the HTML setup in the loop. The base version is named explicitly
// because a plain call would recurse into this override.
TLabelPanel* TUlvekStatusBar::GetPanel(int index) {
  TLabelPanel* p = TUlvekPanel::GetPanel(index);
  if (!AutoSetPanel || index < 0) return p;
  while (!p) {
    AddPanel();
    p = TUlvekPanel::GetPanel(index);
    if (p) {
      p->resize(20, p->height());
      p->SetTyp(TLabelPanelTyp::lptHTML);
      p->HTML()->SetAutoWidth(true);
      p->OnSetTyp = [this](TLabelPanel* panel) { PanelSetTyp(panel); };
    }
  }
  // Saved before the switches below, which bring in the HTML and progress parts when absent, and
  // put back at the end, so the panel keeps the type it had.
  const TLabelPanelTyp typ = p->Typ();
  if (!p->HTML()) {
    p->SetTyp(TLabelPanelTyp::lptHTML);
    p->HTML()->SetAutoWidth(true);
  }
  if (!p->Progress()) p->SetTyp(TLabelPanelTyp::lptProgress);
  p->SetTyp(typ);
  return p;
}

void TUlvekStatusBar::PanelSetTyp(TLabelPanel* panel) {
  if (panel && panel->Typ() == TLabelPanelTyp::lptProgress && panel->Progress()) {
    // Works on a copy, so progressStyle_ keeps its null font and the bar's current font is looked
    // up on each call.
    TProgressStyle s = progressStyle_;
    if (!s.Font) s.Font = &font();
    panel->Progress()->SetProgressStyle(s);
  }
}

// Only stores the style; a progress panel takes it over when PanelSetTyp next runs for it.
void TUlvekStatusBar::SetProgressStyle(const TProgressStyle& style) { progressStyle_ = style; }

void TUlvekStatusBar::SetupPanels(const std::vector<int>& widths, const std::vector<bool>& autoWidths, bool clear) {
  if (clear) ClearPanels();
  TAlignLayout* layout = TAlignLayout::Of(this);
  layout->DisableAlign();
  std::vector<TLabelPanel*> made;
  for (size_t k = 0; k < widths.size(); ++k) {
    const int i = AddPanel();
    TLabelPanel* p = GetPanel(i);
    p->resize(widths[k], p->height());
    p->SetTyp(TLabelPanelTyp::lptHTML);
    layout->SetAlign(p, TAlign::alLeft);
    // autoWidths may be shorter than widths; panels beyond its end get a fixed width.
    const bool autoWidth = k < autoWidths.size() && autoWidths[k];
    p->HTMLAutoWidth = autoWidth;
    p->HTML()->SetAutoWidth(autoWidth);
    p->OnSetTyp = [this](TLabelPanel* panel) { PanelSetTyp(panel); };
  }
  // From the last to the first, each moves to the front: the row then follows the list.
  for (int i = ListCount() - 1; i >= 0; --i)
    if (TLabelPanel* p = ListItem(i)) layout->SetPosition(p, QPoint(-1, p->y()));
  layout->EnableAlign();
}

void TUlvekStatusBar::ShowMarquee(bool show, const QString& text) {
  for (auto& p : list_)
    if (p) p->setVisible(!show);
  if (show) {
    // The same text reuses the marquee; another text needs a new one, since the text is passed to
    // its constructor.
    if (marquee_ && marquee_->Text() == text) {
      marquee_->show();
      marquee_->SetActive(true);
      marqueeShown_ = true;
      return;
    }
    delete marquee_;
    marquee_ = new TUlvekMarquee(this, 60, false, text);
    marquee_->setFont(font());
    marquee_->FontColor = FontColor();
    // The right margin of 18 ends the marquee before the 17-pixel grip corner.
    SetAlignMargins(marquee_, QMargins(4, 0, 18, 0));
    SetAlign(marquee_, TAlign::alClient);
    marquee_->show();
    marquee_->SetActive(true);
    marqueeShown_ = true;
  } else {
    // Lines the panels up again in list order from the first one's x: from 0, widths 100 and 50
    // give positions 0, 100 and 150. Skipped when no marquee is active.
    if (marquee_ && marquee_->Active()) {
      TAlignLayout* layout = TAlignLayout::Of(this);
      layout->DisableAlign();
      int x = ListItem(0) ? ListItem(0)->x() : 0;
      for (auto& p : list_) {
        if (!p) continue;
        layout->SetPosition(p, QPoint(x, p->y()));
        x += p->width();
      }
      layout->EnableAlign();
      marquee_->hide();
      marquee_->SetActive(false);
    }
    marqueeShown_ = false;
  }
}

// Offsets run right from the left edge and up from the bottom. With Left 182 and Bottom 24 the
// first dot spans x 187 to 189 and y 20 to 22; its shadow lies one pixel further left and up.
std::vector<TRect> TUlvekStatusBar::GripDots(const TRect& r, bool shadow) {
  const int l = r.Left - (shadow ? 1 : 0), b = r.Bottom - (shadow ? 1 : 0);
  // Corners (x1, y1, x2, y2) as drawn: two pixels each way.
  const int pts[6][2] = {{5, 2}, {9, 2}, {13, 2}, {13, 6}, {13, 10}, {9, 6}};
  std::vector<TRect> dots;
  for (const auto& pt : pts) dots.emplace_back(l + pt[0], b - pt[1] - 2, l + pt[0] + 2, b - pt[1]);
  return dots;
}

// The order matters: the second set covers all but a one-pixel light edge at the right and bottom
// of each dot.
void TUlvekStatusBar::DrawGrip(QPainter& p, const TRect& r) {
  const TColor light = BlendColors(GripColor, clWhite, 50);
  for (const TRect& d : GripDots(r, false)) FillRect(p, d, light);
  for (const TRect& d : GripDots(r, true)) FillRect(p, d, ColorPanel());
}

void TUlvekStatusBar::PaintGrip(QPainter& p, const TRect& rect) {
  const int last = LastPanelIndex();
  if (last >= 0) {
    TLabelPanel* lp = ListItem(last);
    if (lp && width() - kGripSpace < lp->x() + lp->width()) {
      TAlignLayout* layout = TAlignLayout::Of(this);
      QMargins m = layout->Margins(lp);
      // Changes the layout only when the margin is not yet in place; otherwise each paint would
      // realign the row and could cause another paint.
      if (m.right() != kGripSpace || !layout->AlignWithMargins(lp)) {
        m.setRight(kGripSpace);
        layout->DisableAlign();
        layout->SetMargins(lp, m);
        layout->SetAlignWithMargins(lp, true);
        layout->EnableAlign();
      }
    }
  }
  TRect r = rect;
  r.Right -= 3;
  r.Bottom -= 1;
  r.Left = r.Right - 15;
  DrawGrip(p, r);
}

// In a form, a bar of 300 by 25 is Transparent from x 297 or y 22 on, and BottomRight for x 284 to
// 296 with y 9 to 21. A hit there also raises the bar, so this is not a pure query.
TStatusHit TUlvekStatusBar::HitTest(const QPoint& pt) {
  const bool hasForm = window() != this;
  const bool inside = !hasForm || (pt.y() <= height() - 4 && pt.x() <= width() - 4);
  if (!inside) return TStatusHit::Transparent;
  if (pt.y() > height() - kScrollBarSize && pt.x() > width() - kScrollBarSize) {
    raise();
    return TStatusHit::BottomRight;
  }
  return TStatusHit::Client;
}

void TUlvekStatusBar::mousePressEvent(QMouseEvent* e) {
  const TStatusHit hit = HitTest(e->position().toPoint());
  if (hit == TStatusHit::Transparent) {
    e->ignore();  // the form underneath handles its own edge
    return;
  }
  if (hit == TStatusHit::BottomRight && e->button() == Qt::LeftButton) {
    // The handle is null until the window has a native counterpart.
    if (QWindow* w = window()->windowHandle()) w->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    return;
  }
  TUlvekPanel::mousePressEvent(e);
}

// Tests the corner itself, since HitTest would raise the bar on every move there. Moves without a
// pressed button arrive because the constructor turns on mouse tracking; those outside the corner
// are passed on to the parent.
void TUlvekStatusBar::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const bool corner = pt.y() > height() - kScrollBarSize && pt.x() > width() - kScrollBarSize;
  setCursor(corner ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
  if (corner) {
    e->accept();
    return;
  }
  e->ignore();
}

}  // namespace ulvek
