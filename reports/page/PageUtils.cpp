/*
 * Composes the header, footer and print set-up of a report workbook as page-header code strings
 * and PNG pictures written into the active sheet. SetReportFooter leaves placeholder tags in the
 * default footer; once "{...}" blocks stand in that footer, BuildHeaderFooter consumes them one by
 * one, and ApplyBlock turns each into section text, margins or a table picture. That picture is
 * only returned, so ApplyFooterImage has to put it into the sheets afterwards. Logo and table
 * drawing both end in StreamToBytes, which encodes the finished image. The sheet-name and
 * column-copy routines work apart from the header and footer path.
 */
#include "reports/page/PageUtils.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <nlohmann/json.hpp>

#include "data/numbers/DateUtils.h"
#include "data/numbers/FormatSettings.h"
#include "data/text/InfoTexts.h"
#include "data/text/JsonDepth.h"
#include "reports/export/WorkbookPageUtils.h"
#include "reports/render/FontSubstitution.h"

namespace ulvek {

namespace {

using json = nlohmann::json;

// The left section with only a picture in it. SetHeaderLogo fills the matching left header slot,
// and its prefix test expects this code at the very start of the header.
const QString kLogoFrame = QStringLiteral("&L&G");
// Counted over title and subtitle together, before the codes and word joiners are added.
constexpr int kTitleLimit = 200;
constexpr int kShortSubtitle = 51;
constexpr int kSubtitleColumn = 160;
constexpr int kLogoBoxWidth = 270;
constexpr int kLogoBoxHeight = 90;
constexpr int kFooterTableHeight = 45;
constexpr int kFooterTableWidth = 771;
// A footer whose blocks keep producing blocks still ends.
constexpr int kMaxFooterBlocks = 1000;

// The quotes belong to the font code: the callers put "&" before it to get &"Calibri".
QString QuotedFont() { return QStringLiteral("\"%1\"").arg(QLatin1String(kReportHeaderFont)); }

int RoundInt(double v) { return int(std::lround(v)); }

// The template language reads "<#" as the start of a tag; a word joiner
// keeps user texts printing as they were written.
QString BreakTemplateTags(QString text) {
  // Lengthens the text by one character for each tag, so ComposeHeader cuts to the limit first and
  // calls this afterwards.
  text.replace(QStringLiteral("<#"), QStringLiteral("<\u2060#"));
  return text;
}

// Lines of at most `column` characters, broken after the last blank, comma
// or full stop that fits (line breaks taken out first, quoted text kept
// whole); a word longer than a line stays whole.
QStringList WrapLines(const QString& text, int column) {
  QString t = text;
  t.remove(QLatin1Char('\r'));
  t.remove(QLatin1Char('\n'));
  // A text of exactly `column` characters goes through the loop but also comes out as one line,
  // since the loop cuts only past the column.
  if (t.size() < column) return {t};
  QStringList lines;
  int lineStart = 0, lastBreak = -1;
  bool quoted = false;
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    // Breaks inside quotes are not recorded; after an unpaired quote the rest of the text
    // therefore stays on one line.
    if (c == QLatin1Char('"')) quoted = !quoted;
    else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('.'))) lastBreak = i;
    // The cut waits for a character after the break. With column 10 and a blank at index 10, the
    // cut comes at index 11: the line takes indexes 0 to 10 and loses its blank, which leaves 10
    // characters.
    if (i - lineStart + 1 > column && lastBreak >= lineStart && lastBreak < i) {
      QString line = t.mid(lineStart, lastBreak - lineStart + 1);
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
      lines << line;
      lineStart = lastBreak + 1;
      // No break lies between the cut and i, because lastBreak was the latest one, so the search
      // starts afresh.
      lastBreak = -1;
    }
  }
  lines << t.mid(lineStart);
  return lines;
}

// With both flags off the default header and footer serve every page; the callers also clear the
// first-page and even-page texts of the part they set.
void UseDefaultTextsOnly(THeaderFooter& hf) {
  hf.DiffFirstPage = false;
  hf.DiffEvenPages = false;
  hf.ScaleWithDoc = true;
  hf.AlignWithMargins = true;
}

