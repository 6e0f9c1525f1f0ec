/*
 * Runs the legislation window: a filtered list on its first tab and a reader with one tab per open
 * document on its second. Both share one frame, and switching tabs shows one set of controls and
 * hides the other. Opening a row moves to the reader, finds or adds the page and brings it to the
 * front; from then on the active document tab decides which page the buttons, menus, search and
 * export work on. Pages report their own navigation through callbacks, which update captions and
 * buttons. Key presses are caught on the application object, before the focused control gets them.
 */
#include "browser/LegislativaForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWebEnginePage>

#include "browser/LegitWebbrowser.h"
#include "browser/WebBrowser.h"
#include "controls/AlignLayout.h"
#include "controls/AppImages.h"
#include "controls/Colors.h"
#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/Themes.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "controls/HtmlLabel.h"
#include "controls/WindowUtils.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/TextContext.h"
#include "modules/legislation/LegislationList.h"
#include "modules/legislation/forms/FileExportForm.h"
#include "server/DataKeys.h"
#include "server/PreviewExport.h"
#include "shell/ModuleWindows.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

constexpr int kReaderButtonWidth = 60;
constexpr int kFilterEditWidth = 395;
// the window's tabs when the translator has no row for them
constexpr const char* kLegislationTabs = R"(["Seznam","Dokumenty"])";
constexpr const char* kLegislationCommands =
    R"(["Vybrat vše","Kopírovat","-","Tisk","Náhled tisku","Vzhled stránky","Export do PDF","-","Zavřít dokument","-","Zpět na seznam"])";
// Runs in step with the captions above, with an empty text at each separator: the fourth caption,
// "Tisk", pairs with the fourth entry, "P". A change to one list needs the same change in the
// other.
constexpr const char* kLegislationShortcuts = R"(["A","C","","P","","","E","","F4","","1"])";

// The fallback is used when there are no columns, when the key is not among them, and when the
// column's caption is empty.
QString LegislationColumnCaption(TBasicData* data, const char* key, const QString& fallback) {
  if (!data || !data->Columns) return fallback;
  const int i = IndexOfColumn(*data->Columns, key);
  if (i < 0) return fallback;
  const QString caption = QString::fromStdString((*data->Columns)[static_cast<size_t>(i)].Caption);
  return caption.isEmpty() ? fallback : caption;
}

// The walk starts at the child itself, so a widget counts as inside itself. It follows parents to
// the top, which finds controls nested at any depth in the reader.
bool IsInside(const QObject* child, const QWidget* ancestor) {
  for (const QObject* o = child; o; o = o->parent())
    if (o == ancestor) return true;
  return false;
}

}  // namespace

TvtLegislativaForm::TvtLegislativaForm(QWidget* owner, TBasicData* data, uint32_t editFlags,
                                       std::shared_ptr<ILegislationRows> rows)
    : TvtEditForm(owner, nullptr, editFlags, kViewFlags, nullptr, data), rows_(std::move(rows)) {
  setObjectName(QStringLiteral("vtLegislativaForm"));
  HelpContext = 1000;
  // The controls must exist before the two steps below: the event filter compares against them,
  // and the first filtering reads both filter edits.
  BuildComponents();
  // the window's keys come first, as the list's and the reader's own handlers see them
  qApp->installEventFilter(this);
  ApplyFiltersOnLoad();
}

TvtLegislativaForm::~TvtLegislativaForm() {
  // The event filter goes first, so no key press reaches a window that is being taken apart. The
  // pages are dropped next, while the tabs and the reader panel they were opened on still exist;
  // the base class deletes those child widgets later.
  qApp->removeEventFilter(this);
  pages_.clear();
  AllControls().RemoveControls({edt_typ, edt_part});
}

// Gives an empty string when there is no translator, no matching row or a failed read. Callers
// test for that and put in their built-in Czech text, so a broken translator table does not stop
// the window from opening.
QString TvtLegislativaForm::Translation(const char* key, const char* column) const {
  TAllData* all = GetAllData();
  TBasicData* translator = all ? all->GetObject(ldTranslator) : nullptr;
  if (!translator) return {};
  try {
    auto rows = translator->Select({"n"}, "", 0, {column}, {key});
    return rows && rows->HasRows() ? QString::fromUtf8(rows->GetU(1, column)) : QString();
  } catch (const std::exception&) {
    LogDroppedException("reading a translator row of the legislation list");
    return {};
  }
}

