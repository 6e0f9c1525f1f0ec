#pragma once
// The filled list report both report benchmarks draw: 1,000 rows of 8
// columns with borders, a bold header row repeated as print title and a
// "page n of N" footer (about 22 A4 pages).

#include <QString>

#include "reports/workbook/Workbook.h"

namespace ulvek::bench {

constexpr int kListRows = 1000, kListCols = 8;

inline TWorkbook& ListReportWorkbook() {
  static TWorkbook wb;
  static bool made = false;
  if (made) return wb;
  made = true;
  TWorksheet& s = *wb.Sheet(0);
  TCellFormat head = wb.DefaultFormat();
  head.Font.Bold = true;
  head.Fill.Pattern = TFillPattern::Solid;
  head.Fill.FgColor = TCellColor::FromRgb(0xFFD9E1F2);
  TCellFormat body = wb.DefaultFormat();
  for (TCellFormat* f : {&head, &body})
    for (auto* b : {&f->Border.Left, &f->Border.Right, &f->Border.Top, &f->Border.Bottom})
      b->Style = TBorderStyle::Thin;
  const int h = wb.AddFormat(head), t = wb.AddFormat(body);
  body.NumberFormat = NumberFormatFromCode("#,##0.00");
  const int n = wb.AddFormat(body);
  for (int c = 1; c <= kListCols; ++c) s.SetValue(1, c, TCellValue::FromText(QStringLiteral("Column %1").arg(c)), h);
  for (int r = 2; r <= kListRows + 1; ++r)
    for (int c = 1; c <= kListCols; ++c) {
      if (c % 2 == 0) s.SetValue(r, c, TCellValue::FromNumber(r * 3.25 + c), n);
      else s.SetValue(r, c, TCellValue::FromText(QStringLiteral("Substance %1-%2").arg(r).arg(c)), t);
    }
  s.PageSetup.PaperSize = 9;
  wb.SetPrintTitles(0, 1, 1);
  s.HeaderFooter.DefaultFooter = "&R&6 page &P of &N";
  return wb;
}

}  // namespace ulvek::bench
