#pragma once
// TvtForm: the window of every table view. One list of one table in a grid
// bound through TVgWrap, its title above with the quick-search edit, the
// row, checked and found counts in the status bar, and buttons to export,
// to find the checked rows and to confirm. It serves as a free-standing
// list, as a pick list (check boxes; the caller reads the checked rows with
// VTGetValues after Ok) and, with the suffix "_I", embedded in another
// window. It remembers its column layout per list and applies it the next
// time; the header sorts, checks every row or opens the column popup; the
// search popup chooses the searched columns and whole words. The rules
// that need no widget live in views/TableViewLogic.h.

#include <QPointer>
#include <QTimer>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "controls/ControlStates.h"
#include "controls/UlvekAppForm.h"
#include "data/store/ActiveNode.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/TableSettings.h"
#include "data/store/VTFormList.h"
#include "platform/Messages.h"
#include "server/SearchThread.h"
#include "views/TableViewLogic.h"

class QModelIndex;
class QMouseEvent;

namespace ulvek {

class IExporter;
class TBasicData;
class TGridView;
class TGridViewColumns;
class TLabelPanel;
class TMenuItem;
class TSQLUlvekTableDB;
class TSearchThread;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekMenuPopup;
class TUlvekPanel;
class TUlvekSVGButton;
class TVgWrap;
struct TThreadProgressInfo;
struct TWindowMessage;

// How a table view is made: the modes its creator chooses before the set-up.
struct TvtFormOptions {
  int PickMode = 1;      // 1 pick list, 0 plain view, -1 picking switched off (anything but -1 becomes 1)
  int CheckMarks = 0;    // 1 independent marks, -1 none (one row is picked), 0 as the table says
  RawUTF8 NameSuffix;    // "_I" for the variant embedded in another window
  RawUTF8 ListName;      // a descendant's own list name (kept)
  bool ShowBusy = true;  // busy cursor and the set-up's errors shown
};

class TvtForm : public TUlvekAppForm, public IVTForm, private ISearchRows {
  Q_OBJECT
 public:
  // resultTable: the rows to show (none: the window reads them itself);
  // flags: the query flags; data: the list's data set.
  TvtForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable, uint16_t flags, TBasicData* data,
          const TvtFormOptions& options = {});
  ~TvtForm() override;

  // --- components ---
  TLabelPanel* PanelTop = nullptr;
  TUlvekEdit* edt_search = nullptr;
  TUlvekSVGButton* btn_filter2 = nullptr;
  TUlvekGroupBox* gb_vt = nullptr;
  TGridView* vt = nullptr;
  TUlvekPanel* PanelEdit = nullptr;
  TLabelPanel *LabelPanel1 = nullptr, *LabelPanel3 = nullptr, *LabelPanel4 = nullptr;
  TUlvekSVGButton *btn_add = nullptr, *btn_edt = nullptr, *btn_del = nullptr, *btn_copy = nullptr,
                  *btn_function = nullptr, *btn_merge = nullptr;
  TLabelPanel* PanelFilter = nullptr;
  TUlvekSVGButton* btn_filterclose = nullptr;
  TUlvekPanel* PanelBottom = nullptr;
  TLabelPanel *PanelBottomLeft = nullptr, *LabelPanel2 = nullptr, *PanelBottomRight = nullptr;
  TUlvekSVGButton *btn_sortresult = nullptr, *btn_check = nullptr, *btn_export = nullptr, *btn_cancel = nullptr,
                  *btn_close = nullptr, *btn_ok = nullptr;
  TUlvekMenuPopup *vtPopup = nullptr, *SearchPopup = nullptr, *HeaderPopupMenu = nullptr, *edtAddPopup = nullptr,
                  *vtfilterpopup = nullptr, *multipopup = nullptr;
  TMenuItem* popup_reset = nullptr;
  TMenuItem* popup_select = nullptr;
  QTimer dblclicktimer;

  // --- event hooks of descendants ---
  std::function<void(TVgWrap*)> OnGridCreated;
  std::function<void()> OnFormCreated;
  std::function<void()> OnRefreshed;
  std::function<void(TMenuItem*)> OnPopupItemClick;

