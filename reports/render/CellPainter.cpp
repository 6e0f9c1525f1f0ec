/*
 * Paints a rectangle of a sheet's cells onto a QPainter. PaintArea first works out the pixel edges
 * of the rows and columns and the merged ranges that touch them, in a TArea that the painting
 * steps share. It then paints in layers, gridlines, fills, borders, texts and pictures, each over
 * the one before. The steps take a cell's look from Format, which lays conditional formats over
 * the stored one, and its text from ShownText. Merged ranges are handled apart in each of the
 * fill, border and text steps, with the first cell speaking for the whole range.
 */
#include "reports/render/CellPainter.h"

#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "reports/render/Colors.h"
#include "reports/render/FontSubstitution.h"

namespace ulvek {

namespace {

// between a cell's edge and its text: 20 twips (a point) on every side, as
// printed pages have it
constexpr double kPadding = 4.0 / 3.0;
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGridline(160, 160, 160);

// Qt has one line density per direction, so the dark and light variants of a line pattern share a
// brush. The dotted greys run from Dense3 (densest) to Dense7 (sparsest).
Qt::BrushStyle PatternBrush(TFillPattern p) {
  switch (p) {
    case TFillPattern::Solid: return Qt::SolidPattern;
    case TFillPattern::DarkGray: return Qt::Dense3Pattern;
    case TFillPattern::MediumGray: return Qt::Dense4Pattern;
    case TFillPattern::LightGray: return Qt::Dense5Pattern;
    case TFillPattern::Gray125: return Qt::Dense6Pattern;
    case TFillPattern::Gray0625: return Qt::Dense7Pattern;
    case TFillPattern::DarkHorizontal:
    case TFillPattern::LightHorizontal: return Qt::HorPattern;
    case TFillPattern::DarkVertical:
    case TFillPattern::LightVertical: return Qt::VerPattern;
    case TFillPattern::DarkDown:
    case TFillPattern::LightDown: return Qt::FDiagPattern;
    case TFillPattern::DarkUp:
    case TFillPattern::LightUp: return Qt::BDiagPattern;
    case TFillPattern::DarkGrid:
    case TFillPattern::LightGrid: return Qt::CrossPattern;
    case TFillPattern::DarkTrellis:
    case TFillPattern::LightTrellis: return Qt::DiagCrossPattern;
    case TFillPattern::None: break;
  }
  return Qt::NoBrush;
}

// Pen width and dash of a border style; Double is drawn as two lines.
QPen BorderPen(TBorderStyle s, const QColor& color) {
  QPen pen(color);
  // A flat cap ends the line exactly at the cell's corner; Qt's default square cap would run on by
  // half the pen width.
  pen.setCapStyle(Qt::FlatCap);
  double width = 1;
  Qt::PenStyle style = Qt::SolidLine;
  switch (s) {
    case TBorderStyle::Thin: break;
    case TBorderStyle::Medium: width = 2; break;
    case TBorderStyle::Thick: width = 3; break;
    case TBorderStyle::Double: width = 1; break;
    case TBorderStyle::Hair:
      style = Qt::DotLine;
      width = 0.5;
      break;
    case TBorderStyle::Dotted: style = Qt::DotLine; break;
    case TBorderStyle::Dashed: style = Qt::DashLine; break;
    case TBorderStyle::MediumDashed:
      style = Qt::DashLine;
      width = 2;
      break;
    case TBorderStyle::DashDot: style = Qt::DashDotLine; break;
    case TBorderStyle::MediumDashDot:
    case TBorderStyle::SlantDashDot:
      style = Qt::DashDotLine;
      width = 2;
      break;
    case TBorderStyle::DashDotDot: style = Qt::DashDotDotLine; break;
    case TBorderStyle::MediumDashDotDot:
      style = Qt::DashDotDotLine;
      width = 2;
      break;
    case TBorderStyle::None: style = Qt::NoPen; break;
  }
  pen.setWidthF(width);
  pen.setStyle(style);
  return pen;
}

bool IsText(TCellKind k) { return k == TCellKind::Text || k == TCellKind::RichText; }

}  // namespace

// The geometry of one PaintArea call. Both bands include their last index, so Xs and Ys hold one
// edge more than there are columns or rows: for columns 3 to 5 there are four edges, and X(6) is
// the right edge of column 5. X and Y must not be asked for anything beyond Last + 1. A row or
// column of no size has two equal edges, which is how the painting steps recognise and skip it.
struct TCellPainter::TArea {
  TPageBand Rows, Cols;
  QPointF Origin;
  std::vector<double> Xs, Ys;  // edges: Xs[c - Cols.First] is the left edge of column c
  QRectF Clip;
  std::vector<const TCellRange*> Merged;
  double X(int col) const { return Xs[size_t(col - Cols.First)]; }
  double Y(int row) const { return Ys[size_t(row - Rows.First)]; }
  QRectF Cell(int row, int col) const { return QRectF(X(col), Y(row), X(col + 1) - X(col), Y(row + 1) - Y(row)); }
};

TCellPainter::TCellPainter(const TWorkbook& wb, const TSheetPages& pages, const TNumberFormatSettings& numbers)
    : wb_(wb),
      sheet_(*wb.Sheet(pages.Sheet)),
      pages_(pages),
      numbers_(numbers),
      conditional_(wb, *wb.Sheet(pages.Sheet)) {}

TCellPainter::~TCellPainter() = default;

// The first format found wins: the cell's, then the row's, then the column's, then format 0. A
// stored cell decides even when it has no value, and a negative index on a row or column means
// that it sets no format.
int TCellPainter::FormatIndex(int row, int col) const {
  if (const TCell* c = sheet_.Cell(row, col)) return c->Format;
  if (const TRowInfo* r = sheet_.FindRow(row); r && r->Format >= 0) return r->Format;
  auto it = sheet_.Columns().find(col);
  if (it != sheet_.Columns().end() && it->second.Format >= 0) return it->second.Format;
  return 0;
}

// With conditional formats present the result refers to scratch_, which the next call overwrites.
// A caller that asks for another cell's format while still using this one must copy it first, as
// PaintTexts does.
const TCellFormat& TCellPainter::Format(int row, int col) {
  const TCellFormat& own = wb_.Format(FormatIndex(row, col));
  if (conditional_.Empty()) return own;
  scratch_ = own;
  conditional_.Apply(row, col, scratch_);
  return scratch_;
}

TCellFormat TCellPainter::EffectiveFormat(int row, int col) { return Format(row, col); }

// The first range that contains the cell, or null; the result points into the sheet's own list, so
// it holds only as long as that list is unchanged.
const TCellRange* TCellPainter::MergeAt(int row, int col) const {
  for (const TCellRange& m : sheet_.MergedCells)
    if (m.Contains(row, col)) return &m;
  return nullptr;
}

// Rich text is returned as it stands; other values go through the number format. formatColor, if
// given, is first made invalid and is set only when the number format brings a colour, so the
// caller can tell from isValid whether to use the font's colour instead.
QString TCellPainter::ShownText(int row, int col, const TCellFormat& f, QColor* formatColor) {
  const TCellValue v = sheet_.Value(row, col);
  if (formatColor) *formatColor = QColor();
  if (v.Kind == TCellKind::Empty) return {};
  if (v.Kind == TCellKind::RichText) return v.Text;
  const QString code = NumberFormatCode(f.NumberFormat, numbers_);
  const TDisplayed shown = CompiledNumberFormat(code)->Format(v, numbers_, wb_.Date1904);
  if (shown.HasColor && formatColor) *formatColor = QColor::fromRgb(shown.Color & 0xFFFFFF);
  return shown.Text;
}

// Decodes a picture on first use and keeps it by its index. An image that fails to decode is kept
// as a null image, so it is not tried again on every page.
const QImage& TCellPainter::Picture(size_t index) {
  auto it = pictures_.find(index);
  if (it == pictures_.end()) it = pictures_.emplace(index, QImage::fromData(sheet_.Pictures[index].Data)).first;
  return it->second;
}

void TCellPainter::PaintArea(QPainter& p, const TPageBand& rows, const TPageBand& cols, const QPointF& origin) {
  if (rows.Last < rows.First || cols.Last < cols.First) return;
  // The fonts are sized for the device's resolution; 96 stands in when there is no device or it
  // reports none.
  dpi_ = p.device() ? p.device()->logicalDpiY() : 96;
  if (dpi_ <= 0) dpi_ = 96;
  TArea a;
  a.Rows = rows, a.Cols = cols, a.Origin = origin;
  const TColumnAxis& ca = *pages_.Columns;
  const TRowAxis& ra = *pages_.Rows;
  // One entry per column plus the right edge of the last. The first edge asks for the span from
  // First to First - 1, an empty one that has to be 0 for the edge to fall on the origin.
  a.Xs.resize(size_t(cols.Last - cols.First + 2));
  for (int c = cols.First; c <= cols.Last + 1; ++c)
    a.Xs[size_t(c - cols.First)] = origin.x() + ca.Span(cols.First, c - 1);
  a.Ys.resize(size_t(rows.Last - rows.First + 2));
  double y = origin.y();
  for (int r = rows.First; r <= rows.Last + 1; ++r) {
    a.Ys[size_t(r - rows.First)] = y;
    // The last turn only stores the bottom edge; the height of the row after the area is not
    // added.
    if (r <= rows.Last) y += ra.Height(r);
  }
  a.Clip = QRectF(QPointF(a.Xs.front(), a.Ys.front()), QPointF(a.Xs.back(), a.Ys.back()));
  // Every row or every column in the area may have no size; then there is nothing to paint.
  if (a.Clip.isEmpty()) return;
  const TCellRange area{rows.First, cols.First, rows.Last, cols.Last};
  // Ranges that merely overlap the area count as well, so a merge begun on an earlier page is
  // still painted on this one.
  for (const TCellRange& m : sheet_.MergedCells)
    if (m.Top <= area.Bottom && m.Bottom >= area.Top && m.Left <= area.Right && m.Right >= area.Left)
      a.Merged.push_back(&m);

  p.save();
  // lines on the area's edges are half outside it: they keep their width
  p.setClipRect(a.Clip.adjusted(-2, -2, 2, 2), Qt::IntersectClip);
  if (sheet_.PageSetup.PrintGridlines) PaintGridlines(p, a);
  PaintFills(p, a);
  PaintBorders(p, a);
  p.restore();
  // Texts and pictures get the exact area as their clip, without the two pixels allowed to lines,
  // so that they do not spill past its edges.
  p.save();
  p.setClipRect(a.Clip, Qt::IntersectClip);
  PaintTexts(p, a);
  PaintPictures(p, a);
  p.restore();
}

// Lines run straight across the whole area, through merged ranges too; PaintFills comes later and
// covers those it has to hide.
void TCellPainter::PaintGridlines(QPainter& p, const TArea& a) {
  QPen pen(kGridline);
  pen.setWidthF(0);  // one device pixel at any scale
  p.setPen(pen);
  for (double x : a.Xs) p.drawLine(QPointF(x, a.Clip.top()), QPointF(x, a.Clip.bottom()));
  for (double y : a.Ys) p.drawLine(QPointF(a.Clip.left(), y), QPointF(a.Clip.right(), y));
}

void TCellPainter::PaintFills(QPainter& p, const TArea& a) {
  p.setPen(Qt::NoPen);
  auto fill = [&](const QRectF& rect, const TFill& f) {
    if (f.Pattern == TFillPattern::None) return;
    const QColor fg = ResolveColor(wb_, f.FgColor, kBlack);
    if (f.Pattern == TFillPattern::Solid) {
      p.fillRect(rect, fg);
      return;
    }
    // A pattern brush leaves its gaps transparent, so the background colour is laid down first. A
    // solid fill has returned above with the foreground colour alone.
    p.fillRect(rect, ResolveColor(wb_, f.BgColor, kWhite));
    p.fillRect(rect, QBrush(fg, PatternBrush(f.Pattern)));
  };
  for (int r = a.Rows.First; r <= a.Rows.Last; ++r) {
    if (a.Y(r + 1) <= a.Y(r)) continue;
    for (int c = a.Cols.First; c <= a.Cols.Last; ++c) {
      if (a.X(c + 1) <= a.X(c)) continue;
      bool inMerge = false;
      for (const TCellRange* m : a.Merged)
        if (m->Contains(r, c)) inMerge = true;
      // Cells of a merged range are left to the loop below; filled here, they would show their own
      // formats.
      if (inMerge) continue;
      const TCellFormat& f = Format(r, c);
      if (f.Fill.Pattern != TFillPattern::None) fill(a.Cell(r, c), f.Fill);
    }
  }
  // a merged range takes its first cell's fill over the whole range, and
  // hides the gridlines inside it
  const TColumnAxis& ca = *pages_.Columns;
  const TRowAxis& ra = *pages_.Rows;
  for (const TCellRange* m : a.Merged) {
    // Measured from the sheet's start, because the range may begin before the area, where TArea
    // has no edges. With the range at 100, the area's first column at 250 and the origin at 20, x
    // is -130 and the clip cuts off the part outside.
    const double x = a.Origin.x() + ca.Left(m->Left) - ca.Left(a.Cols.First);
    const double y = a.Origin.y() + ra.Top(m->Top) - ra.Top(a.Rows.First);
    const QRectF box(x, y, ca.Span(m->Left, m->Right), ra.Span(m->Top, m->Bottom));
    // Copied, since Format may hand out a reference to its scratch format.
    const TFill f = Format(m->Top, m->Left).Fill;
    if (f.Pattern == TFillPattern::None) {
      // Half a pixel is left free on each side, so the gridlines around the range stay visible
      // while those inside it vanish.
      if (sheet_.PageSetup.PrintGridlines) p.fillRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kWhite);
    } else {
      fill(box, f);
    }
  }
}