TUlvekSVGButton* TvtLegislativaForm::ReaderButton(const char* name, int leftMargin) {
  TUlvekSVGButton* b = TStaticControlAction::CreateSVGButton(QString::fromLatin1(name), pnl_reader, this);
  b->resize(kReaderButtonWidth, b->height());
  b->move(100000, 0);
  SetAlign(b, TAlign::alLeft);
  SetAlignMargins(b, QMargins(leftMargin, 6, 0, 6));
  // the caption sits under the picture
  b->ImageMargins = QMargins(18, 14, 18, 0);
  const QString n = QString::fromLatin1(name);
  // The picture's name is the part after the first underscore: "btn_back" gives "back". A name
  // without an underscore is used whole, because indexOf() then returns -1 and the cut starts at
  // 0.
  b->SetImageName(n.mid(n.indexOf(QLatin1Char('_')) + 1));
  b->SetSVGImageList(&ToolList());
  b->Layout = TButtonLayout::blGlyphTop;
  b->ColorHotTrack = LightenColor(b->ColorBackground, 3);
  b->show();
  return b;
}

TUlvekEdit* TvtLegislativaForm::FilterEdit(const char* name, LoadData list, const char* defaults, int top) {
  auto* edit = new TUlvekEdit(pnl_filter);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetLabelPosition(TLabelPosition::lpAbove);
  edit->setGeometry(16, top, kFilterEditWidth, edit->sizeHint().height());
  TControlData* data = AllControls().GetObject(edit);
  data->SetPickAction(static_cast<uint8_t>(list), 0, 0, 0);
  data->SetFieldName(QStringLiteral("t"));
  // The chosen values live in DataText of the edit's registry entry; the text in the edit is only
  // their readable form.
  data->DataText = defaults;
  TStaticActions::SetupEdit(edit, TEditControlType::AEButton, -1);
  // The edit and the list are captured by value, because the change handler keeps a copy of this
  // lambda after the method has returned.
  auto show = [edit, list] {
    const TControlData* d = AllControls().GetObject(edit);
    edit->setText(FormatDataValue(d->DataText, "t", list, {}, DesktopTextContext()));
  };
  // The defaults are shown before the change handler is attached. That handler runs ApplyFilters,
  // which reads both filter edits, and the second does not exist yet while the first is being
  // built.
  show();
  // a pick or a cleared edit narrows the list again
  data->OnValueChange() = [this, show](QObject*) {
    show();
    ApplyFilters();
  };
  edit->show();
  return edit;
}