// Opens the centre section with an empty line in size 7, which moves the title down a little.
QString HeaderLead() { return QStringLiteral("&C&") + QuotedFont() + QStringLiteral("&7\n"); }

// Builds the code string in three forms: title alone, title with a short subtitle, and title with
// a wrapped subtitle. Cutting example: a title of 100 and a subtitle of 150 characters exceed 200,
// so the subtitle keeps 200 - 4 - 100 = 96 characters plus " ...", and both together make 200. The
// lower bound of 0 matters because left() with a negative count returns the whole text.
QString ComposeHeader(QString title, QString subtitle) {
  if (title.size() + subtitle.size() > kTitleLimit) {
    if (!subtitle.isEmpty())
      subtitle = subtitle.left(std::max<qsizetype>(0, kTitleLimit - 4 - title.size())) + QStringLiteral(" ...");
    else title = title.left(kTitleLimit - 4) + QStringLiteral(" ...");
  }
  title = BreakTemplateTags(title);
  subtitle = BreakTemplateTags(subtitle);
  // Without a title nothing is composed: the subtitle and the logo code are left out too.
  if (title.isEmpty()) return {};
  const QString bold = QStringLiteral("&C&B&8&") + QuotedFont();
  if (subtitle.isEmpty()) {
    // A carriage return marks a title of several lines, which gets the smaller size.
    const QString size = title.contains(QLatin1Char('\r')) ? QStringLiteral("16") : QStringLiteral("22");
    return kLogoFrame + QStringLiteral("&C&B&") + size + QStringLiteral("&") + QuotedFont() + QLatin1Char('\n') + title;
  }
  // No code stands before the subtitle here, so it prints in the title's size and weight. The
  // blank after "&22" ends the number; without it a title such as "2024" would be read as part of
  // the font size.
  if (subtitle.size() < kShortSubtitle)
    return kLogoFrame + HeaderLead() + bold + QStringLiteral("&22 ") + title + QLatin1Char('\n') + subtitle;
  // From here on the title shrinks as the subtitle needs more lines: two lines give size 19, three
  // give 17, more give 16 and also a smaller subtitle.
  const QStringList lines = WrapLines(subtitle, kSubtitleColumn);
  const int n = int(lines.size());
  const QString titleSize = n == 1   ? QStringLiteral("&22 ")
                            : n == 2 ? QStringLiteral("&19 ")
                            : n == 3 ? QStringLiteral("&17 ")
                                     : QStringLiteral("&16 ");
  const QString subtitleStyle = n <= 3 ? QStringLiteral("&B&8 ") : QStringLiteral("&B&7 ");
  return kLogoFrame + HeaderLead() + bold + titleSize + title + QLatin1Char('\n') + subtitleStyle +
         lines.join(QLatin1Char('\n'));
}

// --- custom header and footer blocks ---

const json* Member(const json& object, const char* name) {
  // Needs a JSON object, since key() throws on the elements of an array; ApplyBlock checks this
  // first. The pointer reaches into the object and is valid only as long as that lives.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (QString::fromStdString(it.key()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &*it;
  return nullptr;
}

// A missing member and a null both give an empty text; other values that are no string give their
// JSON form, so 8 becomes "8".
QString MemberText(const json& object, const char* name) {
  const json* m = Member(object, name);
  if (!m || m->is_null()) return {};
  if (m->is_string()) return QString::fromStdString(m->get<std::string>());
  return QString::fromStdString(m->dump());
}