  // --- state ---
  RawUTF8 ListName() const { return FListName; }
  RawUTF8 NameSuffix() const { return FNameSuffix; }
  bool IsPickMode() const { return FPickMode == 1; }
  bool IsEmbedded() const { return !FNameSuffix.empty() || (parentWidget() && !isWindow()); }
  bool CreatedOk() const { return FCreatedOk; }
  bool ServerAvailable() const { return FServerAvailable; }
  bool WholeWords() const { return FWholeWords; }
  uint8_t CheckState() const { return FCheckState; }
  int CheckLimit() const { return FCheckLimit; }
  bool ViewOnly() const { return FViewOnly; }
  TVgWrap* Wrapper() const { return wrap_; }
  TSearchThread* SearchThread() const { return FSearchThread.get(); }
  const TLastTableSetting& TableSetting() const { return FTableSetting; }
  const TTableViewTexts& Texts() const { return FTexts; }
  const TActiveNode& ActiveNode() const { return FActiveNode; }
  QString TemplateName() const { return templateName_; }
  RawUTF8 TemplateOwner() const { return FTemplateOwner; }
  TMessageTargetPtr MessageTarget() const { return target_; }
  bool FProportionalResize = true;
  bool FDragEnabled = false;
  bool FShowEditPanel = false;
  int FRowLimit = std::numeric_limits<int>::max();
  int FCallerValue = 0;

  // --- operations ---
  // Re-initialises the window for another table or query result; whether the grid set-up succeeded.
  virtual bool LoadTable(LoadData ld, uint16_t flags, std::shared_ptr<TSQLUlvekTableDB> query);
  virtual void AfterModal() {}
  void SetCheckLimit(int value);
  void SetViewOnly(bool viewOnly);
  void SetRowsHidden(const std::vector<int64_t>& ids, bool hide);
  void UpdateCheckState();
  void OnSearchResult(int rows, int found, int limit, int checked);
  bool CheckReportTemplate(const QString& name);
  void PrepareReportTemplate();
  void btn_exportClick();
  // Shows every row the quick search hid and empties the search edit; in
  // batches with pauses so that a long list stays responsive, or at once
  // (a kept list shown again).
  void ClearQuickSearch(bool atOnce = false);
  void FillSearchPopup();
  void OnSearchPopup();
  void ChangeSearchColumns(TMenuItem* sender);
  void chck_wordsClick(TMenuItem* sender);
  void popup_sortClick();
  void HeaderPopupMenuPopup();
  void popup_resetClick(TMenuItem* sender);
  // Opens the column popup as a header click there does (offset 14 or 16).
  void ShowColumnPopup(int offset);
  // The searched columns now.
  std::vector<int> SearchColumns() const;
  // Window messages (1024, 1025, 1026, 1031).
  virtual int64_t HandleMessage(const TWindowMessage& message);
  int64_t WMInfoNotification(const TWindowMessage& message);
  int64_t WMMainNotification(const TWindowMessage& message);
  int64_t ReportProgressNotification(const TWindowMessage& message);
  // Dragging rows (lists that set FDragEnabled): whether the row may be
  // dragged (the edit right, the button still down), whether a drop of a row onto
  // another is taken, and the drop (the copy button of the list).
  bool vtDragAllowed(int node);
  // the row the left button was last pressed on (-1: none)
  int dragNode_ = -1;
  bool vtDragOver(int64_t draggedId, int targetNode, Qt::DropAction action) const;
  void vtDragDrop(int64_t draggedId);
  // A drag of a row has begun: the grid's drag object carries it.
  void vtStartDrag(int64_t draggedId);
  // The column that takes up the rest of the grid's width (-1: none yet).
  int AutoSizeColumn() const { return autoSizeColumn_; }

  // --- IVTForm ---
  int Table() const override;
  int Mode() const override { return mode_; }
  // The form-list mode it was asked for (bit 1: the mode that needs another form).
  void SetMode(int mode) { mode_ = mode; }
  bool IsVisible() const override { return isVisible(); }
  bool FreeOnCloseRequested() const override { return false; }
  int64_t RowCount() const override;
  void Reload(const RawUTF8& query, int mode) override;
  void WaitForRefresh(int timeoutMs) override;
  void SaveView() override { SaveLayout(); }
  void ShowAgain(QObject* owner, const TSQLUlvekTableDB* preselected, int options) override;
  QObject* FormObject() override { return this; }
  void SetParentForm(QObject* form) override;
  void SetTopPanelText(const QString& text) override;
  void SetOwnerID(int64_t id) override { ownerId_ = id; }
  void HideIDs(const std::vector<int64_t>& ids) override { SetRowsHidden(ids, true); }
  int ShowModal() override;
  std::unique_ptr<TSQLUlvekTableDB> VTGetValues() override;

