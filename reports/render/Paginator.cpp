/*
 * Turns a sheet's page set-up into bands of rows and columns; a page is one row band crossed with
 * one column band. Paginate settles paper and margins first, since they fix the printable
 * rectangle, then the cell area and titles, and only then cuts the bands at a scale. The two axes
 * hold the pixel positions, and the cutting reads sizes through small callbacks, so one routine
 * serves both directions. Fitting to pages repeats the cut at falling percentages.
 */
#include "reports/render/Paginator.h"

#include "reports/render/HeaderFooterPainter.h"

#include <algorithm>
#include <cmath>

namespace ulvek {

namespace {

// Absorbs rounding in sums and quotients of doubles, so lines that exactly fill a page are not
// pushed onto the next one.
constexpr double kEps = 1e-6;

double InchesToPixels(double in) { return std::max(0.0, in) * 96.0; }

// A break list as a sorted set of rows (columns) after which a page ends.
std::vector<int> SortedBreaks(std::vector<int> v) {
  // BreakAfter and NextBreak search this list by bisection, so it must be in ascending order.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

bool BreakAfter(const std::vector<int>& breaks, int i) { return std::binary_search(breaks.begin(), breaks.end(), i); }

// The first break at or after i; INT_MAX when none.
int NextBreak(const std::vector<int>& breaks, int i) {
  auto it = std::lower_bound(breaks.begin(), breaks.end(), i);
  return it == breaks.end() ? MaxRows + 1 : *it;
}

// One reference of a defined name's formula: the part after the sheet name.
QString AfterSheet(const QString& ref) {
  const int bang = ref.lastIndexOf('!');
  return (bang >= 0 ? ref.mid(bang + 1) : ref).trimmed();
}

// "$A:$C" (columns) or "$1:$3" (rows); false for anything else.
bool ParseLineRange(const QString& ref, bool& columns, int& first, int& last) {
  const QStringList parts = QString(ref).remove('$').split(':');
  if (parts.size() != 2) return false;
  bool okA = false, okB = false;
  const int a = parts[0].toInt(&okA), b = parts[1].toInt(&okB);
  if (okA && okB) {
    if (a < 1 || b < a || b > MaxRows) return false;
    columns = false, first = a, last = b;
    return true;
  }
  int r = 0, ca = 0, cb = 0;
  // A column letter alone is no cell reference, so a row 1 is appended to borrow the cell parser:
  // C becomes C1, column 3.
  if (!ParseCellReference((parts[0] + "1").toStdString(), r, ca) ||
      !ParseCellReference((parts[1] + "1").toStdString(), r, cb) || cb < ca)
    return false;
  columns = true, first = ca, last = cb;
  return true;
}

const TDefinedName* LocalName(const TWorkbook& wb, const char* name, int sheet) {
  for (const TDefinedName& n : wb.DefinedNames)
    if (n.LocalSheet == sheet && n.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &n;
  return nullptr;
}

// Cuts rows (columns) First..Last into bands that fit `avail`, a band
// showing the titles having `availWithTitles` only.
template <class RunOf>
std::vector<TPageBand> CutBands(int first, int last, double avail, double availWithTitles, int titleBottom,
                            const std::vector<int>& breaks, RunOf runOf) {
  std::vector<TPageBand> bands;
  int i = first;
  while (i <= last) {
    const int start = i;
    // Room is held back only for bands that start after the titles, the same test as in
    // ShowsTitleRows and ShowsTitleColumns; the two must agree, or the room reserved would not
    // match the titles shown.
    const double room = titleBottom > 0 && start > titleBottom ? availWithTitles : avail;
    double used = 0;
    bool end = false;
    while (i <= last && !end) {
      // a run of equal sizes up to the next line with its own size, break or the end
      double size = 0;
      int runEnd = runOf(i, size);
      // The run is cut at a manual break, so a break can only be the last line taken and one test
      // after each step finds it.
      runEnd = std::min({runEnd, last, NextBreak(breaks, i)});
      const int n = runEnd - i + 1;
      int fit = n;
      // Counts the equal lines that fit without walking them: with 100 pixels of room and rows 1
      // to 12 of 20 pixels, fit is 5 and the bands are 1-5, 6-10 and 11-12. Lines of size zero
      // skip the division and join the current band.
      if (size > kEps) fit = int(std::floor((room - used + kEps) / size));
      if (fit <= 0) {
        // Taking at least one line also guarantees progress; with i unmoved the outer loop would
        // not end.
        if (i == start) fit = 1;  // a line taller than the page stands alone
        else break;
      }
      const int take = std::min(fit, n);
      used += take * size;
      i += take;
      if (take < n) break;
      if (BreakAfter(breaks, i - 1)) end = true;
    }
    bands.push_back({start, i - 1});
  }
  return bands;
}

}  // namespace

int ColumnWidthToPixels(int width256, int maxDigitWidth) {
  if (width256 <= 0 || maxDigitWidth <= 0) return 0;
  // A width of 2560 (ten characters) with 7 pixel digits: 128 / 7 is 18 in whole numbers, and 2578
  // / 256 * 7 is 70.49, cut to 70.
  return int((width256 + 128 / maxDigitWidth) / 256.0 * maxDigitWidth);
}

int DefaultColumnPixels(int baseColumnWidth, int maxDigitWidth) {
  const int px = std::max(0, baseColumnWidth) * maxDigitWidth + 5;
  // Eight digits of 7 pixels give 61, which the integer division turns into 68 / 8 * 8 = 64.
  return (px + 7) / 8 * 8;
}

QSizeF PaperSizeInches(int code) {
  constexpr double mm = 1 / 25.4;
  switch (code) {
    case 1: return {8.5, 11};              // Letter
    case 3: return {11, 17};               // Tabloid
    case 4: return {17, 11};               // Ledger
    case 5: return {8.5, 14};              // Legal
    case 7: return {7.25, 10.5};           // Executive
    case 8: return {297 * mm, 420 * mm};   // A3
    case 11: return {148 * mm, 210 * mm};  // A5
    case 12: return {257 * mm, 364 * mm};  // B4 (JIS)
    case 13: return {182 * mm, 257 * mm};  // B5 (JIS)
    default: return {210 * mm, 297 * mm};  // A4 (9) and anything unknown
  }
}

TColumnAxis::TColumnAxis(const TWorksheet& sheet, int mdw) : width_(MaxColumns + 2, 0.0), left_(MaxColumns + 2, 0.0) {
  double unstated = 0;
  if (sheet.DefaultColumnWidth >= 0)
    unstated = ColumnWidthToPixels(int(std::lround(sheet.DefaultColumnWidth * 256)), mdw);
  else unstated = DefaultColumnPixels(sheet.BaseColumnWidth, mdw);
  std::fill(width_.begin() + 1, width_.begin() + MaxColumns + 1, unstated);
  for (const auto& [col, info] : sheet.Columns()) {
    if (col < 1 || col > MaxColumns) continue;
    if (info.Hidden) width_[size_t(col)] = 0;
    else if (info.Width >= 0) width_[size_t(col)] = ColumnWidthToPixels(int(std::lround(info.Width * 256)), mdw);
  }
  // A running sum: left_[1] is 0 and left_[MaxColumns + 1] is the right edge of the last column,
  // which Span needs for a range ending there.
  for (int c = 1; c <= MaxColumns; ++c) left_[size_t(c + 1)] = left_[size_t(c)] + width_[size_t(c)];
}

double TColumnAxis::Left(int col) const { return left_[size_t(std::clamp(col, 1, MaxColumns + 1))]; }

TRowAxis::TRowAxis(const TWorksheet& sheet) : default_(TwipsToPixels(std::max(0, sheet.DefaultRowHeight))) {
  double sum = 0;
  for (const auto& [row, info] : sheet.Rows()) {
    if (!info.Hidden && info.Height < 0) continue;  // a row of the default height
    const double h = info.Hidden ? 0 : TwipsToPixels(info.Height);
    // The rows must come in ascending order, because Height, Top and NextOwnRow search rows_ by
    // bisection. before_ takes the sum before this row's own difference is added.
    rows_.push_back(row);
    height_.push_back(h);
    before_.push_back(sum);
    sum += h - default_;
  }
  before_.push_back(sum);
}

double TRowAxis::Height(int row) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row);
  return it != rows_.end() && *it == row ? height_[size_t(it - rows_.begin())] : default_;
}

double TRowAxis::Top(int row) const {
  // k counts the rows above this one that have their own height. With a default of 20 and row 3 at
  // 50, before_ is 0, 30 and Top(4) is 3 * 20 + 30 = 90.
  const size_t k = size_t(std::lower_bound(rows_.begin(), rows_.end(), row) - rows_.begin());
  return (row - 1) * default_ + before_[k];
}

int TRowAxis::NextOwnRow(int row) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row);
  return it == rows_.end() ? MaxRows + 1 : *it;
}