// Of the strings only "true" in any case counts, so the string "1" is false while the number 1 is
// true.
bool MemberTrue(const json& object, const char* name) {
  const json* m = Member(object, name);
  if (!m) return false;
  if (m->is_boolean()) return m->get<bool>();
  if (m->is_number()) return m->get<double>() != 0;
  if (m->is_string())
    return QString::fromStdString(m->get<std::string>()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  return false;
}

// Takes 8 and " 8 " but not 8.0 or "8.5"; those count as missing.
std::optional<int> MemberInt(const json& object, const char* name) {
  const json* m = Member(object, name);
  if (!m) return std::nullopt;
  if (m->is_number_integer()) return int(m->get<long long>());
  if (m->is_string()) {
    bool ok = false;
    const int v = QString::fromStdString(m->get<std::string>()).trimmed().toInt(&ok);
    if (ok) return v;
  }
  return std::nullopt;
}

// Strings are read with a decimal point whatever the locale: "0.75" is taken, "0,75" gives no
// value and leaves the margin as it was.
std::optional<double> MemberNumber(const json& object, const char* name) {
  const json* m = Member(object, name);
  if (!m) return std::nullopt;
  if (m->is_number()) return m->get<double>();
  if (m->is_string()) {
    bool ok = false;
    const double v = QString::fromStdString(m->get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return v;
  }
  return std::nullopt;
}

// The text of a section of a header or footer: what follows its code up to
// the code of the section after it (or the end).
QString SectionText(const QString& text, QChar side, bool* found) {
  // Finds the first occurrence of the code. `found` tells an empty section from a missing one,
  // which ApplyBlock writes in different ways.
  const int at = int(text.indexOf(QStringLiteral("&") + side));
  *found = at >= 0;
  if (at < 0) return {};
  const int from = at + 2;
  int to = int(text.size());
  if (side == QLatin1Char('C') || side == QLatin1Char('L')) {
    const QString next = side == QLatin1Char('C') ? QStringLiteral("&R") : QStringLiteral("&C");
    const int n = int(text.indexOf(next, from));
    if (n >= 0) to = n;
  }
  return text.mid(from, to - from);
}

// One custom block applied to the sheet; the table picture when it asks for
// one. False when the block is not usable.
bool ApplyBlock(TWorksheet& sheet, const json& block, TPagePicture& table) {
  // Both refusals come before the first change, so an unusable block leaves the sheet as it was.
  if (!block.is_object() || !Member(block, "position")) return false;
  const bool hasTable = Member(block, "table") != nullptr;
  const std::optional<int> fontSize = MemberInt(block, "fs");
  // The table drawing below dereferences fontSize, so it must be known to hold a value.
  if (hasTable && !fontSize) return false;
  THeaderFooter& hf = sheet.HeaderFooter;

  // With "page" true, text1 "Page" and text2 "of" give "Page &P of &N" and trailing blanks.
  QString text = MemberTrue(block, "page") ? MemberText(block, "text1") + QStringLiteral(" &P ") +
                                                 MemberText(block, "text2") + QStringLiteral(" &N     ")
                                           : MemberText(block, "text1") + MemberText(block, "text2");
  if (Member(block, "text3")) text += MemberText(block, "text3");
  text.replace(QStringLiteral("@@"), QStringLiteral(" "));
  // Turns a backslash and an "n" that survived the JSON parsing into a line break; a JSON "\n" has
  // already become one.
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));

  const QString position = MemberText(block, "position").trimmed().toUpper();
  // The left header is the default: every position other than CH, RH, LF, CF and RF ends up there.
  bool header = true;
  QChar side = QLatin1Char('L');
  if (position == QLatin1String("CH")) {
    side = QLatin1Char('C');
  } else if (position == QLatin1String("RH")) {
    side = QLatin1Char('R');
  } else if (position == QLatin1String("LF") || position == QLatin1String("CF") || position == QLatin1String("RF")) {
    header = false;
    side = position[0];
  }
  QString& target = header ? hf.DefaultHeader : hf.DefaultFooter;
  bool found = false;
  const QString existing = SectionText(target, side, &found);
  // Only an exact capital "D" replaces the section's text; otherwise the new text goes behind what
  // is there.
  QString section = MemberText(block, "add") == QLatin1String("D") ? text : existing + text;
  const QString code = QStringLiteral("&") + side;
  // The size code is put before the whole section, kept text included. The blanks end the number,
  // so a text beginning with a digit is not read into it.
  if (Member(block, "fs"))
    section = code + QStringLiteral("&") + MemberText(block, "fs") + QStringLiteral("  ") + section;
  else section = code + section;
  // Writes the section back in place. For "&Lab&Rcd", position RF and the text "x", "&Rcd" becomes
  // "&Rcdx" and the left section is untouched. A section that was missing is added at the end.
  if (found && !existing.isEmpty()) {
    const int at = int(target.indexOf(code + existing));
    target.replace(at, code.size() + existing.size(), section);
  } else if (found) {
    const int at = int(target.indexOf(code));
    target.replace(at, code.size(), section);
  } else {
    target += section;
  }

  TPageSetup& page = sheet.PageSetup;
  // Only margins the block names change; the others keep the values they had.
  if (auto v = MemberNumber(block, "l")) page.LeftMargin = *v;
  if (auto v = MemberNumber(block, "t")) page.TopMargin = *v;
  if (auto v = MemberNumber(block, "r")) page.RightMargin = *v;
  if (auto v = MemberNumber(block, "b")) page.BottomMargin = *v;
  if (auto v = MemberNumber(block, "h")) page.HeaderMargin = *v;
  if (auto v = MemberNumber(block, "f")) page.FooterMargin = *v;

  if (hasTable) {
    // Replaces the whole footer, including a section written just above and blocks still waiting
    // in it, so a "table" block has to come after the others. The code shows the centre footer
    // picture.
    hf.DefaultFooter = QStringLiteral("&C&G");
    QStringList texts;
    const json* cells = Member(block, "table");
    // An array gives one cell for each element, a single value gives one cell, and null gives an
    // empty frame.
    if (cells->is_array()) {
      for (const json& c : *cells)
        texts << (c.is_string() ? QString::fromStdString(c.get<std::string>()) : QString::fromStdString(c.dump()));
    } else if (!cells->is_null()) {
      texts << MemberText(block, "table");
    }
    const int width = MemberInt(block, "tw").value_or(kFooterTableWidth);
    table = DrawFooterTable(texts, width, kFooterTableHeight, *fontSize);
  }
  return true;
}

}  // namespace

