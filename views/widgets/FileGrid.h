#pragma once
// TFileGrid: the window of one open register file. It shows the file's
// items in a grid bound (TVgWrap) to a query over the file's local items
// table, in the columns of a saved view, restricted to one workplace or to
// all, filtered and searched. The shell makes one for every file the user
// opens; the windows are docked one at a time into the main window's data
// screen, whose tab strip holds a tab per open file. The active one borrows
// the main window's search edit, sort and filter items, workplace and view
// buttons and status bar through IFileGridHost.
//
// Background threads reach the window only through its message target
// (messages 1024, 1025, 1028, 1031 and 1038); everything else runs on the
// main thread.

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "controls/UlvekAppForm.h"
#include "data/base/UlvekTypes.h"
#include "data/store/ActiveNode.h"
#include "data/store/TableSettings.h"
#include "data/store/UpdateRecord.h"
#include "platform/Messages.h"
#include "views/GridModel.h"
#include "views/widgets/FileGridHost.h"

class QAction;
class QPainter;
class QStyleOptionViewItem;
class QModelIndex;

namespace ulvek {

class IExporter;
class TGridView;
class TLabelPanel;
class TMenuItem;
class TPresizedImageList;
class TSQLUlvekTableDB;
class TTableData;
class TUlvekMenuPopup;
class TUlvekPanel;
class TUlvekSVGButton;
class TUlvekStatusBar;
class TUlvekTab;
class TvtTableBackFillThread;
struct TThreadProgressInfo;
struct TWindowMessage;

// The texts of company, file, view and workplace a file window shows, one
// slot each: 0 the company (ldCompany), 1 the file (ldtable0), 2 the view
// (ldView), 3 the workplace (ldaou0).
struct TCaptionRecord {
  TTableData* ItemsData = nullptr;
  RawUTF8 AllText;  // stands for all workplaces
  std::array<RawUTF8, 4> Values;
  std::array<QString, 4> Labels;
};

// The slot of a table id (any other id gives 0).
int CaptionIndex(LoadData table);
// Fills the record: the items data set, the "all" text and the four labels
// (company, file, view, workplace).
void InitCaptionRecord(TCaptionRecord& record, TTableData* itemsData, const RawUTF8& allText,
                       const std::array<QString, 4>& labels);
// The texts of the slots of the tables, in their order, joined with ", ".
// refresh reads a slot again (an empty one is always read); without withAll
// the workplace is left out when all workplaces are shown; bold wraps each
// value in <b>; withLabel puts the slot's label before it.
QString CaptionText(TCaptionRecord& record, const std::vector<LoadData>& tables, bool refresh, bool withAll, bool bold,
                    bool withLabel);

// Results of opening the file's tables.
enum TFileOpenState : uint8_t {
  fosReady = 0,
  fosFileLimit = 1,
  fosNoDataSet = 2,
  fosLoadFailed = 3,
  fosPending = 5,
};

// Bits of AfterCellCols: the view's special cell columns.
enum TAfterCellCol : uint8_t { accADR = 1, accGHS = 2, accSheet = 4 };

// The text keys the window reads at construction, in this order.
const std::vector<RawUTF8>& FileGridTextKeys();

// The grid binding of a file window: it hands the changes the main window
// delivers for the file (company, file, view, workplaces) to the window.
class TFileGridBinding : public TVgWrap {
  Q_OBJECT
 public:
  TFileGridBinding(class TFileGrid* window, LoadData itemsTable);
  bool RemoteUpdate(uint8_t kind, const TUpdateRecord& update) override;

 private:
  QPointer<class TFileGrid> window_;
};

class TFileGrid : public TUlvekAppForm, public IFileGrid {
  Q_OBJECT
 public:
  // Constructs, opens and docks the window of the register file of a FILES
  // row. A failed opening tells why and closes the window (queued).
  TFileGrid(IFileGridHost* host, int64_t fileId, QWidget* parent = nullptr);
  ~TFileGrid() override;

  // Glyphs of the icon font: busy and ready in status panel 0, the filter mark.
  static constexpr char16_t kGlyphBusy = 0xEDAB, kGlyphReady = 0xEC16, kGlyphFilter = 0xE16E;
  static constexpr int kTableWaitStep = 2;  // ms per wait while the tables load
  // The opening waits for the tables as long as the thread that loads them
  // shows progress (bytes arriving, tables applied); it gives up once nothing
  // has moved for this long, longer than the thread itself waits for a byte.
  static constexpr int kTableStallMs = 30000;
  static constexpr int kBackFillWaitMs = 2000;  // at most, while closing
  // LParam of message 1025 when the background fill has ended (other values:
  // a pass is done).
  static constexpr int64_t kBackFillEnded = 0;

