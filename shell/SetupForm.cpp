/*
 * Runs the settings screen: a column of tiles, a strip of tabs for the chosen tile, and below it
 * either a general page or one embedded table list that is reused from tab to tab. A tile click
 * goes through BuildTile, which fills the strip, to TabSetChange and OpenTable, which load the
 * content. Several of these steps process events while they work, so tileClicking_, tileBuilding_
 * and tabChanging_ keep them from running into each other. LeaveSetup saves the list's view and
 * the changes of a visible general page; the window handle's destructor does not call it.
 */
#include "shell/SetupForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QResizeEvent>
#include <QTextDocumentFragment>

#include "controls/AppImages.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/LabelPanel.h"
#include "controls/SvgEffects.h"
#include "controls/Themes.h"
#include "controls/UlvekDialog.h"
#include "controls/ButtonedEdit.h"
#include "controls/UlvekHTMLPanel.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "controls/UlvekTabSet.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "data/settings/State.h"
#include "data/settings/UserRights.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonDepth.h"
#include "data/text/TextUtils.h"
#include "platform/MainThread.h"
#include "platform/Seams.h"
#include "server/DataKeys.h"
#include "server/DataModule.h"
#include "server/ItemFiles.h"
#include "server/LanguageLists.h"
#include "server/RecordDocuments.h"
#include "server/ServerRequests.h"
#include "server/TableLookups.h"
#include "shell/GenericSetupForm.h"
#include "shell/MainForm.h"
#include "views/ChangeReactions.h"
#include "views/GridModel.h"
#include "views/TableViewLogic.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Sizes before scaling; they go through ScaleValue wherever they are used.
constexpr int kSetupMenuWidth = 190, kSetupTabHeight = 23;
// the history entry of a register file
constexpr int kHistoryFileAction = 166;

QString SetupFormQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Default captions of the tiles (the translator replaces them by component name).
QString DefaultTileCaption(const std::string& name) {
  static const std::map<std::string, const char*> captions = {
      {"mtr_system", "Systém"},        {"mtr_program", "Program"},          {"mtr_usetting", "Nastavení"},
      {"mtr_file", "Firmy a soubory"}, {"mtr_user", "Uživatelé"},           {"mtr_msds", "Bezpečnostní listy"},
      {"mtr_other", "Ostatní"},        {"mtr_history", "Historie změn"},    {"mtr_adr", "Přeprava"}};
  auto it = captions.find(name);
  return it != captions.end() ? QString::fromUtf8(it->second) : QString();
}

// Gives the store's object for a table and, with create, makes it on demand. The result is null
// without a data store, when the object is not there and create is false, or when CreateObject
// answers ldNone, so callers test it before use.
TBasicData* SetupTable(LoadData table, bool create) {
  TAllData* all = GetAllData();
  if (!all) return nullptr;
  if (TBasicData* ds = all->GetObject(table)) return ds;
  if (!create || all->CreateObject(table) == ldNone) return nullptr;
  return all->GetObject(table);
}

// The caption a tab is given: a translator text, or none for the table's title.
QString SetupTabCaption(const TSetupTab& tab) {
  if (!*tab.CaptionKey) return {};
  if (tab.CaptionIndex < 0) return TranslatorValue(tab.CaptionKey, tab.CaptionField);
  // With an index the translator's text is a JSON array: index 1 of ["A","B"] gives "B". Text that
  // does not parse, an array that is too short or an entry that is no string gives an empty
  // caption, and AddTableTab then falls back to the table's title.
  const json v = ParseJson<json>(TranslatorValue(tab.CaptionKey, tab.CaptionField).toStdString(), nullptr, false);
  if (v.is_array() && static_cast<int>(v.size()) > tab.CaptionIndex && v[tab.CaptionIndex].is_string())
    return SetupFormQ(v[tab.CaptionIndex].get<std::string>());
  return {};
}

QString TableTitleText(TBasicData* ds) {
  return ds && ds->Columns && !ds->Columns->empty() ? SetupFormQ(TableTitle(*ds->Columns)) : QString();
}

// The item list paired with the current register file, ldNone without one.
LoadData CurrentRegisterList() {
  const LoadData items = GetDataKeyContext().RegisterTable;
  // The two tables of a pair lie 50 apart in the enumeration, so register table 100 would give
  // list 150; a change to the numbering must keep that distance.
  return items == ldNone ? ldNone : static_cast<LoadData>(items + 50);
}

// A settings window handed to the screen manager: the window goes with it,
// unless its parent freed it first.
class TSetupWindowHandle final : public ISetupWindow {
 public:
  explicit TSetupWindowHandle(TSetupForm* form) : form_(form) {}
  ~TSetupWindowHandle() override {
    if (form_) {
      form_->HideSetup();
      form_->CloseEmbeddedList();
      delete form_.data();
    }
  }
  void ShowSetup(QWidget* host) override {
    if (form_) form_->ShowSetup(host);
  }
  void LeaveSetup() override {
    if (form_) form_->LeaveSetup();
  }
  void DropGeneralChanges() override {
    if (form_) form_->DropGeneralChanges();
  }
  bool Busy() const override { return form_ && form_->Busy(); }
  bool TakeRebuildRequest() override { return form_ && form_->TakeRebuildRequest(); }
  void Retranslate() override {
    if (form_) form_->Retranslate();
  }
  void CloseEmbeddedList() override {
    if (form_) form_->CloseEmbeddedList();
  }

 private:
  // Turns null by itself when the form is destroyed elsewhere, for example together with its host;
  // the methods above then do nothing or answer false.
  QPointer<TSetupForm> form_;
};

class TSetupWindowFactory final : public ISetupWindowFactory {
 public:
  std::unique_ptr<ISetupWindow> CreateSetupWindow(TMainForm* owner) override {
    return std::make_unique<TSetupWindowHandle>(new TSetupForm(owner));
  }
};

}  // namespace

// Answers as long as no transfer is connected to the seam. False means nothing was imported, so
// popup_exportfileClick asks for no rebuild.
bool IRegisterFileTransfer::TNull::Run(QWidget* owner, int64_t, int) {
  ShowMessageText(QStringLiteral("The export and import of a register file are not available in this build."), {},
                  {}, dkInformation, owner);
  return false;
}

void ConnectSetupWindow() { TSeam<ISetupWindowFactory>::Connect(std::make_shared<TSetupWindowFactory>()); }

