/*
 * Works out where the children of a container go and moves them there when the container or a
 * child changes. AlignRects is a pure calculation on items and a client rectangle, while
 * TAlignLayout holds an entry for each registered child, refreshes it from the widget in Realign
 * and writes the resulting rectangles back. The layout is a child object of its container and
 * hears of changes through event filters on the container and the registered children. Two guards
 * hold Realign back: disabled_ counts nested suspensions, and inLayout_ marks moves that the
 * layout makes itself.
 */
#include "controls/AlignLayout.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace ulvek {

namespace {

// Find looks the layout up by this name, so the constructor must set the same one.
constexpr const char* kLayoutName = "ulvekAlignLayout";

// Sort key of a child within its side.
int PositionKey(const TAlignItem& it) {
  // The lowest possible key puts such a child ahead of its side whatever its position.
  if (it.First) return std::numeric_limits<int>::min();
  switch (it.Align) {
    case TAlign::alTop: return it.Bounds.top();
    // The bottom edge is negated so that the lowest child sorts first: top 80 and height 20 give
    // -100, which comes before -60 for a child ending at 60.
    case TAlign::alBottom: return -(it.Bounds.top() + it.Bounds.height());
    case TAlign::alLeft: return it.Bounds.left();
    case TAlign::alRight: return -(it.Bounds.left() + it.Bounds.width());
    default: return 0;
  }
}

// Solves one axis, called once for x and once for y. With a parent grown from 200 to 300, a child
// at 150 of size 40 has a far distance of 10: anchored on the far side alone it moves to 300 - 10
// - 40 = 250. A child at 10 of size 180 anchored on both sides stays at 10 and grows to 280. One
// at 80 of size 40 with neither anchor has its centre moved from 100 to 150, so it lands at 130.
int AnchorAxis(int pos, int size, int basePos, int baseSize, int oldParent, int newParent, bool lo, bool hi,
               int& newSize) {
  newSize = size;
  // A near anchor alone means a fixed position, and without a recorded parent size there is
  // nothing to measure from.
  if (oldParent <= 0 || (lo && !hi)) return pos;
  const int farDist = oldParent - (basePos + baseSize);
  if (lo && hi) {
    // A parent smaller than the two distances together gives size 0, not a negative one.
    newSize = std::max(0, newParent - basePos - farDist);
    return basePos;
  }
  if (hi) return newParent - farDist - size;
  // Neither side: the centre keeps its proportion.
  const double centre = (basePos + baseSize / 2.0) * newParent / oldParent;
  return static_cast<int>(centre - size / 2.0);
}

}  // namespace

std::vector<QRect> AlignRects(const std::vector<TAlignItem>& items, const QRect& client) {
  std::vector<QRect> out;
  out.reserve(items.size());
  for (const auto& it : items) out.push_back(it.Bounds);
  // The free area still to be shared out. r and b are one past the last pixel, since
  // QRect::right() and bottom() would be one less than left plus width and top plus height.
  int l = client.left(), t = client.top(), r = client.left() + client.width(), b = client.top() + client.height();
  for (TAlign side : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    std::vector<size_t> idx;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Visible && items[i].Align == side) idx.push_back(i);
    // Equal positions go to the higher stamp; equal stamps too leave the order to the stable sort,
    // which keeps the items' input order.
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t c) {
      const int ka = PositionKey(items[a]), kc = PositionKey(items[c]);
      if (ka != kc) return ka < kc;
      return items[a].Stamp > items[c].Stamp;
    });
    for (size_t i : idx) {
      const TAlignItem& it = items[i];
      const QMargins m = it.WithMargins ? it.Margins : QMargins();
      const int w = it.Bounds.width(), h = it.Bounds.height();
      QRect rc;
      switch (side) {
        case TAlign::alTop:
          rc = QRect(l + m.left(), t + m.top(), std::max(0, r - m.right() - l - m.left()), h);
          // The strip taken includes both margins: in a 100 by 100 client at 0,0 a child 20 high
          // with margins of 3 gets (3, 3, 94, 20), and t becomes 26. Nothing stops t from passing
          // b when room runs out, hence the clamps to 0 on later sizes.
          t += m.top() + h + m.bottom();
          break;
        case TAlign::alBottom:
          rc = QRect(l + m.left(), b - m.bottom() - h, std::max(0, r - m.right() - l - m.left()), h);
          b -= m.top() + h + m.bottom();
          break;
        case TAlign::alLeft:
          rc = QRect(l + m.left(), t + m.top(), w, std::max(0, b - m.bottom() - t - m.top()));
          l += m.left() + w + m.right();
          break;
        case TAlign::alRight:
          rc = QRect(r - m.right() - w, t + m.top(), w, std::max(0, b - m.bottom() - t - m.top()));
          r -= m.left() + w + m.right();
          break;
        default:
          // Client children take nothing off the free area, so several of them without margins get
          // the same rectangle.
          rc = QRect(l + m.left(), t + m.top(), std::max(0, r - m.right() - l - m.left()),
                     std::max(0, b - m.bottom() - t - m.top()));
          break;
      }
      // Written by original index, so results stay in input order even though each side was
      // sorted.
      out[i] = rc;
    }
  }
  // Unaligned children are measured against the whole client size, not the area left by the
  // aligned ones. Left and top anchors alone need no work, as the bounds copied at the start
  // already hold.
  for (size_t i = 0; i < items.size(); ++i) {
    const TAlignItem& it = items[i];
    if (!it.Visible || it.Align != TAlign::alNone || it.Anchors == kDefaultAnchors || !it.AnchorParent.isValid())
      continue;
    int w, h;
    const int x = AnchorAxis(it.Bounds.left(), it.Bounds.width(), it.AnchorBase.left(), it.AnchorBase.width(),
                             it.AnchorParent.width(), client.width(), it.Anchors & akLeft, it.Anchors & akRight, w);
    const int y = AnchorAxis(it.Bounds.top(), it.Bounds.height(), it.AnchorBase.top(), it.AnchorBase.height(),
                             it.AnchorParent.height(), client.height(), it.Anchors & akTop, it.Anchors & akBottom, h);
    out[i] = QRect(x, y, w, h);
  }
  return out;
}