// Makes the controls of both tabs at once; the SwitchTab call at the end hides those that do not
// belong to the starting tab. The list's own edt_search, btn_export and gb_vt are not made here
// but must already exist, since sizes, captions and pictures are copied from the first two.
void TvtLegislativaForm::BuildComponents() {
  // 3. the window's tabs
  QString tabs = Translation("popup_leg", "t2");
  if (tabs.trimmed().isEmpty()) tabs = QString::fromUtf8(kLegislationTabs);
  AddTabSet({tabs.toStdString()}, [this] { SwitchTab(); }, nullptr);

  // 1. the top panel with the filters and the reader's buttons
  pnl_top = MakeAligned<TUlvekPanel>(this, "pnl_top", TAlign::alTop, 90);
  pnl_top->SetAutoHideTabs(true);
  pnl_filter = pnl_top->GetPanel(pnl_top->AddPanel());
  pnl_filter->setObjectName(QStringLiteral("pnl_filter"));
  SetAlign(pnl_filter, TAlign::alClient);
  pnl_reader = pnl_top->GetPanel(pnl_top->AddPanel());
  pnl_reader->setObjectName(QStringLiteral("pnl_reader"));
  SetAlign(pnl_reader, TAlign::alClient);

  // 6. the filter edits, labelled as the list's columns
  edt_typ = FilterEdit("edt_typ", ldLegislativaTyp, DefaultLegislationTypes, 20);
  edt_part = FilterEdit("edt_part", ldLegislativaPart, DefaultLegislationParts, 58);
  // taller edits than the panel was drawn for still fit in it
  const int strips = pnl_top->height() - pnl_filter->height();
  // Six pixels stay free below the lower edit. With no strips and a panel of 90, an edit 22 high
  // needs 58 + 22 + 6 = 86 and the panel keeps its height, while one 30 high needs 94 and
  // stretches it. A negative strip height counts as 0.
  pnl_top->resize(pnl_top->width(), std::max(pnl_top->height(), edt_part->y() + edt_part->height() + 6 + std::max(strips, 0)));

  // 2. the document search box in the place of the list's search box
  edt_docsearch = MakeAligned<TUlvekEdit>(PanelTop, "edt_docsearch", TAlign::alRight, edt_search->width());
  SetAlignMargins(edt_docsearch, QMargins(4, 6, 8, 6));
  TStaticActions::SetupEdit(edt_docsearch, TEditControlType::AESearchView, -1);
  edt_docsearch->setToolTip(edt_search->toolTip());
  edt_docsearch->hide();
  // Each change of the text starts a search, including a clear() made by the program, so code that
  // empties the box must block its signals first.
  connect(edt_docsearch, &QLineEdit::textChanged, this, [this] { SearchInDocument(); });
  edt_docsearch->OnRightButtonClick = [this](TButtonedEdit2*) { SearchInDocument(); };

  // 4. the document menu and the history and contents menu
  DocumentMenu = new QMenu(this);
  DocumentMenu->setObjectName(QStringLiteral("DocumentMenu"));
  connect(DocumentMenu, &QMenu::aboutToShow, this, [this] { BuildDocumentMenu(); });
  HistoryMenu = new TUlvekMenuPopup(this);
  HistoryMenu->setObjectName(QStringLiteral("HistoryMenu"));

  // 5. the reader's buttons
  btn_back = ReaderButton("btn_back", 16);
  btn_forward = ReaderButton("btn_forward", 12);
  btn_refresh = ReaderButton("btn_refresh", 12);
  btn_history = ReaderButton("btn_history", 12);
  btn_content = ReaderButton("btn_content", 12);
  // Replaces the picture name "content" that ReaderButton derived from the button's name.
  btn_content->SetImageName(QStringLiteral("documentdark"));
  for (TUlvekSVGButton* b : {btn_back, btn_forward, btn_refresh})
    b->OnClick = [this, b] { Navigate(b); };
  // one press both acts and opens the menu, built after the act
  btn_content->DropDownButton = true;
  btn_content->DropDownPopup = HistoryMenu;
  btn_content->OnClick = [this] {
    if (TLegitWebbrowser* page = ActivePage()) page->GoTo(QStringLiteral("top"));
  };
  btn_content->OnDropDown = [this] { BuildContentsMenu(); };
  btn_history->DropDownButton = true;
  btn_history->DropDownPopup = HistoryMenu;
  btn_history->OnClick = [this] { Navigate(btn_history); };
  // Both drop-down buttons open the same HistoryMenu, so each must refill it on opening; otherwise
  // the entries left by the other one would appear.
  btn_history->OnDropDown = [this] { BuildHistoryMenu(); };
  btn_docexport = TStaticControlAction::CreateSVGButton(QStringLiteral("btn_docexport"), LabelPanel2, this);
  btn_docexport->resize(btn_export->size());
  btn_docexport->move(100000, 0);
  SetAlign(btn_docexport, TAlign::alLeft);
  SetAlignMargins(btn_docexport, QMargins(4, 8, 4, 8));
  btn_docexport->SetImageName(btn_export->ImageName());
  btn_docexport->OnClick = [this] { ExportDocument(); };

  // 7. the separator, the document tabs and the reader's panel
  Separator = MakeAligned<QWidget>(this, "Separator", TAlign::alTop, 1);
  Separator->setAutoFillBackground(true);
  QPalette line = Separator->palette();
  line.setColor(QPalette::Window, ToQColor(ActiveTheme().ButtonEditBorder));
  Separator->setPalette(line);
  DocumentTabs = MakeAligned<TUlvekTabSet>(this, "DocumentTabs", TAlign::alTop, 30);
  DocumentTabs->EnableDrag = true;
  DocumentTabs->ShowCloseButton = true;
  ApplyThemeToControls(ActiveTheme(), {DocumentTabs}, {0});
  DocumentTabs->OnTabClose = [this](int index, bool& allow) {
    allow = true;
    CloseDocumentTab(index);
  };
  DocumentTabs->OnChange = [this] { ChangeDocumentTab(); };
  ReaderPanel = MakeAligned<QWidget>(this, "ReaderPanel", TAlign::alClient);
  StackTopControlsEx({TabSet(), pnl_top, PanelTop, Separator, DocumentTabs}, {});

  if (TAllData* all = GetAllData())
    TranslateComponents(this, all->GetObject(ldTranslator),
                        {btn_back, btn_forward, btn_refresh, btn_content, edt_typ, edt_part});
  // Set after TranslateComponents, which also handles these two edits, so that the caption of the
  // matching list column has the last word.
  edt_typ->LabelCaption()->setText(LegislationColumnCaption(FData, "typ", QStringLiteral("Typ")));
  edt_part->LabelCaption()->setText(LegislationColumnCaption(FData, "part", QStringLiteral("Oblast")));
  const QString history = Translation("btn_history", "t2");
  btn_history->SetCaption(history.isEmpty() ? QStringLiteral("Historie") : history);
  btn_history->setToolTip(btn_history->Caption());
  btn_docexport->SetCaption(btn_export->Caption());
  foundWord_ = Translation("found");
  if (foundWord_.isEmpty()) foundWord_ = QStringLiteral("Nalezeno");

  // a double click or Enter on a row opens its document
  disconnect(vt, &QAbstractItemView::doubleClicked, this, nullptr);
  // The form's earlier connections to this signal have just been dropped, so one double click does
  // not start two actions. The clicked row is focused first, because OpenDocument works on the
  // focused node and takes no row.
  connect(vt, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!wrap_) return;
    wrap_->Tree()->FocusedNode = wrap_->NodeOfRow(index.row());
    OpenDocument();
  });
  // a refreshed list is narrowed again
  auto refreshed = OnRefreshed;
  // The earlier handler was copied before this assignment and runs first. Calling OnRefreshed
  // itself in here would make the handler call itself without end.
  OnRefreshed = [this, refreshed] {
    if (refreshed) refreshed();
    ApplyFilters();
  };

  // 8. the style of the documents, fetched ahead of the first one
  (void)DownloadDocument(QStringLiteral("c2"), false);

  // 9.
  SwitchTab();
}