// ---------------------------------------------------------------------------
// construction

TSetupForm::TSetupForm(TMainForm* owner) : QWidget(nullptr), main_(owner) {
  setObjectName(QStringLiteral("SetupForm"));
  setAttribute(Qt::WA_StyledBackground);
  BuildComponents();
  // Download progress reaches the window as messages through this target, which is also what
  // GetItemFile and TJSONData are given. Other messages are answered with 0.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) -> int64_t {
    return m.Msg == WM_DOWNLOAD_NOTIFICATION ? DownLoadThreadCallBack(m) : 0;
  });
  Retranslate();
  hide();
}

TSetupForm::~TSetupForm() {
  // Both steps need the child widgets, which QWidget's destructor frees only after this body:
  // closing the list may set the focus to the strip, and the registry looks for controls of this
  // form.
  CloseEmbeddedList();
  AllControls().RemoveFormControls(this);
}

TUlvekHTMLPanel* TSetupForm::Tile(const char* name) const {
  auto it = tiles_.find(name);
  return it != tiles_.end() ? it->second : nullptr;
}

void TSetupForm::BuildComponents() {
  const TUlvekColors theme = ActiveTheme();
  resize(1083, 726);
  PanelMenu = new QWidget(this);
  PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
  PanelMenu->setAttribute(Qt::WA_StyledBackground);
  PanelMenu->setMouseTracking(true);
  PanelMenu->installEventFilter(this);
  for (const TSetupTile& t : SetupTiles()) {
    auto* tile = new TUlvekHTMLPanel(PanelMenu);
    tile->setObjectName(QLatin1String(t.Name));
    tile->SetTyp(TLabelPanelTyp::lptHTML);
    const QString caption = DefaultTileCaption(t.Name);
    tile->SetCaption(t.Heading ? QStringLiteral("<b>") + caption + QStringLiteral("</b>") : caption);
    // The tile's number travels with the widget as a property; mtr_classClick reads it back to
    // know which tabs to build.
    tile->setProperty("Tag", t.Tag);
    if (!t.Heading) {
      tile->HotTrack = true;
      tile->SetDownButton(true);
      tile->SetSVGImages(&ToolList());
      tile->SetImageName(QLatin1String(t.Image));
      tile->OnClick = [this, tile] { mtr_classClick(tile); };
    } else {
      tile->HotTrack = false;
    }
    tile->SetDownColor(theme.Panel);
    tile->OnMouseMove = [this](QWidget*, Qt::KeyboardModifiers, int, int) { PanelMenuMouseMove(); };
    tiles_[t.Name] = tile;
  }
  TabSet = new TUlvekTabSet(this);
  TabSet->setObjectName(QStringLiteral("TabSet"));
  TabSet->DefaultTabWidth = 100;
  TabSet->LeftBorder = 12;
  TabSet->Margin = 6;
  // While BuildTile fills the strip, its change reports are ignored; otherwise content could be
  // loaded for tabs that are still being added. BuildTile calls TabSetChange itself when the strip
  // is complete.
  TabSet->OnChange = [this] {
    if (!tileBuilding_) TabSetChange();
  };
  TabSet->OnTabChanging = [this](int from, int to, bool& allow) { TabSetChanging(from, to, allow); };
  dropdownpopup = new QMenu(this);
  dropdownpopup->setObjectName(QStringLiteral("dropdownpopup"));
  TabSet->DropDownMenu = dropdownpopup;
  PanelContent = new QWidget(this);
  PanelContent->setObjectName(QStringLiteral("PanelContent"));
  PanelContent->setAttribute(Qt::WA_StyledBackground);
  Panel1 = new QWidget(PanelContent);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAttribute(Qt::WA_StyledBackground);

  importpopup = new QMenu(this);
  importpopup->setObjectName(QStringLiteral("importpopup"));
  popup_exportfile = importpopup->addAction(QStringLiteral("Export"));
  popup_exportfile->setObjectName(QStringLiteral("popup_exportfile"));
  popup_importfile = importpopup->addAction(QStringLiteral("Import"));
  popup_importfile->setObjectName(QStringLiteral("popup_importfile"));
  connect(popup_exportfile, &QAction::triggered, this, [this] { popup_exportfileClick(0); });
  connect(popup_importfile, &QAction::triggered, this, [this] { popup_exportfileClick(1); });
  HistoryPopup = new QMenu(this);
  HistoryPopup->setObjectName(QStringLiteral("HistoryPopup"));
  connect(HistoryPopup, &QMenu::aboutToShow, this, [this] { HistoryPopupPopup(); });

  const auto css = [](TColor c) { return ToQColor(c).name(); };
  setStyleSheet(QStringLiteral("#SetupForm, #PanelMenu, #Panel1 { background: %1; } #PanelContent { background: %2; }")
                    .arg(css(theme.Form), css(theme.Panel)));
  LayoutContent();
}

void TSetupForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutContent();
}

void TSetupForm::LayoutContent() {
  // At scale 1 a window of 1083 x 726 gives the menu 190 and the strip 23, so the content gets 893
  // x 703 at (190, 23). Without a visible strip it starts at the top and is 726 high. The std::max
  // calls keep a very small window from producing negative sizes.
  const double s = GetScaleFactor(this);
  const int menu = ScaleValue(kSetupMenuWidth, s), tabs = ScaleValue(kSetupTabHeight, s);
  PanelMenu->setGeometry(0, 0, menu, height());
  // isVisibleTo tells whether the strip would show together with the form, so the layout also
  // comes out right while the form itself is still hidden.
  const int top = TabSet->isVisibleTo(this) ? tabs : 0;
  TabSet->setGeometry(menu, 0, std::max(0, width() - menu), tabs);
  PanelContent->setGeometry(menu, top, std::max(0, width() - menu), std::max(0, height() - top));
  Panel1->setGeometry(PanelContent->rect());
  for (QWidget* child : Panel1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->isVisible()) child->setGeometry(Panel1->rect());
}

void TSetupForm::StackTiles() {
  // Places the visible tiles one below the other; a hidden one leaves no gap. At scale 1 a
  // heading, a plain tile and mtr_msds start at 0, 32 and 75, and the next tile at 129.
  const double s = GetScaleFactor(this);
  int y = 0;
  for (const TSetupTile& t : SetupTiles()) {
    TUlvekHTMLPanel* tile = Tile(t.Name);
    if (!tile || !tile->isVisibleTo(PanelMenu)) continue;
    const int h = ScaleValue(t.Heading ? 32 : (std::string_view(t.Name) == "mtr_msds" ? 54 : 43), s);
    tile->setGeometry(ScaleValue(6, s), y, PanelMenu->width() - ScaleValue(6, s), h);
    y += h;
  }
}

