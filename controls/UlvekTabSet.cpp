/*
 * Draws a strip of tabs and lets the user select, close, reorder and scroll them. The collection
 * owns the tabs, while the strip keeps the active index, the scroll offset and plain pointers to a
 * pressed or dragged tab. CalcTabPositions lays out the tabs afresh for painting and for finding
 * the tab under a point, and DrawTab stores the rectangle of a shown tab for its close glyph.
 * Clicks on tabs, arrows and menu entries go through Changing, which may refuse, then SelectTab,
 * then OnChange. SelectTab alone raises no event; it sets the active flags and works out the
 * scroll offset.
 */
#include "controls/UlvekTabSet.h"

#include <QDropEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "controls/Dpi.h"
#include "controls/Glyphs.h"
#include "controls/UlvekMenuPopup.h"

namespace ulvek {

namespace {
// A press held this long becomes a drag when EnableDrag is on; a shorter one counts as a click.
constexpr int kDragDelayMs = 200;
}  // namespace

// ----- tabs -------------------------------------------------------------------

TUlvekTab::TUlvekTab(TUlvekTabSet* set) : Width(set ? set->DefaultTabWidth : 100), set_(set) {}

void TUlvekTab::SetVisible(bool on) {
  if (on == visible_) return;
  visible_ = on;
  // Clears the place of the last painting, so that CloseGlyphRect finds no old area for a hidden
  // tab; DrawTab sets it again.
  TabRect = TRect();
  if (set_) set_->update();
}

void TUlvekTab::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  if (set_) set_->update();
}

void TUlvekTab::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  if (set_) set_->SelectTab(set_->ActiveTabIndex());
}

int TUlvekTab::Index() const { return set_ ? set_->TabList()->IndexOf(this) : -1; }

// A hidden tab takes no room. An auto-sized one needs its set for the font and margin: a 60 pixel
// caption with margin 6 gives 72, or 90 with a 12 pixel close glyph, as a third margin separates
// glyph and text.
int TUlvekTab::GetWidth() const {
  if (!visible_) return 0;
  if (!autoSize_) return Width;
  const int m = set_->ScaledMargin();
  const int text = QFontMetrics(set_->font()).horizontalAdvance(caption_);
  if (set_->ShowsCloseGlyph(this)) return text + 3 * m + set_->CloseGlyphWidth();
  return text + 2 * m;
}

TUlvekTab* TUlvekTabListCollection::GetTab(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

TUlvekTab* TUlvekTabListCollection::Add() {
  items_.push_back(std::make_unique<TUlvekTab>(set_));
  return items_.back().get();
}

void TUlvekTabListCollection::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

int TUlvekTabListCollection::IndexOf(const TUlvekTab* tab) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == tab) return i;
  return -1;
}

// The target is the index the tab has afterwards, because it is taken out before it is put in:
// moving 0 to 2 in A B C D gives B C A D. The tabs themselves stay at the same address, only the
// owning pointers move.
void TUlvekTabListCollection::MoveTab(int from, int to) {
  if (from < 0 || to < 0 || from >= Count() || to >= Count() || from == to) return;
  auto item = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  set_->update();
}

int TUlvekTabListCollection::GetTabWidth(int index) const {
  const TUlvekTab* t = GetTab(index);
  return t ? t->GetWidth() : 0;
}

int TUlvekTabListCollection::GetAllTabWidth() const {
  int sum = 0;
  for (int i = 0; i < Count(); ++i)
    if (GetTab(i)->Visible()) sum += GetTabWidth(i);
  return sum;
}

// p0 is the room used to test whether the tabs fit, p1 the larger one that a last tab must leave
// when the arrows are needed as well. With margin 6 and glyph width 12 they are 30 and 54 with a
// drop-down button, 0 and 42 without.
void TUlvekTabListCollection::GetPossibleControlPanelWidth(int& p0, int& p1) const {
  const int m = set_->ScaledMargin(), gw = set_->GlyphWidth();
  if (set_->HasDropDown()) {
    p0 = m + 2 * gw;
    p1 = m + 4 * gw;
  } else {
    p0 = 0;
    p1 = m + 3 * gw;
  }
}