// --- the list ---------------------------------------------------------------

void TvtLegislativaForm::ApplyFiltersOnLoad() {
  btn_filter2->OnClick = [this] { FindInDocument(); };
  ApplyFilters();
  if (logicalDpiX() != 96) edt_part->SetLabelSpacing(1);
}

// The filters compare the stored values, not the text in the edits, which is formatted for display
// and may read differently.
QString TvtLegislativaForm::TypeFilter() const {
  return QString::fromStdString(AllControls().GetObject(edt_typ)->DataText);
}

QString TvtLegislativaForm::PartFilter() const {
  return QString::fromStdString(AllControls().GetObject(edt_part)->DataText);
}

// Narrows the list without loading it again: reads the filter columns of the rows, works out which
// rows fail the two filters and hides those. If the read fails, the method leaves before touching
// the rows, so the list keeps its last state.
void TvtLegislativaForm::ApplyFilters() {
  if (!wrap_ || !FData) return;
  std::vector<TLegislationFilterRow> rows;
  try {
    rows = ReadLegislationFilterRows(*FData);
  } catch (const std::exception&) {
    LogDroppedException("reading the filter values of the legislation list");
    return;
  }
  std::vector<int64_t> all;
  all.reserve(rows.size());
  for (const TLegislationFilterRow& r : rows) all.push_back(r.Id);
  const std::vector<int64_t> hidden =
      HiddenLegislationRows(rows, TypeFilter().toStdString(), PartFilter().toStdString());
  // Painting is off between the two calls, so the moment when every row is shown does not flash on
  // the screen.
  setUpdatesEnabled(false);
  // Hiding only adds to what is hidden, so rows dropped by the previous filter values must come
  // back first. If row 2 was hidden before and only row 3 should be now, then without this call
  // both would be missing.
  wrap_->ShowIDs(all);
  wrap_->HideIDs(hidden);
  setUpdatesEnabled(true);
  // Comes after the hiding, because the visible count reported here must be that of the narrowed
  // list.
  OnSearchResult(wrap_->VisibleCount(), wrap_->RowCount, -1, wrap_->CheckedCount());
}

void TvtLegislativaForm::showEvent(QShowEvent* e) {
  TvtEditForm::showEvent(e);
  // Only the first show starts the activation; a window that is hidden and shown again does not
  // refresh its list a second time.
  if (activated_) return;
  activated_ = true;
  // after the list's own first activation, which is queued the same way
  QTimer::singleShot(0, this, [self = QPointer<TvtLegislativaForm>(this)] {
    if (self) self->FirstActivate();
  });
}

void TvtLegislativaForm::FirstActivate() {
  if (wrap_) wrap_->ScheduleRefresh(true);
  // The call was queued, so a document may have been opened in the meantime; the focus then stays
  // in the reader.
  if (WindowTab() == 0) edt_search->setFocus();
}

void TvtLegislativaForm::OpenDocument() {
  if (!wrap_) return;
  const int node = wrap_->Tree()->FocusedNode;
  if (node < 0) return;
  OpenDocumentById(wrap_->NodeID(node));
}

// Used for any document, open or not. An id of 0 or less is ignored before the window changes
// tabs, so a row without a valid id leaves the list in front.
void TvtLegislativaForm::OpenDocumentById(int64_t id) {
  if (id <= 0) return;
  SetWindowTab(1);
  const size_t before = pages_.size();
  TUlvekTab* tab = OpenPage(pages_, DocumentTabs, ReaderPanel, DocumentMenu, id, MessageTarget(), rows_);
  if (!tab) return;
  // OpenPage can return the tab of a page that is already open, and only a longer pages_ shows
  // that a browser was added. The callbacks are set just for that one, which is expected at the
  // end of the vector.
  if (pages_.size() > before) {
    TLegitWebbrowser* page = pages_.back().Browser.get();
    page->OnBeforeOpen = [this](const QString& target, bool& handled) { ActivateLinkedDocument(target, handled); };
    page->OnNavigated = [this](const QString& address) { DocumentChanged(address); };
  }
  ActivatePage(PageOfTab(pages_, tab->Index()));
}

// --- the reader -------------------------------------------------------------

int TvtLegislativaForm::WindowTab() const { return TabSet() ? TabSet()->ActiveTabIndex() : 0; }

void TvtLegislativaForm::SetWindowTab(int index) {
  // Asking for the tab that is already in front does nothing, so opening a second document from
  // the reader does not go through the switch again.
  if (!TabSet() || index == WindowTab()) return;
  TabSet()->SetActiveTabIndex(index);
}

int TvtLegislativaForm::ActivePageIndex() const {
  // Document tabs can be dragged, so a tab's position is not an index into pages_ and must be
  // translated by PageOfTab. Callers take a negative result as no active document.
  return DocumentTabs ? PageOfTab(pages_, DocumentTabs->ActiveTabIndex()) : -1;
}