TFooterTexts ReportFooterTexts(TAllData* allData, const QDate& today) {
  return {GetCopyrightText(allData), GetWebAddress(allData), FormatDate(today, LocalFormatSettings())};
}

bool SetReportHeader(TWorkbook& workbook, const QString& title, const QString& subtitle, bool keepTemplateHeader,
                     const QString& logoFile, const TLogoLayout& layout) {
  TWorksheet* sheet = workbook.Active();
  if (!sheet) return false;
  THeaderFooter& hf = sheet->HeaderFooter;
  // These could still hold texts from the template.
  hf.FirstHeader.clear();
  hf.EvenHeader.clear();
  UseDefaultTextsOnly(hf);
  if (keepTemplateHeader) {
    QString own = hf.DefaultHeader;
    // The test keeps a second call from adding the logo code again. Example: "&CSales" becomes
    // "&L&G&CSales".
    if (!own.startsWith(kLogoFrame))
      own = (own.startsWith(QLatin1Char('&')) ? kLogoFrame : kLogoFrame + QLatin1Char('&')) + own;
    hf.DefaultHeader = own;
  } else {
    hf.DefaultHeader = ComposeHeader(title, subtitle);
  }
  // The header text is already settled above, so the logo routine changes only the picture; its
  // result is the result here.
  return SetHeaderLogo(workbook, logoFile, false, layout);
}

