/*
 * Turns the sheets of a filled workbook into one HTML text and returns it as UTF-8. The two export
 * methods choose the sheet indexes and Convert does the work: it asks the paginator for a sheet's
 * area and axes, then writes page header, grid, pictures and page footer into a body. Looks are
 * collected along the way as numbered style classes shared by the sheets of the page, so the head
 * with its style rules is put together after the body. The public settings are read while
 * converting, so set them before an export starts. The cancel flag may be set meanwhile from
 * another thread.
 */
#include "reports/export/HtmlConversion.h"

#include <QHash>
#include <cmath>
#include <map>
#include <unordered_map>

#include "reports/export/ExportError.h"
#include "reports/render/Colors.h"
#include "reports/render/FontSubstitution.h"
#include "reports/render/HeaderFooterPainter.h"
#include "reports/render/Paginator.h"
#include "reports/render/QtTextMeasurer.h"
#include "reports/workbook/NumberFormat.h"

namespace ulvek {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Rounds to one decimal to keep the markup short: 12.34 becomes 123 tenths and then "12.3px".
QString Px(double v) { return QString::number(qRound(v * 10) / 10.0) + QStringLiteral("px"); }

// HexRgb leaves out the alpha, so Qt::white gives "#ffffff".
QString CssColor(const QColor& c) { return c.name(QColor::HexRgb); }

// The data is asked before the extension: what PngSize accepts is image/png even when the
// extension says jpg. An unknown or empty extension also ends as image/png.
QString MimeOf(const QString& extension, const QByteArray& data) {
  int w = 0, h = 0;
  if (PngSize(data, w, h)) return QStringLiteral("image/png");
  const QString ext = extension.toLower();
  if (ext == "jpg" || ext == "jpeg") return QStringLiteral("image/jpeg");
  if (ext == "gif") return QStringLiteral("image/gif");
  if (ext == "bmp") return QStringLiteral("image/bmp");
  if (ext == "svg") return QStringLiteral("image/svg+xml");
  return QStringLiteral("image/png");
}

// Carries the picture inside the page itself, so the page needs no picture files beside it. Base64
// contains no quotes, so the result fits into a quoted src attribute.
QString DataUri(const QString& mime, const QByteArray& data) {
  return QStringLiteral("data:") + mime + QStringLiteral(";base64,") + QString::fromLatin1(data.toBase64());
}

// The family name stands in single quotes because this style is also written into style attributes
// enclosed in double quotes, for rich text runs.
QString FontCss(const TWorkbook& wb, const TFont& f) {
  QString css = QStringLiteral("font-family:'%1';font-size:%2pt;")
                    .arg(TFontSubstitution::Family(f.Name), QString::number(f.Size));
  if (f.Bold) css += QStringLiteral("font-weight:bold;");
  if (f.Italic) css += QStringLiteral("font-style:italic;");
  // Underline and strike are joined into one declaration, "text-decoration:underline
  // line-through;". Two separate declarations would not add up, since in CSS the later one
  // replaces the earlier.
  QStringList decoration;
  if (f.Underline != TUnderline::None) decoration << QStringLiteral("underline");
  if (f.Strike) decoration << QStringLiteral("line-through");
  if (!decoration.isEmpty()) css += QStringLiteral("text-decoration:") + decoration.join(' ') + ';';
  if (f.VertAlign == TVertAlignRun::Superscript) css += QStringLiteral("vertical-align:super;");
  if (f.VertAlign == TVertAlignRun::Subscript) css += QStringLiteral("vertical-align:sub;");
  css += QStringLiteral("color:") + CssColor(ResolveColor(wb, f.Color, Qt::black)) + ';';
  return css;
}

// One side of a cell's border. No line gives an empty string, so the caller can append the result
// unconditionally; a black Medium line on the left gives "border-left:2px solid #000000;". Styles
// not named in the switch become a 1px dashed line.
QString BorderCss(const TWorkbook& wb, const char* side, const TBorderLine& line) {
  QString kind;
  int width = 1;
  switch (line.Style) {
    case TBorderStyle::None: return {};
    case TBorderStyle::Thin: kind = QStringLiteral("solid"); break;
    case TBorderStyle::Medium:
      kind = QStringLiteral("solid");
      width = 2;
      break;
    case TBorderStyle::Thick:
      kind = QStringLiteral("solid");
      width = 3;
      break;
    case TBorderStyle::Double:
      kind = QStringLiteral("double");
      // A CSS double border needs three pixels to show two lines with a gap between them.
      width = 3;
      break;
    case TBorderStyle::Dotted:
    case TBorderStyle::Hair: kind = QStringLiteral("dotted"); break;
    case TBorderStyle::MediumDashed:
    case TBorderStyle::MediumDashDot:
    case TBorderStyle::MediumDashDotDot:
    case TBorderStyle::SlantDashDot:
      kind = QStringLiteral("dashed");
      width = 2;
      break;
    default: kind = QStringLiteral("dashed"); break;
  }
  return QStringLiteral("border-%1:%2px %3 %4;")
      .arg(QLatin1String(side))
      .arg(width)
      .arg(kind, CssColor(ResolveColor(wb, line.Color, Qt::black)));
}

// The style of a cell: its format, with the alignment a General cell takes
// from its value.
QString CellCss(const TWorkbook& wb, const TCellFormat& f, TCellKind kind, bool noBackground) {
  QString css = FontCss(wb, f.Font);
  if (!noBackground && f.Fill.Pattern != TFillPattern::None) {
    // A pattern is reduced to one flat colour: the foreground for a solid fill or whenever a
    // foreground is set, else the background.
    const TCellColor& c = f.Fill.Pattern == TFillPattern::Solid || f.Fill.FgColor.Kind != TCellColor::None
                              ? f.Fill.FgColor
                              : f.Fill.BgColor;
    css += QStringLiteral("background-color:") + CssColor(ResolveColor(wb, c, Qt::white)) + ';';
  }
  QString align;
  // General is the one case that depends on the value: numbers go right, booleans and errors to
  // the centre, and text gets no declaration and so keeps the browser's default. This is why the
  // value kind is part of the class cache key in Convert.
  switch (f.Alignment.Horizontal) {
    case THorizAlign::General:
      if (kind == TCellKind::Number) align = QStringLiteral("right");
      else if (kind == TCellKind::Boolean || kind == TCellKind::Error) align = QStringLiteral("center");
      break;
    case THorizAlign::Left: align = QStringLiteral("left"); break;
    case THorizAlign::Center:
    case THorizAlign::CenterContinuous: align = QStringLiteral("center"); break;
    case THorizAlign::Right: align = QStringLiteral("right"); break;
    case THorizAlign::Justify:
    case THorizAlign::Distributed: align = QStringLiteral("justify"); break;
    case THorizAlign::Fill: align = QStringLiteral("left"); break;
  }
  if (!align.isEmpty()) css += QStringLiteral("text-align:") + align + ';';
  switch (f.Alignment.Vertical) {
    case TVertAlign::Top: css += QStringLiteral("vertical-align:top;"); break;
    case TVertAlign::Center:
    case TVertAlign::Justify:
    case TVertAlign::Distributed: css += QStringLiteral("vertical-align:middle;"); break;
    case TVertAlign::Bottom: css += QStringLiteral("vertical-align:bottom;"); break;
  }
  css += f.Alignment.WrapText ? QStringLiteral("white-space:normal;") : QStringLiteral("white-space:nowrap;");
  if (f.Alignment.Indent > 0) css += QStringLiteral("padding-left:%1px;").arg(f.Alignment.Indent * 9 + 2);
  css += BorderCss(wb, "left", f.Border.Left);
  css += BorderCss(wb, "right", f.Border.Right);
  css += BorderCss(wb, "top", f.Border.Top);
  css += BorderCss(wb, "bottom", f.Border.Bottom);
  return css;
}

QString RunCss(const TFont& f, const TWorkbook& wb) { return FontCss(wb, f); }

// A header or footer run's style.
QString HeaderRunCss(const THeaderFooterRun& r) {
  QString css = QStringLiteral("font-family:'%1';font-size:%2pt;")
                    .arg(TFontSubstitution::Family(r.FontName), QString::number(r.Size));
  if (r.Bold) css += QStringLiteral("font-weight:bold;");
  if (r.Italic) css += QStringLiteral("font-style:italic;");
  if (r.Underline || r.DoubleUnderline) css += QStringLiteral("text-decoration:underline;");
  if (r.Strike) css += QStringLiteral("text-decoration:line-through;");
  if (r.Superscript) css += QStringLiteral("vertical-align:super;");
  if (r.Subscript) css += QStringLiteral("vertical-align:sub;");
  // Black is left out and comes from the page, which keeps the inline style of an ordinary run
  // short.
  if (r.Color != Qt::black) css += QStringLiteral("color:") + CssColor(r.Color) + ';';
  return css;
}

}  // namespace