  // --- construction and data (the window's own part) ---
  // The items query of the current view (only the row of onlyId when given);
  // nullptr when it failed.
  std::unique_ptr<TSQLUlvekTableDB> ReadGridData(int64_t onlyId = 0);
  // The opening progress in status panel 2 (100 or more ends it).
  void IncStatusProgress(int step);
  // The items data set's filter progress: "flt: shown/total" in panel 2.
  void OnFilterGrid(int shown, int total);
  // The binding's counts: items in panel 1, searched items in panel 2.
  void OnSearchResult(int count, int shown, int ignored, int checked);
  // Recomputes the special cell columns of the current view.
  uint8_t SetAfterCellCols();
  // The text of a key of the window's text list (empty when missing).
  QString Text(const RawUTF8& key) const;

  // --- views, filters, search and workplaces ---
  // (Built in their own source files.)
  void SelectView(TMenuItem* item);
  void SelectViewByID(int64_t id);
  void SelectAou(TMenuItem* item);
  void SelectAouID(bool force, int64_t id);
  // The workplace and view sub-menus of the grid popup (letter groups when long).
  void FillWorkplaceMenu(TMenuItem* parent);
  void FillViewMenu(TMenuItem* parent);
  void Filter(QObject* sender);
  void OnFilterEditCreated(QWidget* pickListForm);
  void btn_filtercloseClick();
  void Sort();
  void edt_filterChange();
  void edt_searchKeyDown(int& key);
  void chck_wordsClick(TMenuItem* item);
  void FillSearchPopup();
  void OnSearchPopup();
  void ChangeSearchColumns(TMenuItem* item);
  // The checks of every item of the search menu, its letter groups' items
  // included, in menu order; and putting them back (false, and nothing
  // changed, when the menu has another number of items).
  std::vector<bool> SearchPopupChecks() const;
  bool RestoreSearchPopupChecks(const std::vector<bool>& checks);

  // --- messages, timers and remote updates ---
  int64_t HandleMessage(const TWindowMessage& message);
  int64_t OpenTableNotification(const TWindowMessage& message);
  int64_t InfoNotification(const TWindowMessage& message);
  int64_t DownloadProgressNotification(const TWindowMessage& message);
  int64_t ReportProgressNotification(const TWindowMessage& message);
  int64_t FinishDownloadNotification(const TWindowMessage& message);
  void SafeTimerTimer();
  void RemoteUpdate(LoadData table, const TUpdateRecord& update) override;

  // --- activation, captions, theme and closing ---
  void ActivateGrid(QWidget* parent);
  void DeactivateGrid();
  void SetEvents();
  void SetCaption(bool counts) override;
  void SetFormStyle() override;
  // Returns true when the key was taken.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  bool FormCloseQuery();
  void FormClose();

  // --- cells ---
  // The binding's cell-text callback: pauses the back-fill around the text rule.
  QString VTGetText(int node, const RawUTF8& value, int64_t id, int column, const RawUTF8& field, LoadData list);

  // --- IFileGrid ---
  void ShowInMainWindow(QWidget* host) override;
  void HideFromMainWindow() override;
  bool Busy() const override { return FBusy; }
  bool CanClose() override { return !FClosing && FormCloseQuery(); }
  bool FilterActive() const override;
  void CloseFilter() override;
  void CloseGrid() override;
  int64_t FocusedRowId() const override;
  bool TableLoading() const override;
  void CopyRowsToFile(int mode, int tabIndex) override;
  TTableData* ItemsDataSet() const override { return FItemsData; }

  // --- items ---
  // Opens an item (-1: a new one) in the item editor of the program's registry.
  void EditItem(int64_t id);
  // The add button (a new item, with the edit right) or any other sender
  // (the focused item) in the item editor.
  void UpdateItem(QObject* sender);
  // Deletes the first selected item after asking with its code and name.
  void Delete();
  // Copies (btn_copy) or moves (any other sender) the active item into a
  // register file the user picks.
  void Copy(QObject* sender);
  // A bulk operation of the multipopup (tags 1 edit, 2 delete, 3 copy, 4 move).
  void GroupClick(TMenuItem* item);
  // Toggles the mark of a row (-1: the active one); the row shows the new
  // mark only once the save was answered Ok.
  void SetMarkedRow(int node);
  // Fixes the columns up to the active one, or releases it and those to its right.
  void FixColumns();
  void vtPopupBeforePopup();
  void vtPopupPopup();
  void vtPopupClick(TMenuItem* item);
  void vtPopupTimerTimer();
  void vtDblClick();
  // The row and column the user made current.
  void vtFocusChanged(int node, int column);
  // The popup over a point of the grid's viewport: the cell there is the active one.
  void PopupAt(const QPoint& viewportPos);
  // The item of the grid popup of that name (nullptr when none).
  TMenuItem* PopupItem(const QString& name) const;
  // Copies or moves the dragged item within the file (tab -1) or into the
  // file of a tab of the main window.
  void CopyDraggedItem(bool copy, int tabIndex);
  // The export button's report: the grid as it is shown, or, with a filter
  // active, what the report dialog makes of it.
  void FileGridExport();
  // Drag and drop of items: a drag starts only after the button was held;
  // over the grid only a copy onto another row is dropped.
  bool vtDragAllowed();
  bool vtDragOver(const class QMimeData* data, const QPoint& viewportPos, bool move);
  void dragtimerTimer();
  void PanelEditDragOver(class QDragMoveEvent* event);
  // The row status bits of a node (looked up, sheet, own attachment, marked
  // and the pictogram heights); set once per node.
  void vtMeasureItem(int node);