void SetReportFooter(TWorkbook& workbook, int fitPagesWide, const QString& pageText, bool applyMargins,
                     bool keepPageSetup, int printOption, bool centerVertically, int fitPagesTall,
                     const TPageMargins& margins, const QString& ofText, const TFooterTexts& texts) {
  TWorksheet* sheet = workbook.Active();
  if (!sheet) return;
  THeaderFooter& hf = sheet->HeaderFooter;
  UseDefaultTextsOnly(hf);
  hf.FirstFooter.clear();
  hf.EvenFooter.clear();
  // The tags stay side by side, because BuildHeaderFooter removes unused ones as this one joined
  // string.
  QString footer = QLatin1String(kCustomBlockTags);
  if (!pageText.isEmpty()) {
    const QString six(6, QLatin1Char(' '));
    // Left section in size 7, page numbers at the right in size 6. pageText follows "&6" directly,
    // so it must not begin with a digit, which would be read into the size.
    footer += QStringLiteral("&L&7&") + QuotedFont() + QString(7, QLatin1Char(' ')) + texts.Notice + six +
              texts.WebAddress + six + texts.Date + QStringLiteral("&R&6") + pageText + QStringLiteral(" &P ") +
              ofText + QStringLiteral(" &N") + six;
  }
  hf.DefaultFooter = footer;

  TPageSetup& page = sheet->PageSetup;
  // Resolution and paper are set even with keepPageSetup; that flag guards only the block further
  // down.
  page.HorizontalDpi = 600;
  page.VerticalDpi = 600;
  page.PaperSize = 9;
  if (applyMargins) {
    page.LeftMargin = margins[0];
    page.TopMargin = margins[1];
    page.RightMargin = margins[2];
    page.BottomMargin = margins[3];
    page.HeaderMargin = margins[4];
    page.FooterMargin = margins[5];
  }
  if (!keepPageSetup) {
    page.CenterHorizontally = true;
    // Only switched on here: with centerVertically false a setting from the template stays. The
    // print options behave the same way.
    if (centerVertically) page.CenterVertically = true;
    if (fitPagesTall != -1) {
      page.FitToPage = true;
      page.FitWidth = fitPagesWide;
      page.FitHeight = fitPagesTall;
    }
    // The print option bits of the page set-up: 0 left to right then down,
    // 3 without colour, 4 draft quality.
    switch (printOption) {
      case 0: page.PageOrder = TPageOrder::OverThenDown; break;
      case 3: page.BlackAndWhite = true; break;
      case 4: page.Draft = true; break;
      default: break;
    }
  }
}

bool SetHeaderLogo(TWorkbook& workbook, const QString& logoFile, bool updateHeaderText, const TLogoLayout& layout) {
  TWorksheet* sheet = workbook.Active();
  if (!sheet) return false;
  THeaderFooter& hf = sheet->HeaderFooter;
  TPagePicture logo;
  // An empty file name and an unreadable picture both leave the logo empty, which clears the slot
  // below.
  if (!logoFile.isEmpty()) logo = PrepareLogoImage(logoFile, layout);
  THeaderFooterPicture& picture = hf.Picture(THeaderFooterSection::LeftHeader);
  if (logo.IsEmpty()) {
    picture = {};
  } else {
    picture.Data = logo.Png;
    picture.FileName = QFileInfo(logoFile).fileName();
    picture.Width = logo.Width;
    picture.Height = logo.Height;
  }
  // Adding looks only at the start of the header, while removing takes the first code wherever it
  // stands: "&L&G&CSales" becomes "&CSales".
  if (updateHeaderText) {
    if (!logo.IsEmpty()) {
      if (!hf.DefaultHeader.startsWith(kLogoFrame)) hf.DefaultHeader.prepend(kLogoFrame);
    } else {
      const int at = int(hf.DefaultHeader.indexOf(kLogoFrame));
      if (at >= 0) hf.DefaultHeader.remove(at, kLogoFrame.size());
    }
  }
  // Removing a logo on request counts as success; only a given file that yields no picture is a
  // failure.
  return logoFile.isEmpty() || !logo.IsEmpty();
}

QString GetPageHeader(const TWorkbook& workbook) {
  const TWorksheet* sheet = workbook.Active();
  return sheet ? sheet->HeaderFooter.DefaultHeader : QString();
}

void SetPageHeader(TWorkbook& workbook, const QString& text) {
  if (TWorksheet* sheet = workbook.Active()) sheet->HeaderFooter.DefaultHeader = text;
}

void SetPageFooter(TWorkbook& workbook, const QString& text) {
  if (TWorksheet* sheet = workbook.Active()) sheet->HeaderFooter.DefaultFooter = text;
}

