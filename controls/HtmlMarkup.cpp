/*
 * Turns the short label markup into the HTML subset that QTextDocument reads, and offers a quicker
 * reading for simple labels. HtmlLabelToRichText scans the text once, keeping open tags on a stack
 * that also answers which font, colour and size apply to an icon glyph. ReadUniformLabelRun and
 * ReadUniformLabelLines accept only plain text in one style per line; on false the caller has to
 * use the full conversion. Both ways must agree on tags, value ranges and colours, or a label
 * would look different depending on the path taken.
 */
#include "controls/HtmlMarkup.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "controls/Colors.h"
#include "controls/Glyphs.h"

namespace ulvek {

namespace {

// Values hold blue in the high byte and red in the low one, so clAqua is 0xFFFF00 and clOlive
// 0x008080. System colours such as clBtnFace are resolved only when looked up.
struct TNamedColor {
  const char* Name;
  TColor Value;
};
constexpr TNamedColor kNamedColors[] = {
    {"clBlack", clBlack},       {"clWhite", clWhite},        {"clRed", clRed},
    {"clGreen", clGreen},       {"clBlue", clBlue},          {"clGray", clGray},
    {"clSilver", clSilver},     {"clMaroon", clMaroon},      {"clNavy", clNavy},
    {"clYellow", clYellow},     {"clLime", 0x00FF00},        {"clAqua", 0xFFFF00},
    {"clFuchsia", 0xFF00FF},    {"clOlive", 0x008080},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},       {"clBtnFace", clBtnFace},    {"clWindowText", clWindowText},
    {"clGrayText", clGrayText}, {"clHighlight", clHighlight}};

// Leaves an ampersand alone: in running text the main loop must first decide whether it starts an
// entity.
QString Escape(QChar c) {
  if (c == '<') return QStringLiteral("&lt;");
  if (c == '>') return QStringLiteral("&gt;");
  if (c == '"') return QStringLiteral("&quot;");
  return QString(c);
}

// For text placed inside a double-quoted attribute; here every ampersand is escaped.
QString EscapeAttr(const QString& s) {
  QString out;
  for (QChar c : s) out += c == '&' ? QStringLiteral("&amp;") : Escape(c);
  return out;
}

// Length of a character entity at i ("&amp;", "&#65;"), 0 when none.
int EntityLength(const QString& s, int i) {
  // The caret anchors the match at i, so an entity further on does not count. Names are checked
  // for form only, two to eight letters, not against a list of known entities.
  static const QRegularExpression re(QStringLiteral("^&(#[0-9]{1,7}|#x[0-9A-Fa-f]{1,6}|[A-Za-z]{2,8});"));
  const auto m = re.match(QStringView(s).mid(i));
  return m.hasMatch() ? static_cast<int>(m.capturedLength()) : 0;
}

enum class TOpen { Span, Bold, Italic, Underline, Strike, Link, Block };

// One open tag. An empty Family or Color, or zero Points, means the tag does not set that property
// and the search goes on to the tags around it.
struct TState {
  TOpen Kind;
  QString Tag;     // lower-case tag name that closes it
  QString Family;  // font family for FN
  QString Color;   // colour for FC
  double Points = 0;
};

}  // namespace