// Works on UTF-16 units, so surrogates are sorted out before the switch: a proper pair is copied
// whole and the index moves past its second half, while a half on its own becomes U+FFFD. Quotes
// are replaced too, because the result is also used inside attributes such as a picture's alt.
QString THtmlConversion::Escape(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  const int n = int(text.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c.isSurrogate()) {
      out += QChar(0xFFFD);
      continue;
    }
    switch (u) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '"': out += QStringLiteral("&quot;"); break;
      case '\'': out += QStringLiteral("&#39;"); break;
      case '\n': out += QStringLiteral("<br>"); break;
      case '\r':
        // In CR LF the CR writes nothing and leaves the break to the LF, so "a\r\nb" gives one
        // <br>. A CR on its own counts as a break.
        if (i + 1 < n && text[i + 1] == QLatin1Char('\n')) break;
        out += QStringLiteral("<br>");
        break;
      case '\t': out += c; break;
      default:
        // Covers the control characters below 0x20 not handled above, DEL, the range 0x80 to 0x9F
        // and the two noncharacters at the end of the plane.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0xFFFE || u == 0xFFFF) out += QChar(0xFFFD);
        else out += c;
    }
  }
  return out;
}

// The workbook is held by reference, not copied: it must outlive the conversion and stay unchanged
// while an export runs. The options are copied.
THtmlConversion::THtmlConversion(const TWorkbook& workbook, const TRenderOptions& options)
    : wb_(workbook), options_(options) {
  // The time is fixed once here, so the headers and footers of every sheet show the same moment.
  if (!options_.Now.isValid()) options_.Now = QDateTime::currentDateTime();
}