TPagePicture BuildHeaderFooter(TWorkbook& workbook) {
  TPagePicture table;
  TWorksheet* sheet = workbook.Active();
  if (!sheet) return table;
  QString& footer = sheet->HeaderFooter.DefaultFooter;
  for (int pass = 0; pass < kMaxFooterBlocks; ++pass) {
    // Each pass searches from the start, because ApplyBlock may have rewritten the footer.
    const int open = int(footer.indexOf(QLatin1Char('{')));
    if (open < 0) break;
    // A block ends at the first closing brace, so it can hold neither a nested object nor a "}" in
    // a text. An opening brace without a closing one ends the loop and stays in the footer.
    const int close = int(footer.indexOf(QLatin1Char('}'), open + 1));
    if (close < 0) break;
    const QString block = footer.mid(open, close - open + 1);
    // Removed before it is applied: otherwise its own source would count as existing section text,
    // and an unusable block would be found again on the next pass.
    footer.remove(open, block.size());
    const json parsed = ParseJson<json>(block.toStdString(), nullptr, false);
    ApplyBlock(*sheet, parsed, table);
  }
  footer.remove(QLatin1String(kCustomBlockTags));
  return table;
}

TPagePicture DrawFooterTable(const QStringList& texts, int width, int height, int fontSize) {
  // The frame needs 4 pixels of width for its sides, and 15 pixels of height are kept free below
  // it.
  if (width <= 4 || height <= 15) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is encoded.
    QPainter painter(&image);
    // The lowest 15 rows stay transparent: a height of 45 gives a frame of 30.
    const int frameHeight = height - 15;
    painter.fillRect(0, 0, width, 2, Qt::black);
    painter.fillRect(0, frameHeight - 2, width, 2, Qt::black);
    painter.fillRect(0, 0, 2, frameHeight, Qt::black);
    painter.fillRect(width - 2, 0, 2, frameHeight, Qt::black);
    const int count = int(texts.size());
    if (count > 0) {
      QFont font(TFontSubstitution::Family(QLatin1String(kReportHeaderFont)));
      // Points to pixels at 96 dpi: 8 points are 10.67, rounded to 11. A pixel size must be above
      // zero, hence the lower bound.
      font.setPixelSize(std::max(1, RoundInt(fontSize * 96.0 / 72.0)));
      painter.setFont(font);
      painter.setPen(Qt::black);
      const int inner = width - 4;
      // Whole pixels only: a width of 771 with three texts gives 767 / 3 = 255 for each cell, and
      // the 2 pixels left over stay at the right end.
      const int cell = inner / count;
      // Smaller type starts lower in the frame.
      const int y = fontSize == 7 ? 9 : fontSize == 8 ? 8 : 7;
      for (int i = 0; i < count; ++i) {
        const int left = 2 + i * cell;
        // The dividing line is 2 pixels wide and straddles the cell border; the first cell has the
        // frame at its left instead.
        if (i > 0) painter.fillRect(left - 1, 0, 2, frameHeight, Qt::black);
        const QRect box(left + 12, y, std::max(0, cell - 12), frameHeight - 2 - y);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texts[i]);
      }
    }
  }
  return {StreamToBytes(image), width, height};
}

void ApplyFooterImage(TWorkbook& workbook, const TPagePicture& picture) {
  // An empty picture clears the slot in every sheet. The picture prints only where a sheet's
  // footer has "&G" in its centre section, and BuildHeaderFooter writes that into the active sheet
  // alone.
  for (int i = 0; i < workbook.SheetCount(); ++i) {
    THeaderFooterPicture& p = workbook.Sheet(i)->HeaderFooter.Picture(THeaderFooterSection::CenterFooter);
    p.Data = picture.Png;
    p.FileName = picture.IsEmpty() ? QString() : QStringLiteral("footerimg");
    p.Width = picture.Width;
    p.Height = picture.Height;
  }
}