TLegitWebbrowser* TvtLegislativaForm::ActivePage() const {
  const int k = ActivePageIndex();
  return k < 0 ? nullptr : pages_[static_cast<size_t>(k)].Browser.get();
}

// Brings one page to the front. Every other view is hidden first, as they all share the reader
// panel, and an index outside pages_ is ignored.
void TvtLegislativaForm::ActivatePage(int page) {
  if (page < 0 || page >= static_cast<int>(pages_.size())) return;
  // Selecting the tab below can raise the tab set's change event, which would call ActivatePage
  // again. ChangeDocumentTab and UpdateNavigation both look at this flag and leave the switching
  // alone while it is set.
  switching_ = true;
  for (size_t k = 0; k < pages_.size(); ++k)
    if (static_cast<int>(k) != page && pages_[k].Browser) pages_[k].Browser->Browser()->hide();
  const TWebPage& p = pages_[static_cast<size_t>(page)];
  if (p.Tab) DocumentTabs->SelectTab(p.Tab->Index());
  p.Browser->Browser()->show();
  p.Browser->PostStatusCaption();
  switching_ = false;
  // Runs after the flag is cleared; the tab is selected by then, so UpdateNavigation finds this
  // page active and does not activate it a second time.
  UpdateNavigation(p.Browser->Info().url);
}

// Decides whether a followed link should lead to a tab that is already open. If the target is not
// a number, or its document is not open in another tab, handled stays as it was and the page deals
// with the link itself.
void TvtLegislativaForm::ActivateLinkedDocument(const QString& id, bool& handled) {
  bool ok = false;
  const int64_t documentId = id.toLongLong(&ok);
  if (!ok) return;
  for (size_t k = 0; k < pages_.size(); ++k)
    if (pages_[k].Browser && pages_[k].Browser->DocumentId() == documentId &&
        static_cast<int>(k) != ActivePageIndex()) {
      handled = true;
      // after the page's own event has ended
      QMetaObject::invokeMethod(this, [this, k] { ActivatePage(static_cast<int>(k)); }, Qt::QueuedConnection);
      return;
    }
}

void TvtLegislativaForm::DocumentChanged(const QString& address) {
  // The address picks the page, which need not be the active one, so the caption that changes is
  // that of the tab whose document moved.
  const int k = PageOfURL(pages_, address);
  if (k >= 0 && k < static_cast<int>(pages_.size()) && pages_[static_cast<size_t>(k)].Tab)
    RefreshPageCaption(pages_, pages_[static_cast<size_t>(k)].Tab->Index());
  UpdateNavigation(address);
}

void TvtLegislativaForm::UpdateNavigation(const QString& address) {
  const int k = PageOfURL(pages_, address);
  // A page in the background that reports a new address is brought to the front, except while
  // ActivatePage is in the middle of its own switch.
  if (k >= 0 && k != ActivePageIndex() && !switching_) ActivatePage(k);
  TLegitWebbrowser* page = ActivePage();
  // State 1 enables both buttons, 2 only back and 0 only forward. The value 3 stands in when no
  // document is open and enables neither.
  const int state = page ? page->HistoryState() : 3;
  btn_back->setEnabled(state == 1 || state == 2);
  btn_forward->setEnabled(state == 0 || state == 1);
}

void TvtLegislativaForm::SwitchTab() {
  const bool reader = WindowTab() == 1;
  {
    // Clearing the box would emit textChanged and start a search in the active document; the
    // blocker holds that back until the end of this block.
    const QSignalBlocker quiet(edt_docsearch);
    edt_docsearch->clear();
  }
  // The two loops are opposites: what the first shows, the second hides. A control that belongs to
  // one tab only has to be added to the matching list, or it stays visible on both.
  for (QWidget* w : {static_cast<QWidget*>(edt_docsearch), ReaderPanel, static_cast<QWidget*>(DocumentTabs),
                     static_cast<QWidget*>(btn_docexport), Separator, static_cast<QWidget*>(pnl_reader)})
    w->setVisible(reader);
  for (QWidget* w : {static_cast<QWidget*>(edt_search), static_cast<QWidget*>(gb_vt),
                     static_cast<QWidget*>(btn_export), static_cast<QWidget*>(pnl_filter)})
    w->setVisible(!reader);
  for (int i = 0; i < 4; ++i) SetStatusPanel(i, {});
  // The form is laid out before the panels inside it, since their sizes depend on its result.
  Realign(this);
  Realign(pnl_top);
  Realign(PanelTop);
  Realign(LabelPanel2);
  // During construction the window is not on screen and isVisible() is false, so no focus is
  // requested then.
  if (reader && edt_docsearch->isVisible()) edt_docsearch->setFocus();
}