  // --- cells, pictograms and link columns ---
  static bool IsLinkColumn(const RawUTF8& key);
  // The rows a number of 45 px pictures needs in a column at a spacing.
  int PictogramRows(int count, int column, int spacing) const;
  void PaintPictograms(QPainter& painter, const QRect& cell, const QStringList& names, int spacing, int node);
  // The pictograms and ADR labels of an item (none when its value is no classification).
  QStringList ItemGhsPictograms(int64_t id, const RawUTF8& value);
  QStringList ItemAdrLabels(int64_t id, const RawUTF8& value);
  RawUTF8 StoredCellValue(int node, const RawUTF8& field) const;
  void vtAfterCellPaint(QPainter& painter, const QModelIndex& index, const QRect& cell);
  void VTPaintText(QStyleOptionViewItem& option, const QModelIndex& index);
  // Whether a point of the viewport lies on the text of a node's link cell.
  bool IsOverCellLink(int node, int column, const QPoint& viewportPos);
  // Whether the pointer is over a link's text (the grid then shows the hand).
  bool vtMouseMove(const QPoint& viewportPos);
  // A click on a link cell's text opens its target (true when it was one).
  bool vtNodeClick(const QPoint& viewportPos);
  void vtMouseLeave();
  void LabelPanel4MouseMove();
  // The address a link click could not hand to the desktop (empty when none).
  const QString& LastLinkRefused() const { return lastLinkRefused_; }
  // The item of the row the grid shows as current (the user's click or
  // keys), else the binding's focused item.
  int64_t CurrentRowId() const;

  // --- state for the neighbouring parts and tests ---
  IFileGridHost* Host() const { return host_; }
  // The main window is going: the window no longer reaches it.
  void DetachHost() {
    host_ = nullptr;
    FStatusBar = nullptr;
  }
  TMessageTargetPtr Target() const { return target_; }
  int64_t FileID() const { return FFileID; }
  LoadData ItemsTable() const { return FItemsTable; }
  LoadData WorkplaceTable() const { return FWorkplaceTable; }
  TTableData* ItemsData() const { return FItemsData; }
  TTableData* WorkplaceData() const { return FWorkplaceData; }
  TFileGridBinding* Binding() const { return binding_; }
  TSQLUlvekTableDB* GridResult() const { return FGridResult.get(); }
  uint8_t OpenState() const { return FOpenState; }
  uint8_t AfterCellCols() const { return FAfterCellCols; }
  bool WholeWordSearch() const { return FWholeWordSearch; }
  bool Closing() const { return FClosing; }
  bool Opening() const { return FOpening; }
  bool SettingEvents() const { return FSettingEvents; }
  bool BackFilling() const { return FBackFilling; }
  bool InSearchChange() const { return FInSearchChange; }
  const QString& FilterCancelText() const { return FFilterCancelText; }
  const RawUTF8& ExportLanguage() const { return FExportLanguage; }
  TUlvekTab* FileTab() const { return FFileTab; }
  const TCaptionRecord& CaptionTexts() const { return FCaptionTexts; }
  TCaptionRecord& CaptionTexts() { return FCaptionTexts; }
  const TLastTableSetting& TableSetting() const { return FTableSetting; }
  TLastTableSetting& TableSetting() { return FTableSetting; }
  TActiveNode& ActiveNode() { return FActiveNode; }
  TvtTableBackFillThread* BackFill() const { return FBackFill.get(); }
  const QString& SavedSearchText() const { return FSavedSearchText; }
  const std::vector<bool>& SavedSearchChecks() const { return FSavedSearchChecks; }
  // The window's grid as columns and header (for the stored layouts).
  IViewGrid& ViewGrid();

