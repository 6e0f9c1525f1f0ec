#pragma once
// The open legislation pages of a window: one page per tab of its tab set,
// each with its own view on the window's panel; only the active one shows.

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "modules/legislation/LegislationRows.h"
#include "platform/Messages.h"

class QMenu;
class QWidget;

namespace ulvek {

class TLegitWebbrowser;
class TUlvekTab;
class TUlvekTabSet;

struct TWebPage {
  std::unique_ptr<TLegitWebbrowser> Browser;
  TUlvekTab* Tab = nullptr;
  TUlvekTabSet* TabSet = nullptr;
};
using TWebPages = std::vector<TWebPage>;

// The tab of the page showing the document; a new page and tab (captioned
// with the citation) when none does. A page that could not be loaded
// reports the connection error with its citation; its tab remains.
TUlvekTab* OpenPage(TWebPages& pages, TUlvekTabSet* tabs, QWidget* panel, QMenu* popupMenu, int64_t documentId,
                    TMessageTargetPtr progressWindow, std::shared_ptr<ILegislationRows> rows = StoreLegislationRows());
// Hides and frees the page of the tab.
void ClosePage(TWebPages& pages, int tabIndex);
// The tab's caption from the page's citation, and the status caption.
void RefreshPageCaption(const TWebPages& pages, int tabIndex);
// Hides the old page and shows the new one (its tab made active without the
// tab set's change event); true when a page was hidden.
bool SwitchPage(const TWebPages& pages, int newTabIndex, int oldTabIndex);
// The page of a tab, or of an address; -1 when none.
int PageOfTab(const TWebPages& pages, int tabIndex);
int PageOfURL(const TWebPages& pages, const QString& address);

}  // namespace ulvek