void TvtLegislativaForm::CloseDocumentTab(int tabIndex) {
  ClosePage(pages_, tabIndex);
  // An empty reader is not left in front: closing the last document returns to the list.
  if (pages_.empty()) SetWindowTab(0);
}

void TvtLegislativaForm::ChangeDocumentTab() {
  if (switching_) return;
  const int k = ActivePageIndex();
  if (k >= 0) ActivatePage(k);
}

void TvtLegislativaForm::CloseActiveDocument() {
  if (pages_.empty()) return;
  // Closing goes through the tab set, so the keyboard and the menu take the same way as the tab's
  // own close button, whose handler drops the page.
  DocumentTabs->CloseTab(DocumentTabs->ActiveTabIndex());
}

void TvtLegislativaForm::StepDocumentTab(bool next) { DocumentTabs->StepTab(next); }

void TvtLegislativaForm::Navigate(TUlvekSVGButton* sender) {
  TLegitWebbrowser* page = ActivePage();
  if (!page) return;
  if (sender == btn_refresh) page->Refresh();
  else if (sender == btn_forward) page->HistoryStep(true);
  else if (sender == btn_back || sender == btn_history) page->HistoryStep(false);
  UpdateNavigation(page->Info().url);
}

void TvtLegislativaForm::BuildDocumentMenu() {
  DocumentMenu->clear();
  std::string captions = Translation("popup_leg", "v").toStdString();
  std::string shortcuts = Translation("popup_leg", "s").toStdString();
  // Captions and shortcuts are replaced together because they are matched by position; translated
  // captions with built-in shortcuts could pair wrongly.
  if (captions.empty()) {
    captions = kLegislationCommands;
    shortcuts = kLegislationShortcuts;
  }
  QStringList titles;
  // The titles follow the order of pages_, so a document's tag in the menu can later be used as
  // its index there. A page without a tab is listed by its lid.
  for (const TWebPage& p : pages_) titles << (p.Tab ? p.Tab->Caption() : p.Browser->Info().lid);
  bool documents = false;
  for (const TDocumentMenuItem& item : DocumentMenuItems(captions, shortcuts, titles, ActivePageIndex())) {
    if (item.Caption == QLatin1String("-")) {
      DocumentMenu->addSeparator();
      continue;
    }
    // Tags below DocumentCommandTag stand for open documents, the others for commands. The flag
    // puts one separator before the first document and none between the rest.
    if (item.Tag < DocumentCommandTag && !documents) {
      DocumentMenu->addSeparator();
      documents = true;
    }
    QAction* action = DocumentMenu->addAction(item.Caption);
    action->setShortcut(item.Shortcut);
    action->setData(item.Tag);
    action->setCheckable(item.Checkable);
    action->setChecked(item.Checked);
    const int tag = item.Tag;
    connect(action, &QAction::triggered, this, [this, tag] { RunDocumentCommand(tag); });
  }
}

void TvtLegislativaForm::RunDocumentCommand(int tag) {
  TLegitWebbrowser* page = ActivePage();
  // Without an open document the view is null, and the commands that need one do nothing; going
  // back to the list still works.
  QWebEngineView* view = page ? page->Browser() : nullptr;
  switch (tag) {
    case dcSelectAll:
      if (view) view->page()->triggerAction(QWebEnginePage::SelectAll);
      return;
    case dcCopy:
      if (view) view->page()->triggerAction(QWebEnginePage::Copy);
      return;
    case dcPrint:
    case dcPrintPreview:
    case dcPageSetup: {
      if (!view) return;
      QPrinter printer;
      if (tag == dcPageSetup) {
        QPageSetupDialog(&printer, this).exec();
        return;
      }
      auto print = [view](QPrinter* target) {
        bool done = false;
        view->print(target);
        QObject::connect(view, &QWebEngineView::printFinished, view, [&done](bool) { done = true; },
                         Qt::SingleShotConnection);
        WaitMs(60000, [&done] { return done; });
      };
      if (tag == dcPrint) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted) print(&printer);
      } else {
        QPrintPreviewDialog preview(&printer, this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, print);
        preview.exec();
      }
      return;
    }
    case dcExport: ExportDocument(); return;
    case dcClose: CloseActiveDocument(); return;
    case dcBackToList: SetWindowTab(0); return;
    default:
      // Any other tag is the index of an open document. The range test drops tags that match no
      // page.
      if (tag >= 0 && tag < static_cast<int>(pages_.size())) ActivatePage(tag);
      return;
  }
}