// ---------------------------------------------------------------------------
// what the window knows

TSetupContext TSetupForm::Context() const {
  // Gathers afresh what decides which tiles and tabs are offered: the user, the server's state,
  // the register and the languages. Nothing is cached, so a change of user or connection counts at
  // the next call.
  TSetupContext c;
  if (const tState* state = AppState()) c.User = state->GetActiveUser();
  c.ServerUp = CheckServerAvailable(this, true);
  c.HasRegisterList = CurrentRegisterList() != ldNone;
  // A failure here costs only this one flag, which keeps its default; the rest of the context is
  // still returned.
  try {
    c.HasPcnLanguages = !LoadLanguageList(GetAllData(), "pcnexport").empty();
  } catch (const std::exception&) {
    LogDroppedException("reading the PCN languages of the settings window");
  }
  return c;
}

int TSetupForm::ActiveTable() const {
  // The tag of a tab is its table number, set in AddTableTab; 0 is the answer when no tab is
  // active.
  const int i = TabSet->ActiveTabIndex();
  TUlvekTab* tab = i >= 0 ? TabSet->TabList()->GetTab(i) : nullptr;
  return tab ? tab->Tag : 0;
}

QStringList TSetupForm::TabCaptions() const {
  QStringList out;
  for (int i = 0; i < TabSet->TabList()->Count(); ++i) out << TabSet->TabList()->GetTab(i)->Caption();
  return out;
}

std::vector<int> TSetupForm::TabTables() const {
  std::vector<int> out;
  for (int i = 0; i < TabSet->TabList()->Count(); ++i) out.push_back(TabSet->TabList()->GetTab(i)->Tag);
  return out;
}

// ---------------------------------------------------------------------------
// the screen

void TSetupForm::UpdateTiles() {
  // One context serves the whole update, so the tiles' states and the choice of the current tile
  // rest on the same facts. Stacking comes last because it leaves out the tiles just hidden.
  const TSetupContext c = Context();
  for (const TSetupTile& t : SetupTiles()) {
    TUlvekHTMLPanel* tile = Tile(t.Name);
    const TTileState state = SetupTileState(t, c);
    tile->setVisible(state.Visible);
    tile->setEnabled(state.Enabled);
  }
  currentTile_ = SetupCurrentTile(currentTile_, c);
  StackTiles();
}

void TSetupForm::ShowSetup(QWidget* host) {
  UpdateTiles();
  // Qt hides a widget when its parent changes, so show has to come after this.
  setParent(host);
  if (host) setGeometry(host->rect());
  show();
  // Painting of the main window is switched on just for this stretch, so that the empty settings
  // screen appears before the slower building of the tile. It is off again on return, which leaves
  // switching it on to the caller.
  if (main_) main_->setUpdatesEnabled(true);
  LayoutContent();
  QCoreApplication::processEvents();
  BuildTile(currentTile_, -1);
  if (main_) main_->setUpdatesEnabled(false);
}

// Without a parent the window is no longer freed together with its host and can be shown again
// later.
void TSetupForm::HideSetup() {
  hide();
  setParent(nullptr);
}

void TSetupForm::LeaveSetup() {
  if (list_ && list_->isVisible()) {
    list_->SaveView();
    list_->WaitForRefresh(10000);
  }
  // a tab change still running is waited for a bounded time; the list in
  // use is then left as it is (never freed under it)
  WaitMs(20000, [this] { return !tabChanging_; });
  // Comes after the wait above, so a tab change that finishes in time has settled which page is
  // visible. A hidden page is not asked to save here.
  if (general_ && general_->isVisible()) general_->SaveChanges();
}

void TSetupForm::DropGeneralChanges() {
  if (general_) general_->ClearChanges();
}

bool TSetupForm::TakeRebuildRequest() { return general_ && general_->TakeRebuildRequest(); }

void TSetupForm::Retranslate() {
  // The translator goes first, and SetTileTexts then fills only the captions that are still empty.
  // The list is not translated in place: it is closed, and the next OpenTable creates a new one.
  if (TAllData* all = GetAllData()) TranslateComponents(this, all->GetObject(ldTranslator));
  SetTileTexts();
  if (general_) general_->Retranslate();
  CloseEmbeddedList();
}

void TSetupForm::CloseEmbeddedList() {
  if (!list_) return;
  try {
    // The focus moves to the strip before the list goes away, but only while the settings screen
    // is the current one; otherwise it would be pulled out of another screen.
    if (main_ && main_->Metro() && main_->Metro()->Screen() == scSetup) TabSet->setFocus();
    list_->CloseList();
  } catch (const std::exception&) {
    LogDroppedException("closing the settings window's list");
  }
  // Runs after a failed CloseList as well, so the next OpenTable starts with a new list instead of
  // one that is half closed.
  delete list_.data();
  list_ = nullptr;
}

void TSetupForm::PagerTabClick(int page) {
  // Page 1 gives help context 110, page 2 gives 120.
  if (main_) main_->HelpContext = 100 + 10 * page;
}

void TSetupForm::SetTileTexts() {
  const TUlvekColors theme = ActiveTheme();
  for (auto& [name, tile] : tiles_) {
    if (tile->Caption().isEmpty()) tile->SetCaption(DefaultTileCaption(name));
    tile->SetDownColor(theme.Panel);
  }
}

void TSetupForm::PanelMenuMouseMove() {
  if (main_) main_->ClearStatusPanels({}, true);
}

void TSetupForm::ShowStatusGlyph(char16_t glyph) {
  if (main_) main_->ShowStatusGlyph(glyph);
}

// ---------------------------------------------------------------------------
// tiles

void TSetupForm::ReleaseTiles(TUlvekHTMLPanel* except) {
  // Lets every pressed tile but the given one go, which makes the column behave like a group of
  // radio buttons.
  for (auto& [name, tile] : tiles_)
    if (tile != except && tile->DownButton()) tile->SetDown(false);
}

