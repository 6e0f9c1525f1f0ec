#pragma once
// The form layout of the program: every child of a container has an Align
// (top, bottom, left, right, client or none), optional margins that count
// only with AlignWithMargins, and Anchors for unaligned children.
//
// Rules: the container's client rectangle less its padding is consumed by the
// top-aligned children first, then bottom, left, right, and client-aligned
// children fill what is left. Within one side, children keep the order of
// their current positions (top for top, bottom edge from below for bottom,
// left for left, right edge from the right for right); a child placed with
// SetPosition wins a tie, otherwise the earlier registered child comes first.
// Aligned children keep their own height (top/bottom) or width (left/right).
// An unaligned child keeps its distance to every anchored side when the
// container is resized; anchored on both sides it stretches; anchored on
// neither it keeps its centre proportional. Hidden children take no room.
// Qt tells a widget that is not shown yet of its size changes only when it
// is shown; the layout then catches up.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class QWidget;

namespace ulvek {

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

enum TAnchor : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr int kDefaultAnchors = akLeft | akTop;

// One child as the pure layout rule sees it.
struct TAlignItem {
  TAlign Align = TAlign::alNone;
  QRect Bounds;                  // current geometry
  QMargins Margins{3, 3, 3, 3};  // VCL default margins
  bool WithMargins = false;
  int Anchors = kDefaultAnchors;
  QRect AnchorBase;    // geometry when the anchors were last taken
  QSize AnchorParent;  // container client size at that time
  bool Visible = true;
  int Stamp = 0;       // a later SetPosition wins ties
  bool First = false;  // always first of its side (a caption bar)
};

// The new geometry of every item inside the client rectangle (hidden items unchanged).
std::vector<QRect> AlignRects(const std::vector<TAlignItem>& items, const QRect& client);

class TAlignLayout : public QObject {
  Q_OBJECT
 public:
  // The layout of a container, created on first use.
  static TAlignLayout* Of(QWidget* container);
  static TAlignLayout* Find(const QWidget* container);

  void SetAlign(QWidget* child, TAlign align);
  TAlign Align(const QWidget* child) const;
  void SetMargins(QWidget* child, const QMargins& margins);
  QMargins Margins(const QWidget* child) const;
  void SetAlignWithMargins(QWidget* child, bool on);
  bool AlignWithMargins(const QWidget* child) const;
  void SetAnchors(QWidget* child, int anchors);
  int Anchors(const QWidget* child) const;
  // Moves a child; it goes before children of its side at the same position.
  void SetPosition(QWidget* child, const QPoint& pos);
  void SetPadding(const QMargins& padding);
  // The child always comes first of its side, wherever it is placed.
  void SetOrderFirst(QWidget* child);

  // Alignment suspended while the count is above 0 (nested); enabling realigns.
  void DisableAlign();
  void EnableAlign();
  void Realign();
  // The children in registration order.
  std::vector<QWidget*> Children() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TAlignLayout(QWidget* container);
  struct Entry {
    QPointer<QWidget> Widget;
    TAlignItem Item;
  };
  Entry* EntryOf(const QWidget* child) const;
  Entry& Ensure(QWidget* child);
  void TakeAnchorBase(Entry& e);

  QWidget* container_;
  mutable std::vector<Entry> entries_;
  QMargins padding_;
  int disabled_ = 0;
  int stamp_ = 0;
  bool inLayout_ = false;
};

// Short forms on the child's container layout.
void SetAlign(QWidget* child, TAlign align);
TAlign GetAlign(const QWidget* child);
void SetAlignMargins(QWidget* child, const QMargins& margins, bool withMargins = true);
void Realign(QWidget* container);

// Makes a named child of a container in its aligned place, the way a form
// lays out its controls in the order it creates them: size is the height of
// a top or bottom child and the width of a left or right one (0 keeps the
// widget's own), and a new top or left child goes after the children of its
// side made before it (a new widget stands at 0,0, which puts a right or
// bottom child after the earlier ones already).
template <class T>
T* MakeAligned(QWidget* parent, const char* name, TAlign align = TAlign::alNone, int size = 0) {
  T* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  if (size > 0) {
    if (align == TAlign::alTop || align == TAlign::alBottom) w->resize(w->width(), size);
    if (align == TAlign::alLeft || align == TAlign::alRight) w->resize(size, w->height());
  }
  if (align == TAlign::alTop) w->move(w->x(), 100000);
  if (align == TAlign::alLeft) w->move(100000, w->y());
  if (align != TAlign::alNone) SetAlign(w, align);
  return w;
}

}  // namespace ulvek
