#pragma once
// How a grid paints: row backgrounds that alternate in display order (so
// filtering and sorting keep the stripes), marked rows in their own
// colours, the first quick-search hit of a searched cell drawn bold on the
// search colour, vertical grid lines, the separator after the fixed
// columns of a register-file grid, and a flat header in the theme's header
// colours with its separators (darker while the pointer is on a splitter).

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <functional>

#include "views/GridColors.h"

namespace ulvek {

class TVgWrap;
class TGridView;

// Fills a rectangle with a colour at an opacity of 0 to 255; nothing for a
// rectangle whose right edge lies left of its left edge.
void BlendFillRect(QPainter& painter, const QRect& rect, TColor color, int opacity);

// Where the first search hit of a cell lies in its shown text; Start -1 for
// none (no search, a column not searched, the "bl" column, no hit, or in
// whole-word mode a first occurrence that is no whole word).
struct TSearchHit {
  int Start = -1;
  int Length = 0;
};
TSearchHit FindSearchHit(TVgWrap& binding, int node, int column, const QString& shownText);

// The background of a shown row: marked rows the marked colour, the others
// alternating from the first-line colour at display row 0.
TColor RowBackground(const TVgWrap& binding, int node, int displayRow);

class TGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TGridDelegate(TGridView* grid, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void PaintHit(QPainter* painter, const QStyleOptionViewItem& option, const QString& text, const TSearchHit& hit,
                bool marked, bool fixedEdge) const;
  TGridView* grid_;
};

class TGridHeader : public QHeaderView {
  Q_OBJECT
 public:
  TGridHeader(TGridView* grid, QWidget* parent);
  // (column or -1 for the area right of the last, painter, rectangle, hot)
  std::function<void(int, QPainter&, const QRect&, bool)> OnHeaderPaint;
  bool Hot() const;
  QSize sectionSizeFromContents(int logicalIndex) const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void SetHot(bool hot);
  TGridView* grid_;
};

}  // namespace ulvek