void TSetupForm::mtr_classClick(TUlvekHTMLPanel* tile) {
  if (!tile) return;
  // A tile is still being built further up the call stack. The click is dropped, since a second
  // build would clear the strip that the first one is filling.
  if (tileBuilding_) {
    QCoreApplication::processEvents();
    return;
  }
  const int tag = tile->property("Tag").toInt();
  // A click on the current tile only keeps it pressed. With an empty strip it goes on and builds
  // the tile again.
  if (tag == currentTile_ && TabSet->TabList()->Count() > 0) {
    tile->SetDown(true);
    return;
  }
  const tState* state = AppState();
  // Tile 22 goes on only for an administrator; the other numbers from 20 up end on the next line,
  // before the current tile or the pressed button has changed.
  if (tag == 22 && !(state && state->HasRight(TUserRights{urAdmin}, true))) return;
  if (tag >= 20 && tag != 22) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // a click waits briefly for another one, and is dropped when that takes longer
  WaitMs(30, [this] { return !tileClicking_; });
  if (!tileClicking_) {
    // While this is set, TabSetChanging refuses a change of tab, and another tile click waits and
    // is then dropped.
    tileClicking_ = true;
    currentTile_ = tag;
    ReleaseTiles(tile);
    tile->SetDown(true);
    BuildTile(tag, -1);
    // Done a second time because the build processes events, during which another tile may have
    // been pressed.
    ReleaseTiles(tile);
    tileClicking_ = false;
  }
  QGuiApplication::restoreOverrideCursor();
}

void TSetupForm::BuildTile(int tag, int tabIndex) {
  // Replaces the strip's tabs with those offered for the tile and loads one of them. A negative
  // tabIndex leaves the choice to this method: the last general page for tile 0, otherwise the
  // first tab. Painting is off while the strip is emptied and filled.
  tileBuilding_ = true;
  setUpdatesEnabled(false);
  while (TabSet->TabList()->Count() > 0) TabSet->TabList()->Delete(TabSet->TabList()->Count() - 1);
  if (!general_) {
    general_ = new TGenericSetupForm(this);
  } else if (general_->isVisible()) {
    general_->HidePage();
  }
  const TSetupContext c = Context();
  // Tile 6 starts with an empty change log, without the rows of a history chosen earlier;
  // HistoryItemClick loads the next one.
  if (tag == 6)
    if (TBasicData* log = SetupTable(ldChangeLog, true)) log->DeleteAll();
  for (const TSetupTab& tab : OfferedSetupTabs(tag, c)) AddTableTab(tab);
  // OpenTable keeps the last general page as its number less one, so page number 2 comes back as
  // tab index 1.
  if (tag == 0 && tabIndex < 0) tabIndex = lastGeneralPage_;
  // The tile is pressed here too, because ShowSetup and AfterDPIChanged build a tile without a
  // click.
  if (TUlvekHTMLPanel* tile = [&]() -> TUlvekHTMLPanel* {
        for (const TSetupTile& t : SetupTiles())
          if (t.Tag == tag && !t.Heading) return Tile(t.Name);
        return nullptr;
      }())
    tile->SetDown(true);
  // Drops a list or general page made for another scale before any content is loaded, so
  // TabSetChange below works with widgets of the current size.
  DPIChanged();
  setUpdatesEnabled(true);
  const int count = TabSet->TabList()->Count();
  // The strip's visibility must be settled before LayoutContent, which reads it to decide where
  // the content begins.
  TabSet->setVisible(count > 0);
  LayoutContent();
  // An index that no longer fits falls back to the first tab: 5 asked for with three tabs selects
  // 0.
  if (count > 0) TabSet->SelectTab(tabIndex >= 0 && tabIndex < count ? tabIndex : 0);
  // Cleared before the call below, so that the content is loaded with the strip's own change
  // reports working again.
  tileBuilding_ = false;
  TabSetChange();
}

void TSetupForm::AddTableTab(const TSetupTab& tab) {
  QString given = tab.Table == kGeneralPage1 || tab.Table == kGeneralPage2 ? TGenericSetupForm::PageCaption(tab.Table)
                                                                           : SetupTabCaption(tab);
  QString caption = given;
  // No text of its own: the table's title serves, and the table object is created for that if need
  // be. ldaou0 stands for the list of the current register here, as it does in OpenTable.
  if (caption.isEmpty()) {
    LoadData table = static_cast<LoadData>(tab.Table);
    if (table == ldaou0) table = CurrentRegisterList();
    caption = TableTitleText(SetupTable(table, true));
  }
  if (caption.isEmpty()) caption = QStringLiteral(" ");
  TUlvekTab* t = TabSet->AddTab(CapitalizeFirst(caption, true));
  // Table, caption and filter travel in the tab to TabSetChange. Title holds the given text and
  // not the one displayed: when it is empty, OpenTable leaves the table's title as it is.
  t->Tag = tab.Table;
  t->Title = given;
  t->Notes = QLatin1String(tab.Filter);
}

// ---------------------------------------------------------------------------
// tabs

void TSetupForm::TabSetChanging(int, int, bool& allow) { allow = !tileClicking_ && !tabChanging_; }

void TSetupForm::TabSetChange() {
  const int count = TabSet->TabList()->Count();
  const int active = TabSet->ActiveTabIndex();
  if (count == 0 || active < 0) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The old list is hidden and finishes its running refresh before it is reused, because OpenTable
  // loads the next table into the same object.
  if (list_ && list_->Wrapper()) {
    list_->SetListVisible(false);
    QString loading;
    RawUTF8 text;
    if (DataModul && DataModul->TranslateText("dataload", {}, text)) loading = SetupFormQ(text);
    list_->SetTopPanelText(loading);
    list_->WaitForRefresh(10000);
  }
  WaitMs(10000, [this] { return !tabChanging_; });
  // From here on TabSetChanging refuses further changes, and LeaveSetup waits for the flag to be
  // cleared.
  tabChanging_ = true;
  TUlvekTab* tab = TabSet->TabList()->GetTab(active);
  const int table = tab->Tag;
  // Copied out of the tab, so that nothing after the waits depends on the tab object still being
  // there.
  const QString caption = tab->Title, filter = tab->Notes;
  update();
  WaitMs(10);
  const bool ok = OpenTable(table, caption, filter);
  // the new list settles by processing what it posted, not by fixed pauses:
  // a tab change stays as quick as opening the list on its own
  if (ok) QCoreApplication::processEvents();
  tabChanging_ = false;
  QGuiApplication::restoreOverrideCursor();
  if (!ok && count > 1) {
    // another tab instead: the second when the first failed, else the first
    const int other = active == 0 ? 1 : 0;
    // Allows one fallback at a time. If the other tab fails as well, the nested call finds the
    // depth at 1 and stops; without this, two failing tabs would call each other without end.
    static int fallbackDepth = 0;
    if (fallbackDepth == 0) {
      ++fallbackDepth;
      TabSet->SelectTab(other);
      TabSetChange();
      --fallbackDepth;
    }
  }
}