// Each cell draws its own four edges, so an edge between two cells may be drawn twice. Cells go
// row by row from left to right, which puts the line of the right or lower neighbour on top.
void TCellPainter::PaintBorders(QPainter& p, const TArea& a) {
  auto line = [&](const TBorderLine& b, QPointF from, QPointF to, bool horizontal) {
    if (b.Style == TBorderStyle::None) return;
    const QPen pen = BorderPen(b.Style, ResolveColor(wb_, b.Color, kBlack));
    p.setPen(pen);
    if (b.Style == TBorderStyle::Double) {
      // Two lines one pixel wide, moved by one pixel to either side of the edge, leave a gap of
      // one pixel between them, three pixels in all.
      const QPointF d = horizontal ? QPointF(0, 1) : QPointF(1, 0);
      p.drawLine(from - d, to - d);
      p.drawLine(from + d, to + d);
      return;
    }
    p.drawLine(from, to);
  };
  for (int r = a.Rows.First; r <= a.Rows.Last; ++r) {
    const TRowInfo* info = sheet_.FindRow(r);
    const bool rowFormat = info && info->Format >= 0;
    if (a.Y(r + 1) <= a.Y(r)) continue;
    for (int c = a.Cols.First; c <= a.Cols.Last; ++c) {
      if (a.X(c + 1) <= a.X(c)) continue;
      // cells without a format of their own, row or column have no borders
      if (a.Merged.empty() && !rowFormat && !sheet_.Cell(r, c) && !sheet_.Columns().count(c) && conditional_.Empty())
        continue;
      // a merged range is framed by its first cell's borders
      const TCellRange* m = nullptr;
      for (const TCellRange* mm : a.Merged)
        if (mm->Contains(r, c)) m = mm;
      const TCellFormat& f = m ? Format(m->Top, m->Left) : Format(r, c);
      const TBorder& b = f.Border;
      if (b.Left.Style == TBorderStyle::None && b.Right.Style == TBorderStyle::None &&
          b.Top.Style == TBorderStyle::None && b.Bottom.Style == TBorderStyle::None && !b.DiagonalUp && !b.DiagonalDown)
        continue;
      const QRectF cell = a.Cell(r, c);
      // inside a merged range only the range's outer edges are drawn
      const bool left = !m || c == m->Left, right = !m || c == m->Right, top = !m || r == m->Top,
                 bottom = !m || r == m->Bottom;
      if (top) line(b.Top, cell.topLeft(), cell.topRight(), true);
      if (bottom) line(b.Bottom, cell.bottomLeft(), cell.bottomRight(), true);
      if (left) line(b.Left, cell.topLeft(), cell.bottomLeft(), false);
      if (right) line(b.Right, cell.topRight(), cell.bottomRight(), false);
      if (!m && b.DiagonalDown) line(b.Diagonal, cell.topLeft(), cell.bottomRight(), false);
      if (!m && b.DiagonalUp) line(b.Diagonal, cell.bottomLeft(), cell.topRight(), false);
    }
  }
}

