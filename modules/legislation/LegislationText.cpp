/*
 * Rewrites documents and external pages as text, using the offsets of THtmlTree to find what to
 * change. PrepareDocument collects its edits against one parsed source and applies them together
 * through ApplyEdits, while the menu it removes is handed to ParseMenu as fragments, each followed
 * by a menuid element. LinkTarget turns a link into a row id with the help of the register.
 * PrepareExternalPage replaces the body by its offsets first and then corrects picture addresses
 * by searching the changed text.
 */
#include "modules/legislation/LegislationText.h"

#include <QHash>
#include <QUrl>
#include <algorithm>

#include "modules/legislation/HtmlTree.h"

namespace ulvek {
namespace {

// A range of the source and what takes its place.
struct TEdit {
  // Offsets into the text later given to ApplyEdits; End is exclusive.
  qsizetype Begin, End;
  QString Text;
};

// The source with the edits applied in one pass; an edit that begins inside
// an earlier one (a link inside the removed menu) is dropped.
QString ApplyEdits(const QString& source, std::vector<TEdit> edits) {
  // Of two edits with the same start the longer comes first, so with 10 to 50 and 10 to 20 the
  // outer one is applied and the inner one dropped.
  std::sort(edits.begin(), edits.end(),
            [](const TEdit& a, const TEdit& b) { return a.Begin != b.Begin ? a.Begin < b.Begin : a.End > b.End; });
  QString out;
  out.reserve(source.size());
  qsizetype at = 0;
  for (const TEdit& e : edits) {
    if (e.Begin < at) continue;
    out += QStringView(source).sliced(at, e.Begin - at);
    out += e.Text;
    at = e.End;
  }
  out += QStringView(source).sliced(at);
  return out;
}

// The limit of 18 digits keeps toLongLong from overflowing. Leading zeros are accepted, so "007"
// passes, while "0" and "000" do not.
bool IsPositiveWholeNumber(const QString& text) {
  if (text.isEmpty() || text.size() > 18) return false;
  for (QChar c : text)
    if (c < '0' || c > '9') return false;
  return text.toLongLong() > 0;
}

// Takes the text from the first open mark to the next close mark; a missing mark gives an empty
// string.
QString Between(const QString& text, const QString& open, const QString& close) {
  const qsizetype p = text.indexOf(open);
  if (p < 0) return {};
  const qsizetype b = p + open.size();
  const qsizetype e = text.indexOf(close, b);
  return e < 0 ? QString() : text.mid(b, e - b);
}

QString MenuEntry(const QString& cls, const QString& href, const QString& text, int id) {
  return QStringLiteral("<li class=\"%1\"><a href=\"%2\">%3</a></li><menuid>M%4</menuid>").arg(cls, href, text).arg(id);
}

}  // namespace

TMenuItems ParseMenu(const QStringList& entries) {
  TMenuItems menu;
  for (const QString& entry : entries) {
    if (entry.contains("#top") || entry.contains("#bottom")) continue;
    TWebMenuItem item;
    item.TopLevel = !entry.contains("ULVTM");
    bool ok = false;
    // "M12" gives 12; an entry without a menuid element or without a number in it gets -1.
    const int id = Between(entry, "<menuid>", "</menuid>").remove('M').toInt(&ok);
    item.MenuID = ok ? id : -1;
    const qsizetype h = entry.indexOf("href=\"");
    if (h >= 0) {
      const qsizetype b = h + 6;
      const qsizetype e = entry.indexOf('"', b);
      if (e >= 0) {
        item.Href = entry.mid(b, e - b);
        const qsizetype gt = entry.indexOf('>', e + 1);
        // The text is cut from the end of the opening tag to the closing one, so markup inside the
        // link stays in it. When a part of the link is missing, the item is still added with what
        // was found so far.
        const qsizetype end = gt < 0 ? -1 : entry.indexOf("</a", gt + 1);
        if (end >= 0) {
          item.Text = entry.mid(gt + 1, end - gt - 1);
          if (item.Text.startsWith('"')) item.Text.remove(0, 1);
        }
      }
    }
    menu.push_back(std::move(item));
  }
  return menu;
}

// Gives the row id as text, or an empty string when the link leads to no document. missing may be
// null and is written only when a citation was read from the link and the register has neither
// spelling of it.
QString LinkTarget(const ILegislationRows& rows, const QString& href, QString* missing) {
  const qsizetype i = href.indexOf("id=");
  if (i >= 0) {
    const QString id = href.mid(i + 3);
    // Everything after "id=" has to be the number, so "id=12&x=1" gives nothing. The register is
    // not asked here, so the caller has to check that the row exists.
    return IsPositiveWholeNumber(id) ? id : QString();
  }
  QString s = href;
  s.remove("about:");
  while (s.startsWith('/')) s.remove(0, 1);
  while (s.endsWith('/')) s.chop(1);
  // Only the last part of the path counts: "about:/cs/2012-89#p5" is cut to "2012-89", and
  // swapping its two halves gives the citation "89/2012".
  s = s.mid(s.lastIndexOf('/') + 1);
  const qsizetype hash = s.indexOf('#');
  if (hash >= 0) s.truncate(hash);
  const QStringList parts = s.split('-');
  if (parts.size() < 2) return {};
  const QString citation = parts[1] + '/' + parts[0];
  if (auto id = rows.IdByLid(citation)) return QString::number(*id);
  // Citations written with a dash, here "89-2012", are tried second; missing reports the form with
  // the slash.
  if (auto id = rows.IdByLid(parts[1] + '-' + parts[0])) return QString::number(*id);
  if (missing) *missing = citation;
  return {};
}

QString MakeAbsoluteURL(const QString& address, const QString& base) {
  if (!base.contains("http") || address.isEmpty()) return address;
  QString a = address;
  // links of a page written into the view come as "about:" plus their path
  if (a.startsWith("about:")) a.remove(0, 6);
  if (a.startsWith("about")) a.remove(0, 5);
  qsizetype k = 0;
  while (k < a.size() && (a[k] == '.' || a[k] == '/')) ++k;
  // k counts the leading dots and slashes. With none the address is returned as it came in, which
  // covers addresses that are already complete; "/img/a.png" has k = 1 and gets the scheme and
  // host of the base in front.
  if (k == 0) return address;
  const QUrl b(base);
  QString host = b.host();
  // QUrl gives -1 when the base names no port.
  if (b.port() >= 0) host += ':' + QString::number(b.port());
  return b.scheme() + "://" + host + '/' + a.mid(k);
}

TPreparedDocument PrepareDocument(const QString& text, const QString& style, const ILegislationRows& rows,
                                  const TPrepareProgress& progress) {
  TPreparedDocument result;
  QString source = text;
  const qsizetype head = source.indexOf("</head>", 0, Qt::CaseInsensitive);
  // The style goes in before parsing because the offsets of the tree must fit the text the edits
  // are applied to. 7 is the length of the closing head tag; a text without that tag gets no
  // style.
  if (head >= 0) source.replace(head, 7, "<style>" + style + "</style></head>");
  const THtmlTree tree(source);
  std::vector<TEdit> edits;

  // links to documents that the register does not hold become plain text
  QHash<QString, bool> known;  // by href: a document repeats its links
  const std::vector<int> links = tree.Select("a.ulveklink,a.REF_DEL");
  for (size_t k = 0; k < links.size(); ++k) {
    // Reports the number of links already handled, at 0, 10, 20 and so on; an empty progress
    // function is allowed.
    if (k % 10 == 0 && progress) progress(static_cast<int>(k));
    const int link = links[k];
    const QString href = tree.Attribute(link, "href");
    auto it = known.constFind(href);
    if (it == known.constEnd()) {
      const QString target = LinkTarget(rows, href);
      // A target taken from "id=" is only a number so far, so the row is looked up before the link
      // may stay.
      it = known.insert(href, !target.isEmpty() && rows.RowById(target.toLongLong()).has_value());
    }
    if (!*it) {
      const THtmlNode& n = tree.Node(link);
      // The inner markup is kept, so formatting inside the link survives the loss of the link.
      edits.push_back({n.OuterBegin, n.OuterEnd, "<span>" + tree.InnerHtml(link) + "</span>"});
    }
  }
  if (const int logo = tree.First("a.logo"); logo >= 0)
    edits.push_back({tree.Node(logo).OuterBegin, tree.Node(logo).OuterEnd, {}});

  if (const int menu = tree.First("div.menuleftcontent"); menu >= 0) {
    edits.push_back({tree.Node(menu).OuterBegin, tree.Node(menu).OuterEnd, {}});
    // The entries are read from the unedited source, so their links stay links even where an edit
    // above would replace them; that edit lies inside the removed menu and is dropped.
    for (int e : tree.SelectIn(menu, "div.submenu,li.ULVTM")) {
      if (tree.Node(e).Tag == "div") {
        const QString id = tree.Attribute(e, "id");
        // Splitting takes the closing tag off each piece, and pieces without an opening li, such
        // as the space after the last entry, are left out. All entries of one submenu carry the id
        // of their div.
        for (const QString& piece : tree.InnerHtml(e).split("</li>"))
          if (piece.contains("<li")) result.MenuEntries << piece + "<menuid>" + id + "</menuid>";
      } else if (tree.HasAttribute(e, "onclick")) {
        QString digits;
        for (QChar c : tree.Attribute(e, "onclick"))
          if (c >= '0' && c <= '9') digits += c;
        // An onclick that names M12 gives M12, so this entry and the submenu whose div has the id
        // M12 end up with the same MenuID in ParseMenu.
        result.MenuEntries << tree.OuterHtml(e) + "<menuid>M" + digits + "</menuid>";
      } else {
        result.MenuEntries << tree.OuterHtml(e) + "<menuid>M999</menuid>";
      }
    }
  }
  result.Html = ApplyEdits(source, std::move(edits));
  result.Menu = ParseMenu(result.MenuEntries);
  return result;
}

TPreparedExternalPage PrepareExternalPage(const QString& html, const QString& address) {
  TPreparedExternalPage page;
  const THtmlTree tree(html);

  QString content;
  if (const int t = tree.First("div > #text"); t >= 0) content = tree.OuterHtml(t);

  for (int li : tree.Select("li")) {
    const QString outer = tree.OuterHtml(li);
    // Only the first list item holding both words is used; the loop ends after it.
    if (!outer.contains("consolidate") || !outer.contains("version")) continue;
    page.MenuEntries << MenuEntry("ULVTM", "ref", QStringLiteral("Konsolidovan\uFFFD zn\uFFFDn\uFFFD"), 1);
    for (int child : tree.Node(li).Children) {
      const THtmlNode& c = tree.Node(child);
      // Links deeper inside the item are not taken, only its direct children.
      if (c.Kind != THtmlNode::Element || c.Tag != "a") continue;
      // Text() has decoded the character references, so the text is escaped again before it goes
      // back into markup.
      page.MenuEntries << MenuEntry("", MakeAbsoluteURL(tree.Attribute(child, "href"), address),
                                    EscapeHtml(tree.Text(child)), 1);
    }
    break;
  }

  const QString heading = "<h2>" + EscapeHtml(tree.Text(tree.First("title"))) + "</h2>";
  if (const qsizetype tab = content.indexOf("<DIV class=tabContent>"); tab >= 0) content = content.mid(tab);
  if (!content.isEmpty()) content = "<div id=Result style=\"width:98%;margin=10\">" + heading + content + "</div>";

  const int body = tree.First("body");
  // Without a body Html stays empty, but the menu entries found so far are still returned.
  if (body < 0) return page;
  QString replacement = content.isEmpty() ? tree.InnerHtml(body) : content;
  // An inline click handler that returns false cancels the link; returning true lets the click go
  // through.
  replacement.replace("return false", "return true");
  const THtmlNode& b = tree.Node(body);
  QString result = html;
  // The offsets fit because result is still an exact copy of the parsed html at this point.
  result.replace(b.InnerBegin, b.InnerEnd - b.InnerBegin, replacement);

  for (int img : tree.Select("img")) {
    const THtmlNode& n = tree.Node(img);
    // the value as written, which is what the text holds
    QString written;
    for (const THtmlAttribute& a : n.Attributes)
      if (a.Name == "src") written = a.Value;
    if (written.isEmpty()) continue;
    const QString absolute = MakeAbsoluteURL(written, address);
    if (absolute == written) continue;
    // The new body has moved the text, so the offsets of the tree no longer fit and the address is
    // searched for instead.
    const qsizetype at = result.indexOf(written);
    if (at >= 0) result.replace(at, written.size(), absolute);
  }
  page.Html = result;
  return page;
}

QString NotFoundPage(const QString& name) {
  // The name becomes part of the markup, so it is escaped.
  return "<html><br>Chyba 404<br><br>" + EscapeHtml(name) + " nenalezeno</html>";
}

}  // namespace ulvek