bool TSetupForm::OpenTable(int table, const QString& caption, const QString& filter) {
  // Shows a general page or loads a table into the embedded list. False means there was no table
  // object, no columns or no working list, and makes TabSetChange try another tab.
  ShowStatusGlyph(kGlyphBusy);
  // The destructor puts the status glyph back on every way out, early returns included.
  struct TGlyphBack {
    TSetupForm* f;
    ~TGlyphBack() { f->ShowStatusGlyph(kGlyphConnected); }
  } glyphBack{this};
  if (table == kGeneralPage1 || table == kGeneralPage2) {
    // The list is only hidden, so the next table tab can reuse it.
    if (list_) list_->hide();
    general_->ShowPage(Panel1, table);
    lastGeneralPage_ = table - 1;
    PagerTabClick(table);
    return true;
  }
  if (general_ && general_->isVisible()) general_->HidePage();
  LoadData ld = static_cast<LoadData>(table);
  if (ld == ldaou0) ld = CurrentRegisterList();
  TBasicData* ds = SetupTable(ld, true);
  if (!ds || !ds->Columns) return false;
  setUpdatesEnabled(false);
  struct TUnlock {
    QWidget* w;
    ~TUnlock() { w->setUpdatesEnabled(true); }
  } unlock{this};
  const tState* state = AppState();
  const TUser user = state ? state->GetActiveUser() : TUser{};
  int64_t companies = 0;
  // The companies are counted only for the list of files; for other tables the opening rules get
  // 0.
  if (ld == ldFiles)
    if (TBasicData* c = SetupTable(ldCompany, true)) companies = c->UpdateRowCount();
  uint32_t options = 0;
  AddTableOptionFlags(ld, options);
  const TSetupListOpening opening = SetupListOpening(ld, filter, user, companies, options);
  // Filter and title are set on the table's columns and not on the list, so they have to be in
  // place before the list is loaded below.
  if (opening.HasFixed) SetFixedFilter(*ds->Columns, opening.FixedFields, opening.FixedValues);
  if (!caption.isEmpty()) SetTableTitle(*ds->Columns, caption.toStdString());
  bool ok = false;
  try {
    // An existing list moves on to the new table. One is created only the first time or after
    // CloseEmbeddedList, and its handler and the function button's original texts are taken at
    // that moment.
    if (list_) {
      ok = list_->Reload(ld, opening.QueryFlags, nullptr, opening.EditFlags, nullptr);
      list_->SetListVisible(true);
      list_->LastKey = 0;
    } else {
      list_ = TvtEditForm::CreateEmbedded(this, nullptr, opening.EditFlags, opening.QueryFlags, nullptr, ds);
      // The list reports whether the edit has finished, while onVTEdit wants to know whether one
      // is going on, hence the negation.
      list_->OnEditState = [this](TvtEditForm*, bool finished) { onVTEdit(!finished); };
      ok = list_->CreatedOk();
      // the function button as the list made it, for the tables without one of their own
      functionCaption_ = list_->btn_function->Caption();
      functionHint_ = list_->btn_function->toolTip();
    }
  } catch (const std::exception&) {
    LogDroppedException("opening a list of the settings window");
    ok = false;
  }
  if (!ok || !list_) return false;
  list_->EmbedInPanel(Panel1);
  list_->setGeometry(Panel1->rect());
  if (ld == ldSVHC && currentTile_ == 4) list_->SetTopPanelText(TabSet->TabList()->GetTab(TabSet->ActiveTabIndex())->Caption());
  if (ld == ldChangeLog || ld == ldCompany || ld == ldFiles || ld == ldCustomCard) {
    SetUpFunctionButtons(ld);
  } else {
    // The same list may have shown one of the four tables above before, so caption, hint and
    // minimum width go back to what the list was created with.
    list_->btn_function->SetCaption(functionCaption_);
    list_->btn_function->setToolTip(functionHint_);
    list_->btn_function->setMinimumWidth(0);
  }
  if (ld == ldWebTitle) list_->FRowLimit = 1;
  return true;
}

