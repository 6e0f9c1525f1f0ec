#pragma once
// TvtLegislativaForm: the register of legal documents. Tab 0 is the
// editable list of the legislation table, narrowed by document type and
// subject part; tab 1 is the reader, where several documents are open at
// once, each in a tab of its own, with back, forward, refresh, the history
// and the table of contents, search in the document with the hits in the
// status bar, the document menu (select all, copy, print, export to PDF,
// close, back to the list, the open documents) and the reader's keys.

#include <QPointer>
#include <QString>
#include <memory>

#include "browser/WebPages.h"
#include "views/widgets/EditListForm.h"

class QMenu;

namespace ulvek {

class TLabelPanel;
class TLegitWebbrowser;
class TUlvekEdit;
class TUlvekPanel;
class TUlvekTabSet;

class TvtLegislativaForm : public TvtEditForm {
  Q_OBJECT
 public:
  // data: the legislation table; editFlags: the list's edit flags.
  TvtLegislativaForm(QWidget* owner, TBasicData* data, uint32_t editFlags,
                     std::shared_ptr<ILegislationRows> rows = StoreLegislationRows());
  ~TvtLegislativaForm() override;

  static constexpr uint16_t kViewFlags = 6148;

  TUlvekPanel* pnl_top = nullptr;
  TLabelPanel* pnl_filter = nullptr;
  TLabelPanel* pnl_reader = nullptr;
  TUlvekEdit* edt_typ = nullptr;
  TUlvekEdit* edt_part = nullptr;
  TUlvekEdit* edt_docsearch = nullptr;
  TUlvekTabSet* DocumentTabs = nullptr;
  QWidget* ReaderPanel = nullptr;
  QWidget* Separator = nullptr;
  TUlvekSVGButton *btn_back = nullptr, *btn_forward = nullptr, *btn_refresh = nullptr, *btn_history = nullptr,
                  *btn_content = nullptr, *btn_docexport = nullptr;
  QMenu* DocumentMenu = nullptr;
  TUlvekMenuPopup* HistoryMenu = nullptr;

  // --- operations ---
  void ApplyFiltersOnLoad();
  void ApplyFilters();
  // The first activation: the list's own (search box focused, the deletion
  // and obsolete texts merged) has run; the grid's refresh is scheduled.
  void FirstActivate();
  void OpenDocument();
  void OpenDocumentById(int64_t id);
  void UpdateNavigation(const QString& address);
  void SwitchTab();
  void CloseDocumentTab(int tabIndex);
  void ChangeDocumentTab();
  void Navigate(TUlvekSVGButton* sender);
  void BuildDocumentMenu();
  void RunDocumentCommand(int tag);
  void BuildContentsMenu();
  void BuildHistoryMenu();
  void GoToAnchor(TMenuItem* item);
  void ExportDocument();
  void FindInDocument();
  void SearchInDocument();
  // The keys of the search box, of a document and of the window; true when taken.
  bool SearchKeys(int key);
  bool DocumentKeys(int key, Qt::KeyboardModifiers modifiers);
  bool HandleKeys(int key, Qt::KeyboardModifiers modifiers, bool fromDocument);

  // --- state ---
  int WindowTab() const;
  void SetWindowTab(int index);
  const TWebPages& Pages() const { return pages_; }
  // The page of the active document tab; none when no document is open.
  TLegitWebbrowser* ActivePage() const;
  int ActivePageIndex() const;
  QString StatusText(int panel) const;
  QString TypeFilter() const;
  QString PartFilter() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildComponents();
  TUlvekSVGButton* ReaderButton(const char* name, int leftMargin);
  TUlvekEdit* FilterEdit(const char* name, LoadData list, const char* defaults, int top);
  void ActivateLinkedDocument(const QString& id, bool& handled);
  void DocumentChanged(const QString& address);
  void ActivatePage(int page);
  void StepDocumentTab(bool next);
  void CloseActiveDocument();
  void SetDocumentStatus(const QString& html);
  QString Translation(const char* key, const char* column = "t") const;

  std::shared_ptr<ILegislationRows> rows_;
  TWebPages pages_;
  QString foundWord_;
  bool switching_ = false;
  bool activated_ = false;
};

// Registers the window as the list of the legislation table.
void ConnectLegislationWindow();

}  // namespace ulvek