// ----- tab set ----------------------------------------------------------------

TUlvekTabSet::TUlvekTabSet(QWidget* parent) : QWidget(parent), tabs_(std::make_unique<TUlvekTabListCollection>(this)) {
  resize(250, 23);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setAcceptDrops(true);
  dragTimer_.setSingleShot(true);
  dragTimer_.setInterval(kDragDelayMs);
  connect(&dragTimer_, &QTimer::timeout, this, [this] {
    if (pressTab_) BeginDrag(pressTab_);
    pressTab_ = nullptr;
  });
}

TUlvekTabSet::~TUlvekTabSet() = default;

int TUlvekTabSet::ScaledMargin() const { return ScaleValue(Margin, GetScaleFactor(this)); }

int TUlvekTabSet::GlyphWidth() const { return PointsToPixels(9, GetControlPPI(this)); }

int TUlvekTabSet::CloseGlyphWidth() const {
  const int px = QFontInfo(font()).pixelSize();
  return px > 0 ? px : GlyphWidth();
}

bool TUlvekTabSet::ShowsCloseGlyph(const TUlvekTab* tab) const {
  return ShowCloseButton && (!ShowCloseButtonOnlyActiveTab || tab->Active || tabs_->Count() == 1);
}

// Buttons are placed from the right end inwards, and the arrows appear only when the tabs do not
// fit. With width 250, margin 6 and glyph width 12 the drop-down button spans 232 to 244, the
// right arrow 220 to 232 and the left arrow 208 to 220.
void TUlvekTabSet::ControlPanelSpans(TSpan& left, TSpan& right, TSpan& dropDown) const {
  left = right = dropDown = TSpan();
  const int m = ScaledMargin(), gw = GlyphWidth();
  int b = width();
  if (HasDropDown()) {
    dropDown = {b - m - gw, b - m};
    b -= m + gw;
  }
  int p0, p1;
  tabs_->GetPossibleControlPanelWidth(p0, p1);
  if (width() < tabs_->GetAllTabWidth() + p0) {
    right = {b - gw, b};
    left = {b - 2 * gw, b - gw};
  }
}

TTabHover TUlvekTabSet::HitTest(int x) const {
  TSpan l, r, d;
  ControlPanelSpans(l, r, d);
  const auto in = [x](const TSpan& s) { return s.Shown() && x >= s.From && x <= s.To; };
  if (in(l)) return thLeft;
  if (in(r)) return thRight;
  if (in(d)) return thDropDown;
  return thNone;
}

std::vector<TTabPosition> TUlvekTabSet::CalcTabPositions() {
  std::vector<TTabPosition> pos;
  int x = ScaleValue(LeftBorder, GetScaleFactor(this));
  int sum = 0;
  for (int i = 0; i < tabs_->Count(); ++i) {
    TTabPosition p;
    p.Index = i;
    p.Visible = tabs_->GetTab(i)->Visible();
    p.Width = tabs_->GetTabWidth(i);
    p.Rect = TRect(x, 0, x + p.Width, height());
    // Neighbours overlap by one pixel, where the later tab is painted over the earlier; a tab of
    // width 0 leaves x where it is.
    if (p.Width > 0) x = p.Rect.Right - 1;
    if (p.Visible) sum += p.Width;
    pos.push_back(p);
  }
  int p0, p1;
  tabs_->GetPossibleControlPanelWidth(p0, p1);
  // When all tabs fit, offset_ is ignored, even if an earlier, narrower width left one behind.
  if (width() > sum + p0) return pos;
  for (size_t i = 0; i < pos.size(); ++i) {
    TTabPosition& p = pos[i];
    p.Rect.Left -= offset_;
    p.Rect.Right -= offset_;
    if (p.Visible) p.Visible = p.Rect.Left > 0;
    if (p.Visible && width() < p.Rect.Right + p0) {
      // The first tab that runs past the end is hidden with all after it, and the one before it
      // must also clear p1. With width 250, p0 30, p1 54 and rectangles 2..102, 101..201 and
      // 200..300 the third is out, and so is the second, as 201 + 54 exceeds 250.
      if (i > 0) pos[i - 1].Visible = width() > pos[i - 1].Rect.Right + p1;
      for (size_t k = i; k < pos.size(); ++k) pos[k].Visible = false;
      break;
    }
  }
  return pos;
}