void TSetupForm::SetUpFunctionButtons(int table) {
  TvtEditForm* l = list_;
  if (!l) return;
  auto text = [](const char* key, const char* field, const char* fallback) {
    const QString t = TranslatorValue(key, field);
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
  };
  const double s = GetScaleFactor(l);
  // The list is reused, so what an earlier table changed on the button is undone first. The menus
  // of this window are opened from OnClick and not as the button's own drop-down.
  l->btn_function->setVisible(true);
  l->btn_function->DropDownButton = false;
  l->btn_function->DropDownPopup = nullptr;
  l->btn_merge->SetImageName(QStringLiteral("merge"));
  const int addWidth = l->btn_add->width();
  switch (table) {
    case ldChangeLog: {
      for (QWidget* b : {l->btn_add, l->btn_edt, l->btn_del, l->btn_copy}) b->setVisible(false);
      l->PanelEdit->setVisible(true);
      // After a choice the button names the history on display; HistoryItemClick stores that name
      // before it opens the list.
      const QString caption = historyCaption_.isEmpty() ? text("btn_selecthistory", "t", "Vybrat historii")
                                                        : historyCaption_;
      l->btn_function->SetCaption(caption);
      l->btn_function->setToolTip(TranslatorValue("btn_selecthistory", "h"));
      l->btn_function->SetImageName(QStringLiteral("documentdark"));
      l->btn_function->setMinimumWidth(addWidth + ScaleValue(60, s));
      l->btn_function->OnClick = [this] {
        // list_ is looked up at the time of the click, since the list may have been closed and
        // replaced since. The menu opens at the button's lower left corner.
        if (list_) HistoryPopup->popup(list_->btn_function->mapToGlobal(QPoint(0, list_->btn_function->height())));
      };
      break;
    }
    case ldCompany:
      l->btn_function->SetCaption(QStringLiteral("PCN / ") + text("btn_ches", "t", "Rozšířené funkce"));
      l->btn_function->setToolTip(TranslatorValue("btn_ches", "h"));
      l->btn_function->SetImageName(QStringLiteral("chlap"));
      l->btn_function->setMinimumWidth(addWidth + ScaleValue(30, s));
      break;
    case ldFiles: {
      TBasicData* files = SetupTable(ldFiles, false);
      const int64_t rows = files ? files->UpdateRowCount() : 0;
      l->btn_merge->SetCaption(text("btn_merge", "t", "Sloučit"));
      // Merging takes at least two files, so with one row the button stays hidden, while export
      // and import below need only one.
      l->btn_merge->setVisible(rows > 1 && l->FShowEditPanel);
      l->btn_function->SetCaption(text("btn_importfile", "t", "Export / Import"));
      l->btn_function->setToolTip(TranslatorValue("btn_importfile", "h"));
      l->btn_function->SetImageName(QStringLiteral("documentdark"));
      l->btn_function->setMinimumWidth(addWidth + ScaleValue(10, s));
      l->btn_function->setVisible(rows >= 1);
      l->btn_function->OnClick = [this] {
        if (list_) importpopup->popup(list_->btn_function->mapToGlobal(QPoint(0, list_->btn_function->height())));
      };
      break;
    }
    case ldCustomCard:
      l->btn_function->SetCaption(text("btn_importfile", "t", "Kopírovat standardní kartu"));
      l->btn_function->setToolTip(TranslatorValue("btn_importfile", "h"));
      l->btn_function->SetImageName(QStringLiteral("merge"));
      l->btn_function->OnClick = [this] { Import(); };
      l->btn_merge->setVisible(true);
      l->btn_merge->SetCaption(text("cardpreview", "t", "Náhled karty"));
      l->btn_merge->setToolTip(TranslatorValue("cardpreview", "h"));
      l->btn_merge->SetImageName(QStringLiteral("pdfdark"));
      l->btn_merge->OnClick = [this] { OnSafetyCardPreview(); };
      break;
    default: break;
  }
  AllControls().GetObject(l->btn_function)->SetKind(static_cast<uint8_t>(table));
}

void TSetupForm::onVTEdit(bool editing) {
  // The strip is locked during an edit, so that a change of tab cannot load another table into the
  // list being edited.
  if (editing) {
    TabSet->setEnabled(false);
    return;
  }
  // input that piled up during the edit is dropped, not replayed on the strip
  QCoreApplication::removePostedEvents(nullptr, QEvent::MouseButtonPress);
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
  // The pause lets input that is still on its way arrive, and the second pass removes that too
  // before the strip is enabled. A null receiver means the events of all objects are removed, not
  // just those of the strip.
  WaitMs(500);
  QCoreApplication::removePostedEvents(nullptr, QEvent::MouseButtonPress);
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
  TabSet->setEnabled(true);
}

// ---------------------------------------------------------------------------
// resolution

void TSetupForm::DPIChanged() {
  const double mainScale = main_ ? GetScaleFactor(main_) : 1.0;
  const bool onSetup = main_ && main_->Metro() && main_->Metro()->Screen() == scSetup;
  // A list made at another scale is not resized but closed, and OpenTable creates the next one at
  // the new scale. Its table is remembered only while the settings screen is on display, as there
  // is nothing to bring back otherwise.
  if (list_ && GetScaleFactor(list_) != mainScale) {
    if (onSetup) rememberedTable_ = list_->Table();
    CloseEmbeddedList();
  }
  if (general_ && GetScaleFactor(general_) != mainScale) {
    if (onSetup && general_->isVisible()) {
      // A visible page wins over the table noted above: the list behind it was merely hidden.
      rememberedPage_ = general_->Page();
      rememberedTable_ = 0;
    }
    delete general_;
    general_ = new TGenericSetupForm(this);
  }
}

void TSetupForm::AfterDPIChanged() {
  // Brings back what DPIChanged took away: the page if one was noted, otherwise the whole tile
  // with its active tab, which creates the list again. With neither noted only the height of the
  // strip is adjusted.
  if (rememberedPage_ > 0) general_->ShowPage(Panel1, rememberedPage_);
  else if (rememberedTable_ > 0) BuildTile(currentTile_, TabSet->ActiveTabIndex());
  TabSet->setFixedHeight(ScaleValue(kSetupTabHeight, main_ ? GetScaleFactor(main_) : 1.0));
  // Reset to their empty values, so a later call does not bring back content from an earlier
  // change of scale.
  rememberedPage_ = -1;
  rememberedTable_ = 0;
}

// ---------------------------------------------------------------------------
// history