TPageBand TSheetPages::RowBand(int page) const {
  if (RowBands.empty() || ColBands.empty()) return {};
  const size_t n = RowBands.size(), m = ColBands.size();
  // With 3 row bands and 2 column bands, page 4 is row band 1 and column band 1 going down first,
  // but row band 2 and column band 0 going over first. ColBand must split the index the same way.
  return Order == TPageOrder::DownThenOver ? RowBands[size_t(page) % n] : RowBands[size_t(page) / m];
}

TPageBand TSheetPages::ColBand(int page) const {
  if (RowBands.empty() || ColBands.empty()) return {};
  const size_t n = RowBands.size(), m = ColBands.size();
  return Order == TPageOrder::DownThenOver ? ColBands[size_t(page) / n] : ColBands[size_t(page) % m];
}

QRectF TSheetPages::Printable() const {
  // At least one pixel each way, so margins wider than the paper still leave a positive size for
  // the cut and the fit estimate.
  return QRectF(LeftMargin, TopMargin, std::max(1.0, Paper.width() - LeftMargin - RightMargin),
                std::max(1.0, Paper.height() - TopMargin - BottomMargin));
}

TPaginator::TPaginator(const TWorkbook& workbook, const TTextMeasurer& measurer)
    : wb_(workbook), mdw_(measurer.MaxDigitWidth(workbook.DefaultFormat().Font)) {}