void TUlvekTabSet::SelectTab(int index) {
  if (index < -1 || index >= tabs_->Count()) return;
  activeTabIndex_ = index;
  // The flags are set before the widths are read, since a close glyph shown only on the active tab
  // changes the width of an auto-sized tab.
  for (int i = 0; i < tabs_->Count(); ++i) tabs_->GetTab(i)->Active = i == index;
  int p0, p1;
  tabs_->GetPossibleControlPanelWidth(p0, p1);
  const int all = tabs_->GetAllTabWidth();
  if (width() < all + p0) {
    offset_ = 0;
    // Skips tabs from the left until the rest fits beside the full panel, but never past index -
    // 2: for tab 4 among tabs 100 wide, offset_ is at most 300.
    for (int i = 0; i <= index - 2; ++i) {
      offset_ += tabs_->GetTabWidth(i);
      if (all + p1 - offset_ < width()) break;
    }
  }
  update();
}

bool TUlvekTabSet::Changing(int from, int to) {
  bool allow = true;
  if (OnTabChanging) OnTabChanging(from, to, allow);
  return allow;
}

void TUlvekTabSet::SetActiveTabIndex(int index) {
  TUlvekTab* tab = tabs_->GetTab(index);
  const bool change = index != activeTabIndex_ || (tab && !tab->Active);
  if (tab) tab->Active = true;
  if (!change) return;
  if (index != -1 && !Changing(activeTabIndex_, index)) return;
  SelectTab(index);
  update();
  if (OnChange) OnChange();
}

TUlvekTab* TUlvekTabSet::AddTab(const QString& caption) {
  TUlvekTab* tab = tabs_->Add();
  tab->SetCaptionQuiet(caption);
  tab->Active = false;
  // Selects the first tab, not the new one, and scrolls back to the start without an event.
  SelectTab(0);
  update();
  return tab;
}

void TUlvekTabSet::CloseTab(int index) {
  const int count = tabs_->Count();
  if (count == 0 || index < 0 || index >= count) return;
  // The right neighbour takes over, or the left one for the last tab. A lone tab gives -1, which
  // needs no permission.
  int n = index == count - 1 ? index - 1 : index + 1;
  if (n != -1 && !Changing(index, n)) return;
  SelectTab(n);
  bool allow = true;
  if (OnTabClose) OnTabClose(index, allow);
  if (!allow) return;
  // Kept as a pointer because the indices after the deleted tab move down by one: closing 1 of 3
  // selects 2, which ends up as index 1. It is read after OnTabClose, whose handler may have
  // selected another tab.
  TUlvekTab* active = tabs_->GetTab(activeTabIndex_);
  // Without this the drag timer or a later release would use a deleted tab.
  if (dragged_ == tabs_->GetTab(index)) dragged_ = nullptr;
  if (pressTab_ == tabs_->GetTab(index)) pressTab_ = nullptr;
  tabs_->Delete(index);
  n = active ? active->Index() : -1;
  SelectTab(n);
  if (OnChange) OnChange();
  update();
}

// Unlike StepTab, this asks no permission and raises no event; at either end the selection stays
// put.
void TUlvekTabSet::SelectNextTab(bool previous) {
  const int target = activeTabIndex_ + (previous ? -1 : 1);
  if (target >= 0 && target < tabs_->Count()) SelectTab(target);
  update();
}