void TSetupForm::HistoryPopupPopup() {
  // The menu is built anew at each opening, so it follows the current user, register, companies
  // and files. Tiles become submenus, and their entries lead to HistoryItemClick.
  HistoryPopup->clear();
  const TSetupContext c = Context();
  const tState* state = AppState();
  const TUser user = state ? state->GetActiveUser() : TUser{};
  // Tells whether a tile would offer the table as a tab, so the menu follows the same rules as the
  // strip.
  auto offered = [&](int tile, int table) {
    for (const TSetupTab& t : OfferedSetupTabs(tile, c))
      if (t.Table == table) return true;
    return false;
  };
  auto addTable = [&](QMenu* menu, int tile, LoadData table, const QString& caption) {
    TBasicData* ds = SetupTable(table, true);
    QAction* a = menu->addAction(caption.isEmpty() ? TableTitleText(ds) : caption);
    // The order is table, action, tile, row id, and HistoryItemClick reads positions 0, 1 and 3.
    // It compares the action only with kHistoryFileAction, so 5 leads to the history of the whole
    // table.
    a->setData(QVariantList{int(table), 5, tile, QVariant::fromValue<qlonglong>(0)});
    connect(a, &QAction::triggered, this, [this, a] { HistoryItemClick(a); });
  };
  std::vector<const TSetupTile*> tiles;
  for (const TSetupTile& t : SetupTiles())
    if (!t.Heading && *t.Image && t.Tag != 0 && t.Tag != 3 && t.Tag != 6 && Tile(t.Name)->isVisibleTo(PanelMenu))
      tiles.push_back(&t);
  std::sort(tiles.begin(), tiles.end(), [](const TSetupTile* a, const TSetupTile* b) { return a->Tag < b->Tag; });
  for (const TSetupTile* t : tiles) {
    // Tile captions may hold HTML, which a menu would show as plain characters: "<b>Program</b>"
    // has to become "Program".
    const QString caption = QTextDocumentFragment::fromHtml(Tile(t->Name)->Caption()).toPlainText().trimmed();
    QMenu* sub = HistoryPopup->addMenu(caption);
    const QImage icon = RenderSvg(ToolList().SvgText(ToolList().IndexOfName(QLatin1String(t->Image))), QSize(16, 16));
    if (!icon.isNull()) sub->setIcon(QIcon(QPixmap::fromImage(icon)));
    switch (t->Tag) {
      case 2: {
        if (offered(2, ldCompany)) addTable(sub, 2, ldCompany, {});
        sub->addSeparator();
        TBasicData* companies = SetupTable(ldCompany, true);
        TBasicData* files = SetupTable(ldFiles, true);
        try {
          auto rows = companies ? companies->Select({}, "n", qfOrderBy, {"n"}, {}) : nullptr;
          for (int r = 1; rows && r <= rows->RowCount(); ++r) {
            const int64_t company = rows->GetID(r);
            // A company the user has no access to gets no submenu, and so its files are not listed
            // either.
            if (!UserHasAccessTo(user, company)) continue;
            QMenu* companyMenu = sub->addMenu(SetupFormQ(rows->GetU(r, "n")));
            auto fileRows = files ? files->Select({"no"}, "", qfTypedValues, {"name"}, {std::to_string(company)}) : nullptr;
            std::vector<std::pair<QString, int64_t>> names;
            for (int f = 1; fileRows && f <= fileRows->RowCount(); ++f)
              names.emplace_back(SetupFormQ(fileRows->GetU(f, "name")), fileRows->GetID(f));
            // Pairs compare by name first and by id second, so files of the same name keep a fixed
            // order.
            std::sort(names.begin(), names.end());
            for (const auto& [name, id] : names) {
              QAction* a = companyMenu->addAction(name);
              a->setData(QVariantList{int(ldFiles), kHistoryFileAction, 2, QVariant::fromValue<qlonglong>(id)});
              connect(a, &QAction::triggered, this, [this, a] { HistoryItemClick(a); });
            }
          }
        } catch (const std::exception&) {
          LogDroppedException("listing the companies of the history menu");
        }
        sub->addSeparator();
        if (c.HasRegisterList && offered(2, ldaou0)) addTable(sub, 2, CurrentRegisterList(), {});
        for (LoadData table : {ldAouPerson, ldView})
          if (offered(2, table)) addTable(sub, 2, table, {});
        break;
      }
      case 4:
        for (LoadData table : {ldMSDS, ldCustomP, ldProducer, ldDistributor, ldEccs, ldSVHC, ldAddon,
                               ldAddonCategory, ldMSDSTemplateData}) {
          // ldCustomP is listed even when tile 4 does not offer it as a tab; the other tables here
          // need their tab.
          if (table != ldCustomP && !offered(4, table)) continue;
          QString caption;
          for (const TSetupTab& tab : SetupTabs())
            if (tab.Tile == 4 && tab.Table == table && table == ldMSDSTemplateData) caption = SetupTabCaption(tab);
          addTable(sub, 4, table, caption);
        }
        break;
      case 5:
        for (LoadData table : {ldUsage, ldStorage, ldCars, ldStatusL, ldInfoMail, ldWebTitle, ldECard, ldCustomCard,
                               ldCardProfile, ldAdrPackaging})
          if (offered(5, table)) addTable(sub, 5, table, {});
        break;
      default: break;
    }
  }
}

void TSetupForm::HistoryItemClick(QAction* entry) {
  if (!entry) return;
  // Entries with fewer than four values are ignored, since the positions up to 3 are read below.
  const QVariantList data = entry->data().toList();
  if (data.size() < 4) return;
  const auto table = static_cast<LoadData>(data[0].toInt());
  const int action = data[1].toInt();
  const int64_t rowId = data[3].toLongLong();
  tState* state = AppState();
  TAllData* all = GetAllData();
  if (!state || !all) return;
  const RawUTF8 schema = state->GetCustomerId();
  // Menu texts mark the shortcut key with an ampersand, which a button caption should not show:
  // "&Program" is kept as "Program".
  historyCaption_ = entry->text().remove(QLatin1Char('&'));
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // For a register file the row gives the file name, and the history is asked for by that name.
    // The table number comes from the file's object in the store when there is one. A row that
    // cannot be found loads nothing.
    if (action == kHistoryFileAction) {
      TBasicData* files = SetupTable(ldFiles, false);
      auto row = files ? files->SelectByID({"filename"}, 0, rowId) : nullptr;
      if (row && row->HasRows()) {
        const RawUTF8 fileName(row->GetU(1, "filename"));
        TBasicData* fileData = all->FindObject(fileName);
        GetHistory(*all, fileData ? static_cast<LoadData>(fileData->Table) : static_cast<LoadData>(166), fileName,
                   false, true, 0, schema);
      }
    } else if (TBasicData* ds = SetupTable(table, true)) {
      GetDataSetHistory(*ds, schema, true, false, 0);
    }
  } catch (const EUlvekException& e) {
    EUlvekException shown = e;
    shown.Show();
  } catch (const std::exception&) {
    LogDroppedException("loading a history of the settings window");
  }
  QCoreApplication::processEvents();
  // Done after a failed load as well: the log then shows the rows it holds. The empty caption
  // leaves the table's title alone.
  OpenTable(ldChangeLog, {}, {});
  QGuiApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// register files

void TSetupForm::popup_exportfileClick(int tag) {
  if (!CheckServerAvailable(this, false)) return;
  const tState* state = AppState();
  if (!state || !state->HasRight(TUserRights{urLogin}, false, this)) return;
  if (!list_ || list_->Table() != ldFiles || !list_->Wrapper()) return;
  // the focused file: a click in this list focuses a row without selecting it
  TVgWrap* wrap = list_->Wrapper();
  const int focused = wrap->Tree()->FocusedNode;
  // With no focused node in the tree the wrapper's own focused id is used; a negative id means
  // there is no row to work on.
  const int64_t rowId = focused >= 0 ? wrap->NodeID(focused) : wrap->FocusedID();
  if (rowId < 0) return;
  // The tag goes on as the mode, 0 for export and 1 for import. After an import the request is
  // stored in the general page until TakeRebuildRequest collects it.
  if (TSeam<IRegisterFileTransfer>::Get()->Run(parentWidget() ? parentWidget() : this, rowId, tag) && general_)
    general_->SetRebuildRequest();
}

