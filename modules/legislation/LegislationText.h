#pragma once
// Rewriting legislation pages for display: a document of the register gets
// the program's style sheet, loses its logo and its own menu (which becomes
// the table of contents) and keeps links only to documents the register
// knows; an external page is cut down to its text and its version menu.
// Everything works on the source text: each change replaces a range of it.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "modules/legislation/LegislationRows.h"

namespace ulvek {

struct TWebMenuItem {
  bool TopLevel = false;
  int MenuID = -1;
  QString Text;
  QString Href;
  bool operator==(const TWebMenuItem&) const = default;
};
using TMenuItems = std::vector<TWebMenuItem>;

// The menu of its entries ("<li ...><a href=\"..\">..</a><menuid>..</menuid>").
TMenuItems ParseMenu(const QStringList& entries);

// The document a link leads to: the row id after "id=" (a positive whole
// number, else none), or the row whose citation the link's last part names
// ("…/2000-258" is 258/2000, then 258-2000). Empty when there is none; then
// missing holds the citation looked for (with "/"), when there was one.
QString LinkTarget(const ILegislationRows& rows, const QString& href, QString* missing = nullptr);

// An address made absolute on a web base: relative addresses starting with
// "." or "/" get the base's scheme and host; others stay as they are.
QString MakeAbsoluteURL(const QString& address, const QString& base);

struct TPreparedDocument {
  QString Html;
  QStringList MenuEntries;
  TMenuItems Menu;
};

// Called every tenth rewritten link (the count of links seen so far).
using TPrepareProgress = std::function<void(int linksSeen)>;

// A served document rewritten for display: the style injected before
// "</head>", links of class "ulveklink" or "REF_DEL" to documents the
// register does not have turned into spans, the first "a.logo" and the
// first "div.menuleftcontent" removed, the menu taken from the latter.
TPreparedDocument PrepareDocument(const QString& text, const QString& style, const ILegislationRows& rows,
                                  const TPrepareProgress& progress = {});

struct TPreparedExternalPage {
  QString Html;             // empty when the page has no body
  QStringList MenuEntries;  // of the consolidated versions
};

// An external page cut down to its title and text, with its version menu,
// absolute picture addresses and its handlers no longer cancelling clicks.
TPreparedExternalPage PrepareExternalPage(const QString& html, const QString& address);

// The not-found page naming a document.
QString NotFoundPage(const QString& name);
// The history entry of the not-found page.
inline constexpr const char* NotFoundEntry = "Error 404 (Nenalezeno)";

}  // namespace ulvek