void TUlvekTabSet::StepTab(bool next) {
  if (next ? activeTabIndex_ >= tabs_->Count() - 1 : activeTabIndex_ <= 0) return;
  const int target = activeTabIndex_ + (next ? 1 : -1);
  if (!Changing(activeTabIndex_, target)) return;
  activeTabIndex_ = target;
  SelectTab(target);
  if (OnChange) OnChange();
  update();
}

TUlvekTab* TUlvekTabSet::TabAt(const QPoint& p) {
  for (const TTabPosition& pos : CalcTabPositions())
    if (pos.Rect.Contains(p.x(), p.y())) return tabs_->GetTab(pos.Index);
  return nullptr;
}

// Relies on the TabRect stored by the last DrawTab. With its right edge at 100, margin 6 and glyph
// width 12 the click area runs from 76 to 94.
TRect TUlvekTabSet::CloseGlyphRect(const TUlvekTab* tab) const {
  if (!tab || !ShowsCloseGlyph(tab)) return TRect();
  const TRect& r = tab->TabRect;
  const double s = GetScaleFactor(this);
  const int m = ScaledMargin(), gw = GlyphWidth();
  return TRect(r.Right - gw - 2 * m, ScaleValue(5, s), r.Right - m, r.Bottom - ScaleValue(5, s));
}

void TUlvekTabSet::ShowTabMenu() {
  if (DropDownPopup) {
    // the visible tabs as the program's menu, right-aligned under the strip's end
    TMenuItem* root = DropDownPopup->Items();
    root->Clear();
    for (int i = 0; i < tabs_->Count(); ++i) {
      TUlvekTab* t = tabs_->GetTab(i);
      if (!t->Visible()) continue;
      TMenuItem* item = root->Add(t->Caption().trimmed(), [this, i](TMenuItem*) { MenuClick(i); });
      item->Tag = i;
      item->Checked = t->Active;
    }
    // Runs after the menu is filled and before it opens, so a handler can still add or change
    // entries.
    if (OnDropDown) OnDropDown();
    hover_ = thNone;
    update();
    const QPoint at = mapToGlobal(QPoint(width(), height() - 5));
    DropDownPopup->AlignRight = true;
    DropDownPopup->Popup(at.x(), at.y());
    return;
  }
  if (!DropDownMenu) return;
  // QMenu::clear also deletes the actions the menu owns, and their connections with them, so
  // rebuilding on each opening does not pile up entries.
  DropDownMenu->clear();
  for (int i = 0; i < tabs_->Count(); ++i) {
    TUlvekTab* t = tabs_->GetTab(i);
    if (!t->Visible()) continue;
    QAction* a = DropDownMenu->addAction(t->Caption().trimmed());
    a->setData(i);
    a->setCheckable(true);
    a->setChecked(t->Active);
    connect(a, &QAction::triggered, this, [this, i] { MenuClick(i); });
  }
  if (OnDropDown) OnDropDown();
  hover_ = thNone;
  update();
  const QPoint at = mapToGlobal(QPoint(width(), height() - 5));
  DropDownMenu->popup(at - QPoint(DropDownMenu->sizeHint().width(), 0));
}

void TUlvekTabSet::MenuClick(int tabIndex) {
  if (tabIndex != activeTabIndex_ && Changing(activeTabIndex_, tabIndex)) {
    activeTabIndex_ = tabIndex;
    SelectTab(tabIndex);
    if (OnChange) OnChange();
  }
  hover_ = thNone;
  update();
}

void TUlvekTabSet::BeginDrag(TUlvekTab* tab) {
  dragged_ = tab;
  dragging_ = tab != nullptr;
  if (dragging_) setCursor(Qt::DragMoveCursor);
}

void TUlvekTabSet::EndTabDrag() {
  dragged_ = nullptr;
  dragging_ = false;
  unsetCursor();
}