// Merged ranges come first, each as one box; then the stored cells of each row. Cells that are not
// stored have no text, so walking the row's own list is enough and costs less than asking for
// every column.
void TCellPainter::PaintTexts(QPainter& p, const TArea& a) {
  const TColumnAxis& ca = *pages_.Columns;
  const TRowAxis& ra = *pages_.Rows;
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // merged ranges: the first cell's text in the whole range, also when the
  // first cell lies before the page
  for (const TCellRange* m : a.Merged) {
    if (sheet_.Value(m->Top, m->Left).Kind == TCellKind::Empty) continue;
    const double x = a.Origin.x() + ca.Left(m->Left) - ca.Left(a.Cols.First);
    const double y = a.Origin.y() + ra.Top(m->Top) - ra.Top(a.Rows.First);
    const QRectF box(x, y, ca.Span(m->Left, m->Right), ra.Span(m->Top, m->Bottom));
    const TCellFormat f = Format(m->Top, m->Left);
    PaintCellText(p, a, m->Top, m->Left, box, box, f, true);
  }
  for (int r = a.Rows.First; r <= a.Rows.Last; ++r) {
    const TRowInfo* info = sheet_.FindRow(r);
    if (!info || info->Cells.empty() || a.Y(r + 1) <= a.Y(r)) continue;
    // The binary search needs the row's cells sorted by column; it starts at the first cell inside
    // the area.
    auto begin = std::lower_bound(info->Cells.begin(), info->Cells.end(), a.Cols.First,
                                  [](const TCell& cell, int col) { return cell.Col < col; });
    for (auto it = begin; it != info->Cells.end() && it->Col <= a.Cols.Last; ++it) {
      const int c = it->Col;
      if (it->Value.Kind == TCellKind::Empty || a.X(c + 1) <= a.X(c)) continue;
      bool inMerge = false;
      for (const TCellRange* m : a.Merged)
        if (m->Contains(r, c)) inMerge = true;
      if (inMerge) continue;
      // A copy, because the look at neighbours below calls Format again and could overwrite the
      // scratch format.
      const TCellFormat f = Format(r, c);
      const QRectF cell = a.Cell(r, c);
      // text that does not wrap runs on into empty neighbours
      QRectF room = cell;
      const TCellAlignment& al = f.Alignment;
      // Only unturned text on a single line may leave its cell; numbers that are too wide are
      // turned into # signs in PaintCellText.
      const bool plain = IsText(it->Value.Kind) && !al.WrapText && !al.ShrinkToFit && al.Rotation == 0;
      // A neighbour can be run into if it lies in this area, holds no value and belongs to no
      // merged range. Text therefore stops at the area's edge even when the next column of the
      // sheet is empty.
      auto free = [&](int col) {
        if (col < a.Cols.First || col > a.Cols.Last) return false;
        const TCell* n = sheet_.Cell(r, col);
        if (n && n->Value.Kind != TCellKind::Empty) return false;
        for (const TCellRange* m : a.Merged)
          if (m->Contains(r, col)) return false;
        return true;
      };
      THorizAlign h = al.Horizontal;
      if (plain && h == THorizAlign::CenterContinuous) {
        // centred across the following empty cells that are centred across as well
        int last = c;
        while (free(last + 1) && Format(r, last + 1).Alignment.Horizontal == THorizAlign::CenterContinuous) ++last;
        room.setRight(a.X(last + 1));
        PaintCellText(p, a, r, c, room, room, f, false);
        continue;
      }
      QRectF clip = cell;
      if (plain && (h == THorizAlign::General || h == THorizAlign::Left || h == THorizAlign::Right ||
                    h == THorizAlign::Center)) {
        // The width the text wants: its own, the padding on both sides and 9 pixels for each level
        // of indent.
        const double need = measurer_.TextWidth(it->Value.Text, f.Font) + 2 * kPadding + al.Indent * 9.0;
        if (need > cell.width()) {
          const bool toRight = h != THorizAlign::Right, toLeft = h == THorizAlign::Right || h == THorizAlign::Center;
          int left = c, right = c;
          if (h == THorizAlign::Center) {
            // Grows by a free column on each side per turn, and on one side alone when the other
            // is blocked. A cell 50 wide that needs 120, between empty cells 50 wide, reaches 150
            // in one turn.
            while (clip.width() < need && (free(left - 1) || free(right + 1))) {
              if (free(left - 1)) --left;
              if (free(right + 1)) ++right;
              clip = QRectF(QPointF(a.X(left), cell.top()), QPointF(a.X(right + 1), cell.bottom()));
            }
          } else {
            while (toRight && clip.width() < need && free(right + 1)) clip.setRight(a.X(++right + 1));
            while (toLeft && clip.width() < need && free(left - 1)) clip.setLeft(a.X(--left));
          }
        }
      }
      // Only the clip has grown; the text is still aligned within its own cell, so it starts or
      // centres where it would without the overflow.
      PaintCellText(p, a, r, c, cell, clip, f, false);
    }
  }
}

