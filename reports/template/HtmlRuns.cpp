/*
 * Turns HTML text into runs of plain text that each carry a font. HtmlToRichRuns scans the input
 * once, gathers characters until a tag or a decoded entity, and hands them to TRunBuilder, which
 * folds blanks and joins neighbouring text of equal font. The builder's font stack and the
 * scanner's list of open elements grow and shrink together, so a closing tag brings back the font
 * from before its element. A "<" or "&" that cannot be read as markup stays text, and unknown tags
 * are dropped.
 */
#include "reports/template/HtmlRuns.h"

#include <QColor>
#include <QHash>

namespace ulvek {

namespace {

struct TTagAttribute {
  QString Name, Value;
};

// An empty Name after a successful ReadTag means a comment or declaration, which the scanner
// skips.
struct THtmlTag {
  QString Name;  // lower case, without "/"
  bool Closing = false;
  std::vector<TTagAttribute> Attributes;
  // The first attribute of that name wins. A missing one and an empty one look the same to the
  // caller.
  QString Attribute(const char* name) const {
    for (const auto& a : Attributes)
      if (a.Name == QLatin1String(name)) return a.Value;
    return {};
  }
};

// Reads a tag starting at s[i] == '<'; returns the position after it, or -1
// when the "<" starts no tag (it is then text).
qsizetype ReadTag(const QString& s, qsizetype i, THtmlTag& tag) {
  qsizetype p = i + 1;
  if (p < s.size() && s[p] == '!') {  // comment or declaration
    // A comment may hold ">" and so ends only at "-->"; other declarations end at the first ">".
    // Without an end the "<" becomes text.
    const bool comment = s.mid(i, 4) == QLatin1String("<!--");
    const qsizetype end = comment ? s.indexOf(QLatin1String("-->"), i + 4) : s.indexOf('>', p);
    if (end < 0) return -1;
    tag.Name.clear();
    return end + (comment ? 3 : 1);
  }
  if (p < s.size() && s[p] == '/') {
    tag.Closing = true;
    ++p;
  }
  const qsizetype nameStart = p;
  while (p < s.size() && (s[p].isLetterOrNumber())) ++p;
  // In "a < b" no name follows the "<", so it is kept as text.
  if (p == nameStart) return -1;
  tag.Name = s.mid(nameStart, p - nameStart).toLower();
  // Each pass reads one attribute. Slashes between attributes are skipped like blanks, which lets
  // "<br/>" end as "<br>" does.
  while (p < s.size()) {
    while (p < s.size() && (s[p].isSpace() || s[p] == '/')) ++p;
    if (p >= s.size()) return -1;
    if (s[p] == '>') return p + 1;
    const qsizetype an = p;
    while (p < s.size() && !s[p].isSpace() && s[p] != '=' && s[p] != '>' && s[p] != '/') ++p;
    TTagAttribute a;
    a.Name = s.mid(an, p - an).toLower();
    while (p < s.size() && s[p].isSpace()) ++p;
    if (p < s.size() && s[p] == '=') {
      ++p;
      while (p < s.size() && s[p].isSpace()) ++p;
      if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
        const QChar q = s[p];
        // Looks for the matching quote, so a ">" or a blank inside a quoted value does not end the
        // tag.
        const qsizetype end = s.indexOf(q, p + 1);
        if (end < 0) return -1;
        a.Value = s.mid(p + 1, end - p - 1);
        p = end + 1;
      } else {
        const qsizetype vs = p;
        while (p < s.size() && !s[p].isSpace() && s[p] != '>') ++p;
        a.Value = s.mid(vs, p - vs);
      }
    }
    // A stray "=" has no name before it; it is consumed with its value and dropped, so the loop
    // still moves on.
    if (!a.Name.isEmpty()) tag.Attributes.push_back(std::move(a));
  }
  return -1;
}

// Lookup minds the case: "&amp;" is known, "&AMP;" is not and stays as written.
const QHash<QString, QString>& NamedEntities() {
  static const QHash<QString, QString> names = {
      {"amp", "&"},
      {"lt", "<"},
      {"gt", ">"},
      {"quot", "\""},
      {"apos", "'"},
      {"nbsp", QString(QChar(0xA0))},
      {"copy", QString(QChar(0xA9))},
      {"reg", QString(QChar(0xAE))},
      {"deg", QString(QChar(0xB0))},
      {"plusmn", QString(QChar(0xB1))},
      {"micro", QString(QChar(0xB5))},
      {"middot", QString(QChar(0xB7))},
      {"sup2", QString(QChar(0xB2))},
      {"sup3", QString(QChar(0xB3))},
      {"frac12", QString(QChar(0xBD))},
      {"times", QString(QChar(0xD7))},
      {"divide", QString(QChar(0xF7))},
      {"ndash", QString(QChar(0x2013))},
      {"mdash", QString(QChar(0x2014))},
      {"lsquo", QString(QChar(0x2018))},
      {"rsquo", QString(QChar(0x2019))},
      {"ldquo", QString(QChar(0x201C))},
      {"rdquo", QString(QChar(0x201D))},
      {"bdquo", QString(QChar(0x201E))},
      {"hellip", QString(QChar(0x2026))},
      {"euro", QString(QChar(0x20AC))},
      {"bull", QString(QChar(0x2022))},
      {"le", QString(QChar(0x2264))},
      {"ge", QString(QChar(0x2265))},
      {"ne", QString(QChar(0x2260))},
      {"alpha", QString(QChar(0x3B1))},
      {"beta", QString(QChar(0x3B2))},
      {"gamma", QString(QChar(0x3B3))},
      {"mu", QString(QChar(0x3BC))},
      {"laquo", QString(QChar(0xAB))},
      {"raquo", QString(QChar(0xBB))},
      {"sect", QString(QChar(0xA7))},
      {"para", QString(QChar(0xB6))},
      {"shy", QString(QChar(0xAD))},
      {"trade", QString(QChar(0x2122))},
  };
  return names;
}

// The size of <font size="n">: 1-7, or +n/-n relative to 3.
double HtmlFontSize(const QString& value, double current) {
  static const double sizes[] = {7.5, 10, 12, 13.5, 18, 24, 36};
  const QString v = value.trimmed();
  bool ok = false;
  int n = v.toInt(&ok);
  if (!ok) return current;
  // "+1" reads as 1 and becomes 4, so 13.5 points; "-5" becomes -2 and is held at 1, so 7.5
  // points.
  if (v.startsWith('+') || v.startsWith('-')) n += 3;
  n = std::clamp(n, 1, 7);
  return sizes[n - 1];
}

// On false, color is left untouched, so a missing or unreadable color attribute keeps the font's
// color.
bool HtmlColor(const QString& text, TCellColor& color) {
  const QColor c = QColor::fromString(text.trimmed());
  if (!c.isValid()) return false;
  color =
      TCellColor::FromRgb(0xFF000000u | (uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8) | uint32_t(c.blue()));
  return true;
}

// The last entry of fonts_ is the current font, and the first is the base font, which Pop never
// removes. A change of font alone makes no run; one starts with the next text appended.
class TRunBuilder {
 public:
  explicit TRunBuilder(const TFont& base) : base_(base) { fonts_.push_back(base); }