bool TUlvekTabSet::DragOver(QObject* source, const QMimeData* data, const QPoint& p) {
  bool accept = false;
  if (OnDragOver) {
    accept = true;
    OnDragOver(source, data, p, accept);
  }
  // EnableDrag replaces the handler's answer: the strip's own drag is accepted only while a tab is
  // held, a foreign one always.
  if (EnableDrag) accept = source == this ? dragged_ != nullptr : true;
  return accept;
}

void TUlvekTabSet::DragDrop(QObject* source, const QPoint& p) {
  TUlvekTab* target = TabAt(p);
  if (!target && tabs_->Count() >= 2) target = tabs_->GetTab(p.x() < LeftBorder ? 0 : tabs_->Count() - 1);
  // With no tab held, as in a drag from elsewhere, nothing is reordered; the drag state is reset
  // and OnDragDrop called.
  if (dragged_ && target && dragged_ != target) {
    const int to = target->Index();
    tabs_->MoveTab(dragged_->Index(), to);
    SelectTab(to);
    update();
  }
  EndTabDrag();
  if (OnDragDrop) OnDragDrop(source, p);
}

void TUlvekTabSet::dragEnterEvent(QDragEnterEvent* e) {
  if (DragOver(e->source(), e->mimeData(), e->position().toPoint())) e->acceptProposedAction();
  else e->ignore();
}

void TUlvekTabSet::dragMoveEvent(QDragMoveEvent* e) {
  if (DragOver(e->source(), e->mimeData(), e->position().toPoint())) e->acceptProposedAction();
  else e->ignore();
}

void TUlvekTabSet::dropEvent(QDropEvent* e) {
  e->acceptProposedAction();
  DragDrop(e->source(), e->position().toPoint());
}

void TUlvekTabSet::ClickTab(TUlvekTab* tab, const QPoint& p) {
  if (!tab) return;
  if (CloseGlyphRect(tab).Contains(p.x(), p.y())) {
    CloseTab(tab->Index());
    return;
  }
  if (tab->Active) return;
  if (!Changing(activeTabIndex_, tab->Index())) return;
  SelectTab(tab->Index());
  if (OnChange) OnChange();
  update();
}

void TUlvekTabSet::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  const QPoint p = e->position().toPoint();
  // The panel is painted over the tabs, so its buttons are tested first.
  switch (HitTest(p.x())) {
    case thDropDown: ShowTabMenu(); return;
    case thLeft: StepTab(false); return;
    case thRight: StepTab(true); return;
    case thNone: break;
  }
  TUlvekTab* t = TabAt(p);
  if (!t) return;
  if (EnableDrag) {
    pressTab_ = t;
    pressPoint_ = p;
    dragTimer_.start();
    return;
  }
  ClickTab(t, p);
}

void TUlvekTabSet::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (dragTimer_.isActive()) {
    // Released before the drag delay: an ordinary click.
    dragTimer_.stop();
    TUlvekTab* t = pressTab_;
    // Cleared first, because ClickTab may close the tab and runs handlers. The press point is
    // passed on, so a small move before the release does not change what was clicked.
    pressTab_ = nullptr;
    ClickTab(t, pressPoint_);
    return;
  }
  if (!dragging_) return;
  // Let go outside the strip, the drag is given up and the tab stays.
  const QPoint p = e->position().toPoint();
  if (rect().contains(p)) DragDrop(this, p);
  else EndTabDrag();
}