  // --- components ---
  TGridView* vt = nullptr;
  TUlvekPanel* PanelEdit = nullptr;
  TLabelPanel* LabelPanel1 = nullptr;
  TLabelPanel* LabelPanel3 = nullptr;
  TLabelPanel* LabelPanel4 = nullptr;
  TUlvekSVGButton* btn_add = nullptr;
  TUlvekSVGButton* btn_edt = nullptr;
  TUlvekSVGButton* btn_del = nullptr;
  TUlvekSVGButton* btn_copy = nullptr;
  TUlvekSVGButton* btn_move = nullptr;
  TUlvekSVGButton* btn_multiple = nullptr;
  TLabelPanel* PanelFilter = nullptr;
  TUlvekSVGButton* btn_filterclose = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TLabelPanel* PanelBottomLeft = nullptr;
  TLabelPanel* LabelPanel2 = nullptr;
  TUlvekSVGButton* btn_export = nullptr;
  TLabelPanel* SubPanel = nullptr;
  TUlvekMenuPopup* vtPopup = nullptr;
  TUlvekMenuPopup* SearchPopup = nullptr;
  TUlvekMenuPopup* multipopup = nullptr;
  QTimer vtPopupTimer;  // 30 ms, off
  QTimer dragtimer;     // 250 ms, off
  QTimer SafeTimer;     // 500 ms, on

  static constexpr int ProgressPanel = 7;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void Construct();
  // Steps of the construction.
  bool OpenTables();
  bool WaitForTables();
  bool ReadItems();
  void BindGrid();
  void FailOpening();
  void FinishOpening();
  void CreateBindingColumns();
  void StartBackFill(int periodMs, bool active);
  void StopBackFill();
  void ReadTexts();
  TUlvekStatusBar* Status() const;
  TLabelPanel* StatusPanel(int index) const;
  // The keys of the grid's columns (the view's columns).
  TTexts ColumnKeys() const;
  void StoreLayout();
  // Applies the items' filter conditions and shows them in the filter bar.
  void ApplyItemFilters();
  void ShowFilterBar();
  void BuildItemPopup();
  void RunPopupTag(int tag);
  // A key combination of a popup action: runs it (true) or leaves it.
  bool PopupKey(int key, Qt::KeyboardModifiers modifiers);
  int64_t dragItemId_ = 0;  // the item of the current drag
  bool CellMouseEvent(QObject* watched, QEvent* event);
  // The grid's current cell becomes the active one.
  void TakeCurrentCell();
  void ConnectCellPainting();
  QString SheetLabel(const char* key);
  std::unordered_map<std::string, QStringList> pictureCache_;  // by kind, row id and value
  std::map<std::string, QString> sheetLabels_;
  QString lastLinkRefused_;
  bool dragMove_ = false;

  IFileGridHost* host_ = nullptr;
  TMessageTargetPtr target_;
  TFileGridBinding* binding_ = nullptr;  // owned by the items data set
  std::unique_ptr<IViewGrid> viewGrid_;

  // --- fields ---
  int64_t FFileID = 0;
  LoadData FItemsTable = ldNone;
  LoadData FWorkplaceTable = ldNone;
  TTableData* FItemsData = nullptr;
  TTableData* FWorkplaceData = nullptr;
  std::shared_ptr<TSQLUlvekTableDB> FGridResult;
  std::unique_ptr<TSQLUlvekTableDB> FTexts;
  uint8_t FOpenState = fosReady;
  uint8_t FAfterCellCols = 0;
  bool FWholeWordSearch = false;
  QString FSavedSearchText;
  std::vector<bool> FSavedSearchChecks;
  TUlvekStatusBar* FStatusBar = nullptr;
  TUlvekTab* FFileTab = nullptr;
  std::unique_ptr<IExporter> FExporter;
  TCaptionRecord FCaptionTexts;
  TLastTableSetting FTableSetting;
  TActiveNode FActiveNode;
  std::shared_ptr<TvtTableBackFillThread> FBackFill;  // registered in the thread pool under the window
  bool FClosing = false;
  bool FOpening = false;
  bool FBusy = false;
  bool FSettingEvents = false;
  bool FInSearchChange = false;
  bool FInFilterClose = false;
  // The grid's texts are being filled in the background since a view was
  // bound: searching waits until the fill has ended.
  bool FBackFilling = false;
  bool FClosed = false;
  QString FFilterCancelText;
  RawUTF8 FExportLanguage;
  std::unique_ptr<TPresizedImageList> FPictograms;
  int progress_ = 0;  // the opening progress shown in panel 2
  // The opening's wait for the tables: the id of the thread that loads them
  // (its messages carry it), what it reported last and since when nothing moved.
  std::string loadThreadId_;
  int64_t loadPosition_ = -1;
  std::string loadText_;
  QElapsedTimer loadQuiet_;
  // True when the thread loading the tables has moved on since the last look.
  bool TableLoadMoved();
};

}  // namespace ulvek
