/*
 * Paints the cells and the header of a grid from the colours and state held in the grid's binding;
 * without a binding both fall back to Qt's own painting. For a cell, the delegate maps the display
 * row to its tree node, picks the row's colours, lets the owner adjust the prepared option, and
 * only then looks for a search hit. Text without a hit is drawn by the style, text with one by a
 * layout of its own. The header keeps its hot flag in the binding, where mouse events set it and
 * the section painting reads it.
 */
#include "views/widgets/GridDrawing.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>

#include "controls/Colors.h"
#include "controls/Dpi.h"
#include "data/text/SearchText.h"
#include "data/text/TextUtils.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"

namespace ulvek {

// An empty width is skipped too, since QRect's right() is left() + width() - 1. Opacity is clamped
// because QColor takes alpha from 0 to 255 only: 300 paints opaque, -5 paints nothing visible.
void BlendFillRect(QPainter& painter, const QRect& rect, TColor color, int opacity) {
  if (rect.right() < rect.left()) return;
  QColor c = ToQColor(color);
  c.setAlpha(std::clamp(opacity, 0, 255));
  painter.fillRect(rect, c);
}

TSearchHit FindSearchHit(TVgWrap& binding, int node, int column, const QString& shownText) {
  TSearchHit hit;
  if (binding.SearchText.isEmpty() || column < 0) return hit;
  // An empty column list therefore means no hits at all, not a search in every column.
  if (std::find(binding.SearchColumns.begin(), binding.SearchColumns.end(), column) == binding.SearchColumns.end())
    return hit;
  if (binding.ColumnFieldName(column) == "bl") return hit;
  (void)node;
  // the normalised text keeps every character's position
  const QString normal = SearchNormalText(shownText);
  // Only the shown text is normalised here; the search text is compared as stored, so it must
  // already be in the normalised form.
  const int at = normal.indexOf(binding.SearchText);
  if (at < 0) return hit;
  // PosWholeWord counts from 1 and indexOf from 0, hence the + 1. Searching "art" in "cart art",
  // with the space as a delimiter, finds index 1 first, while the whole word is at position 6; 6
  // is not 2, so the cell shows no hit.
  if (binding.WholeWords && PosWholeWord(binding.SearchText, normal, GridWordDelimiters()) != at + 1) return hit;
  hit.Start = at;
  hit.Length = static_cast<int>(binding.SearchText.size());
  return hit;
}

TColor RowBackground(const TVgWrap& binding, int node, int displayRow) {
  const TGridTree& tree = *const_cast<TVgWrap&>(binding).Tree();
  // The node indexes the tree, the display row is the position on screen. A node outside the tree,
  // such as -1, cannot be marked and takes the stripe colour.
  if (node >= 0 && node < tree.RootNodeCount() && HasRowFlag(tree.Nodes[node].RowStatus, rfMarked))
    return binding.Colors.Marked;
  return displayRow % 2 == 0 ? binding.Colors.FirstLine : binding.Colors.SecondLine;
}

// --- cells ---------------------------------------------------------------------

TGridDelegate::TGridDelegate(TGridView* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  TVgWrap* binding = grid_->Binding();
  if (!binding) return QStyledItemDelegate::paint(painter, option, index);
  const int node = binding->NodeOfRow(index.row());
  const TGridColors& colors = binding->Colors;
  QStyleOptionViewItem opt = option;
  // Fills the option from the model, so the changes to colours and state below must come after it
  // or they would be overwritten.
  initStyleOption(&opt, index);
  const bool marked = node >= 0 && HasRowFlag(binding->Tree()->Nodes[node].RowStatus, rfMarked);
  const bool selected = opt.state & QStyle::State_Selected;
  const TColor background = RowBackground(*binding, node, index.row());
  // the row's colour, stored for the owners that paint on it
  if (node >= 0) binding->Tree()->Nodes[node].Data.Color = static_cast<uint32_t>(background) | 0xFF000000u;
  opt.backgroundBrush = ToQColor(background);
  const bool focusedColumn = index.column() == grid_->currentIndex().column();
  TColor font = colors.Font[0];
  if (marked && binding->IsFileTable && !(selected && focusedColumn)) font = colors.MarkedFont;
  opt.palette.setColor(QPalette::Text, ToQColor(font));
  opt.palette.setColor(QPalette::Highlight, ToQColor(colors.Selected));
  // a selected row, marked or not, is written in the selection's own font
  // colour: the marked font colour is made for the marked background
  opt.palette.setColor(QPalette::HighlightedText, ToQColor(colors.SelectedFont));
  opt.state &= ~QStyle::State_HasFocus;  // no focus rectangle
  // The owner's hook runs before the search, so the hit's position refers to the text the owner
  // left in the option, which is also the text drawn.
  if (grid_->ChainedPaintText) grid_->ChainedPaintText(opt, index);
  const bool fixedEdge =
      binding->IsFileTable && index.column() < grid_->FixedColumns() && grid_->IsLastFixedColumn(index.column());
  const TSearchHit hit = FindSearchHit(*binding, node, index.column(), opt.text);
  // the style draws the prepared option as it is (the base paint would
  // prepare it again from the model and lose the row's colours)
  // a selected cell is the selection's colour edge to edge, also where an
  // owner narrowed the text's rectangle (the sheet's labels)
  painter->fillRect(option.rect, selected ? opt.palette.brush(QPalette::Highlight) : opt.backgroundBrush);
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  if (hit.Start < 0) {
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  } else {
    // The style draws everything but the text, which PaintHit adds on top. The text goes back into
    // the option first because PaintHit asks the style for the text rectangle of that option.
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    opt.text = text;
    PaintHit(painter, opt, text, hit, marked, fixedEdge);
  }
  // Runs before the grid lines, so these stay visible over whatever the owner paints.
  if (grid_->ChainedAfterCellPaint) grid_->ChainedAfterCellPaint(*painter, index, option.rect);
  painter->save();
  // vertical grid lines only; the rows have their stripes
  painter->setPen(ToQColor(colors.Line));
  painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
  if (fixedEdge) {
    painter->setPen(QPen(ToQColor(colors.Fixed), 3));
    // A pen 3 wide is centred on its line: with a right edge of 99 it runs along 98 and covers 97
    // to 99, all inside the cell. PaintHit keeps its text off the same three pixels.
    painter->drawLine(option.rect.right() - 1, option.rect.top(), option.rect.right() - 1, option.rect.bottom());
  }
  painter->restore();
}

// Lays out the whole text itself, because the hit needs a font and colours of its own within the
// line. Relies on paint having checked that the grid has a binding.
void TGridDelegate::PaintHit(QPainter* painter, const QStyleOptionViewItem& option, const QString& text,
                             const TSearchHit& hit, bool marked, bool fixedEdge) const {
  TVgWrap* binding = grid_->Binding();
  const TGridColors& colors = binding->Colors;
  const QWidget* widget = option.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
  // The same inset Qt's common style gives item text, so a cell's text does not shift sideways
  // when a hit appears in it.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  area.adjust(margin, 0, -margin, 0);
  QTextLayout layout(text, option.font);
  QTextOption textOption;
  textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
  layout.setTextOption(textOption);
  QTextCharFormat hitFormat;
  QFont bold = option.font;
  bold.setBold(true);
  hitFormat.setFont(bold);
  // In a marked row the hit keeps the row's marked background and stands out by its bold,
  // lightened font alone.
  hitFormat.setBackground(ToQColor(marked ? colors.Marked : colors.Search));
  hitFormat.setForeground(ToQColor(marked ? LightenColor(colors.SearchFont, 20) : colors.SearchFont));
  // The formats must be set before the lines are made, as bold characters are wider and can move
  // the line breaks.
  layout.setFormats({QTextLayout::FormatRange{hit.Start, hit.Length, hitFormat}});
  layout.beginLayout();
  qreal height = 0;
  // Stacks the wrapped lines and sums their heights; createLine returns an invalid line once the
  // text is used up. Two lines of 16 in an area 24 high make 32 and start at the top, one line is
  // centred 4 below the area's top.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(area.width());
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  // taller than the cell: from the top (4 px); else centred
  const qreal top = height > area.height() ? option.rect.top() + 4 : area.top() + (area.height() - height) / 2;
  const bool selected = option.state & QStyle::State_Selected;
  // This colour is for the text around the hit; the hit's own foreground comes from its format.
  const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
  painter->save();
  // Leaves the rightmost pixel to the grid line, or three to the fixed-column separator, and cuts
  // off lines that run below the cell.
  painter->setClipRect(option.rect.adjusted(0, 0, fixedEdge ? -3 : -1, 0));
  painter->setPen(option.palette.color(role));
  layout.draw(painter, QPointF(area.left(), top));
  painter->restore();
}

// --- header ----------------------------------------------------------------------

TGridHeader::TGridHeader(TGridView* grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
  setMouseTracking(true);
  setHighlightSections(false);
  setSectionsClickable(true);
  setSortIndicatorShown(true);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

bool TGridHeader::Hot() const { return grid_->Binding() && grid_->Binding()->HeaderHot; }

void TGridHeader::SetHot(bool hot) {
  TVgWrap* binding = grid_->Binding();
  // Mouse moves come in quick succession, so the header repaints only when the state really
  // changes.
  if (!binding || binding->HeaderHot == hot) return;
  binding->HeaderHot = hot;
  viewport()->update();
}

void TGridHeader::mouseMoveEvent(QMouseEvent* e) {
  // The base class sets the split cursor when the pointer is over a section's edge, so it must run
  // before the cursor is tested.
  QHeaderView::mouseMoveEvent(e);
  // hot only on a splitter, where the pointer offers to resize
  SetHot(viewport()->cursor().shape() == Qt::SplitHCursor || cursor().shape() == Qt::SplitHCursor);
}

void TGridHeader::leaveEvent(QEvent* e) {
  QHeaderView::leaveEvent(e);
  SetHot(false);
}

QSize TGridHeader::sectionSizeFromContents(int logicalIndex) const {
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  // Raising the header's minimum height thus makes room for wrapped captions: a content height of
  // 20 with a minimum of 36 gives 36. The width stays as Qt computed it.
  size.setHeight(std::max(size.height(), minimumHeight()));
  return size;
}

void TGridHeader::paintEvent(QPaintEvent* e) {
  // The base class paints the sections through paintSection and must finish before a second
  // painter opens on the same viewport.
  QHeaderView::paintEvent(e);
  TVgWrap* binding = grid_->Binding();
  if (!binding) return;
  // the area right of the last column, flat in the header colour
  QPainter p(viewport());
  // With sections 500 wide in total, scrolled by 120, in a viewport of 600, the rest starts at 380
  // and is 220 wide. When the sections reach the right border the width is not positive and
  // nothing is painted.
  const int last = length() - offset();  // the right edge of the shown sections
  const QRect rest(last, 0, viewport()->width() - last, viewport()->height());
  if (rest.width() > 0) {
    p.fillRect(rest, ToQColor(binding->Colors.Header));
    if (OnHeaderPaint) OnHeaderPaint(-1, p, rest, binding->HeaderHot);
  }
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  TVgWrap* binding = grid_->Binding();
  if (!binding) return QHeaderView::paintSection(painter, rect, logicalIndex);
  const TGridColors& colors = binding->Colors;
  painter->save();
  painter->fillRect(rect, ToQColor(colors.Header));
  // the caption (wrapped when the header is high enough), then the sort glyph
  QRect text = rect.adjusted(6, 2, -6, -2);
  // a picture of the section first (the pick list's check box)
  const QVariant decoration =
      model() ? model()->headerData(logicalIndex, orientation(), Qt::DecorationRole) : QVariant();
  if (decoration.canConvert<QPixmap>()) {
    const QPixmap picture = decoration.value<QPixmap>();
    if (!picture.isNull()) {
      painter->drawPixmap(text.left(), rect.center().y() - picture.height() / 2, picture);
      // The caption starts 4 pixels after the picture; a missing or null picture leaves it at the
      // normal inset.
      text.setLeft(text.left() + picture.width() + 4);
    }
  }
  const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
  // Keeps the caption clear of the triangle: with a right edge of 100 the text ends at 80, and the
  // triangle spans 85 to 93.
  if (sorted) text.setRight(text.right() - 14);
  painter->setPen(ToQColor(colors.HeaderFont));
  painter->setFont(font());
  const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption);
  if (sorted) {
    // a small triangle: up ascending, down descending
    const QPoint c(rect.right() - 11, rect.center().y());
    QPolygon arrow;
    // y grows downwards, so the tip at -2 points up.
    if (sortIndicatorOrder() == Qt::AscendingOrder) arrow << c + QPoint(-4, 2) << c + QPoint(4, 2) << c + QPoint(0, -2);
    else arrow << c + QPoint(-4, -2) << c + QPoint(4, -2) << c + QPoint(0, 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(ToQColor(colors.HeaderFont));
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(arrow);
    // Switched off again so that the separators below stay sharp.
    painter->setRenderHint(QPainter::Antialiasing, false);
  }
  // Neighbours are found by visual position, since the order on screen can differ from the logical
  // one.
  const int visual = visualIndex(logicalIndex);
  if (binding->HeaderHot) {
    // while a splitter is under the pointer the separators show darker
    const QColor line = ToQColor(DarkenColor(colors.Line, 10));
    const int top = rect.top() + 5, bottom = rect.bottom() - 5;
    // The separator on the left lies mostly in the previous section: 1 pixel just before this one,
    // or after the last fixed column 3 pixels. With a left edge of 100 these are 99, or 98 to 100.
    // The first section has no neighbour and skips it.
    if (visual > 0) {
      const int previous = this->logicalIndex(visual - 1);
      const bool afterFixed =
          previous < grid_->FixedColumns() && grid_->IsLastFixedColumn(previous) && grid_->FixedColumns() > 0;
      if (afterFixed) painter->fillRect(QRect(rect.left() - 2, top, 3, bottom - top + 1), line);
      else painter->fillRect(QRect(rect.left() - 1, top, 1, bottom - top + 1), line);
    }
    painter->fillRect(QRect(rect.right(), top, 1, bottom - top + 1), line);
  } else {
    painter->setPen(ToQColor(colors.Line));
    painter->drawLine(rect.right(), rect.top() + 3, rect.right(), rect.bottom() - 3);
  }
  painter->setPen(ToQColor(colors.Line));
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  // Comes last so the owner can paint over the finished section, yet before the restore, which
  // undoes any painter settings it changes.
  if (OnHeaderPaint) OnHeaderPaint(logicalIndex, *painter, rect, binding->HeaderHot);
  painter->restore();
}

}  // namespace ulvek