void TvtLegislativaForm::BuildContentsMenu() {
  TMenuItem* root = HistoryMenu->Items();
  root->Clear();
  TLegitWebbrowser* page = ActivePage();
  if (!page) return;
  auto add = [this](TMenuItem* parent, const TWebMenuItem& entry) {
    TMenuItem* item = parent->Add(entry.Text, [this](TMenuItem* i) { GoToAnchor(i); });
    item->Tag = entry.MenuID;
    item->setProperty("anchor", entry.Href);
    return item;
  };
  for (const TWebMenuItem& entry : page->Menu())
    if (entry.TopLevel) add(root, entry);
  // Sub-items are attached in a second pass, so their order relative to the top items does not
  // matter. With top items 1 and 2, a sub-item with MenuID 2 goes under the second. One with a
  // negative MenuID or without a matching top item is left out.
  for (const TWebMenuItem& entry : page->Menu()) {
    if (entry.TopLevel) continue;
    for (int i = 0; i < root->Count(); ++i)
      if (root->Item(i)->Tag == entry.MenuID && entry.MenuID >= 0) {
        add(root->Item(i), entry);
        break;
      }
  }
  // an item with sub-items opens them
  for (int i = 0; i < root->Count(); ++i)
    if (root->Item(i)->Count() > 0) root->Item(i)->setProperty("anchor", QString());
}

void TvtLegislativaForm::BuildHistoryMenu() {
  TMenuItem* root = HistoryMenu->Items();
  root->Clear();
  TLegitWebbrowser* page = ActivePage();
  if (!page) return;
  QStringList titles;
  page->HistoryTitles(titles);
  const TBrowseHistory& history = page->History();
  int shown = 0;
  for (int k = 0; k < history.Entries.size(); ++k) {
    const QString& entry = history.Entries[k];
    // Entries that were not found get no menu item and no place in titles, so titles has its own
    // counter. For the entries A, not found, B, the last has k = 2 but takes titles[1].
    if (entry == QLatin1String(NotFoundEntry)) continue;
    const QString title = shown < titles.size() ? titles[shown] : entry;
    ++shown;
    TMenuItem* item = root->Add(title, [this](TMenuItem* i) { GoToAnchor(i); });
    item->setProperty("anchor", QStringLiteral("history-") + entry);
    // The mark compares k, the place in the full history, because Current counts the skipped
    // entries too.
    item->Checked = k == history.Current;
  }
}

// Serves both the contents and the history menu; history items carry "history-" before their
// entry. A checked item is the one already shown, and an empty anchor marks a contents item that
// only opens its sub-items. Neither leads anywhere.
void TvtLegislativaForm::GoToAnchor(TMenuItem* item) {
  if (!item || item->Checked) return;
  const QString anchor = item->property("anchor").toString();
  TLegitWebbrowser* page = ActivePage();
  if (!page || anchor.isEmpty()) return;
  page->GoTo(anchor);
  UpdateNavigation(page->Info().url);
}

void TvtLegislativaForm::ExportDocument() {
  TLegitWebbrowser* page = ActivePage();
  if (!page) return;
  PostProgress({}, 0, 1, 100, MessageTarget(), WM_REPORT_PROGRESS, 0);
  const tState* state = GetState();
  const QString folder =
      IncludeTrailingDelimiter(state ? QString::fromStdString(state->GetReportPath()) : QString()) + "legislativa";
  const int k = ActivePageIndex();
  // The index needs no test here: ActivePage() returned a page, which it does only when the index
  // is not negative.
  const QString title = pages_[static_cast<size_t>(k)].Tab ? pages_[static_cast<size_t>(k)].Tab->Caption()
                                                           : page->Info().lid;
  TFileExportForm dialog(this, 1, btn_docexport->Caption(), title, folder);
  if (!dialog.Execute()) return;
  const QString path = dialog.FullPath();
  try {
    QString html;
    page->GetHTML(html);
    TLegislationImages images;
    page->CollectImages(images);
    QByteArray result;
    LegislationHtmlToPdf(this, html, images, result, false, path, MessageTarget());
  } catch (EUlvekException& e) {
    // The program's own errors are shown as they are, while other exceptions are wrapped below
    // together with the path. Both branches return, so a failed export is neither remembered nor
    // opened.
    e.Log();
    e.Show();
    return;
  } catch (const std::exception& e) {
    EUlvekException error({path, QString::fromUtf8(e.what())}, Err_File_used, GetAllData(), this);
    error.Log();
    error.Show();
    return;
  }
  RememberWrittenFile(path);
  if (dialog.OpenAfterExport()) ExecuteFileOrSay(path, GetAllData(), this);
}

void TvtLegislativaForm::FindInDocument() {
  if (!ActivePage()) return;
  edt_docsearch->setFocus();
  edt_docsearch->selectAll();
}