void TUlvekTabSet::mouseMoveEvent(QMouseEvent* e) {
  // While the button is down Qt keeps sending moves from outside the widget, which is where the
  // forbidden cursor shows.
  if (dragging_) setCursor(rect().contains(e->position().toPoint()) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
  const TTabHover h = HitTest(static_cast<int>(e->position().x()));
  if (h != hover_) {
    hover_ = h;
    update();
  }
}

void TUlvekTabSet::leaveEvent(QEvent*) {
  if (hover_ != thNone) {
    hover_ = thNone;
    update();
  }
}

TColor TUlvekTabSet::ControlGlyphColor(TTabHover button) const {
  const bool hovered = hover_ == button;
  const TColor normal = hovered ? LightenColor(ControlColor, 20) : ControlColor;
  // At either end the arrow is paler whether hovered or not, matching StepTab, which does nothing
  // there.
  if (button == thLeft && activeTabIndex_ == 0) return LightenColor(ControlColor, 40);
  if (button == thRight && activeTabIndex_ == tabs_->Count() - 1) return LightenColor(ControlColor, 40);
  return normal;
}

void TUlvekTabSet::DrawTab(QPainter& p, const TTabPosition& pos) {
  TUlvekTab* tab = tabs_->GetTab(pos.Index);
  if (!pos.Visible || !tab) return;
  TRect r = pos.Rect;
  tab->TabRect = r;
  const TColor brush = tab->Active ? ActiveTabColor : InActiveTabColor;
  const TColor pen = tab->Active ? ActiveTabBorderColor : InActiveTabBorderColor;
  if (Rounded != 0) {
    TRect s = r;
    // The lower corners are pushed below the strip, where they are clipped, so only the upper ones
    // look round.
    s.Bottom += Rounded;
    CanvasRoundRect(p, s, Rounded, Rounded, brush, pen, 1);
  } else {
    FillRect(p, r, brush);
    const QColor c = ToQColor(pen);
    p.fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
    p.fillRect(QRect(r.Left, r.Top, r.Width() + 1, 1), c);
    p.fillRect(QRect(r.Left + r.Width(), r.Top, 1, r.Height()), c);
  }
  const int m = ScaledMargin();
  TRect text = r;
  text.Left += m;
  // a disabled tab set shows its captions and close glyph faded into the tab
  const TColor ink = isEnabled() ? FontColor : GreyedColor(FontColor, brush);
  p.setFont(font());
  p.setPen(ToQColor(ink));
  p.drawText(text.ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tab->Caption());
  if (ShowsCloseGlyph(tab)) {
    const int size = PointsToPixels(10, GetControlPPI(this));
    const TRect g(r.Right - m - CloseGlyphWidth(), r.Top, r.Right - m, r.Bottom);
    DrawGlyph(p, g.ToQRect(), kMDL2Font, kCloseGlyph, ToQColor(ink), std::min(size, CloseGlyphWidth()),
              Qt::AlignLeft | Qt::AlignVCenter);
  }
}

void TUlvekTabSet::DrawControlPanel(QPainter& p) {
  TSpan l, r, d;
  ControlPanelSpans(l, r, d);
  if (tabs_->Count() <= 1 || !(l.Shown() || r.Shown() || d.Shown())) return;
  const int gw = GlyphWidth();
  const auto draw = [&](const TSpan& s, char32_t glyph, TTabHover which) {
    if (!s.Shown()) return;
    const QRect rc(s.From, 0, gw, height());
    p.fillRect(rc, ToQColor(BackGroundColor));
    const TColor ink = isEnabled() ? ControlGlyphColor(which) : GreyedColor(ControlColor, BackGroundColor);
    DrawGlyph(p, rc, kMDL2Font, glyph, ToQColor(ink), gw, Qt::AlignLeft | Qt::AlignVCenter);
  };
  draw(l, kLeftGlyph, thLeft);
  draw(r, kRightGlyph, thRight);
  draw(d, kDropGlyph, thDropDown);
}

void TUlvekTabSet::paintEvent(QPaintEvent*) {
  if (!parentWidget()) return;
  QPainter p(this);
  FillRect(p, TRect(0, 0, width(), height()), BackGroundColor);
  for (const TTabPosition& pos : CalcTabPositions()) DrawTab(p, pos);
  // The panel comes last and fills its own background, which covers any tab reaching under its
  // buttons.
  DrawControlPanel(p);
}

}  // namespace ulvek