// Tries the notations in turn and returns an empty string when none fits; the callers then treat
// the tag as invalid.
QString MarkupColorToHtml(const QString& value) {
  const QString v = value.trimmed();
  static const QRegularExpression hex6(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  static const QRegularExpression bgr(QStringLiteral("^\\$[0-9A-Fa-f]{6,8}$"));
  if (hex6.match(v).hasMatch()) return v.toUpper();
  // a colour number as the forms write it (blue in the high byte)
  static const QRegularExpression number(QStringLiteral("^[0-9]{1,8}$"));
  // Decimal 255 has only the low byte set, which is red, so it becomes #FF0000. Numbers above
  // 0xFFFFFF pass on and end as an empty result.
  if (number.match(v).hasMatch()) {
    bool ok = false;
    const uint n = v.toUInt(&ok);
    if (ok && n <= 0xFFFFFF) return ColorToHTML(static_cast<TColor>(n));
  }
  if (bgr.match(v).hasMatch()) {
    bool ok = false;
    const uint n = v.mid(1).toUInt(&ok, 16);
    // Eight digits are allowed but only the low 24 bits count: $00FF8000 is blue FF, green 80, red
    // 00.
    if (ok) return ColorToHTML(static_cast<TColor>(n & 0xFFFFFF));
  }
  for (const auto& c : kNamedColors)
    if (v.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) return ColorToHTML(ResolveSysColor(c.Value));
  return {};
}

QString HtmlLabelToRichText(const QString& markup, int ppi, const QString& textColor) {
  QString out = QStringLiteral("<p style=\"white-space:pre-wrap; margin:0\">");
  std::vector<TState> stack;
  // This and the next two lookups run from the innermost tag outwards, so the latest setting wins
  // and closing a tag brings the outer one back.
  const auto family = [&]() {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (!it->Family.isEmpty()) return it->Family;
    return QString();
  };
  const auto color = [&]() {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (!it->Color.isEmpty()) return it->Color;
    return textColor;
  };
  const auto points = [&]() {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (it->Points > 0) return it->Points;
    // The size in points that glyphs get when no fs tag is open.
    return 9.0;
  };
  // Finds the innermost open tag of that name and pops down to and including it, writing the end
  // tags in reverse order. With b and then i open, closing b writes the end of i first. False
  // means no such tag is open, and the closing tag is then shown as text.
  const auto closeTag = [&](const QString& name) {
    for (int k = static_cast<int>(stack.size()) - 1; k >= 0; --k) {
      if (stack[static_cast<size_t>(k)].Tag != name) continue;
      // Close everything opened after it as well, then reopen nothing: the
      // markup is expected to nest properly.
      while (static_cast<int>(stack.size()) > k) {
        const TState s = stack.back();
        stack.pop_back();
        switch (s.Kind) {
          case TOpen::Bold: out += "</b>"; break;
          case TOpen::Italic: out += "</i>"; break;
          case TOpen::Underline: out += "</u>"; break;
          case TOpen::Strike: out += "</s>"; break;
          case TOpen::Link: out += "</a>"; break;
          case TOpen::Block: out += "</div>"; break;
          case TOpen::Span: out += "</span>"; break;
        }
      }
      return true;
    }
    return false;
  };

  // Names have one or two letters, so a longer HTML tag name does not match and appears literally.
  static const QRegularExpression tagRe(QStringLiteral("^<(/?)([A-Za-z]{1,2})(?::([^<>]*))?>"));
  static const QRegularExpression hrefRe(QStringLiteral("^<a\\s+href\\s*=\\s*\"([^\"]*)\"[^<>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
  const int n = static_cast<int>(markup.size());
  for (int i = 0; i < n;) {
    const QChar c = markup[i];
    if (c == '<') {
      const auto hm = hrefRe.match(QStringView(markup).mid(i));
      if (hm.hasMatch()) {
        // Stored under the name "a", so the same closing tag ends this form and the short form
        // with a colon.
        stack.push_back({TOpen::Link, "a", {}, {}, 0});
        out += "<a href=\"" + EscapeAttr(hm.captured(1)) + "\">";
        i += static_cast<int>(hm.capturedLength());
        continue;
      }
      const auto m = tagRe.match(QStringView(markup).mid(i));
      if (m.hasMatch()) {
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        const QString arg = m.captured(3);
        // The start is -1 only when there was no colon; an empty argument after a colon still
        // counts as an argument.
        const bool hasArg = m.capturedStart(3) >= 0;
        bool handled = true;
        if (closing) {
          handled = !hasArg && closeTag(name);
        } else if (!hasArg && name == "b") {
          stack.push_back({TOpen::Bold, name, {}, {}, 0});
          out += "<b>";
        } else if (!hasArg && name == "i") {
          stack.push_back({TOpen::Italic, name, {}, {}, 0});
          out += "<i>";
        } else if (!hasArg && name == "u") {
          stack.push_back({TOpen::Underline, name, {}, {}, 0});
          out += "<u>";
        } else if (!hasArg && name == "s") {
          stack.push_back({TOpen::Strike, name, {}, {}, 0});
          out += "<s>";
        } else if (!hasArg && name == "br") {
          out += "<br>";
        } else if (hasArg && name == "ls") {
          // extra pixels between the lines of the block
          bool ok = false;
          const int px = arg.trimmed().toInt(&ok);
          // Outside 0 to 199, or when not a number, the tag is refused and stays visible as text.
          if (ok && px >= 0 && px < 200) {
            stack.push_back({TOpen::Block, name, {}, {}, 0});
            out += "<div style=\"-qt-line-height-type:line-distance; line-height:" + QString::number(px) + "px\">";
          } else {
            handled = false;
          }
        } else if (hasArg && name == "t") {
          // a step to the right by that many pixels: non-breaking spaces of about four pixels
          bool ok = false;
          const int px = arg.trimmed().toInt(&ok);
          if (ok && px >= 0 && px < 2000) {
            // Adding 2 rounds to the nearest multiple of four: 10 pixels give three spaces. Even 0
            // pixels give one space because of the lower limit.
            for (int k = 0; k < std::max(1, (px + 2) / 4); ++k) out += "&nbsp;";
          } else {
            handled = false;
          }
        } else if (!hasArg && (name == "c" || name == "r")) {
          stack.push_back({TOpen::Block, name, {}, {}, 0});
          out += name == "c" ? "<div align=\"center\">" : "<div align=\"right\">";
        } else if (hasArg && name == "fn" && !arg.trimmed().isEmpty()) {
          stack.push_back({TOpen::Span, name, arg.trimmed(), {}, 0});
          // The family stands in single quotes inside the style, so a quote in the name would end
          // it early and is replaced by a space.
          out += "<span style=\"font-family:'" + EscapeAttr(arg.trimmed()).replace('\'', ' ') + "'\">";
        } else if (hasArg && name == "fs") {
          bool ok = false;
          const double pt = arg.trimmed().toDouble(&ok);
          if (ok && pt > 0 && pt < 500) {
            stack.push_back({TOpen::Span, name, {}, {}, pt});
            out += "<span style=\"font-size:" + QString::number(pt) + "pt\">";
          } else {
            handled = false;
          }
        } else if (hasArg && (name == "fc" || name == "bc")) {
          const QString col = MarkupColorToHtml(arg);
          if (!col.isEmpty()) {
            // Only fc records its colour. A background must not change the colour in which glyphs
            // are drawn.
            stack.push_back({TOpen::Span, name, {}, name == "fc" ? col : QString(), 0});
            out +=
                name == "fc" ? "<span style=\"color:" + col + "\">" : "<span style=\"background-color:" + col + "\">";
          } else {
            handled = false;
          }
        } else if (hasArg && name == "a") {
          stack.push_back({TOpen::Link, name, {}, {}, 0});
          out += "<a href=\"" + EscapeAttr(arg) + "\">";
        } else {
          handled = false;
        }
        if (handled) {
          // A handled tag is skipped whole. Otherwise only its first bracket is escaped below and
          // the scan goes on with the next character, so the rest of the tag comes out as ordinary
          // text.
          i += static_cast<int>(m.capturedLength());
          continue;
        }
      }
      out += Escape(c);
      ++i;
      continue;
    }
    if (c == '&') {
      const int len = EntityLength(markup, i);
      // A finished entity is copied as it is; a lone ampersand, as in R&D, is escaped.
      out += len ? markup.mid(i, len) : QStringLiteral("&amp;");
      i += len ? len : 1;
      continue;
    }
    // Dropped so that a CR LF pair makes one line break, not two.
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c == '\n') {
      out += "<br>";
      ++i;
      continue;
    }
    const QString fam = family();
    if (IsIconFont(fam)) {
      const char32_t cp = c.isHighSurrogate() && i + 1 < n ? QChar::surrogateToUcs4(c, markup[i + 1]) : c.unicode();
      // A code point above 0xFFFF takes two UTF-16 units, and both must be skipped after the image
      // is written.
      const int len = QChar::requiresSurrogates(cp) ? 2 : 1;
      // A character without an icon falls through and is written as text in that font.
      if (!GlyphIconPath(fam, cp).isEmpty()) {
        const int px = PointsToPixels(points(), ppi);
        // The label's document splits this address at the slashes and needs exactly four parts:
        // family, hexadecimal code point, colour without its "#", and pixel size. Size 12 fills
        // the last part as well as width and height, so the image, rendered larger, is shown at
        // 12.
        out += QStringLiteral("<img src=\"glyph:%1/%2/%3/%4\" width=\"%4\" height=\"%4\">")
                   .arg(EscapeAttr(fam))
                   .arg(static_cast<uint>(cp), 0, 16)
                   .arg(color().mid(1))
                   .arg(px);
        i += len;
        continue;
      }
    }
    out += Escape(c);
    ++i;
  }
  while (!stack.empty()) closeTag(stack.back().Tag);
  out += "</p>";
  return out;
}

namespace {

// An opening tag at i: "<" one or two letters, optionally ":" and an
// argument without angle brackets, ">". Its length, 0 when there is none.
int ReadOpeningTag(const QString& markup, int i, QString& name, bool& hasArg, QString& arg) {
  const int n = static_cast<int>(markup.size());
  if (i >= n || markup[i] != '<') return 0;
  // Takes at most two ASCII letters. In a longer name the third letter is neither a colon nor the
  // closing bracket, so the result is 0.
  int j = i + 1;
  while (j < n && j - i - 1 < 2 && markup[j].isLetter() && markup[j].unicode() < 128) ++j;
  if (j == i + 1) return 0;
  name = markup.mid(i + 1, j - i - 1).toLower();
  hasArg = j < n && markup[j] == ':';
  // For fs:12 in brackets at i = 0, j is 3, the argument spans 4 up to 6, and the returned length
  // is 7.
  int argStart = j + 1, argEnd = j;
  if (hasArg) {
    for (argEnd = argStart; argEnd < n && markup[argEnd] != '>'; ++argEnd)
      if (markup[argEnd] == '<') return 0;
    j = argEnd;
  }
  if (j >= n || markup[j] != '>') return 0;
  arg = hasArg ? markup.mid(argStart, argEnd - argStart).trimmed() : QString();
  return j + 1 - i;
}

}  // namespace

// Reads opening tags, then text up to the next bracket, then demands the matching closing tags.
// The run is reset first but may be partly filled when the result is false. Of two nested tags of
// the same kind the inner one wins, as in the full conversion.
bool ReadUniformLabelRun(const QString& markup, TUniformLabelRun& run) {
  run = TUniformLabelRun{};
  QStringList opened;
  int i = 0;
  const int n = static_cast<int>(markup.size());
  while (i < n && markup[i] == '<') {
    QString name, arg;
    bool hasArg = false;
    const int length = ReadOpeningTag(markup, i, name, hasArg, arg);
    if (length == 0) return false;
    if (!hasArg && name == "b") {
      run.Bold = true;
    } else if (!hasArg && name == "i") {
      run.Italic = true;
    } else if (!hasArg && name == "u") {
      run.Underline = true;
    } else if (!hasArg && name == "s") {
      run.Strike = true;
    } else if (hasArg && name == "fs") {
      bool ok = false;
      const double pt = arg.toDouble(&ok);
      // The same limits as in the full conversion, which shows a refused tag as text.
      if (!ok || pt <= 0 || pt >= 500) return false;
      run.Points = pt;
    } else if (hasArg && name == "fc") {
      run.Color = MarkupColorToHtml(arg);
      if (run.Color.isEmpty()) return false;
    } else if (hasArg && name == "fn" && !arg.isEmpty()) {
      // Icon-font text needs glyph images, which only the full conversion produces.
      if (IsIconFont(arg)) return false;
      run.Family = arg;
    } else {
      // Links, blocks, steps and backgrounds do not fit a single character format.
      return false;
    }
    opened.push_back(name);
    i += length;
  }
  const int textEnd = static_cast<int>(markup.indexOf(QLatin1Char('<'), i));
  // Without a further bracket the length -1 takes everything to the end, so plain text with no
  // tags is a valid run.
  run.Text = markup.mid(i, textEnd < 0 ? -1 : textEnd - i);
  if (run.Text.isEmpty()) return false;
  // An ampersand may start an entity and a line feed means a break; both need the full conversion.
  for (const QChar c : run.Text)
    if (c == '&' || c == '\n' || c == '\r') return false;
  // the tags close in reverse order and nothing follows them
  QString closing;
  for (auto it = opened.crbegin(); it != opened.crend(); ++it) closing += "</" + *it + ">";
  // With b and then fc opened, the remainder must be exactly the end of fc followed by the end of
  // b, in any letter case. A missing closing tag or trailing text gives false.
  return QStringView(markup).mid(i + run.Text.size()).compare(closing, Qt::CaseInsensitive) == 0;
}

// Cuts the markup at the br tags and reads each piece as a run of its own. On false, lines may
// still hold the pieces read before the failure.
bool ReadUniformLabelLines(const QString& markup, std::vector<TUniformLabelRun>& lines) {
  lines.clear();
  static const QString br = QStringLiteral("<br>");
  int from = 0;
  for (;;) {
    const int at = static_cast<int>(markup.indexOf(br, from, Qt::CaseInsensitive));
    TUniformLabelRun run;
    // A style that spans a break fails here, since its first piece lacks the closing tag; so does
    // an empty line.
    if (!ReadUniformLabelRun(markup.mid(from, at < 0 ? -1 : at - from), run)) return false;
    lines.push_back(std::move(run));
    if (at < 0) break;
    from = at + static_cast<int>(br.size());
  }
  // A single piece is left to ReadUniformLabelRun.
  return lines.size() > 1;
}

// Removes whatever stands between a pair of angle brackets, known tag or not, and puts nothing in
// its place. Entities stay as written, and so does a bracket without a partner.
QString StripLabelMarkup(const QString& markup) {
  static const QRegularExpression tags(QStringLiteral("<[^<>]*>"));
  QString s = markup;
  return s.remove(tags);
}

}  // namespace ulvek
