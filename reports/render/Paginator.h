#pragma once
// A sheet cut into printed pages by its page set-up: print area and titles,
// paper and orientation, margins, scale or fit to pages, manual breaks,
// hidden rows and columns, page order and the first page number. Distances
// are pixels at 96 per inch ("page pixels"); cell areas are measured in
// sheet pixels, which the page's scale turns into page pixels.
//
// Rows are kept as runs: rows of the sheet's default height are counted,
// not walked, so a sheet whose last cell stands in its last row paginates
// as quickly as a short one.

#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

#include "reports/render/TextMeasurer.h"
#include "reports/workbook/Workbook.h"

namespace ulvek {

// Column widths in pixels by the spreadsheet's rule, from the width in
// 1/256 of a character and the maximum digit width of the workbook's
// default font.
int ColumnWidthToPixels(int width256, int maxDigitWidth);
// A column whose width the sheet does not state: the base width in digits
// plus 5 pixels of padding, rounded up to a multiple of 8 pixels.
int DefaultColumnPixels(int baseColumnWidth, int maxDigitWidth);
// A row height in pixels (15 twips to the pixel at 96 per inch).
inline double TwipsToPixels(int twips) { return twips / 15.0; }

// The paper of a paper-size code, portrait, in inches; the A4 for a code
// this table does not hold (0 = the printer's default).
QSizeF PaperSizeInches(int paperCode);

// Column positions of a sheet (all 16,384 columns are cheap).
class TColumnAxis {
 public:
  TColumnAxis(const TWorksheet& sheet, int maxDigitWidth);
  double Width(int col) const { return col >= 1 && col <= MaxColumns ? width_[size_t(col)] : 0; }
  // The distance from the sheet's left edge to the column's left edge.
  double Left(int col) const;
  // The width of columns first..last.
  double Span(int first, int last) const { return first > last ? 0 : Left(last + 1) - Left(first); }

 private:
  std::vector<double> width_, left_;  // 1-based, left_ has MaxColumns + 2 entries
};

// Row positions over runs of default rows and the rows with a height of
// their own.
class TRowAxis {
 public:
  explicit TRowAxis(const TWorksheet& sheet);
  double Height(int row) const;
  double Top(int row) const;  // from the sheet's top edge
  double Span(int first, int last) const { return first > last ? 0 : Top(last + 1) - Top(first); }
  double DefaultHeight() const { return default_; }
  // The first row at or after `row` that has a height of its own (hidden
  // rows included); MaxRows + 1 when there is none.
  int NextOwnRow(int row) const;

 private:
  double default_;
  std::vector<int> rows_;       // rows with a height of their own, ascending
  std::vector<double> height_;  // their heights
  std::vector<double> before_;  // the sum of (height - default) of the rows before each
};

// A run of rows or columns that goes onto one page.
struct TPageBand {
  int First = 1, Last = 0;
  bool operator==(const TPageBand&) const = default;
};

// One sheet's pages.
struct TSheetPages {
  int Sheet = 0;
  // The page in page pixels, orientation applied, and the margins.
  QSizeF Paper;
  double LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0, HeaderMargin = 0, FooterMargin = 0;
  double Scale = 1;   // sheet pixels to page pixels
  TCellRange Area;    // the cells printed
  bool Empty = true;  // nothing to print
  // Print titles: rows TitleTop..TitleBottom and columns TitleLeft..TitleRight (0 = none).
  int TitleTop = 0, TitleBottom = 0, TitleLeft = 0, TitleRight = 0;
  std::vector<TPageBand> RowBands, ColBands;
  TPageOrder Order = TPageOrder::DownThenOver;
  int FirstPageNumber = 1;
  bool CenterHorizontally = false, CenterVertically = false;
  std::shared_ptr<const TColumnAxis> Columns;
  std::shared_ptr<const TRowAxis> Rows;

  int PageCount() const { return Empty ? 0 : int(RowBands.size() * ColBands.size()); }
  // The bands of a page (0-based index in page order).
  TPageBand RowBand(int page) const;
  TPageBand ColBand(int page) const;
  // Whether the title rows (columns) are printed above (beside) a band:
  // not where the band itself starts inside or before the titles.
  bool ShowsTitleRows(const TPageBand& rows) const { return TitleTop > 0 && rows.First > TitleBottom; }
  bool ShowsTitleColumns(const TPageBand& cols) const { return TitleLeft > 0 && cols.First > TitleRight; }
  // The printable rectangle (inside the margins) in page pixels.
  QRectF Printable() const;
};

class TPaginator {
 public:
  // Column widths come from the maximum digit width of the workbook's
  // default font as `measurer` gives it.
  TPaginator(const TWorkbook& workbook, const TTextMeasurer& measurer);
  TSheetPages Paginate(int sheetIndex) const;
  int MaxDigitWidth() const { return mdw_; }

  // The print area and titles a sheet's defined names state; false when none.
  static bool PrintArea(const TWorkbook& workbook, int sheetIndex, TCellRange& area);
  static void PrintTitles(const TWorkbook& workbook, int sheetIndex, int& top, int& bottom, int& left, int& right);
  // The cells a sheet prints without a print area: from A1 to its last
  // cell, row, merged cell or picture; false for a sheet with nothing.
  static bool UsedRange(const TWorksheet& sheet, TCellRange& range);

 private:
  const TWorkbook& wb_;
  int mdw_;
};

}  // namespace ulvek