  // Checks the rows of these ids (a pick's preselection).
  void CheckRows(const TSQLUlvekTableDB& rows);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 protected:
  friend class TvtFormTestAccess;
  void BuildComponents();
  void Create(uint16_t flags);
  RawUTF8 BuildListName() const;
  void ResetState(uint16_t flags);
  void InitLayout(uint16_t flags);
  void FormCreate();
  bool SetUpGrid();
  void SaveLayout();
  void ReleaseGrid();
  void CopyFixedCondition();
  void ApplyStoredLayout();
  void Resizing();
  void SetStatusPanel(int panel, const QString& text);
  void ReportProgress(const TThreadProgressInfo& info);
  void InfoNotification(int64_t lParam);
  void edt_filterChange();
  bool edt_searchKeyDown(int key);
  // Keys on the form (true: taken), Escape, and keys in the grid.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FormKeyPress(int key);
  bool vtKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void vtNodeDblClick(int node);
  void vtFocusChanged(const QModelIndex& current);
  void vtHeaderClick(int section, const QPoint& pos, Qt::MouseButton button);
  void vtShowScrollBar(bool shown);
  void OnHeaderPaint(int column, QPainter& painter, const QRect& rect, bool hot);
  void vtPopupBeforePopup();
  void vtPopupPopup();
  void vtPopupClick(TMenuItem* item);
  void edt_searchEnter();
  void edt_searchClick();
  void dblclicktimerTimer();
  // A right click on a panel of the window opens the grid's menu there.
  bool FormMouseDown(QWidget* panel, QMouseEvent* e);
  void FormMouseMove();
  void vtMouseLeave();
  void vtMouseWheel();
  void vtHeaderDragged(int logicalIndex, int oldVisual, int newVisual);
  // A press on the resize handle of the last column (the auto-size role moves).
  void vtColumnWidthTracking(int column);
  void SetAutoSizeColumn(int column);
  // The column whose resize handle is under a point of the header, -1 when none.
  int HeaderHandleAt(const QPoint& pos) const;
  void ClearHoverMark();
  void btn_sort2Click();
  void btn_cancelClick();
  void btn_okClick();
  void btn_filtercloseClick();
  void HeaderCheckClick();
  void UpdateHeaderCheckBox();
  bool HeaderCheckBoxHit(const QPoint& headerPos) const;
  void MoveIntoGrid();
  TColumnsInfo* Columns() const;
  TTexts GridKeys() const;
  void ShowError(int code, const QStringList& parts);
  // ISearchRows
  int RootCount() override;
  int PrepareRows(int from, int count, bool texts) override;
  void EnsureScrollHeight(int height) override;

  RawUTF8 FListName, FNameSuffix, viewName_;
  uint16_t FFlags = 0;
  int FPickMode = 1;
  int FCheckMarks = 0;
  uint8_t FCheckState = 0;
  int FCheckLimit = std::numeric_limits<int>::max();
  bool FWholeWords = false;
  bool FServerAvailable = false;
  bool FShowBusy = true;
  bool FLoading = false;
  bool FSearching = false;
  bool clearRunning_ = false;  // a step-by-step clearing of the search may go on
  int autoSizeColumn_ = -1;
  TControlStates FSavedControls;
  bool FResetPending = false;
  bool FFirstActivation = true;
  bool FVScrollShown = false;
  int FLastColumn = -1;
  uint8_t FPendingState = 0;
  bool FOwnTemplate = false;
  bool FCreatedOk = false;
  bool FViewOnly = false;
  bool filterClosing_ = false;
  bool closed_ = false;
  int mode_ = 0;
  int64_t ownerId_ = 0;
  TActiveNode FActiveNode;
  std::shared_ptr<TSQLUlvekTableDB> FResultTable;
  bool ownsResult_ = false;
  TTableViewTexts FTexts;
  TBasicData* FData = nullptr;
  std::shared_ptr<TSearchThread> FSearchThread;
  std::shared_ptr<TSearchRowsPort> searchPort_;
  std::unique_ptr<IExporter> FExporter;
  RawUTF8 FTemplateOwner = "ulvek";
  RawUTF8 FLanguage;
  QString FCheckCaptions[3];
  std::vector<RawUTF8> FFixedFields, FFixedValues;
  TLastTableSetting FTableSetting;
  int FDefaultNodeHeight = 23;
  QString templateName_;
  TVgWrap* wrap_ = nullptr;  // owned by the data set (or by the window without one)
  std::unique_ptr<TVgWrap> ownWrap_;
  std::unique_ptr<TGridViewColumns> columns_;
  TProportionalWidths proportional_;
  TSearchColumnsState searchColumns_;
  QPoint headerPress_;
  QPoint popupAt_;  // where the grid's menu was asked for (screen)
  Qt::MouseButton headerButton_ = Qt::LeftButton;
  QWidget* headerCorner_ = nullptr;
  TMessageTargetPtr target_;
  QPointer<QObject> parentForm_;
};

}  // namespace ulvek