TPagePicture PrepareLogoImage(const QString& logoFile, const TLogoLayout& layout) {
  QImage source = QImage::fromData(FileToBytes(logoFile));
  if (source.isNull() || source.width() <= 0 || source.height() <= 0) return {};
  source = source.convertToFormat(QImage::Format_ARGB32);
  const int w = source.width(), h = source.height();
  double dw = kLogoBoxWidth, dh = kLogoBoxHeight;
  // Fits the height first, then the width. A logo of 800 x 200 gives 360 x 90, too wide, and so
  // 270 x 67.5.
  if (h > kLogoBoxHeight) {
    dh = kLogoBoxHeight;
    dw = double(w) * kLogoBoxHeight / h;
    if (dw > kLogoBoxWidth) {
      dh = dh * kLogoBoxWidth / dw;
      dw = kLogoBoxWidth;
    }
  } else if (w > kLogoBoxWidth) {
    dw = kLogoBoxWidth;
    dh = double(h) * kLogoBoxWidth / w;
    if (dh > kLogoBoxHeight) {
      dw = dw * kLogoBoxHeight / dh;
      dh = kLogoBoxHeight;
    }
  }
  const double zoom = layout.Zoom;
  // The zoom applies after the fitting, so a zoom above 1 may take the logo out of the box. With
  // zoom 1 the 67.5 above rounds to 68.
  const int scaledWidth = RoundInt(dw * zoom);
  const int scaledHeight = RoundInt(dh * zoom);

  const double ratio = double(w) / h;
  // Nearly square logos ignore the layout's left offset and use 4 pixels instead.
  const bool square = ratio >= 0.95 && ratio <= 1.1;
  int leftOffset = layout.Left;
  int leftSpace;
  if (square) {
    leftOffset = 4;
    leftSpace = 4 + RoundInt(4 * zoom);
  } else if (leftOffset >= 5) {
    // A narrower logo gets more space at its left: with Left 25 and zoom 1, a scaled width of 270
    // gives 25 and one of 180 gives 115.
    leftSpace = std::max(25, RoundInt(leftOffset * zoom) - scaledWidth + kLogoBoxWidth);
  } else {
    leftSpace = leftOffset + RoundInt(4 * zoom);
  }
  // A zoom that makes the logo higher than its band leaves no top space.
  const int topSpace = std::max(0, layout.Top - scaledHeight + 105);

  // The source is drawn at its own pixel size and only padded; scaling is left to the display size
  // returned below. The lower bound keeps the image valid when a negative left offset outweighs
  // the width.
  QImage framed(std::max(1, leftSpace + w), topSpace + h, QImage::Format_ARGB32);
  framed.fill(Qt::transparent);
  {
    QPainter painter(&framed);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(leftSpace, topSpace), source);
  }
  // Continuing the 800 x 200 example with the default layout: 270 + 25 = 295 wide and 68 + 15 = 83
  // high.
  return {StreamToBytes(framed), scaledWidth + leftOffset, scaledHeight + 15};
}

TPagePicture LoadPngFile(const QString& fileName) {
  const QByteArray png = PictureFileAsPng(fileName);
  int w = 0, h = 0;
  if (png.isEmpty() || !PngSize(png, w, h)) return {};
  return {png, w, h};
}

