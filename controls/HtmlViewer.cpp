/*
 * Rewrites page HTML so that Qt's rich text keeps its borders and percentage widths, and shows it
 * in a browser widget that reports link clicks instead of following them. LoadFromString stores
 * the source, has ApplyDefaults set palette, font and default style sheet, and then hands the
 * rewritten text to setHtml. That order matters, because Qt applies the default style sheet while
 * it parses HTML. The rewriting runs in two passes, first over style blocks and then over table,
 * td and th tags, both through one match-and-replace helper.
 */
#include "controls/HtmlViewer.h"

#include <QPalette>
#include <QRegularExpression>
#include <functional>

#include "controls/Colors.h"

namespace ulvek {
namespace {

bool IsBorderStyle(const QString& token) {
  static const QStringList styles = {QStringLiteral("none"),   QStringLiteral("hidden"), QStringLiteral("solid"),
                                     QStringLiteral("dashed"), QStringLiteral("dotted"), QStringLiteral("double"),
                                     QStringLiteral("groove"), QStringLiteral("ridge"),  QStringLiteral("inset"),
                                     QStringLiteral("outset")};
  return styles.contains(token.toLower());
}

bool IsBorderWidth(const QString& token) {
  // The anchors demand the whole token: "2", "1.5em" and "Thin" pass, while "#111" fails and is
  // left for the colour slot.
  static const QRegularExpression width(QStringLiteral(R"re(^(\d+(\.\d+)?(px|pt|em)?|thin|medium|thick)$)re"),
                                        QRegularExpression::CaseInsensitiveOption);
  return width.match(token).hasMatch();
}

// The text with every match of the expression replaced by what the
// function makes of it.
QString ReplaceMatches(const QString& text, const QRegularExpression& re,
                       const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
  QString out;
  // End of the previous match in the source; the text from there to the next match is copied
  // unchanged.
  qsizetype last = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(last, m.capturedStart() - last) + replacement(m);
    last = m.capturedEnd();
  }
  // Without a match last is still 0, so the whole text comes back as it was.
  return out + text.mid(last);
}

// "border: 1px solid black" as its three longhands.
QString ExpandBorderShorthand(const QString& css) {
  // The lookbehind and the colon straight after the name leave longhands such as "border-left:"
  // alone. The value stops at a semicolon, brace or double quote, so it cannot run out of its
  // declaration.
  static const QRegularExpression shorthand(QStringLiteral(R"re((?<![-\w])border\s*:\s*([^;}"]*))re"),
                                            QRegularExpression::CaseInsensitiveOption);
  return ReplaceMatches(css, shorthand, [](const QRegularExpressionMatch& m) {
    QString width, style, color;
    // Tokens are sorted by what they look like, not by position: "solid 1px red" and "1px solid
    // red" give the same result. A part that is absent gets no longhand, so "border: 0" becomes
    // just "border-width: 0".
    for (const QString& token : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (style.isEmpty() && IsBorderStyle(token)) style = token;
      else if (width.isEmpty() && IsBorderWidth(token)) width = token;
      else if (color.isEmpty()) color = token;
    }
    QStringList longhands;
    if (!width.isEmpty()) longhands << QStringLiteral("border-width: ") + width;
    if (!style.isEmpty()) longhands << QStringLiteral("border-style: ") + style;
    if (!color.isEmpty()) longhands << QStringLiteral("border-color: ") + color;
    // The match also takes the blanks before the closing semicolon or brace; they are put back
    // after the longhands so the text around keeps its spacing.
    const QString value = m.captured(1);
    qsizetype kept = value.size();
    while (kept > 0 && value.at(kept - 1).isSpace()) --kept;
    return longhands.join(QStringLiteral("; ")) + value.mid(kept);
  });
}

}  // namespace

QString RichTextCompatibleHtml(const QString& html) {
  // style blocks and style attributes
  static const QRegularExpression styleBlock(QStringLiteral(R"re((<style[^>]*>)(.*?)(</style>))re"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
  // The word boundary keeps "<thead>" from being read as a th tag.
  static const QRegularExpression tag(QStringLiteral(R"re(<(table|td|th)\b([^>]*)>)re"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression styleAttribute(QStringLiteral(R"re(\bstyle\s*=\s*"([^"]*)")re"),
                                                 QRegularExpression::CaseInsensitiveOption);
  // Takes percentages only, such as "62.5%"; the lookbehind skips "max-width" and "border-width".
  static const QRegularExpression percentWidth(QStringLiteral(R"re((?<![-\w])width\s*:\s*(\d+(\.\d+)?%))re"),
                                               QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression widthAttribute(QStringLiteral(R"re(\bwidth\s*=)re"),
                                                 QRegularExpression::CaseInsensitiveOption);
  const QString styled = ReplaceMatches(html, styleBlock, [](const QRegularExpressionMatch& m) {
    return m.captured(1) + ExpandBorderShorthand(m.captured(2)) + m.captured(3);
  });
  return ReplaceMatches(styled, tag, [&](const QRegularExpressionMatch& m) {
    QString attributes = m.captured(2);
    const QRegularExpressionMatch style = styleAttribute.match(attributes);
    if (style.hasMatch()) {
      const QString css = style.captured(1);
      QString outside = attributes;
      // The style is cut from a copy, so its CSS cannot pass for a width attribute and the match
      // offsets stay valid for the replacement in attributes below.
      outside.remove(style.capturedStart(), style.capturedLength());
      const QRegularExpressionMatch width = percentWidth.match(css);
      attributes.replace(style.capturedStart(1), style.capturedLength(1), ExpandBorderShorthand(css));
      // A width attribute already in the tag wins. Otherwise style="width: 50%" stays and
      // width="50%" is added behind it.
      if (width.hasMatch() && !widthAttribute.match(outside).hasMatch())
        attributes += QStringLiteral(" width=\"%1\"").arg(width.captured(1));
    }
    return QLatin1Char('<') + m.captured(1) + attributes + QLatin1Char('>');
  });
}

THtmlViewer::THtmlViewer(QWidget* parent) : QTextBrowser(parent) {
  // With this off QTextBrowser does not navigate, but it still emits anchorClicked, which the
  // connection below relies on.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { emit HotSpotClick(url.toString()); });
}

void THtmlViewer::ApplyDefaults() {
  // Starts from the current palette, so the roles not set here keep their colours.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ToQColor(DefBackground));
  pal.setColor(QPalette::Text, ToQColor(DefFontColor));
  pal.setColor(QPalette::Link, ToQColor(DefHotSpotColor));
  pal.setColor(QPalette::LinkVisited, ToQColor(DefVisitedLinkColor));
  setPalette(pal);
  if (!DefFontName.isEmpty()) {
    QFont f = font();
    f.setFamily(DefFontName);
    setFont(f);
    document()->setDefaultFont(f);
  }
  // Links take the hot-spot colour unless the page sets its own.
  document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(ToQColor(DefHotSpotColor).name()));
}

void THtmlViewer::LoadFromString(const QString& html) {
  // Html() thus answers the text as it was passed in, not the rewritten form.
  html_ = html;
  ApplyDefaults();
  setHtml(RichTextCompatibleHtml(html));
}

}  // namespace ulvek