bool TPaginator::PrintArea(const TWorkbook& wb, int sheetIndex, TCellRange& area) {
  const TDefinedName* n = LocalName(wb, "_xlnm.Print_Area", sheetIndex);
  const TWorksheet* sheet = wb.Sheet(sheetIndex);
  if (!n || !sheet) return false;
  // several areas print one after another in the spreadsheet; the first is taken
  const QString ref = AfterSheet(n->Formula.section(',', 0, 0));
  // Cell references go first: ParseLineRange appends a 1 to each end, so A1 would read as A11 and
  // pass for column A.
  if (ParseRangeReference(ref.toStdString(), area)) return true;
  int r = 0, c = 0;
  if (ParseCellReference(ref.toStdString(), r, c)) {
    area = {r, c, r, c};
    return true;
  }
  bool columns = false;
  int first = 0, last = 0;
  if (!ParseLineRange(ref, columns, first, last)) return false;
  if (columns) area = {1, first, std::max(1, sheet->LastRow()), last};
  else area = {first, 1, last, std::max(1, sheet->LastColumn())};
  return true;
}

void TPaginator::PrintTitles(const TWorkbook& wb, int sheetIndex, int& top, int& bottom, int& left, int& right) {
  top = bottom = left = right = 0;
  const TDefinedName* n = LocalName(wb, "_xlnm.Print_Titles", sheetIndex);
  if (!n) return;
  // Rows and columns may come in either order: Sheet1!$A:$B,Sheet1!$1:$2 sets left 1, right 2, top
  // 1, bottom 2. A part that is no line range is passed over, and a later part replaces an earlier
  // one of its kind.
  for (const QString& part : n->Formula.split(',')) {
    bool columns = false;
    int first = 0, last = 0;
    if (!ParseLineRange(AfterSheet(part), columns, first, last)) continue;
    if (columns) left = first, right = last;
    else top = first, bottom = last;
  }
}