QByteArray FileToBytes(const QString& fileName) {
  if (fileName.isEmpty()) return {};
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QByteArray ResourceToBytes(const QString& resourceName) {
  // Without a slash the name can only mean a file directly in the resource folder.
  if (resourceName.isEmpty() || resourceName.contains(QLatin1Char('/'))) return {};
  const QString folder = QStringLiteral(":/reports/");
  QFile exact(folder + resourceName);
  if (exact.open(QIODevice::ReadOnly)) return exact.readAll();
  // Resource paths are case-sensitive, so a name in other case needs this search through the
  // folder.
  QDirIterator it(folder, QDir::Files);
  while (it.hasNext()) {
    it.next();
    if (it.fileName().compare(resourceName, Qt::CaseInsensitive) == 0) return FileToBytes(it.filePath());
  }
  return {};
}

QByteArray StreamToBytes(const QImage& picture) {
  if (picture.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return {};
  return png;
}

// Tries suffixes upwards until a name is free: with "Sales" and "Sales 1" present, "Sales" becomes
// "Sales 2". The active sheet is compared too, so its present name counts as taken. replaceChar
// must itself be allowed in a sheet name, as it is not checked.
QString MakeValidSheetName(const QString& name, const TWorkbook* workbook, QChar replaceChar, int suffix) {
  static const QString invalid = QStringLiteral("\\/*[]:?");
  for (;; ++suffix) {
    QString result = name.left(31).trimmed();
    for (QChar& c : result)
      if (invalid.contains(c)) c = replaceChar;
    if (suffix != 0) {
      const QString number = QString::number(suffix);
      // 29 characters before a one-digit suffix, 28 before two digits, and
      // so on, so that the name never grows past 31.
      result = result.left(31 - 1 - number.size()) + QLatin1Char(' ') + number;
    }
    if (!workbook) return result;
    bool taken = false;
    for (int i = 0; i < workbook->SheetCount() && !taken; ++i)
      taken = workbook->Sheet(i)->Name().compare(result, Qt::CaseInsensitive) == 0;
    if (!taken) return result;
  }
}

void SetSheetNameSafe(const QString& name, TWorkbook& workbook, QChar replaceChar) {
  if (!workbook.Active()) return;
  QString wanted = name;
  // Each fallback is a fresh random name; a few tries always find one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // With "_" the name goes to RenameSheet unchanged, and a refusal there leads to the fallback.
    const QString candidate =
        replaceChar == QLatin1Char('_') ? wanted : MakeValidSheetName(wanted, &workbook, replaceChar);
    if (workbook.RenameSheet(workbook.ActiveSheet, candidate)) return;
    // 25 + 1 + 4 = 30 characters stay below the limit of 31, so the random part is never cut off.
    // It starts from the original name each time, so the tails do not pile up. After 100 refusals
    // the sheet keeps its old name.
    wanted = MakeValidSheetName(name.left(25) + QLatin1Char(' ') + RandomText(4), nullptr, QLatin1Char('_'));
  }
}

QString RandomText(int count) {
  static const QString chars = QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  QString result;
  result.reserve(std::max(0, count));
  // bounded() excludes its upper limit, so the index stays inside the string; a count of 0 or less
  // gives an empty text.
  for (int i = 0; i < count; ++i) result += chars[int(QRandomGenerator::global()->bounded(chars.size()))];
  return result;
}

int CopySheetRows(TWorkbook& source, TWorkbook& destination, int sourceSheet, int firstDestinationColumn,
                  int columnCount, int destinationSheet) {
  TWorksheet* from = source.Sheet(sourceSheet);
  TWorksheet* to = destination.Sheet(destinationSheet);
  // The unchanged column tells the caller that nothing was placed, and the next sheet can go to
  // the same spot.
  if (!from || !to || columnCount <= 0 || firstDestinationColumn < 1) return firstDestinationColumn;
  // Both workbooks keep these sheets active after the call.
  source.ActiveSheet = sourceSheet;
  destination.ActiveSheet = destinationSheet;
  const int lastRow = from->LastRow();
  // Rows count from 1, so element 0 is unused. The heights are read before any cell is copied,
  // which makes the final heights independent of what the copying does to them.
  std::vector<int> heights(size_t(lastRow) + 1, 0);
  for (int r = 1; r <= lastRow; ++r) heights[size_t(r)] = std::max(from->RowHeight(r), to->RowHeight(r));
  for (int j = 1; j <= columnCount; ++j) {
    const int dest = firstDestinationColumn + j - 1;
    to->SetColumnWidth(dest, from->ColumnWidth(j));
    // A source sheet without rows still passes on its column widths.
    if (lastRow < 1) continue;
    // Empty source cells empty the destination's as a copied range would.
    for (int r = 1; r <= lastRow; ++r)
      if (!from->Cell(r, j) && to->Cell(r, dest)) to->ClearCell(r, dest);
    to->CopyCells(*from, TCellRange{1, j, lastRow, j}, 1, dest);
  }
  // Rows below the source's last row keep their own heights.
  for (int r = 1; r <= lastRow; ++r)
    if (to->RowHeight(r) != heights[size_t(r)]) to->SetRowHeight(r, heights[size_t(r)]);
  // Example: three columns placed from column 4 fill 4 to 6, and 7 is returned for the next call.
  return firstDestinationColumn + columnCount;
}

}  // namespace ulvek