// ---------------------------------------------------------------------------
// safety cards

void TSetupForm::Import() {
  // A hidden control exists only to carry this one pick: its registry entry holds the table, the
  // options and the two callbacks, and EditButtonClick opens the pick list on it. The entry is
  // removed before the control is freed at the end of the method, so none is left for a dead
  // widget.
  auto control = std::make_unique<QWidget>(this);
  control->hide();
  control->setObjectName(QStringLiteral("setup_cardpick%1").arg(++pickControlCount_));
  TControlData* data = AllControls().GetObject(control.get());
  data->SetKind(ldCard);
  data->DataKey = "S";
  data->Options = 192;
  data->SetFlags = 128;
  data->OnSelect() = [this](QObject* form) {
    if (auto* pick = dynamic_cast<IVTForm*>(form)) OnImportCreate(pick);
  };
  data->OnValueChange() = [this](QObject* sender) { OnJSONChange(sender); };
  TStaticVTPick::EditButtonClick(control.get());
  AllControls().RemoveControls({control.get()});
}

void TSetupForm::OnImportCreate(IVTForm* pickList) {
  if (!pickList) return;
  TBasicData* custom = SetupTable(ldCustomCard, true);
  TBasicData* cards = SetupTable(ldCard, true);
  if (!custom || !cards) return;
  try {
    // the names of the cards copied already, each bound as a value of its own
    auto names = custom->Select({}, "", 0, {"n"}, {});
    // The ids are collected first and hidden in one call. With copied cards named "A" and "B", the
    // standard cards with either name disappear from the list. An error on the way leaves the list
    // unfiltered.
    std::vector<int64_t> hidden;
    for (int r = 1; names && r <= names->RowCount(); ++r) {
      auto same = cards->Select({"n"}, "", 0, {"n"}, {RawUTF8(names->GetU(r, "n"))});
      for (int k = 1; same && k <= same->RowCount(); ++k) hidden.push_back(same->GetID(k));
    }
    pickList->HideIDs(hidden);
  } catch (const std::exception&) {
    LogDroppedException("hiding the cards copied already");
  }
}

void TSetupForm::OnJSONChange(QObject* control) {
  TControlData* data = AllControls().GetObject(control);
  const json picked = ParseJson<json>(data->DataText.empty() ? "[]" : data->DataText, nullptr, false);
  if (!picked.is_array() || picked.empty()) return;
  const json& first = picked[0];
  // The pick is a JSON array whose first entry counts: [12] gives 12, and a string goes through
  // FirstPickedId. If that yields a negative id, the string is looked up as a card name below, and
  // an unknown name ends the copy.
  int64_t cardId = first.is_number_integer() ? first.get<int64_t>() : FirstPickedId(first.is_string() ? first.get<std::string>() : "");
  TBasicData* cards = SetupTable(ldCard, true);
  TBasicData* custom = SetupTable(ldCustomCard, true);
  if (!cards || !custom) return;
  if (cardId < 0 && first.is_string()) {
    auto rows = cards->Select({"n"}, "", 0, {"n"}, {first.get<std::string>()});
    if (!rows || !rows->HasRows()) return;
    cardId = rows->GetID(1);
  }
  const tState* state = AppState();
  // the standard card's document, with the card it came from, as a new row of the customer's cards
  json doc = json::object();
  try {
    auto row = cards->SelectByID({"data"}, 0, cardId);
    if (row && row->HasRows()) doc = ParseJson<json>(std::string(row->GetU(1, "data")), nullptr, false);
  } catch (const std::exception&) {
    LogDroppedException("reading the standard card to copy");
  }
  // A card that could not be read or parsed leaves an empty document, because the assignment below
  // needs an object; the copy then holds little more than its source id.
  if (!doc.is_object()) doc = json::object();
  doc["iid"] = cardId;
  RawUTF8 listKey;
  LanguageListKey(ldCustomCard, listKey);
  TJSONData record(this, listKey, target_, true, -1, custom, state ? state->GetCustomerId() : RawUTF8());
  // Without a usable record nothing is written: the user sees the connection error and the
  // standard card stays as it was.
  if (!record.Valid || record.Count() == 0) {
    EUlvekException e({QStringLiteral("TSetupForm.OnJSONChange")}, Err_connection_server, GetAllData(), this);
    e.Show();
    return;
  }
  record.SetNewRecord(true);
  // Each object of the record gets the same document, so the copy starts out alike in all of them.
  for (int i = 0; i < record.Count(); ++i) record.SetObject(i, doc);
  record.Update(true);
}

void TSetupForm::OnSafetyCardPreview() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Progress and result come back through target_ to DownLoadThreadCallBack, which opens the
  // finished file.
  const QString path = GetItemFile(this, QStringLiteral("safetycardpreview.pdf"), {}, "ulvek", target_, 0);
  (void)path;  // reported by message 1028 either way
  QGuiApplication::restoreOverrideCursor();
}

int64_t TSetupForm::DownLoadThreadCallBack(const TWindowMessage& message) {
  TThreadProgressInfo info;
  // A message that cannot be decoded still counts as handled and changes nothing on the screen.
  if (!DecodeProgressMessage(message, info)) return 1;
  // The panel may be missing; the display is then skipped, but a finished file is opened all the
  // same.
  TLabelPanel* panel = main_ && main_->StatusBar() ? main_->StatusBar()->GetPanel(1) : nullptr;
  switch (info.Kind) {
    case pkStarted:
      if (panel) {
        panel->SetTyp(TLabelPanelTyp::lptProgress);
        if (panel->Progress()) panel->Progress()->SetPosition(30);
      }
      break;
    case pkFinished:
      if (panel) panel->SetTyp(TLabelPanelTyp::lptHTML);
      // Only a good state with a file name opens something; a finished download without either
      // just ends the progress display.
      if (info.State == rsOk && !info.Text.empty()) ExecuteFile(SetupFormQ(info.Text));
      break;
    case pkFailed:
    case pkNoConnection:
      if (panel) panel->SetTyp(TLabelPanelTyp::lptHTML);
      break;
    default:
      if (panel) {
        panel->SetTyp(TLabelPanelTyp::lptProgress);
        if (panel->Progress()) panel->Progress()->SetPosition(static_cast<int>(info.Position));
      }
      break;
  }
  QGuiApplication::restoreOverrideCursor();
  return 1;
}

}  // namespace ulvek