  void Text(const QString& text, bool pre) {
    for (QChar ch : text) {
      // In "a <b> b</b>" the blank after "a" is kept and the one inside the bold element dropped.
      // A non-breaking space is not among the four characters and is never folded.
      if (!pre && (ch == '\n' || ch == '\r' || ch == '\t' || ch == ' ')) {
        // A blank stays in the run where it was written; runs of blanks are one.
        if (!AtLineStart() && !AfterBlank()) Append(QStringLiteral(" "));
        continue;
      }
      // Inside pre, a CR LF pair must give one line break, not two.
      if (ch == '\r') continue;
      Put(ch);
    }
  }
  void Break() {
    // No blank at the end of a line.
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
      // Runs emptied by an earlier chop are passed over to find the last real character.
      if (it->Text.isEmpty()) continue;
      if (it->Text.endsWith(' ')) it->Text.chop(1);
      break;
    }
    Append(QStringLiteral("\n"));
  }
  // A block element starts or ends on a line of its own.
  void Block() {
    if (!AtLineStart()) Break();
  }
  // Adds the character as it is, without folding blanks.
  void Put(QChar ch) { Append(QString(ch)); }
  void PutText(const QString& s) {
    for (QChar ch : s) Put(ch);
  }

  // Starts from a copy of the current font, so nested elements add up. The reference is good only
  // until the next Push, which may move the stack.
  TFont& Push() {
    fonts_.push_back(fonts_.back());
    return fonts_.back();
  }
  void Pop() {
    if (fonts_.size() > 1) fonts_.pop_back();
  }