// The index counts from 0 but the message counts from 1: a missing index 3 is reported as sheet 4.
// The sheet's visibility is not looked at.
QByteArray THtmlConversion::ExportSheet(int sheetIndex) {
  if (!wb_.Sheet(sheetIndex)) throw EExportFailed(QStringLiteral("The workbook has no sheet %1").arg(sheetIndex + 1));
  return Convert({sheetIndex});
}

QByteArray THtmlConversion::ExportAllVisibleSheets() {
  std::vector<int> sheets;
  for (int i = 0; i < wb_.SheetCount(); ++i)
    if (wb_.Sheet(i)->State == TSheetState::Visible) sheets.push_back(i);
  // Convert relies on a list with at least one sheet, because it takes the page margins from the
  // first one.
  if (sheets.empty()) throw EExportFailed(QStringLiteral("The workbook has no visible sheet"));
  return Convert(sheets);
}

// The page being written: the body, and the style classes it uses.
struct THtmlConversion::TPage {
  QString Body;
  std::map<QString, int> Classes;  // style -> number
  // Points at the keys of Classes, in the order of their numbers. Map nodes stay where they are
  // when others are added, so the pointers hold as long as the page does; a copied TPage would
  // still point into the original's map.
  std::vector<const QString*> Order;

  QString ClassOf(const QString& css) {
    // The number is worked out before the insertion, so the first style gets 1, the second 2, and
    // so on. A style already present is not inserted again and its existing number is returned.
    auto [it, added] = Classes.emplace(css, int(Classes.size()) + 1);
    if (added) Order.push_back(&it->first);
    return QStringLiteral("flx") + QString::number(it->second);
  }
};

