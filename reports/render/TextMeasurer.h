#pragma once
// Text widths as a spreadsheet measures them, for laying out cells and for
// fitting a column to its content. Pixels at 96 per inch.

#include <QString>

#include "reports/workbook/CellFormat.h"

namespace ulvek {

class TTextMeasurer {
 public:
  virtual ~TTextMeasurer() = default;
  // The advance width of a one-line text in the font.
  virtual double TextWidth(const QString& text, const TFont& font) const = 0;
  // The height of one line of the font (ascent and descent).
  virtual double LineHeight(const TFont& font) const = 0;
  // The widest of the digits 0 to 9, in whole pixels: the unit of column
  // widths (see ColumnWidthToPixels).
  virtual int MaxDigitWidth(const TFont& font) const = 0;
};

}  // namespace ulvek