// Lays out and draws one text. cell is the box it is aligned in, clipTo the area it may show in,
// which can be wider. The order matters: alignment and angle settle the inner size, the text and
// font are then adapted to that size, and only then is the layout built, measured, placed and
// drawn.
void TCellPainter::PaintCellText(QPainter& p, const TArea& a, int row, int col, const QRectF& cell,
                                 const QRectF& clipTo, const TCellFormat& f, bool merged) {
  (void)merged;
  const TCellValue value = sheet_.Value(row, col);
  QColor formatColor;
  QString text = ShownText(row, col, f, &formatColor);
  if (text.isEmpty()) return;
  const TCellAlignment& al = f.Alignment;
  THorizAlign h = al.Horizontal;
  // General alignment depends on the value: numbers go right, booleans and errors to the centre,
  // everything else left.
  if (h == THorizAlign::General)
    h = value.Kind == TCellKind::Number                                      ? THorizAlign::Right
        : value.Kind == TCellKind::Boolean || value.Kind == TCellKind::Error ? THorizAlign::Center
                                                                             : THorizAlign::Left;
  const bool stacked = al.Rotation == 255;
  // Values up to 90 turn the text anticlockwise; 91 to 180 turn it clockwise by the part above 90,
  // so 135 gives -45. Qt's positive angles are clockwise, hence rotate(-angle) further down.
  const int angle = stacked ? 0 : al.Rotation <= 90 ? al.Rotation : al.Rotation <= 180 ? -(al.Rotation - 90) : 0;
  const bool wrap = al.WrapText || h == THorizAlign::Justify || h == THorizAlign::Distributed ||
                    al.Vertical == TVertAlign::Justify || al.Vertical == TVertAlign::Distributed;
  const double indent =
      (h == THorizAlign::Left || h == THorizAlign::Right || h == THorizAlign::Distributed) ? al.Indent * 9.0 : 0;
  // Never below one pixel, so that narrow cells cannot bring a zero or negative width into the
  // divisions below. A cell 100 wide with two levels of indent leaves about 79.3.
  const double innerW = std::max(1.0, cell.width() - 2 * kPadding - indent);
  const double innerH = std::max(1.0, cell.height() - 2 * kPadding);
  const QColor color = formatColor.isValid() ? formatColor : ResolveColor(wb_, f.Font.Color, kBlack);

  TFont font = f.Font;
  // QTextLayout does not break at a newline character, only at a line separator, so wrapped text
  // gets separators; unwrapped text loses its breaks and stays on one line.
  if (!wrap) text.remove('\r').replace('\n', QString());
  else text.remove('\r').replace('\n', QChar::LineSeparator);
  if (stacked) {
    QString s;
    // One character to a line, with separators between them and none before the first.
    for (int i = 0; i < text.size(); ++i) s += (i ? QString(QChar::LineSeparator) : QString()) + text[i];
    text = s;
  }
  if (h == THorizAlign::Fill && !wrap && !stacked && angle == 0) {
    const double w = measurer_.TextWidth(text, font);
    // As many whole copies as fit, and at least one: 100 pixels of room and a text of 30 give
    // three.
    if (w > 0) text = text.repeated(std::max(1, int(innerW / w)));
    h = THorizAlign::Left;
  }
  if (value.Kind == TCellKind::Number && !wrap && !al.ShrinkToFit && angle == 0 && !stacked) {
    // a number that does not fit shows as a row of #
    if (measurer_.TextWidth(text, font) > innerW + 2 * kPadding - 1) {
      const double hash = measurer_.TextWidth(QStringLiteral("#"), font);
      text = QString(std::max(1, int((cell.width() - 2 * kPadding) / std::max(1.0, hash))), '#');
    }
  }
  if (al.ShrinkToFit && !wrap && angle == 0 && !stacked) {
    const double w = measurer_.TextWidth(text, font);
    // Width is taken to follow the font size: at size 10, a text of 120 in 90 pixels of room gets
    // 7.5. The size does not go below 1.
    if (w > innerW) font.Size = std::max(1.0, font.Size * innerW / w);
  }

  // laid out in fonts kReportFontScale times larger (FontSubstitution.h),
  // in units as much smaller; blockW and blockH are page pixels
  constexpr double K = kReportFontScale;
  QFont qf = ReportFont(font, dpi_ / K);
  QTextLayout layout(text, qf, p.device());
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  Qt::Alignment hflag = Qt::AlignLeft;
  if (stacked || h == THorizAlign::Center || h == THorizAlign::CenterContinuous) hflag = Qt::AlignHCenter;
  else if (h == THorizAlign::Right) hflag = Qt::AlignRight;
  else if (h == THorizAlign::Justify || h == THorizAlign::Distributed) hflag = Qt::AlignJustify;
  option.setAlignment(hflag);
  layout.setTextOption(option);
  QList<QTextLayout::FormatRange> ranges;
  if (value.Kind == TCellKind::RichText && value.Runs) {
    int pos = 0;
    for (const TRichRun& run : *value.Runs) {
      // A run without a font of its own takes the cell's, and a run whose colour does not resolve
      // falls back on the colour chosen for the cell.
      const TFont& rf = run.Font ? *run.Font : f.Font;
      QTextCharFormat cf;
      cf.setFont(ReportFont(rf, dpi_ / K));
      cf.setForeground(ResolveColor(wb_, rf.Color, color));
      if (rf.VertAlign == TVertAlignRun::Superscript) cf.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
      if (rf.VertAlign == TVertAlignRun::Subscript) cf.setVerticalAlignment(QTextCharFormat::AlignSubScript);
      ranges.append({pos, int(run.Text.size()), cf});
      pos += int(run.Text.size());
    }
    layout.setFormats(ranges);
  }
  // lines: wrapped at the cell's width (its height when turned upright)
  const bool upright = std::abs(angle) == 90;
  // A line that must not wrap gets a width far beyond that of ordinary text, so the first layout
  // serves only to measure it.
  const double lineWidth = wrap ? (upright ? innerH : innerW) : 1e6 / K;
  layout.beginLayout();
  double blockH = 0, blockW = 0;
  std::vector<QTextLine> lines;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth * K);
    line.setPosition(QPointF(0, blockH * K));
    blockH += line.height() / K;
    blockW = std::max(blockW, line.naturalTextWidth() / K);
    lines.push_back(line);
  }
  layout.endLayout();
  // A wrapped block counts with its full line width, since its lines are already aligned within
  // that.
  if (wrap) blockW = lineWidth;
  else if (hflag != Qt::AlignLeft) {
    // lines of a block that does not wrap are aligned inside the widest one
    layout.beginLayout();
    // In the very wide lines of the first pass, centred or right-aligned text would sit far off to
    // the right. The second pass uses the widest line's width, and it gathers heights and lines
    // anew because the earlier ones belong to the old layout.
    blockH = 0;
    lines.clear();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(blockW * K);
      line.setPosition(QPointF(0, blockH * K));
      blockH += line.height() / K;
      lines.push_back(line);
    }
    layout.endLayout();
  }

  // the block's box, turned by the angle, placed in the cell
  const double rad = angle * M_PI / 180;
  // The upright box around the turned block: 100 x 20 at 90 degrees takes 20 x 100, at 45 degrees
  // about 84.9 each way.
  const double boxW = std::abs(blockW * std::cos(rad)) + std::abs(blockH * std::sin(rad));
  const double boxH = std::abs(blockW * std::sin(rad)) + std::abs(blockH * std::cos(rad));
  // A centred block ignores the indent and, when wider than the cell, sticks out equally on both
  // sides: 80 in a cell of 50 starts 15 pixels left of it.
  double x = cell.left() + kPadding + (h == THorizAlign::Left || h == THorizAlign::Distributed ? indent : 0);
  if (h == THorizAlign::Right) x = cell.right() - kPadding - indent - boxW;
  else if (hflag == Qt::AlignHCenter) x = cell.left() + (cell.width() - boxW) / 2;
  double y = cell.bottom() - kPadding - boxH;
  if (al.Vertical == TVertAlign::Top || al.Vertical == TVertAlign::Justify || al.Vertical == TVertAlign::Distributed)
    y = cell.top() + kPadding;
  else if (al.Vertical == TVertAlign::Center) y = cell.top() + (cell.height() - boxH) / 2;
  // A bottom-aligned block taller than its cell gives up the padding and sits on the lower edge,
  // so its last lines stay visible and the first ones are cut.
  if (al.Vertical == TVertAlign::Bottom && boxH > cell.height()) y = cell.bottom() - boxH;

  const QRectF clip = clipTo.intersected(a.Clip);
  const bool needClip = !clip.contains(QRectF(x, y, boxW, boxH));
  p.save();
  if (needClip) p.setClipRect(clip, Qt::IntersectClip);
  p.setPen(color);
  if (angle != 0) {
    // Turned text is drawn around the centre of its box: the origin moves there, and the layout
    // starts half its own width and height before it.
    p.translate(x + boxW / 2, y + boxH / 2);
    p.rotate(-angle);
    p.scale(1 / K, 1 / K);
    layout.draw(&p, QPointF(-blockW * K / 2, -blockH * K / 2));
  } else {
    p.translate(x, y);
    p.scale(1 / K, 1 / K);
    layout.draw(&p, QPointF(0, 0));
    if (font.Underline == TUnderline::Double || font.Underline == TUnderline::DoubleAccounting) {
      // the font draws the first line; the second one below it
      const QFontMetricsF fm(qf, p.device());
      QPen pen(color);
      pen.setWidthF(std::max(0.5 * K, fm.lineWidth()));
      p.setPen(pen);
      for (const QTextLine& line : lines) {
        const double base = line.y() + line.ascent() + fm.underlinePos() + 2 * pen.widthF();
        // The line's position is 0 whatever the alignment, so the start of its text is worked out
        // here: a line of 60 centred in a block of 100 starts at 20.
        const double lx = line.x() + (hflag == Qt::AlignRight     ? blockW * K - line.naturalTextWidth()
                                      : hflag == Qt::AlignHCenter ? (blockW * K - line.naturalTextWidth()) / 2
                                                                  : 0);
        p.drawLine(QPointF(lx, base), QPointF(lx + line.naturalTextWidth(), base));
      }
    }
  }
  p.restore();
}