// Writes the given sheets into one page, in the order of the list. All of them share one TPage, so
// cells that look alike on different sheets get the same class.
QByteArray THtmlConversion::Convert(const std::vector<int>& sheets) {
  TPage page;
  QString& body = page.Body;
  const TQtTextMeasurer measurer;
  const TPaginator paginator(wb_, measurer);
  const TCellFormat& defaultFormat = wb_.DefaultFormat();
  // Kept across the sheets, which works because a format index refers to the workbook's formats
  // and not to those of a sheet.
  std::unordered_map<long long, QString> classOf;  // format and value kind -> class

  bool first = true;
  for (int sheetIndex : sheets) {
    // Nothing sets the flag back, so after Cancel this object throws here on every further export;
    // use a new conversion to export again.
    if (cancel_.load()) throw EExportCancelled(QString());
    if (OnSheet) OnSheet(sheetIndex);
    const TWorksheet& sheet = *wb_.Sheet(sheetIndex);
    if (!first && !SheetSeparator.isEmpty()) {
      // A copy, because replace changes the string in place and the next sheet needs the
      // placeholder again. The number is the place in the workbook, not on the page: with the
      // second of three sheets hidden, the last one gets 3.
      QString separator = SheetSeparator;
      body += separator.replace(QStringLiteral("<#SheetPos>"), QString::number(sheetIndex + 1)) + kCrLf;
    }
    first = false;
    const TSheetPages layout = paginator.Paginate(sheetIndex);

    THeaderFooterFields fields;
    fields.SheetName = sheet.Name();
    fields.FileName = options_.FileName;
    fields.Now = options_.Now;
    fields.DateFormat = options_.DateFormat;
    fields.TimeFormat = options_.TimeFormat;
    // Writes the page header or footer of the sheet as a table of one row with a left, a centre
    // and a right cell. Nothing is written when the text is empty or when all three sections turn
    // out empty.
    auto headerBlock = [&](bool header) {
      const QString code = header ? THeaderFooterPainter::HeaderText(sheet.HeaderFooter, 0, 1)
                                  : THeaderFooterPainter::FooterText(sheet.HeaderFooter, 0, 1);
      if (code.isEmpty()) return;
      const auto sections = THeaderFooterPainter::Parse(code, fields, wb_);
      bool any = false;
      for (const auto& s : sections) any = any || !s.Empty();
      if (!any) return;
      static const char* const kAlign[] = {"left", "center", "right"};
      body += QStringLiteral("<table class = '%1' style = \"width:100%;border-collapse:collapse\"><tr>")
                  .arg(header ? QStringLiteral("flxheader") : QStringLiteral("flxfooter"));
      for (int s = 0; s < 3; ++s) {
        body += QStringLiteral("<td style = \"width:33%;text-align:%1;vertical-align:%2\">")
                    .arg(QLatin1String(kAlign[s]), header ? QStringLiteral("top") : QStringLiteral("bottom"));
        bool firstLine = true;
        for (const THeaderFooterLine& line : sections[size_t(s)].Lines) {
          if (!firstLine) body += QStringLiteral("<br>");
          firstLine = false;
          for (const THeaderFooterRun& run : line) {
            if (run.Picture) {
              // Pictures are numbered through header and footer, 0 to 2 for the header and 3 to 5
              // for the footer: the footer's centre is 3 + 1 = 4. The cast depends on
              // THeaderFooterSection keeping that order.
              const auto section = THeaderFooterSection((header ? 0 : 3) + s);
              const THeaderFooterPicture& pic = sheet.HeaderFooter.Picture(section);
              if (pic.Data.isEmpty()) continue;
              body += QStringLiteral("<img src=\"%1\" style = \"width:%2;height:%3\" alt=\"\">")
                          .arg(DataUri(MimeOf({}, pic.Data), pic.Data), Px(pic.Width), Px(pic.Height));
              continue;
            }
            body += QStringLiteral("<span style = \"%1\">%2</span>").arg(HeaderRunCss(run), Escape(run.Text));
          }
        }
        body += QStringLiteral("</td>");
      }
      body += QStringLiteral("</tr></table>") + kCrLf;
    };
    if (ShowHeadersAndFooters) headerBlock(true);

    // Leaves before the area and the axes of the layout are used; the page header and footer are
    // still written.
    if (layout.Empty) {
      body += QStringLiteral("<table class = 'flxmain_table'></table>") + kCrLf;
      if (ShowHeadersAndFooters) headerBlock(false);
      continue;
    }
    const TCellRange& area = layout.Area;
    const TColumnAxis& cols = *layout.Columns;
    const TRowAxis& rows = *layout.Rows;
    // Worked out once per sheet, as the question comes up for each cell of each row. The index
    // counts from the area's left edge: in an area from column 4 to 6, column 5 is entry 1.
    std::vector<char> shownColumns(size_t(area.Right - area.Left + 1));
    for (int c = area.Left; c <= area.Right; ++c)
      shownColumns[size_t(c - area.Left)] = !sheet.ColumnHidden(c) && cols.Width(c) > 0;
    // The range test comes first and keeps a column outside the area from indexing past the
    // vector. rowShown has no such test, so its callers keep to the rows of the area.
    auto colShown = [&](int c) { return c >= area.Left && c <= area.Right && shownColumns[size_t(c - area.Left)]; };
    auto rowShown = [&](int r) { return !sheet.RowHidden(r) && rows.Height(r) > 0; };

    // Merged ranges by their cells: the first shown cell of a range holds
    // it, the other cells are left out.
    std::map<std::pair<int, int>, const TCellRange*> mergeAt;
    // Each range is cut to the area and entered once per covered cell. The map holds pointers into
    // the sheet's own list, one more reason why the workbook must not change meanwhile.
    for (const TCellRange& m : sheet.MergedCells) {
      for (int r = std::max(m.Top, area.Top); r <= std::min(m.Bottom, area.Bottom); ++r)
        for (int c = std::max(m.Left, area.Left); c <= std::min(m.Right, area.Right); ++c) mergeAt[{r, c}] = &m;
    }
    // Row and column are searched separately, and 0 means none found yet, which works because rows
    // and columns count from 1. For a range over rows 2 to 4 and columns 2 to 4 with row 2 hidden,
    // the result is row 3, column 2.
    auto firstShown = [&](const TCellRange& m, int& row, int& col) {
      row = 0;
      col = 0;
      for (int r = std::max(m.Top, area.Top); r <= std::min(m.Bottom, area.Bottom) && !row; ++r)
        if (rowShown(r)) row = r;
      for (int c = std::max(m.Left, area.Left); c <= std::min(m.Right, area.Right) && !col; ++c)
        if (colShown(c)) col = c;
    };

    double tableWidth = 0;
    // The left edge of each column among the shown ones, with one entry more for the right edge of
    // the table. Widths 50, hidden and 30 give 0, 50, 50, 80: a hidden column shares its edge with
    // the next one.
    std::vector<double> shownLeft(size_t(area.Right - area.Left + 2), 0);
    for (int c = area.Left; c <= area.Right; ++c) {
      shownLeft[size_t(c - area.Left)] = tableWidth;
      if (colShown(c)) tableWidth += cols.Width(c);
    }
    shownLeft.back() = tableWidth;

    // The relative position makes this block the origin for the pictures, which are placed
    // absolutely inside it after the table.
    body += QStringLiteral("<div style = \"position:relative\">") + kCrLf;
    body += QStringLiteral("<table class = 'flxmain_table' style = \"width:%1\">").arg(Px(tableWidth)) + kCrLf;
    body += QStringLiteral("<colgroup>");
    // Hidden columns get no col element, just as they get no cell below; otherwise the widths
    // would shift against the cells.
    for (int c = area.Left; c <= area.Right; ++c)
      if (colShown(c)) body += QStringLiteral("<col style = \"width:%1\">").arg(Px(cols.Width(c)));
    body += QStringLiteral("</colgroup>") + kCrLf;

    for (int r = area.Top; r <= area.Bottom; ++r) {
      // The flag is read at row numbers divisible by 256, such as 256 and 512, to keep the check
      // cheap. A sheet without such a row is finished before a cancel is noticed.
      if ((r & 255) == 0 && cancel_.load()) throw EExportCancelled(QString());
      if (!rowShown(r)) continue;
      body += QStringLiteral("<tr  style = \"height:%1\">").arg(Px(rows.Height(r))) + kCrLf;
      const TRowInfo* info = sheet.FindRow(r);
      for (int c = area.Left; c <= area.Right; ++c) {
        if (!colShown(c)) continue;
        int colspan = 1, rowspan = 1;
        const TCellRange* merge = nullptr;
        if (!mergeAt.empty()) {
          const auto it = mergeAt.find({r, c});
          if (it != mergeAt.end()) {
            merge = it->second;
            int fr = 0, fc = 0;
            firstShown(*merge, fr, fc);
            // The cell that holds the range covers this place with its spans; a further cell here
            // would push the rest of the row to the right.
            if (fr != r || fc != c) continue;
            colspan = rowspan = 0;
            // Spans count shown columns and rows, because hidden ones have no cells in the table.
            // A range of three columns with the middle one hidden gets colspan 2.
            for (int cc = c; cc <= std::min(merge->Right, area.Right); ++cc) colspan += colShown(cc) ? 1 : 0;
            for (int rr = r; rr <= std::min(merge->Bottom, area.Bottom); ++rr) rowspan += rowShown(rr) ? 1 : 0;
          }
        }
        // The cell's value and format: its own, else its row's or column's.
        const TCell* cell = nullptr;
        if (info) {
          // A binary search, which needs the cells of a row to be sorted by column.
          const auto it = std::lower_bound(info->Cells.begin(), info->Cells.end(), c,
                                           [](const TCell& x, int col) { return x.Col < col; });
          if (it != info->Cells.end() && it->Col == c) cell = &*it;
        }
        // When the top or left of a range is hidden, the cell holding it is not the one with the
        // value. If that cell has no record of its own, the range's top left cell supplies value
        // and format.
        if (merge && !cell) cell = sheet.Cell(merge->Top, merge->Left);
        int formatIndex = cell ? cell->Format : -1;
        // The row's format goes before the column's. An index still negative after both means the
        // default format, and an empty cell then gets no class at all.
        if (formatIndex < 0 && info && info->Format >= 0) formatIndex = info->Format;
        if (formatIndex < 0) {
          const auto colIt = sheet.Columns().find(c);
          if (colIt != sheet.Columns().end()) formatIndex = colIt->second.Format;
        }
        const TCellFormat& format = formatIndex >= 0 ? wb_.Format(formatIndex) : defaultFormat;
        TCellFormat merged;
        const TCellFormat* shown = &format;
        if (merge) {
          // A copy, since the borders are changed below and the workbook's format is shared with
          // other cells.
          merged = format;
          shown = &merged;
          // The right and bottom edges of a merged range come from its last cells.
          const TCellFormat& right = wb_.Format(sheet.CellFormat(merge->Top, merge->Right));
          const TCellFormat& bottom = wb_.Format(sheet.CellFormat(merge->Bottom, merge->Left));
          if (right.Border.Right.Style != TBorderStyle::None) merged.Border.Right = right.Border.Right;
          if (bottom.Border.Bottom.Style != TBorderStyle::None) merged.Border.Bottom = bottom.Border.Bottom;
        }
        const TCellKind kind = cell ? cell->Value.Kind : TCellKind::Empty;

        body += QStringLiteral("<td");
        if (formatIndex >= 0 || kind != TCellKind::Empty) {
          // A format's class is worked out once per value kind; merged
          // cells take borders of other cells and are worked out each.
          QString cls;
          // Puts format and kind into one number: format 2 takes the keys from 24 to 31, and the
          // default format, index -1, starts at 0. This holds as long as the TCellKind values stay
          // below 8.
          const long long key = (long long)(formatIndex + 1) * 8 + int(kind);
          const auto known = merge ? classOf.end() : classOf.find(key);
          if (known != classOf.end()) {
            cls = known->second;
          } else {
            cls = page.ClassOf(CellCss(wb_, *shown, kind, NoBackground));
            if (!merge) classOf.emplace(key, cls);
          }
          body += QStringLiteral(" class = '") + cls + QLatin1Char('\'');
        }
        if (colspan > 1) body += QStringLiteral(" colspan=\"%1\"").arg(colspan);
        if (rowspan > 1) body += QStringLiteral(" rowspan=\"%1\"").arg(rowspan);
        body += QLatin1Char('>');
        if (cell && kind != TCellKind::Empty) {
          if (kind == TCellKind::RichText && cell->Value.Runs) {
            // A run with a font of its own gets a span; one without takes the look of the cell.
            for (const TRichRun& run : *cell->Value.Runs) {
              if (run.Font)
                body += QStringLiteral("<span style = \"%1\">%2</span>").arg(RunCss(*run.Font, wb_), Escape(run.Text));
              else body += Escape(run.Text);
            }
          } else {
            // The text of a merged range is asked for at its top left cell, even when another cell
            // holds the range in the table.
            const int row = merge ? merge->Top : r;
            const int col = merge ? merge->Left : c;
            body += Escape(DisplayText(sheet, row, col, options_.Numbers));
          }
        }
        body += QStringLiteral("</td>") + kCrLf;
      }
      body += QStringLiteral("</tr>") + kCrLf;
    }
    body += QStringLiteral("</table>") + kCrLf;

    // Pictures over the table, placed by their anchors among the shown
    // rows and columns.
    auto shownTop = [&](int row) {
      double y = 0;
      for (int r = area.Top; r < std::min(row, area.Bottom + 1); ++r)
        if (rowShown(r)) y += rows.Height(r);
      return y;
    };
    auto shownX = [&](int col) {
      // Right + 1 is allowed, as it stands for the right edge of the table in the last entry of
      // shownLeft.
      col = std::clamp(col, area.Left, area.Right + 1);
      return shownLeft[size_t(col - area.Left)];
    };
    for (const TSheetPicture& pic : sheet.Pictures) {
      if (pic.Data.isEmpty()) continue;
      double x = 0, y = 0, w = 0, h = 0;
      if (pic.Kind == TAnchorKind::Absolute) {
        // An absolute anchor counts from the corner of the sheet but the block begins at the
        // corner of the area, so the area's own offset is taken off.
        x = double(pic.X) / EmuPerPixel - cols.Left(area.Left);
        y = double(pic.Y) / EmuPerPixel - rows.Top(area.Top);
        w = double(pic.Width) / EmuPerPixel;
        h = double(pic.Height) / EmuPerPixel;
      } else {
        if (pic.From.Row > area.Bottom || pic.From.Col > area.Right) continue;
        x = shownX(pic.From.Col) + double(pic.From.ColOffset) / EmuPerPixel;
        y = shownTop(pic.From.Row) + double(pic.From.RowOffset) / EmuPerPixel;
        if (pic.Kind == TAnchorKind::TwoCell) {
          // The size is the distance between the two anchored corners, so hidden columns or rows
          // in between make the picture smaller. From x 50 to a column at 80 plus an offset of 10
          // pixels gives a width of 40.
          w = shownX(pic.To.Col) + double(pic.To.ColOffset) / EmuPerPixel - x;
          h = shownTop(pic.To.Row) + double(pic.To.RowOffset) / EmuPerPixel - y;
        } else {
          w = double(pic.Width) / EmuPerPixel;
          h = double(pic.Height) / EmuPerPixel;
        }
      }
      // Drops pictures without extent, for instance when all the columns between the two anchors
      // are hidden.
      if (w <= 0 || h <= 0) continue;
      body +=
          QStringLiteral("<img src=\"%1\" alt=\"%2\" style = \"position:absolute;left:%3;top:%4;width:%5;height:%6\">")
              .arg(DataUri(MimeOf(pic.Extension, pic.Data), pic.Data), Escape(pic.Name), Px(x), Px(y), Px(w), Px(h)) +
          kCrLf;
    }
    body += QStringLiteral("</div>") + kCrLf;
    if (ShowHeadersAndFooters) headerBlock(false);
  }
  if (sheets.size() > 1) body += QStringLiteral("<div id=\"bottom\"></div>") + kCrLf;

  // The head, with the classes the body uses.
  const TWorksheet& firstSheet = *wb_.Sheet(sheets.front());
  // The @page rule below applies to the whole document, so the first sheet's margins stand for all
  // sheets.
  const TPageSetup& ps = firstSheet.PageSetup;
  QString html;
  html.reserve(body.size() + 4096);
  if (Html5)
    html += QStringLiteral("<!DOCTYPE html>") + kCrLf + QStringLiteral("<html>") + kCrLf + QStringLiteral("<head>") +
            kCrLf + QStringLiteral("<meta charset=\"utf-8\">") + kCrLf;
  else
    html += QStringLiteral(
                "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                "\"http://www.w3.org/TR/html4/strict.dtd\">") +
            kCrLf + QStringLiteral("<html>") + kCrLf + QStringLiteral("<head>") + kCrLf +
            QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">") + kCrLf;
  html += QStringLiteral("<title>") + Escape(ExtraTexts.PageTitle) + QStringLiteral("</title>") + kCrLf;
  // Unlike the title, the other extra texts are written as they are. The caller must pass finished
  // markup and put any plain text in it through Escape first.
  if (!ExtraTexts.Meta.isEmpty()) html += ExtraTexts.Meta + kCrLf;
  html += QStringLiteral("<style type = \"text/css\">") + kCrLf;
  html += QStringLiteral("table.flxmain_table {border-collapse:collapse;table-layout:fixed;margin:0;}") + kCrLf;
  html += QStringLiteral("table.flxmain_table td {overflow:hidden;padding:0 2px;font-family:'%1';font-size:%2pt;}")
              .arg(TFontSubstitution::Family(defaultFormat.Font.Name), QString::number(defaultFormat.Font.Size)) +
          kCrLf;
  // Goes through Order because the map is sorted by style text; this way the rules appear by
  // rising number.
  for (const QString* css : page.Order)
    html += QStringLiteral(".flx") + QString::number(page.Classes[*css]) + QStringLiteral(" {") + *css +
            QStringLiteral("}") + kCrLf;
  // CSS reads four margins as top, right, bottom, left, which is the order of the arguments.
  html += QStringLiteral("@page {margin:%1in %2in %3in %4in;}")
              .arg(QString::number(ps.TopMargin), QString::number(ps.RightMargin), QString::number(ps.BottomMargin),
                   QString::number(ps.LeftMargin)) +
          kCrLf;
  html += QStringLiteral("</style>") + kCrLf;
  if (!ExtraTexts.EndOfHead.isEmpty()) html += ExtraTexts.EndOfHead + kCrLf;
  html += QStringLiteral("</head>") + kCrLf + QStringLiteral("<body>") + kCrLf;
  if (!ExtraTexts.StartOfBody.isEmpty()) html += ExtraTexts.StartOfBody + kCrLf;
  html += body;
  if (!ExtraTexts.EndOfBody.isEmpty()) html += ExtraTexts.EndOfBody + kCrLf;
  html += QStringLiteral("</body>") + kCrLf + QStringLiteral("</html>") + kCrLf;
  // The encoding must agree with the charset named in both variants of the head.
  return html.toUtf8();
}

}  // namespace ulvek
