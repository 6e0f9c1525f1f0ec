#pragma once
// Draws cells as the spreadsheet prints them: fills and patterns, printed
// gridlines, borders, texts (fonts, colours, alignment, wrapping, indent,
// shrink to fit, rotation, stacked text, rich runs), merged cells, text
// running on into empty neighbours, the colours of number formats,
// conditional formats and pictures at their anchors.
//
// Coordinates are sheet pixels (96 per inch at 100 %); the caller's painter
// transform places and scales them on the page. One painter per sheet and
// thread.

#include <QImage>
#include <QPainter>
#include <map>
#include <memory>

#include "reports/render/ConditionalFormats.h"
#include "reports/render/Paginator.h"
#include "reports/render/QtTextMeasurer.h"
#include "reports/workbook/NumberFormat.h"

namespace ulvek {

class TCellPainter {
 public:
  TCellPainter(const TWorkbook& workbook, const TSheetPages& pages, const TNumberFormatSettings& numbers);
  ~TCellPainter();
  // Draws rows × columns with the top-left corner of their first cell at
  // `origin`, clipped to their rectangle.
  void PaintArea(QPainter& painter, const TPageBand& rows, const TPageBand& cols, const QPointF& origin);
  // The format a cell is drawn with: its own (else its row's, else its
  // column's) with the conditional formats that hold for it.
  TCellFormat EffectiveFormat(int row, int col);
  // The text a cell shows and the colour its number format gives (invalid
  // when none).
  QString ShownText(int row, int col, const TCellFormat& format, QColor* formatColor);
  const TQtTextMeasurer& Measurer() const { return measurer_; }

 private:
  struct TArea;
  void PaintFills(QPainter& p, const TArea& a);
  void PaintGridlines(QPainter& p, const TArea& a);
  void PaintBorders(QPainter& p, const TArea& a);
  void PaintTexts(QPainter& p, const TArea& a);
  void PaintPictures(QPainter& p, const TArea& a);
  void PaintCellText(QPainter& p, const TArea& a, int row, int col, const QRectF& cell, const QRectF& clipTo,
                     const TCellFormat& f, bool merged);
  int FormatIndex(int row, int col) const;
  const TCellFormat& Format(int row, int col);
  const TCellRange* MergeAt(int row, int col) const;
  const QImage& Picture(size_t index);

  const TWorkbook& wb_;
  const TWorksheet& sheet_;
  const TSheetPages& pages_;
  TNumberFormatSettings numbers_;
  TQtTextMeasurer measurer_;
  TConditionalFormats conditional_;
  std::map<size_t, QImage> pictures_;
  TCellFormat scratch_;
  double dpi_ = 96;
};

}  // namespace ulvek