// Places each picture in sheet coordinates, moved so that the area's first row and column fall on
// the origin. A picture across a page break is thus painted on both pages, each showing its part.
void TCellPainter::PaintPictures(QPainter& p, const TArea& a) {
  if (sheet_.Pictures.empty()) return;
  const TColumnAxis& ca = *pages_.Columns;
  const TRowAxis& ra = *pages_.Rows;
  const double x0 = a.Origin.x() - ca.Left(a.Cols.First), y0 = a.Origin.y() - ra.Top(a.Rows.First);
  auto at = [&](const TAnchorPoint& pt) {
    return QPointF(x0 + ca.Left(pt.Col) + double(pt.ColOffset) / EmuPerPixel,
                   y0 + ra.Top(pt.Row) + double(pt.RowOffset) / EmuPerPixel);
  };
  for (size_t i = 0; i < sheet_.Pictures.size(); ++i) {
    const TSheetPicture& pic = sheet_.Pictures[i];
    QRectF box;
    // Anchored at two cells, a picture stretches with the rows and columns between them; the other
    // kinds carry their own size.
    if (pic.Kind == TAnchorKind::TwoCell) box = QRectF(at(pic.From), at(pic.To));
    else if (pic.Kind == TAnchorKind::OneCell)
      box = QRectF(at(pic.From), QSizeF(double(pic.Width) / EmuPerPixel, double(pic.Height) / EmuPerPixel));
    else
      box = QRectF(QPointF(x0 + double(pic.X) / EmuPerPixel, y0 + double(pic.Y) / EmuPerPixel),
                   QSizeF(double(pic.Width) / EmuPerPixel, double(pic.Height) / EmuPerPixel));
    box = box.normalized();
    // Tested before Picture is called, so images outside the area are not decoded.
    if (box.isEmpty() || !box.intersects(a.Clip)) continue;
    const QImage& image = Picture(i);
    if (image.isNull()) {
      // a picture that does not decode: its frame
      QPen pen(QColor(96, 96, 96));
      pen.setWidthF(1);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(box);
      continue;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The image is stretched to fill the box, whatever its own proportions.
    p.drawImage(box, image);
  }
}

}  // namespace ulvek