bool TPaginator::UsedRange(const TWorksheet& sheet, TCellRange& range) {
  int lastRow = 0, lastCol = 0;
  for (const auto& [row, info] : sheet.Rows()) {
    if (info.Cells.empty() && info.Format < 0) continue;  // a height alone prints nothing
    lastRow = std::max(lastRow, row);
    // Taking back() as the rightmost cell relies on a row's cells being in ascending column order.
    // A row with just a format raises lastRow but not lastCol.
    if (!info.Cells.empty()) lastCol = std::max(lastCol, info.Cells.back().Col);
  }
  for (const TCellRange& m : sheet.MergedCells) {
    lastRow = std::max(lastRow, m.Bottom);
    lastCol = std::max(lastCol, m.Right);
  }
  for (const TSheetPicture& p : sheet.Pictures) {
    if (p.Kind == TAnchorKind::Absolute) continue;
    const TAnchorPoint& end = p.Kind == TAnchorKind::TwoCell ? p.To : p.From;
    lastRow = std::max(lastRow, end.Row);
    lastCol = std::max(lastCol, end.Col);
  }
  if (lastRow < 1 || lastCol < 1) return false;
  range = {1, 1, std::min(lastRow, MaxRows), std::min(lastCol, MaxColumns)};
  return true;
}

