/*
 * Turns rows of text into complete HTML pages for a news and a chat view, and compares dotted
 * version texts. The two Build functions send each field of a row through MessageTextToHtml, which
 * escapes it and adds links, and set the results into a row template with FillPercent. Page then
 * wraps the joined rows with the style from PageStyle and puts real colours in place of the colour
 * marks. The functions keep no state between calls, so the order in which callers use them does
 * not matter.
 */
#include "shell/HomePages.h"

#include <QStringList>
#include <array>

#include "controls/Colors.h"

namespace ulvek {
namespace {

// The numeric parts of a version text; a part without leading digits is 0.
std::vector<long long> VersionParts(const QString& text) {
  // An empty text still gives one part, 0, because split returns a single empty piece for it.
  std::vector<long long> parts;
  for (const QString& part : text.trimmed().split(QLatin1Char('.'))) {
    long long value = 0;
    int digits = 0;
    for (QChar c : part.trimmed()) {
      // Reading stops at the first character that is not an ASCII digit, so "63b2" gives 63.
      // Digits of other scripts pass isDigit, but subtracting '0' would give a wrong value for
      // them.
      if (!c.isDigit() || c.unicode() > 127) break;
      // Digits after the fifteenth are skipped, which keeps the value far from overflowing; parts
      // that differ only beyond that point count as equal.
      if (digits < 15) value = value * 10 + (c.unicode() - '0');
      ++digits;
    }
    parts.push_back(value);
  }
  return parts;
}

// Fills the "%" placeholders in order; what is filled in is not read again.
QString FillPercent(const QString& pattern, const QStringList& values) {
  // A "%" left over when the values run out stays in the text as it is, and surplus values are
  // dropped.
  QString out;
  int next = 0;
  for (QChar c : pattern) {
    if (c == QLatin1Char('%') && next < values.size()) {
      out += values[next++];
    } else {
      out += c;
    }
  }
  return out;
}

// Quotes are replaced too, because MessageTextToHtml also places escaped text inside a
// double-quoted href attribute.
QString EscapeChar(QChar c) {
  switch (c.unicode()) {
    case '&': return QStringLiteral("&amp;");
    case '<': return QStringLiteral("&lt;");
    case '>': return QStringLiteral("&gt;");
    case '"': return QStringLiteral("&quot;");
    case '\'': return QStringLiteral("&#39;");
    default: return QString(c);
  }
}

QString Smile(const QString& emoji) {
  return QStringLiteral("<span class=\"smile\">") + emoji + QStringLiteral("</span>");
}

// The emoji is a full code point, since these lie above 0xFFFF and need two QChars in a QString.
struct TSmiley {
  const char* Text;
  char32_t Emoji;
};
// Longer texts first, so that ";-)" is not read as ";" and "-)".
constexpr std::array<TSmiley, 6> kSmileys{
    {{":-)", 0x1F642}, {":-(", 0x1F627}, {";-)", 0x1F609}, {";)", 0x1F609}, {":P", 0x1F61B}, {":D", 0x1F601}}};

// The test is case-sensitive, unlike IsWebLink. Near the end of the text mid just returns fewer
// characters, so no length check is needed.
bool StartsLink(const QString& text, int i) {
  if (i > 0 && !text[i - 1].isSpace()) return false;
  return text.mid(i, 7) == QLatin1String("http://") || text.mid(i, 8) == QLatin1String("https://");
}

// Size 14 gives 14, 16 and 14 in the three rules. The colour marks stay in the style for Page to
// replace, and a literal "%" added to these patterns would be taken for a placeholder.
QString PageStyle(int size, bool smiles) {
  QString style = FillPercent(
      QStringLiteral(".newstext {margin-top: -10px; margin-left: 10px;padding-bottom: 11px;color: <#fonttext> ;"
                     "font-size:%; font-family:Segoe UI; }.newsheader {font-size:%;margin-top: -10px; "
                     "color: <#fontheader>;font-family:Segoe UI;} a {font-size:%;color: <#fontlink>;"
                     "font-family:Segoe UI;}"),
      {QString::number(size), QString::number(size + 2), QString::number(size)});
  if (smiles)
    style += FillPercent(QStringLiteral(".smile{font-family:Segoe UI Emoji;font-size:%;color:<#fontheader>;"
                                        "font-weight: bold;font-style: normal;}"),
                         {QString::number(size + 2)});
  return style;
}

QString Page(const QString& style, QString rows, TColor headerColor, TColor linkColor) {
  if (rows.startsWith(QLatin1String("<br>"))) rows.remove(0, 4);
  if (rows.endsWith(QLatin1String("<br>"))) rows.chop(4);
  QString page = FillPercent(QStringLiteral("<!DOCTYPE html><html><head> <meta charset=\"UTF-8\"><style>%</style>"
                                            "</head><body style=\"font-family:calibri;\">"),
                             {style}) +
                 rows + QStringLiteral("</body></html>");
  // The marks are replaced in the finished page, rows included. Text of a row cannot imitate a
  // mark, because its "<" has already become "&lt;".
  page.replace(QLatin1String("<#fonttext>"), QLatin1String("#8C8C8D"));
  page.replace(QLatin1String("<#fontheader>"), ColorToHTML(headerColor));
  page.replace(QLatin1String("<#fontlink>"), ColorToHTML(linkColor));
  return page;
}

}  // namespace

int CompareVersions(const QString& a, const QString& b) {
  // Parts are compared as numbers: "2.0.63" is above "2.0.7" since 63 > 7, and "2.1" equals
  // "2.1.0" after padding with zeros.
  std::vector<long long> pa = VersionParts(a), pb = VersionParts(b);
  const size_t n = std::max(pa.size(), pb.size());
  pa.resize(n, 0);
  pb.resize(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  return 0;
}

bool IsVersionText(const QString& text) {
  for (QChar c : text)
    if (c.isDigit() && c.unicode() < 128) return true;
  return false;
}

bool IsNewerVersion(const QString& current, const QString& newest) {
  // Without the digit checks an unreadable current version would count as 0, and nearly every
  // version would look newer.
  return IsVersionText(current) && IsVersionText(newest) && CompareVersions(current, newest) < 0;
}

bool IsWebLink(const QString& target) {
  const QString t = target.trimmed();
  return t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString MessageTextToHtml(const QString& text, bool emoticons) {
  QString out;
  const int n = static_cast<int>(text.size());
  // The loop header does not advance i, so each branch must do it. A link is tried first, which
  // keeps a ":D" inside an address from becoming an emoji.
  for (int i = 0; i < n;) {
    if (StartsLink(text, i)) {
      // The link takes everything up to the blank, so a comma directly after the address belongs
      // to it.
      int j = i;
      while (j < n && !text[j].isSpace()) ++j;
      QString url;
      for (QChar c : text.mid(i, j - i)) url += EscapeChar(c);
      out += QStringLiteral("<A href = \"") + url + QStringLiteral("\">") + url + QStringLiteral("</A>");
      i = j;
      continue;
    }
    if (emoticons) {
      bool matched = false;
      for (const TSmiley& s : kSmileys) {
        const QLatin1String smiley(s.Text);
        if (text.mid(i, smiley.size()) == smiley) {
          out += Smile(QString::fromUcs4(&s.Emoji, 1));
          i += static_cast<int>(smiley.size());
          matched = true;
          break;
        }
      }
      if (matched) continue;
      // Both halves of a surrogate pair must stay in one span; a lone half falls through and is
      // copied unchanged.
      if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
        out += Smile(text.mid(i, 2));
        i += 2;
        continue;
      }
    }
    out += EscapeChar(text[i]);
    ++i;
  }
  return out;
}

QString BuildNewsHtml(const std::vector<THomeRow>& rows, int size, TColor headerColor, TColor linkColor) {
  QString body;
  for (const THomeRow& r : rows)
    body += FillPercent(
        QStringLiteral("<p class =\"newsheader\"><b>%</b> %</p><p class = \"newstext\">%</p>"),
        {MessageTextToHtml(r.When, false), MessageTextToHtml(r.Title, false), MessageTextToHtml(r.Text, false)});
  return Page(PageStyle(size, false), body, headerColor, linkColor);
}

QString BuildChatHtml(const std::vector<THomeRow>& rows, int size, TColor headerColor, TColor linkColor) {
  QString body;
  for (const THomeRow& r : rows)
    body += FillPercent(
        QStringLiteral("<div class =\"newsheader\"><b>%</b> %</div><div class = \"newstext\"><i>%</i></div>"),
        {MessageTextToHtml(r.When, false), MessageTextToHtml(r.Title, false), MessageTextToHtml(r.Text, true)});
  // The style needs the "smile" class here because the texts above were converted with emoticons.
  return Page(PageStyle(size, true), body, headerColor, linkColor);
}

QString VersionLabelHtml(const QString& translation, TColor fontColor, const QString& newest) {
  QString version;
  for (QChar c : newest.trimmed()) version += EscapeChar(c);
  // The translation joins the pattern before filling, so its own "%" signs come third to fifth:
  // colour and size are used up first, then the bold version, the link start and the link end
  // follow. It is taken as markup, whereas the version is escaped.
  const QString pattern = QStringLiteral("<FN:Segoe UI><FC:%><FS:%>") + translation + QStringLiteral("</FS></FC></FN>");
  return FillPercent(
      pattern, {ColorToHTML(fontColor), QStringLiteral("9"), QStringLiteral("<b>") + version + QStringLiteral("</b>"),
                QStringLiteral("<A:webdl>"), QStringLiteral("</A>")});
}

}  // namespace ulvek
