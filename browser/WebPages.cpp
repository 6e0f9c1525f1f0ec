/*
 * Keeps the list of open pages and the tabs that belong to them. OpenPage adds a page or finds the
 * one already showing the document; the other functions start from a tab index, which PageOfTab
 * turns into a position in the list. The two numbers need not be equal, so neither may be used for
 * the other.
 */
#include "browser/WebPages.h"

#include <QMenu>

#include "browser/LegitWebbrowser.h"
#include "browser/WebBrowser.h"
#include "controls/UlvekTabSet.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"

namespace ulvek {

TUlvekTab* OpenPage(TWebPages& pages, TUlvekTabSet* tabs, QWidget* panel, QMenu* popupMenu, int64_t documentId,
                    TMessageTargetPtr progressWindow, std::shared_ptr<ILegislationRows> rows) {
  // A document is open at most once: its existing tab is returned, not selected, and the window
  // and rows passed in go unused.
  for (const TWebPage& p : pages)
    if (p.Browser && p.Browser->DocumentId() == documentId) return p.Tab;
  TWebPage page;
  // The constructor already opens the document, so its caption and the result of loading are known
  // right after it.
  page.Browser = std::make_unique<TLegitWebbrowser>(panel, documentId, std::move(progressWindow), std::move(rows));
  page.TabSet = tabs;
  page.Tab = tabs ? tabs->AddTab(page.Browser->Info().lid) : nullptr;
  if (popupMenu) {
    TWebBrowser* view = page.Browser->Browser();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view is the sender, so the connection ends with it and the captured pointer is not used
    // afterwards.
    QObject::connect(view, &QWidget::customContextMenuRequested, popupMenu,
                     [view, popupMenu](const QPoint& p) { popupMenu->popup(view->mapToGlobal(p)); });
  }
  const bool loaded = page.Browser->Loaded();
  const QString lid = page.Browser->Info().lid;
  pages.push_back(std::move(page));
  // The page is in the list before the error is shown, so a document that failed to load still
  // keeps its tab.
  if (!loaded) {
    EUlvekException error({lid}, Err_connection_server, GetAllData(), panel);
    error.Log();
    error.Show();
  }
  return pages.back().Tab;
}

// Erasing the entry destroys the browser object and its view with it; the tab itself is left to
// the caller.
void ClosePage(TWebPages& pages, int tabIndex) {
  const int k = PageOfTab(pages, tabIndex);
  if (k < 0) return;
  if (pages[static_cast<size_t>(k)].Browser) pages[static_cast<size_t>(k)].Browser->Browser()->hide();
  pages.erase(pages.begin() + k);
}

void RefreshPageCaption(const TWebPages& pages, int tabIndex) {
  const int k = PageOfTab(pages, tabIndex);
  if (k < 0) return;
  const TWebPage& p = pages[static_cast<size_t>(k)];
  p.Tab->SetCaption(p.Browser->Info().lid);
  p.Browser->PostStatusCaption();
}

// Tells whether an old page was hidden, not whether a new one was shown. An index without a page
// is passed over, so switching from or to none works.
bool SwitchPage(const TWebPages& pages, int newTabIndex, int oldTabIndex) {
  if (newTabIndex == oldTabIndex) return false;
  bool hidden = false;
  if (const int old = PageOfTab(pages, oldTabIndex); old >= 0) {
    pages[static_cast<size_t>(old)].Browser->Browser()->hide();
    hidden = true;
  }
  if (const int k = PageOfTab(pages, newTabIndex); k >= 0) {
    const TWebPage& p = pages[static_cast<size_t>(k)];
    if (p.TabSet) p.TabSet->SelectTab(newTabIndex);
    p.Browser->Browser()->show();
    p.Browser->PostStatusCaption();
  }
  return hidden;
}

// Asks each tab for its present index, so the answer holds after other tabs have closed. A page
// opened without a tab set is not found.
int PageOfTab(const TWebPages& pages, int tabIndex) {
  for (size_t k = 0; k < pages.size(); ++k)
    if (pages[k].Tab && pages[k].Tab->Index() == tabIndex) return static_cast<int>(k);
  return -1;
}

// The address must match exactly; the first page that has it wins.
int PageOfURL(const TWebPages& pages, const QString& address) {
  for (size_t k = 0; k < pages.size(); ++k)
    if (pages[k].Browser && pages[k].Browser->Info().url == address) return static_cast<int>(k);
  return -1;
}

}  // namespace ulvek