TAlignLayout::TAlignLayout(QWidget* container) : QObject(container), container_(container) {
  setObjectName(kLayoutName);
  container->installEventFilter(this);
}

// The search stops at direct children, otherwise the layout of a nested container could be
// returned.
TAlignLayout* TAlignLayout::Find(const QWidget* container) {
  return container ? container->findChild<TAlignLayout*>(kLayoutName, Qt::FindDirectChildrenOnly) : nullptr;
}

TAlignLayout* TAlignLayout::Of(QWidget* container) {
  if (!container) return nullptr;
  if (TAlignLayout* l = Find(container)) return l;
  return new TAlignLayout(container);
}

TAlignLayout::Entry* TAlignLayout::EntryOf(const QWidget* child) const {
  for (auto& e : entries_)
    if (e.Widget == child) return &e;
  return nullptr;
}

// Registering a new child first drops the entries of destroyed widgets and may move the vector's
// storage, so the returned reference holds just until the next new child is registered.
TAlignLayout::Entry& TAlignLayout::Ensure(QWidget* child) {
  if (Entry* e = EntryOf(child)) return *e;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.Widget; }),
                 entries_.end());
  Entry e;
  e.Widget = child;
  e.Item.Bounds = child->geometry();
  entries_.push_back(e);
  child->installEventFilter(this);
  TakeAnchorBase(entries_.back());
  return entries_.back();
}

// Position and parent size must be taken together, as the far distance is derived from both. The
// padding comes off here just as it does from the client rectangle in Realign.
void TAlignLayout::TakeAnchorBase(Entry& e) {
  e.Item.AnchorBase = e.Widget->geometry();
  e.Item.AnchorParent = container_->size().shrunkBy(padding_);
}

void TAlignLayout::SetAlign(QWidget* child, TAlign align) {
  Ensure(child).Item.Align = align;
  Realign();
}

TAlign TAlignLayout::Align(const QWidget* child) const {
  const Entry* e = EntryOf(child);
  return e ? e->Item.Align : TAlign::alNone;
}

void TAlignLayout::SetMargins(QWidget* child, const QMargins& margins) {
  Ensure(child).Item.Margins = margins;
  Realign();
}

int TAlignLayout::Anchors(const QWidget* child) const {
  const Entry* e = EntryOf(child);
  return e ? e->Item.Anchors : kDefaultAnchors;
}

QMargins TAlignLayout::Margins(const QWidget* child) const {
  const Entry* e = EntryOf(child);
  return e ? e->Item.Margins : TAlignItem().Margins;
}

void TAlignLayout::SetAlignWithMargins(QWidget* child, bool on) {
  Ensure(child).Item.WithMargins = on;
  Realign();
}