  std::vector<TRichRun> Finish() {
    // Trailing line breaks of blocks do not make an empty last line.
    while (!runs_.empty()) {
      // Trimming can empty the last run; it is then removed and the run before it trimmed in turn.
      QString& t = runs_.back().Text;
      while ((t.endsWith('\n') && !EndsInBreak) || t.endsWith(' ')) t.chop(1);
      if (!t.isEmpty()) break;
      runs_.pop_back();
    }
    // Must wait until the end, since Append joins text only to a run that still has its font. The
    // runs are then moved out, so the builder is finished after this call.
    for (TRichRun& r : runs_)
      if (r.Font && *r.Font == base_) r.Font.reset();
    return std::move(runs_);
  }
  bool EndsInBreak = false;  // the text ends in <br>: its last line break stays

 private:
  bool AfterBlank() const {
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
      if (!it->Text.isEmpty()) return it->Text.endsWith(' ');
    return false;
  }
  // True before any text, so leading blanks and the break of a first block are dropped.
  bool AtLineStart() const {
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
      if (!it->Text.isEmpty()) return it->Text.endsWith('\n');
    return true;
  }
  void Append(const QString& s) {
    const TFont& f = fonts_.back();
    if (!runs_.empty() && runs_.back().Font && *runs_.back().Font == f) {
      runs_.back().Text += s;
      return;
    }
    runs_.push_back({s, f});
  }
  TFont base_;
  std::vector<TFont> fonts_;
  std::vector<TRichRun> runs_;
};

}  // namespace

// An empty result means "no such entity". "#x41" is read as hexadecimal and "#65" as decimal, both
// giving "A".
QString HtmlEntityText(const QString& entity) {
  if (entity.startsWith('#')) {
    bool ok = false;
    const uint code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X') ? entity.mid(2).toUInt(&ok, 16)
                                                                                  : entity.mid(1).toUInt(&ok, 10);
    // Zero, surrogate codes and values beyond Unicode's range stand for no character and count as
    // unknown.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
  }
  return NamedEntities().value(entity);
}

