/*
 * Builds and takes apart small pieces of HTML by plain text scanning, without a parser. Escaping
 * and unescaping are single left-to-right passes over the same six replacements, so a text
 * survives the round trip with its CR LF line ends. The QString tag builders convert their
 * arguments and end in one UTF-8 routine, while HTMLElement appends to a buffer the caller keeps.
 * Nothing is shared between calls except a constant entity table.
 */
#include "data/text/HtmlTexts.h"

#include <array>
#include <utility>

namespace ulvek {

QString HTMLEscape(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\'': out += QLatin1String("&#39;"); break;
      case '\r':
        // The bound is tested before the next character is read. A CR or LF standing alone passes
        // through unchanged.
        if (i + 1 < text.size() && text[i + 1] == u'\n') {
          out += QLatin1String("<br/>");
          // The LF belongs to the pair; left in place, it would follow the "<br/>" as a second
          // line end.
          ++i;
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

QString HTMLUnescape(const QString& text) {
  static const std::array<std::pair<QLatin1String, QLatin1String>, 6> entities = {{
      {QLatin1String("&amp;"), QLatin1String("&")},
      {QLatin1String("&lt;"), QLatin1String("<")},
      {QLatin1String("&gt;"), QLatin1String(">")},
      {QLatin1String("&quot;"), QLatin1String("\"")},
      {QLatin1String("&#39;"), QLatin1String("'")},
      {QLatin1String("<br/>"), QLatin1String("\r\n")},
  }};
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == u'&' || text[i] == u'<') {
      for (const auto& [from, to] : entities) {
        if (QStringView(text).mid(i).startsWith(from)) {
          out += to;
          // Going on behind the entity means its replacement is never scanned again, so a "&" just
          // produced cannot start another entity.
          i += from.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string HTMLTagUTF8(const std::string& text, const std::string& tag, const std::string& attrName,
                        const std::string& attrValue) {
  if (tag.empty()) return text;
  std::string open = "<" + tag;
  if (!attrName.empty()) open += " " + attrName + "=\"" + attrValue + "\"";
  return open + ">" + text + "</" + tag + ">";
}

QString HTMLTagText(const std::string& text, const std::string& tag, const std::string& attrName,
                    const std::string& attrValue) {
  return QString::fromStdString(HTMLTagUTF8(text, tag, attrName, attrValue));
}

QString HTMLTagOfStrings(const QString& text, const QString& tag, const QString& attrName, const QString& attrValue) {
  return HTMLTagText(text.toStdString(), tag.toStdString(), attrName.toStdString(), attrValue.toStdString());
}

void HTMLElement(const QString& text, const QString& tag, bool close, QString& result, const QStringList& attributes) {
  if (tag.isEmpty()) {
    result = text;
    return;
  }
  result += u'<' + tag + u' ';
  for (const QString& a : attributes) result += u' ' + a;
  result += u'>' + text;
  if (close) result += QLatin1String("</") + tag + u'>';
}

QString StripHTMLTags(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype lt = text.indexOf(u'<', i);
    // Both breaks leave i at the start of the uncopied rest, which is appended after the loop:
    // "a<b>c<d" gives "a", then "c<d".
    if (lt < 0) break;
    const qsizetype gt = text.indexOf(u'>', lt + 1);
    if (gt < 0) break;
    out += QStringView(text).mid(i, lt - i);
    i = gt + 1;
  }
  out += QStringView(text).mid(i);
  return out;
}

std::string StripHTMLTagsUTF8(const std::string& text) {
  return StripHTMLTags(QString::fromStdString(text)).toStdString();
}

QString HTMLTagContent(const QString& text, const QString& tag) {
  qsizetype start = text.indexOf(u'<' + tag, 0, Qt::CaseInsensitive);
  const qsizetype spaced = text.indexOf(QLatin1String("< ") + tag, 0, Qt::CaseInsensitive);
  // The earlier of "<tag" and "< tag" wins; when the first is absent, start takes the other
  // position, which may itself be -1.
  if (start < 0 || (spaced >= 0 && spaced < start)) start = spaced;
  if (start < 0) return text;
  const qsizetype gt = text.indexOf(u'>', start);
  if (gt < 0) return text;
  const qsizetype next = text.indexOf(u'<', gt + 1);
  if (next < 0) return text;
  // For "<b>x</b>" and the tag "b", gt is 2 and next is 4, so one character, "x", is cut out.
  return text.mid(gt + 1, next - gt - 1);
}

}  // namespace ulvek