bool TAlignLayout::AlignWithMargins(const QWidget* child) const {
  const Entry* e = EntryOf(child);
  return e && e->Item.WithMargins;
}

// Nothing moves yet: the present geometry becomes the base that later container sizes are compared
// with.
void TAlignLayout::SetAnchors(QWidget* child, int anchors) {
  Entry& e = Ensure(child);
  e.Item.Anchors = anchors;
  TakeAnchorBase(e);
}

void TAlignLayout::SetPosition(QWidget* child, const QPoint& pos) {
  Entry& e = Ensure(child);
  e.Item.Stamp = ++stamp_;
  // Keeps the event filter from answering this move, so that the layout runs after the stamp,
  // bounds and anchor base are all in place.
  inLayout_ = true;
  child->move(pos);
  inLayout_ = false;
  e.Item.Bounds = child->geometry();
  TakeAnchorBase(e);
  Realign();
}

void TAlignLayout::SetOrderFirst(QWidget* child) {
  Ensure(child).Item.First = true;
  Realign();
}

void TAlignLayout::SetPadding(const QMargins& padding) {
  padding_ = padding;
  Realign();
}

void TAlignLayout::DisableAlign() { ++disabled_; }

void TAlignLayout::EnableAlign() {
  // A call without a matching DisableAlign is ignored, so the count cannot go below 0.
  if (disabled_ > 0 && --disabled_ == 0) Realign();
}

std::vector<QWidget*> TAlignLayout::Children() const {
  std::vector<QWidget*> out;
  for (const auto& e : entries_)
    if (e.Widget) out.push_back(e.Widget);
  return out;
}

void TAlignLayout::Realign() {
  if (disabled_ > 0 || inLayout_) return;
  std::vector<TAlignItem> items;
  std::vector<QWidget*> widgets;
  for (auto& e : entries_) {
    // Entries of children that were destroyed or moved to another parent are passed over.
    if (!e.Widget || e.Widget->parentWidget() != container_) continue;
    // isHidden asks about the child's own state, so children of a container that is not shown yet
    // still get their places.
    e.Item.Visible = !e.Widget->isHidden();
    e.Item.Bounds = e.Widget->geometry();
    items.push_back(e.Item);
    widgets.push_back(e.Widget);
  }
  const QRect client = container_->rect().marginsRemoved(padding_);
  const std::vector<QRect> rects = AlignRects(items, client);
  // setGeometry sends move and resize events to the filter; without the flag they would start
  // another Realign in the middle of this loop.
  inLayout_ = true;
  for (size_t i = 0; i < widgets.size(); ++i)
    if (items[i].Visible && widgets[i]->geometry() != rects[i]) widgets[i]->setGeometry(rects[i]);
  inLayout_ = false;
}

bool TAlignLayout::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (watched == container_) {
    if (t == QEvent::Resize) Realign();
    return false;
  }
  if (inLayout_) return false;
  if (t == QEvent::Resize || t == QEvent::Move) {
    if (Entry* e = EntryOf(static_cast<QWidget*>(watched))) {
      // An unaligned child moved from outside keeps its new place as the anchor base, while an
      // aligned one is put back in line.
      if (e->Item.Align == TAlign::alNone) {
        TakeAnchorBase(*e);
      } else {
        Realign();
      }
    }
  } else if (t == QEvent::ShowToParent || t == QEvent::HideToParent) {
    Realign();
  }
  return false;
}

void SetAlign(QWidget* child, TAlign align) {
  if (child && child->parentWidget()) TAlignLayout::Of(child->parentWidget())->SetAlign(child, align);
}

// Uses Find, so a mere question does not create a layout.
TAlign GetAlign(const QWidget* child) {
  const TAlignLayout* l = child ? TAlignLayout::Find(child->parentWidget()) : nullptr;
  return l ? l->Align(child) : TAlign::alNone;
}

void SetAlignMargins(QWidget* child, const QMargins& margins, bool withMargins) {
  if (!child || !child->parentWidget()) return;
  TAlignLayout* l = TAlignLayout::Of(child->parentWidget());
  // Suspended so that the two setters cause one realign, with both values in place.
  l->DisableAlign();
  l->SetMargins(child, margins);
  l->SetAlignWithMargins(child, withMargins);
  l->EnableAlign();
}

void Realign(QWidget* container) {
  if (TAlignLayout* l = TAlignLayout::Find(container)) l->Realign();
}

}  // namespace ulvek