void TvtLegislativaForm::SetDocumentStatus(const QString& html) {
  TUlvekStatusBar* bar = StatusBar();
  TLabelPanel* p = bar ? bar->GetPanel(0) : nullptr;
  if (!p) return;
  // The caption holds the text without its bold tags, for a panel that has no HTML label; where
  // there is one, it gets the full markup. StatusText reads them back in the same preference, the
  // HTML text first. Working on a copy keeps html unchanged for the label.
  p->SetCaption(QString(html).remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>")));
  if (p->HTML()) p->HTML()->SetText(html);
  p->update();
}

QString TvtLegislativaForm::StatusText(int panel) const {
  TUlvekStatusBar* bar = StatusBar();
  TLabelPanel* p = bar ? bar->GetPanel(panel) : nullptr;
  if (!p) return {};
  return p->HTML() && !p->HTML()->Text().isEmpty() ? p->HTML()->Text() : p->Caption();
}

void TvtLegislativaForm::SearchInDocument() {
  TLegitWebbrowser* page = ActivePage();
  if (!page) {
    // Without a document there is nothing to search, so the typed text is removed. The blocker
    // keeps this clear() from calling the method again through textChanged.
    const QSignalBlocker quiet(edt_docsearch);
    edt_docsearch->clear();
    return;
  }
  const QString text = edt_docsearch->text();
  int current = 0, count = 0;
  // The search writes its results into current and count, and the status text is built from them,
  // so the status must come second.
  page->Browser()->FindAndHighlight(text, 0, current, count);
  SetDocumentStatus(LegislationSearchStatus(foundWord_, text, count, current, TWebBrowser::MaxMatches));
}

// --- keys -------------------------------------------------------------------

bool TvtLegislativaForm::SearchKeys(int key) {
  // F4 is reported as handled although nothing is done, which keeps it from the control that has
  // the focus.
  if (key == Qt::Key_F4) return true;
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F3) {
    SearchInDocument();
    return true;
  }
  return false;
}

bool TvtLegislativaForm::DocumentKeys(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_F && (modifiers & Qt::ControlModifier)) {
    FindInDocument();
    return true;
  }
  return SearchKeys(key);
}

bool TvtLegislativaForm::HandleKeys(int key, Qt::KeyboardModifiers modifiers, bool fromDocument) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
    const int count = TabSet() ? TabSet()->TabList()->Count() : 0;
    // Going back adds count - 1 instead of subtracting 1, so the remainder cannot be negative.
    // With two tabs, Backtab from tab 0 gives (0 + 1) % 2 = 1, and Tab from tab 1 gives (1 + 1) %
    // 2 = 0.
    if (count > 1) SetWindowTab((WindowTab() + (key == Qt::Key_Tab ? 1 : count - 1)) % count);
    return true;
  }
  if (WindowTab() == 1 || fromDocument) {
    // Escape closes the document only without Ctrl, and F4 only with it; plain F4 goes on to
    // SearchKeys.
    if ((key == Qt::Key_Escape && !ctrl) || (key == Qt::Key_F4 && ctrl)) {
      CloseActiveDocument();
      return true;
    }
    if (ctrl && key == Qt::Key_1) {
      SetWindowTab(0);
      return true;
    }
  }
  // This stands outside the reader's branch, so the arrows also step through the documents while
  // the list is in front, provided at least one is open.
  if (ctrl && (key == Qt::Key_Left || key == Qt::Key_Right) && !pages_.empty()) {
    StepDocumentTab(key == Qt::Key_Right);
    return true;
  }
  return false;
}

bool TvtLegislativaForm::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees the events of all its windows, so the window()
  // test limits it to this one. isWidgetType() comes first because the cast is valid only for
  // widgets.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* e = static_cast<QKeyEvent*>(event);
    const bool fromDocument = IsInside(watched, ReaderPanel);
    // The order sets the priority: the window's keys, then those of the document, the search box
    // and the list. Returning true ends the event, so neither the later tests nor the control see
    // that key.
    if (HandleKeys(e->key(), e->modifiers(), fromDocument)) return true;
    if (fromDocument && DocumentKeys(e->key(), e->modifiers())) return true;
    if (watched == edt_docsearch && SearchKeys(e->key())) return true;
    if (watched == vt && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == 0) {
      OpenDocument();
      return true;
    }
  }
  return TvtEditForm::eventFilter(watched, event);
}

// --- the program ------------------------------------------------------------

namespace {

// The legislation list as the ribbon and the home tile open it.
class TLegislationListWindow final : public IListWindow {
 public:
  explicit TLegislationListWindow(const TListWindowArgs& args) {
    TAllData* all = GetAllData();
    // A data set handed in by the caller wins over the shared legislation list. If neither exists,
    // no form is made and Ready() returns false; ShowModal() uses the form without a test, so
    // Ready() must be asked first.
    TBasicData* data = args.DataSet ? args.DataSet : (all ? all->GetObject(ldLegislativa) : nullptr);
    if (data) form_ = std::make_unique<TvtLegislativaForm>(args.Owner, data, static_cast<uint32_t>(args.Options));
  }
  bool Ready() const override { return form_ && form_->CreatedOk(); }
  int ShowModal() override { return form_->ShowModal(); }

 private:
  std::unique_ptr<TvtLegislativaForm> form_;
};

}  // namespace

void ConnectLegislationWindow() {
  // Only the factory is stored here; a window and its form are made anew on each call to it.
  ModuleWindows().RegisterList(ldLegislativa, [](const TListWindowArgs& args) -> std::unique_ptr<IListWindow> {
    return std::make_unique<TLegislationListWindow>(args);
  });
}

}  // namespace ulvek