TSheetPages TPaginator::Paginate(int sheetIndex) const {
  TSheetPages out;
  out.Sheet = sheetIndex;
  const TWorksheet* sheet = wb_.Sheet(sheetIndex);
  if (!sheet) return out;
  const TPageSetup& ps = sheet->PageSetup;

  QSizeF paper = PaperSizeInches(ps.PaperSize) * 96.0;
  if (ps.Orientation == TOrientation::Landscape) paper.transpose();
  out.Paper = paper;
  out.LeftMargin = InchesToPixels(ps.LeftMargin);
  out.RightMargin = InchesToPixels(ps.RightMargin);
  out.TopMargin = InchesToPixels(ps.TopMargin);
  out.BottomMargin = InchesToPixels(ps.BottomMargin);
  out.HeaderMargin = InchesToPixels(ps.HeaderMargin);
  out.FooterMargin = InchesToPixels(ps.FooterMargin);
  // a header taller than its margin leaves: the cells start below it, never
  // under it (nor end over a tall footer)
  if (!sheet->HeaderFooter.DefaultHeader.isEmpty() || !sheet->HeaderFooter.FirstHeader.isEmpty())
    out.TopMargin = std::max(out.TopMargin, out.HeaderMargin + THeaderFooterPainter::BlockHeight(wb_, *sheet, true));
  if (!sheet->HeaderFooter.DefaultFooter.isEmpty() || !sheet->HeaderFooter.FirstFooter.isEmpty())
    out.BottomMargin =
        std::max(out.BottomMargin, out.FooterMargin + THeaderFooterPainter::BlockHeight(wb_, *sheet, false));
  out.Order = ps.PageOrder;
  out.FirstPageNumber = ps.UseFirstPageNumber ? ps.FirstPageNumber : 1;
  out.CenterHorizontally = ps.CenterHorizontally;
  out.CenterVertically = ps.CenterVertically;
  out.Columns = std::make_shared<TColumnAxis>(*sheet, mdw_);
  out.Rows = std::make_shared<TRowAxis>(*sheet);

  TCellRange area;
  if (!PrintArea(wb_, sheetIndex, area) && !UsedRange(*sheet, area)) return out;
  // The far edges go first, as the near ones are clamped against them; this leaves Top <= Bottom
  // and Left <= Right, so each direction gets at least one band.
  area.Bottom = std::clamp(area.Bottom, 1, MaxRows);
  area.Right = std::clamp(area.Right, 1, MaxColumns);
  area.Top = std::clamp(area.Top, 1, area.Bottom);
  area.Left = std::clamp(area.Left, 1, area.Right);
  out.Area = area;
  out.Empty = false;
  PrintTitles(wb_, sheetIndex, out.TitleTop, out.TitleBottom, out.TitleLeft, out.TitleRight);

  const TColumnAxis& cols = *out.Columns;
  const TRowAxis& rows = *out.Rows;
  const double titleH = out.TitleTop > 0 ? rows.Span(out.TitleTop, out.TitleBottom) : 0;
  const double titleW = out.TitleLeft > 0 ? cols.Span(out.TitleLeft, out.TitleRight) : 0;
  const QRectF printable = out.Printable();
  const std::vector<int> rowBreaks = SortedBreaks(ps.RowBreaks), colBreaks = SortedBreaks(ps.ColBreaks);

  // Tells CutBands where a run of one height ends: a row with its own height is a run of one, and
  // the default rows before the next such row form a single run.
  auto rowRun = [&](int r, double& size) {
    const int own = rows.NextOwnRow(r);
    if (own == r) {
      size = rows.Height(r);
      return r;
    }
    size = rows.DefaultHeight();
    return own - 1;
  };
  auto colRun = [&](int c, double& size) {
    size = cols.Width(c);
    return c;
  };
  auto cut = [&](double scale) {
    // Titles and cells are measured in sheet pixels, so the page is divided by the scale before
    // the titles are taken off: 600 page pixels hold 1200 sheet pixels at 50 %.
    const double h = printable.height() / scale, w = printable.width() / scale;
    out.RowBands = CutBands(area.Top, area.Bottom, h, h - titleH, out.TitleBottom, rowBreaks, rowRun);
    out.ColBands = CutBands(area.Left, area.Right, w, w - titleW, out.TitleRight, colBreaks, colRun);
  };

  // A limit of 0 leaves that direction free; with both 0 the fixed scale applies despite
  // FitToPage.
  const bool fit = ps.FitToPage && (ps.FitWidth > 0 || ps.FitHeight > 0);
  if (!fit) {
    out.Scale = std::clamp(ps.Scale, 10, 400) / 100.0;
    cut(out.Scale);
    return out;
  }
  // Fit to pages: the largest whole percentage up to 100 at which the bands
  // stay within the pages asked for (never below 10 %).
  const int wide = std::max(0, ps.FitWidth), tall = std::max(0, ps.FitHeight);
  double estimate = 1;
  const double totalW = cols.Span(area.Left, area.Right), totalH = rows.Span(area.Top, area.Bottom);
  // Titles are counted again for each page after the first: with 2 pages of 600 pixels, 1500
  // pixels of columns and titles of 100, 1200 / 1600 starts the search at 75 %.
  if (wide > 0 && totalW > 0) estimate = std::min(estimate, wide * printable.width() / (totalW + (wide - 1) * titleW));
  if (tall > 0 && totalH > 0) estimate = std::min(estimate, tall * printable.height() / (totalH + (tall - 1) * titleH));
  int percent = std::clamp(int(std::floor(estimate * 100 + kEps)), 10, 100);
  // The estimate ignores manual breaks and the space left where a line does not fit, so real cuts
  // decide. At 10 % the loop stops even if there are still too many bands.
  for (;; --percent) {
    cut(percent / 100.0);
    const bool fits =
        (wide == 0 || int(out.ColBands.size()) <= wide) && (tall == 0 || int(out.RowBands.size()) <= tall);
    if (fits || percent <= 10) break;
  }
  out.Scale = percent / 100.0;
  return out;
}

}  // namespace ulvek
