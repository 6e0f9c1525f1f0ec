/*
 * Turns header and footer codes into styled runs for the left, centre and right sections and draws
 * them in the page's margins. Paint picks the texts for the page, Parse splits each into sections,
 * lines and runs with the page's fields filled in, and PaintBlock measures the sections with
 * MeasureLines and draws them run by run. BlockHeight uses the same parsing and measuring without
 * a painter, to tell how much height the headers or footers of a sheet need. Decoded pictures are
 * cached in the painter between pages.
 */
#include "reports/render/HeaderFooterPainter.h"

#include <QFontMetricsF>
#include <QImage>

#include "reports/render/Colors.h"
#include "reports/render/FontSubstitution.h"

namespace ulvek {

namespace {

// True for an empty string as well, so the caller checks the length first.
bool IsHex(QStringView s) {
  for (QChar c : s)
    if (!c.isDigit() && !(c.toLower() >= 'a' && c.toLower() <= 'f')) return false;
  return true;
}

// The margin a header keeps from the paper's sides when it is not aligned
// with the page margins.
constexpr double kFreeSide = 0.7 * 96;

// Every line of a section: its width, its ascent above the baseline and its
// height; blockHeight gets their sum.
struct TMeasuredLine {
  double Width = 0, Ascent = 0, Height = 0;
  // Widths and Fonts hold one entry per run, in the order of the runs; PaintBlock reads both by
  // the run's index.
  std::vector<double> Widths;
  std::vector<QFont> Fonts;
};

// k scales the font sizes only: pictureSize must come already scaled. The results are in layout
// pixels, as every metric of the enlarged fonts is divided by K again.
std::vector<TMeasuredLine> MeasureLines(const THeaderFooterSectionText& section, const QSizeF& pictureSize, double k,
                                        double dpi, QPaintDevice* device, double& blockHeight) {
  // fonts kReportFontScale times larger, drawn scaled down (FontSubstitution.h)
  constexpr double K = kReportFontScale;
  std::vector<TMeasuredLine> measured;
  blockHeight = 0;
  for (const THeaderFooterLine& line : section.Lines) {
    TMeasuredLine m;
    double descent = 0;
    for (const THeaderFooterRun& run : line) {
      if (run.Picture) {
        m.Widths.push_back(pictureSize.width());
        // A placeholder that keeps Fonts in step with the runs; a picture is drawn without it.
        m.Fonts.push_back(QFont());
        // A picture stands on the baseline, so its full height counts as ascent and it adds
        // nothing below.
        m.Ascent = std::max(m.Ascent, pictureSize.height());
        m.Width += pictureSize.width();
        continue;
      }
      // A raised or lowered run is set at 0.66 of its size: 10 points at k = 0.8 become 5.28.
      const double size = run.Size * k * (run.Superscript || run.Subscript ? 0.66 : 1.0);
      QFont f = ReportFont(run.FontName, size, run.Bold, run.Italic, dpi / K);
      f.setUnderline(run.Underline || run.DoubleUnderline);
      f.setStrikeOut(run.Strike);
      const QFontMetricsF fm(f, device);
      const double w = fm.horizontalAdvance(run.Text) / K;
      m.Widths.push_back(w);
      m.Fonts.push_back(f);
      m.Width += w;
      // Ascent and descent are gathered separately because the runs of a line share a baseline: a
      // tall picture beside text with a deep descent needs the sum of both, not the larger height.
      m.Ascent = std::max(m.Ascent, fm.ascent() / K);
      descent = std::max(descent, (fm.descent() + fm.leading()) / K);
    }
    if (line.empty()) {
      // an empty line keeps the height of the default font
      const QFontMetricsF fm(ReportFont(QString(), 11 * k, false, false, dpi / K), device);
      m.Ascent = fm.ascent() / K;
      descent = fm.descent() / K;
    }
    m.Height = m.Ascent + descent;
    blockHeight += m.Height;
    measured.push_back(std::move(m));
  }
  return measured;
}

}  // namespace

// Returns the height of the tallest section among the texts the sheet can use, so that one value
// fits all its pages. First-page and even-page texts count only when their switch is on.
double THeaderFooterPainter::BlockHeight(const TWorkbook& workbook, const TWorksheet& sheet, bool header) {
  const THeaderFooter& hf = sheet.HeaderFooter;
  QStringList texts;
  if (header) texts << hf.DefaultHeader << (hf.DiffFirstPage ? hf.FirstHeader : QString())
                    << (hf.DiffEvenPages ? hf.EvenHeader : QString());
  else texts << hf.DefaultFooter << (hf.DiffFirstPage ? hf.FirstFooter : QString())
             << (hf.DiffEvenPages ? hf.EvenFooter : QString());
  double highest = 0;
  for (const QString& text : texts) {
    if (text.isEmpty()) continue;
    const auto sections = Parse(text, THeaderFooterFields{}, workbook);
    for (int s = 0; s < 3; ++s) {
      if (sections[size_t(s)].Empty()) continue;
      // Pictures are stored as header left, centre, right in 0 to 2, then the footer's three in 3
      // to 5.
      const THeaderFooterPicture& picture = hf.Pictures[size_t((header ? 0 : 3) + s)];
      double height = 0;
      // measured unscaled: a header that shrinks with the page needs less
      (void)MeasureLines(sections[size_t(s)], QSizeF(picture.Width, picture.Height), 1.0, 96, nullptr, height);
      highest = std::max(highest, height);
    }
  }
  return highest;
}

// A section made up only of line breaks counts as empty and takes no height.
bool THeaderFooterSectionText::Empty() const {
  for (const auto& line : Lines)
    for (const auto& run : line)
      if (run.Picture || !run.Text.isEmpty()) return false;
  return true;
}

// Walks the code once, with the current section and style as its state. Style codes change only
// the text after them, and a section code met again adds to the text already in that section.
std::array<THeaderFooterSectionText, 3> THeaderFooterPainter::Parse(const QString& code,
                                                                    const THeaderFooterFields& fields,
                                                                    const TWorkbook& wb) {
  std::array<THeaderFooterSectionText, 3> out;
  const TFont& base = wb.DefaultFormat().Font;
  THeaderFooterRun start;
  start.FontName = base.Name;
  start.Size = base.Size > 0 ? base.Size : 11;
  THeaderFooterRun style = start;
  int section = 1;  // text before any section code is centred
  // Creates the section's first line on demand, so back() is valid on the result.
  auto lines = [&]() -> std::vector<THeaderFooterLine>& {
    auto& l = out[size_t(section)].Lines;
    if (l.empty()) l.emplace_back();
    return l;
  };
  auto add = [&](const QString& text) {
    if (text.isEmpty()) return;
    auto& line = lines().back();
    // Plain text arrives one character at a time, so text in an unchanged style is joined to the
    // previous run. A style field added to the run must be compared here too, or its change would
    // be lost.
    if (!line.empty() && !line.back().Picture) {
      THeaderFooterRun last = line.back();
      last.Text.clear();
      THeaderFooterRun now = style;
      now.Text.clear();
      if (last.FontName == now.FontName && last.Size == now.Size && last.Bold == now.Bold &&
          last.Italic == now.Italic && last.Underline == now.Underline && last.DoubleUnderline == now.DoubleUnderline &&
          last.Strike == now.Strike && last.Superscript == now.Superscript && last.Subscript == now.Subscript &&
          last.Color == now.Color) {
        line.back().Text += text;
        return;
      }
    }
    THeaderFooterRun run = style;
    run.Text = text;
    line.push_back(run);
  };
  const int n = int(code.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = code[i];
    // A line break written as CR LF thus counts once.
    if (c == '\r') continue;
    if (c == '\n') {
      lines().emplace_back();
      continue;
    }
    if (c != '&') {
      add(QString(c));
      continue;
    }
    if (i + 1 >= n) break;  // a lone "&" at the end prints nothing
    const QChar k = code[++i];
    const QChar up = k.toUpper();
    if (k == '&') add(QStringLiteral("&"));
    else if (up == 'L' || up == 'C' || up == 'R') {
      section = up == 'L' ? 0 : up == 'C' ? 1 : 2;
      style = start;  // each section starts in the default font
    } else if (up == 'P') {
      int offset = 0;
      // An offset needs a sign followed by a digit: "&P+3" on page 2 prints 5, while in "&P+x" the
      // plus sign stays ordinary text.
      if (i + 2 < n && (code[i + 1] == '+' || code[i + 1] == '-') && code[i + 2].isDigit()) {
        const bool minus = code[i + 1] == '-';
        int j = i + 2;
        while (j < n && code[j].isDigit()) ++j;
        offset = code.mid(i + 2, j - i - 2).toInt() * (minus ? -1 : 1);
        // Stops on the last digit, as the loop's own increment moves past it.
        i = j - 1;
      }
      add(QString::number(fields.PageNumber + offset));
    } else if (up == 'N') add(QString::number(fields.PageCount));
    else if (up == 'D') add(fields.Now.date().toString(fields.DateFormat));
    else if (up == 'T') add(fields.Now.time().toString(fields.TimeFormat));
    else if (up == 'A') add(fields.SheetName);
    else if (up == 'F') add(fields.FileName);
    else if (up == 'Z') {
      // the file's folder: reports are drawn from memory, so there is none
    } else if (up == 'G') {
      // The run only marks the place; the image and its size come from the sheet's picture for
      // this section.
      THeaderFooterRun pic = style;
      pic.Picture = true;
      lines().back().push_back(pic);
    } else if (up == 'B') style.Bold = !style.Bold;
    else if (up == 'I') style.Italic = !style.Italic;
    else if (up == 'U') style.Underline = !style.Underline, style.DoubleUnderline = false;
    else if (up == 'E') style.DoubleUnderline = !style.DoubleUnderline, style.Underline = false;
    else if (up == 'S') style.Strike = !style.Strike;
    else if (up == 'X') style.Superscript = !style.Superscript, style.Subscript = false;
    else if (up == 'Y') style.Subscript = !style.Subscript, style.Superscript = false;
    else if (k.isDigit()) {
      // At most three digits belong to the size: "&1250" sets 125 and prints 0. The result is kept
      // within 1 to 409.
      int j = i;
      while (j < n && j < i + 3 && code[j].isDigit()) ++j;
      style.Size = std::clamp(code.mid(i, j - i).toInt(), 1, 409);
      i = j - 1;
    } else if (k == '"') {
      const int close = code.indexOf('"', i + 1);
      const QString spec = close < 0 ? code.mid(i + 1) : code.mid(i + 1, close - i - 1);
      // Without a closing quote the rest of the code is taken as the font name, and parsing ends.
      i = close < 0 ? n : close;
      const QString name = spec.section(',', 0, 0).trimmed();
      const QString st = spec.section(',', 1).trimmed().toLower();
      // A name of "-" keeps the current font, so "-,Bold" changes only the style.
      if (!name.isEmpty() && name != "-") style.FontName = name;
      if (!st.isEmpty()) {
        // A stated style replaces both flags, so "Regular" switches bold and italic off; without a
        // style part they stay as they are.
        style.Bold = st.contains("bold");
        style.Italic = st.contains("italic") || st.contains("oblique");
      }
    } else if (up == 'K') {
      // Six hex digits are an RGB colour. The sign in the theme form is not a hex digit, so the
      // two forms cannot be confused.
      if (n - i - 1 >= 6 && IsHex(QStringView(code).mid(i + 1, 6))) {
        style.Color = QColor::fromRgb(code.mid(i + 1, 6).toUInt(nullptr, 16));
        i += 6;
      } else if (n - i - 1 >= 6 && code[i + 1].isDigit() && code[i + 2].isDigit() &&
                 (code[i + 3] == '+' || code[i + 3] == '-')) {
        const int theme = code.mid(i + 1, 2).toInt();
        // "&K04+025" gives theme colour 4 with a tint of 0.25; a minus sign makes the tint
        // negative.
        const double tint = code.mid(i + 4, 3).toInt() / 100.0 * (code[i + 3] == '-' ? -1 : 1);
        style.Color = ResolveColor(wb, TCellColor::FromTheme(theme, tint), Qt::black);
        i += 6;
      }
    }
    // an unknown code prints nothing
  }
  return out;
}

// pageInSheet counts from 0, while odd or even goes by the printed page number, so a sheet whose
// numbering starts at 2 opens on an even page. The first-page text takes precedence over the
// even-page one.
QString THeaderFooterPainter::HeaderText(const THeaderFooter& hf, int pageInSheet, int pageNumber) {
  if (hf.DiffFirstPage && pageInSheet == 0) return hf.FirstHeader;
  if (hf.DiffEvenPages && pageNumber % 2 == 0) return hf.EvenHeader;
  return hf.DefaultHeader;
}

QString THeaderFooterPainter::FooterText(const THeaderFooter& hf, int pageInSheet, int pageNumber) {
  if (hf.DiffFirstPage && pageInSheet == 0) return hf.FirstFooter;
  if (hf.DiffEvenPages && pageNumber % 2 == 0) return hf.EvenFooter;
  return hf.DefaultFooter;
}

void THeaderFooterPainter::Paint(QPainter& p, const TWorkbook& wb, const TSheetPages& pages, int pageInSheet,
                                 const THeaderFooterFields& fields) {
  const TWorksheet* sheet = wb.Sheet(pages.Sheet);
  if (!sheet) return;
  const THeaderFooter& hf = sheet->HeaderFooter;
  const QString header = HeaderText(hf, pageInSheet, fields.PageNumber);
  const QString footer = FooterText(hf, pageInSheet, fields.PageNumber);
  if (!header.isEmpty()) PaintBlock(p, Parse(header, fields, wb), true, *sheet, pages);
  if (!footer.isEmpty()) PaintBlock(p, Parse(footer, fields, wb), false, *sheet, pages);
}

// Decodes each picture once. The key is the address and length of the bytes, not their content, so
// the data must stay in place and unchanged while the painter is in use. A failed decode is kept
// as a null image and not tried again.
const QImage& THeaderFooterPainter::Picture(const QByteArray& data) {
  auto key = std::make_pair(data.constData(), data.size());
  auto it = pictures_.find(key);
  if (it == pictures_.end()) it = pictures_.emplace(key, data.isEmpty() ? QImage() : QImage::fromData(data)).first;
  return it->second;
}

void THeaderFooterPainter::PaintBlock(QPainter& p, const std::array<THeaderFooterSectionText, 3>& sections, bool header,
                                      const TWorksheet& sheet, const TSheetPages& pages) {
  const THeaderFooter& hf = sheet.HeaderFooter;
  // Text and pictures follow the sheet's print scale only if the header is set to scale with the
  // document.
  const double k = hf.ScaleWithDoc ? pages.Scale : 1.0;
  const double dpi = p.device() && p.device()->logicalDpiY() > 0 ? p.device()->logicalDpiY() : 96;
  // fonts kReportFontScale times larger, drawn scaled down (FontSubstitution.h)
  constexpr double K = kReportFontScale;
  const double left = hf.AlignWithMargins ? pages.LeftMargin : kFreeSide;
  const double right = pages.Paper.width() - (hf.AlignWithMargins ? pages.RightMargin : kFreeSide);
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (int s = 0; s < 3; ++s) {
    const THeaderFooterSectionText& section = sections[size_t(s)];
    if (section.Empty()) continue;
    const int sectionIndex = (header ? 0 : 3) + s;
    const THeaderFooterPicture& picture = hf.Pictures[size_t(sectionIndex)];
    const QImage& image = Picture(picture.Data);
    const QSizeF pictureSize = QSizeF(picture.Width, picture.Height) * k;
    double blockH = 0;
    const std::vector<TMeasuredLine> measured = MeasureLines(section, pictureSize, k, dpi, p.device(), blockH);
    // A header grows down from its margin; a footer is placed so that its last line ends at the
    // footer margin. On paper 1056 high with a margin of 48, a block of 30 starts at 978.
    double y = header ? pages.HeaderMargin : pages.Paper.height() - pages.FooterMargin - blockH;
    for (size_t li = 0; li < section.Lines.size(); ++li) {
      const THeaderFooterLine& line = section.Lines[li];
      const TMeasuredLine& m = measured[li];
      // Each line is aligned by its own width, and the centre section is centred on the paper, not
      // between the margins.
      double x = s == 0 ? left : s == 2 ? right - m.Width : (pages.Paper.width() - m.Width) / 2;
      const double baseline = y + m.Ascent;
      for (size_t ri = 0; ri < line.size(); ++ri) {
        const THeaderFooterRun& run = line[ri];
        if (run.Picture) {
          const QRectF box(x, baseline - pictureSize.height(), pictureSize.width(), pictureSize.height());
          if (!image.isNull()) p.drawImage(box, image);
          else if (!box.isEmpty()) {
            // a picture that does not decode: its frame
            p.setPen(QPen(QColor(160, 160, 160), 0));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
          }
        } else {
          p.setFont(m.Fonts[ri]);
          p.setPen(run.Color);
          const QFontMetricsF fm(m.Fonts[ri], p.device());
          double shift = 0;
          // Font metrics are in enlarged units, hence the division by K. A superscript rises by
          // half its own ascent, and a subscript sinks by its descent.
          if (run.Superscript) shift = -fm.ascent() / K * 0.5;
          if (run.Subscript) shift = fm.descent() / K;
          p.save();
          p.translate(x, baseline + shift);
          // Undoes the enlargement of the font. The restore after the text brings back layout
          // units, in which the second underline is drawn.
          p.scale(1 / K, 1 / K);
          p.drawText(QPointF(0, 0), run.Text);
          p.restore();
          if (run.DoubleUnderline) {
            const double line = std::max(0.5, fm.lineWidth() / K);
            // The font draws the first underline itself; the second goes two line widths lower,
            // leaving a gap between them.
            const double under = baseline + shift + fm.underlinePos() / K + 2 * line;
            p.setPen(QPen(run.Color, line));
            p.drawLine(QPointF(x, under), QPointF(x + m.Widths[ri], under));
          }
        }
        // Advances by the measured width, the same one that made up m.Width, so centred and
        // right-aligned lines end where they were meant to.
        x += m.Widths[ri];
      }
      y += m.Height;
    }
  }
  p.restore();
}

}  // namespace ulvek