std::vector<TRichRun> HtmlToRichRuns(const QString& html, const TFont& base) {
  TRunBuilder out(base);
  std::vector<QString> open;  // the elements that changed the font, innermost last
  int preDepth = 0;
  auto startFont = [&](const QString& name) -> TFont& {
    open.push_back(name);
    return out.Push();
  };
  // In "<b><i>x</b>y" the "</b>" ends the italic too, so "y" has the outer font and a later "</i>"
  // finds nothing to close.
  auto endFont = [&](const QString& name) {
    // Close up to the matching element; a stray closing tag does nothing.
    for (auto i = open.size(); i-- > 0;)
      if (open[i] == name) {
        while (open.size() > i) {
          open.pop_back();
          out.Pop();
        }
        return;
      }
  };

  qsizetype i = 0;
  QString text;
  // Has to run before the font, preDepth or the line changes, because the gathered text belongs to
  // the state before the tag.
  auto flush = [&] {
    if (!text.isEmpty()) out.Text(text, preDepth > 0);
    text.clear();
  };
  while (i < html.size()) {
    const QChar ch = html[i];
    if (ch == '&') {
      const qsizetype semi = html.indexOf(';', i + 1);
      // Caps the name at 11 characters, so a lone "&" does not pair with a distant semicolon.
      if (semi > i + 1 && semi - i <= 12) {
        const QString decoded = HtmlEntityText(html.mid(i + 1, semi - i - 1));
        if (!decoded.isEmpty()) {
          flush();
          // Bypasses the folding of blanks, so "&#32;&#32;" keeps both.
          out.PutText(decoded);
          out.EndsInBreak = false;
          i = semi + 1;
          continue;
        }
      }
      text += ch;
      ++i;
      continue;
    }
    if (ch != '<') {
      text += ch;
      ++i;
      continue;
    }
    THtmlTag tag;
    const qsizetype next = ReadTag(html, i, tag);
    if (next < 0) {
      text += ch;
      ++i;
      continue;
    }
    flush();
    i = next;
    const QString& n = tag.Name;
    if (n.isEmpty()) continue;
    if (n == QLatin1String("br")) {
      out.Break();
      out.EndsInBreak = true;
      continue;
    }
    out.EndsInBreak = false;
    const bool block = n == QLatin1String("p") || n == QLatin1String("div") || n == QLatin1String("ul") ||
                       n == QLatin1String("ol") || n == QLatin1String("pre") ||
                       (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6');
    if (tag.Closing) {
      // A stray "</pre>" must not take the depth below zero, or the next pre element would fold
      // its blanks.
      if (n == QLatin1String("pre")) preDepth = std::max(0, preDepth - 1);
      endFont(n);
      // "<p>a</p><p>b</p>" gives "a", one break, "b": the closing tag breaks the line and the next
      // opening tag finds itself at a line start.
      if (block || n == QLatin1String("li")) out.Block();
      continue;
    }
    if (block) out.Block();
    // Pushes no font, so endFont finds nothing to close at "</li>". The bullet's own blank
    // swallows blanks at the start of the item.
    if (n == QLatin1String("li")) {
      out.Block();
      out.PutText(QStringLiteral("\u2022 "));
      continue;
    }
    if (n == QLatin1String("b") || n == QLatin1String("strong")) {
      startFont(n).Bold = true;
    } else if (n == QLatin1String("i") || n == QLatin1String("em")) {
      startFont(n).Italic = true;
    } else if (n == QLatin1String("u")) {
      startFont(n).Underline = TUnderline::Single;
    } else if (n == QLatin1String("s") || n == QLatin1String("strike") || n == QLatin1String("del")) {
      startFont(n).Strike = true;
    } else if (n == QLatin1String("sub")) {
      startFont(n).VertAlign = TVertAlignRun::Subscript;
    } else if (n == QLatin1String("sup")) {
      startFont(n).VertAlign = TVertAlignRun::Superscript;
    } else if (n == QLatin1String("tt") || n == QLatin1String("code") || n == QLatin1String("pre")) {
      startFont(n).Name = QStringLiteral("Courier New");
      if (n == QLatin1String("pre")) ++preDepth;
    } else if (n == QLatin1String("small")) {
      TFont& f = startFont(n);
      f.Size = std::max(1.0, f.Size - 2);
    } else if (n == QLatin1String("big")) {
      startFont(n).Size += 2;
    } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
      static const double sizes[] = {24, 18, 14, 12, 10, 8};
      TFont& f = startFont(n);
      f.Bold = true;
      // The test above admits only h1 to h6, so the index runs from 0 (24 points) to 5 (8 points).
      f.Size = sizes[n[1].digitValue() - 1];
    } else if (n == QLatin1String("font")) {
      // Pushed even when no attribute is usable, so that "</font>" closes this element and not an
      // outer one.
      TFont& f = startFont(n);
      if (const QString face = tag.Attribute("face"); !face.isEmpty()) f.Name = face.section(',', 0, 0).trimmed();
      if (const QString size = tag.Attribute("size"); !size.isEmpty()) f.Size = HtmlFontSize(size, f.Size);
      // Read after size, so a valid point-size wins when both are given.
      if (const QString pt = tag.Attribute("point-size"); !pt.isEmpty()) {
        bool ok = false;
        const double v = pt.toDouble(&ok);
        if (ok && v > 0 && v < 410) f.Size = v;
      }
      TCellColor color;
      if (HtmlColor(tag.Attribute("color"), color)) f.Color = color;
    }
    // Anything else is dropped, its text kept.
  }
  // Hands over the text after the last tag; elements left open still apply to it.
  flush();
  return out.Finish();
}

}  // namespace ulvek
