/*
 * Runs a list window over one data set: it builds its bars, grid and menus in code, fills the grid
 * from a result table and hands back the rows the user ticked. The constructor makes the controls,
 * resets the state, finds the stored layout and sets up the grid; LoadTable saves and releases the
 * old grid and then repeats those last steps for another table. Grid work goes through wrap_,
 * which is null while no grid is set up. Searches, filters and ticks change what the wrapper shows
 * or marks, and OnSearchResult then refreshes the status bar and the check button. FSearching,
 * clearRunning_ and closed_ guard against re-entry, a table change during a wait and a second save
 * of the layout.
 */
#include "views/widgets/TableViewForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include "controls/AlignLayout.h"
#include "controls/ControlRegistry.h"
#include "controls/Dpi.h"
#include "controls/ExporterSeam.h"
#include "controls/HtmlLabel.h"
#include "controls/LabelPanel.h"
#include "controls/ScreenPlacement.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekGroupBox.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekProgress.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/DialogResult.h"
#include "data/base/ErrorKinds.h"
#include "data/base/LogDropped.h"
#include "data/base/ThreadMessages.h"
#include "data/base/UlvekException.h"
#include "data/base/UlvekLog.h"
#include "data/files/PreviewOutput.h"
#include "views/TreeReports.h"
#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/FilterRecords.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "platform/MainThread.h"
#include "server/ItemFiles.h"
#include "server/ThreadPool.h"
#include "views/GridModel.h"
#include "views/ListTextServices.h"
#include "views/RowFilters.h"
#include "views/widgets/GridDrawing.h"
#include "views/widgets/GridView.h"
#include "views/widgets/GridViewColumns.h"
#include "views/widgets/StaticActions.h"
#include "views/widgets/FilterDialogSeam.h"
#include "views/widgets/TableViewSeams.h"

namespace ulvek {

namespace {

// Captions are read as UTF-8 because some hold Czech letters, while object and image names are
// plain ASCII. A null image leaves the button without one, as for btn_ok. The margins suit the
// bottom bar, where 48 less 8 above and 8 below leaves 32; the lower edit bar replaces them once
// its buttons are made.
TUlvekSVGButton* Button(QWidget* parent, const char* name, const char* caption, TAlign align, int width,
                        const char* image = nullptr) {
  auto* b = MakeAligned<TUlvekSVGButton>(parent, name, align, width);
  b->SetCaption(QString::fromUtf8(caption));
  if (image) b->SetImageName(QString::fromLatin1(image));
  SetAlignMargins(b, QMargins(4, 8, 4, 8));
  return b;
}

// The object name matters to the code, not only the caption: BuildComponents compares it to give
// popup_export and popup_search their handlers.
TMenuItem* AddItem(TUlvekMenuPopup* menu, const char* name, const char* caption) {
  TMenuItem* item = menu->Items()->Add(QString::fromUtf8(caption));
  item->setObjectName(QString::fromLatin1(name));
  return item;
}

// The data set's own store comes first. A null data set, or one without a store, falls back to the
// toolkit's, so this can be called before any data is there.
TAllData* AllDataOf(TBasicData* data) {
  if (data && data->AllData) return data->AllData;
  return ToolkitAllData();
}

// Three sources are tried in order: the state of the data set's store, the program's state, and
// "CZ" when neither exists.
RawUTF8 CurrentLanguage(TBasicData* data) {
  TAllData* all = AllDataOf(data);
  if (all && all->State) return all->State->GetLanguage();
  if (tState* s = GetState()) return s->GetLanguage();
  return "CZ";
}

// The horizontal Qt flags are small enough for a byte: AlignRight is 2 and AlignHCenter is 4.
// Other alignments give 0, meaning that no flag is set.
uint8_t QtAlignment(TColumnAlignment a) {
  switch (a) {
    case TColumnAlignment::Right: return static_cast<uint8_t>(Qt::AlignRight);
    case TColumnAlignment::Center: return static_cast<uint8_t>(Qt::AlignHCenter);
    default: return 0;
  }
}

// The tri-state box drawn in the header of the first column.
QPixmap HeaderCheckPixmap(QWidget* w, int state) {
  // State 2 is drawn ticked, 1 as partly ticked and any other number as empty. The pixmap has to
  // be filled first, because a new QPixmap holds undefined pixels and the style paints only the
  // box itself.
  const int size = 14;
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  QStyleOptionButton option;
  option.rect = QRect(0, 0, size, size);
  option.state = QStyle::State_Enabled | (state == 2   ? QStyle::State_On
                                          : state == 1 ? QStyle::State_NoChange
                                                       : QStyle::State_Off);
  w->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, w);
  return pixmap;
}

// The area above the vertical scroll bar beside the header: beyond the
// columns, where a click opens the column popup.
class THeaderCorner final : public QWidget {
 public:
  THeaderCorner(TvtForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("vtHeaderCorner"));
    setCursor(Qt::PointingHandCursor);
  }
  // Set by the form after the corner is made; while it is empty only the button background is
  // drawn.
  std::function<void(QPainter&, const QRect&)> Paint;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    if (Paint) Paint(p, rect());
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The offset 16 is the one a right press on the header passes too, so the popup opens in the
    // same place from both.
    if (e->button() == Qt::LeftButton && form_) form_->ShowColumnPopup(16);
  }

 private:
  // A QPointer turns null when the form is destroyed, so a press that comes later finds no form
  // and does nothing.
  QPointer<TvtForm> form_;
};

}  // namespace

// ---------------------------------------------------------------------------
// construction

TvtForm::TvtForm(QWidget* owner, std::shared_ptr<TSQLUlvekTableDB> resultTable, uint16_t flags, TBasicData* data,
                 const TvtFormOptions& options)
    : TUlvekAppForm(owner) {
  setObjectName(QStringLiteral("vtForm"));
  // The options are taken over before Create runs, which normalises FPickMode and makes up a list
  // name only if both the suffix and the list name are empty.
  FPickMode = options.PickMode;
  FCheckMarks = options.CheckMarks;
  FNameSuffix = options.NameSuffix;
  FListName = options.ListName;
  FShowBusy = options.ShowBusy;
  // Without a name suffix the list becomes a top-level window even when it has an owner.
  if (FNameSuffix.empty()) setWindowFlag(Qt::Window, true);
  setMinimumSize(430, 300);
  resize(860, 564);
  // 1.
  FActiveNode = {};
  FLastColumn = -1;
  FVScrollShown = false;
  FData = data;
  // Attached before the grid is made, because SetUpGrid hands target_ to the search thread.
  target_ = TMessageTarget::Attach(this, [this](const TWindowMessage& m) { return HandleMessage(m); });
  FResultTable = std::move(resultTable);
  // Rows passed in belong to the caller. ReleaseGrid drops FResultTable only when ownsResult_ is
  // set, and SetUpGrid sets it when it reads the rows itself.
  ownsResult_ = false;
  // The controls must exist first: Create saves the state of the edit bar and reads the default
  // row height from vt. FormCreate then builds the grid with the texts and the layout that Create
  // has loaded.
  BuildComponents();
  Create(flags);
  FormCreate();
  Loaded();
}

// closeEvent saves the layout and sets closed_, so the save here is for a window destroyed without
// an accepted close. The two steps are caught separately: a failing save still lets the grid be
// released, and neither exception leaves the destructor, which would end the program.
TvtForm::~TvtForm() {
  // errors of the layout or the grid never stop the window going
  FLoading = true;
  if (!closed_) {
    try {
      SaveLayout();
    } catch (...) {
      LogDroppedException("saving the layout of a list");
    }
  }
  try {
    ReleaseGrid();
  } catch (...) {
    LogDroppedException("releasing the grid of a list");
  }
}

// Makes the controls, then the menus, then the handlers. wrap_ is still null at this point, so
// handlers that need the grid look at it when they run instead of capturing it.
void TvtForm::BuildComponents() {
  // bottom first: the status bar below the button bar
  auto* status = MakeAligned<TUlvekStatusBar>(this, "StatusBar", TAlign::alBottom, 24);
  status->move(0, 100000);  // the lowest of the bottom bars
  PanelBottom = MakeAligned<TUlvekPanel>(this, "PanelBottom", TAlign::alBottom, 48);
  // A button of 100 with its side margins of 4 and 4 takes 108, so three take 324, and 12 more
  // make 336. SetViewOnly narrows this panel when only btn_close is shown.
  PanelBottomRight = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomRight", TAlign::alRight, 3 * 108 + 12);
  btn_ok = Button(PanelBottomRight, "btn_ok", "Ok", TAlign::alRight, 100);
  btn_close = Button(PanelBottomRight, "btn_close", "Zavřít", TAlign::alRight, 100);
  btn_cancel = Button(PanelBottomRight, "btn_cancel", "Zrušit", TAlign::alRight, 100);
  // SetViewOnly shows this button in place of Ok and Cancel.
  btn_close->setVisible(false);
  btn_cancel->Cancel = true;
  PanelBottomLeft = MakeAligned<TLabelPanel>(PanelBottom, "PanelBottomLeft", TAlign::alLeft, 2 * 150 + 8);
  btn_sortresult = Button(PanelBottomLeft, "btn_sortresult", "Pořadí vybraných hodnot", TAlign::alLeft, 150, "sort");
  btn_check = Button(PanelBottomLeft, "btn_check", "check", TAlign::alLeft, 150, "checklist");
  LabelPanel2 = MakeAligned<TLabelPanel>(PanelBottom, "LabelPanel2", TAlign::alLeft, 120);
  btn_export = Button(LabelPanel2, "btn_export", "export", TAlign::alLeft, 110, "output");

  PanelTop = MakeAligned<TLabelPanel>(this, "PanelTop", TAlign::alTop, 38);
  PanelTop->SetAlignment(TAlignment::taLeftJustify);
  PanelTop->SetIndent(10);
  edt_search = MakeAligned<TUlvekEdit>(PanelTop, "edt_search", TAlign::alRight, 320);
  SetAlignMargins(edt_search, QMargins(4, 6, 8, 6));
  edt_search->SetEditType(TEditControlType::AESearch);
  // Key presses in the search box pass eventFilter first, which lets Enter, Up and Down move into
  // the grid.
  edt_search->installEventFilter(this);
  btn_filter2 = Button(PanelTop, "btn_filter2", "", TAlign::alRight, 34, "filtergreen");
  btn_filter2->setVisible(false);

  gb_vt = MakeAligned<TUlvekGroupBox>(this, "gb_vt", TAlign::alClient);
  SetAlignMargins(gb_vt, QMargins(6, 2, 6, 2));
  PanelEdit = MakeAligned<TUlvekPanel>(gb_vt, "PanelEdit", TAlign::alTop, 35);
  LabelPanel1 = MakeAligned<TLabelPanel>(PanelEdit, "LabelPanel1", TAlign::alLeft, 4 * 90);
  btn_add = Button(LabelPanel1, "btn_add", "add", TAlign::alLeft, 85, "add");
  btn_edt = Button(LabelPanel1, "btn_edt", "edit", TAlign::alLeft, 85, "edit");
  btn_del = Button(LabelPanel1, "btn_del", "del", TAlign::alLeft, 85, "remove");
  btn_copy = Button(LabelPanel1, "btn_copy", "Copy", TAlign::alLeft, 85, "copy");
  LabelPanel3 = MakeAligned<TLabelPanel>(PanelEdit, "LabelPanel3", TAlign::alLeft, 107);
  btn_function = Button(LabelPanel3, "btn_function", "Fce navic", TAlign::alLeft, 100);
  LabelPanel4 = MakeAligned<TLabelPanel>(PanelEdit, "LabelPanel4", TAlign::alLeft, 140);
  btn_merge = Button(LabelPanel4, "btn_merge", "Sloucit soubory", TAlign::alLeft, 130, "merge");
  // the edit bar's panels already keep the buttons off its edges
  for (TUlvekSVGButton* b : {btn_add, btn_edt, btn_del, btn_copy, btn_function, btn_merge})
    SetAlignMargins(b, QMargins(4, 0, 4, 0));
  // Hidden until the first showEvent, which shows it if FShowEditPanel was set by then.
  PanelEdit->setVisible(false);
  PanelFilter = MakeAligned<TLabelPanel>(gb_vt, "PanelFilter", TAlign::alTop, 28);
  btn_filterclose = Button(PanelFilter, "btn_filterclose", "", TAlign::alRight, 28, "close");
  PanelFilter->setVisible(false);
  vt = MakeAligned<TGridView>(gb_vt, "vt", TAlign::alClient);
  vt->verticalHeader()->setDefaultSectionSize(23);
  vt->horizontalHeader()->setFixedHeight(23);
  // As columns can be dragged, a position and a column number may differ. Code that means a
  // position, such as the first or the last column, has to go through logicalIndex.
  vt->horizontalHeader()->setSectionsMovable(true);
  // Qt sends mouse, wheel and drag events of a scroll area to its viewport and key presses to the
  // view itself. That is why the filter sits on both viewports as well as on vt.
  vt->horizontalHeader()->viewport()->installEventFilter(this);
  vt->viewport()->installEventFilter(this);
  vt->installEventFilter(this);
  vt->verticalScrollBar()->installEventFilter(this);
  // With the filter on the buttons, FormKeyDown sees their arrow keys and can lead the focus back
  // to the grid.
  for (QWidget* b :
       {static_cast<QWidget*>(btn_ok), static_cast<QWidget*>(btn_cancel), static_cast<QWidget*>(btn_close)})
    b->installEventFilter(this);
  // header clicks are the window's: sorting, the check box, the column popup
  QObject::disconnect(vt->horizontalHeader(), &QHeaderView::sectionClicked, vt, nullptr);
  // sectionClicked tells only the section. The position and the button were stored by eventFilter
  // at the press and are passed along, since the check box and the edge zone are told apart by
  // them.
  connect(vt->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { vtHeaderClick(section, headerPress_, headerButton_); });
  auto* corner = new THeaderCorner(this, vt);
  // As high as the header, so that the scroll bar starts level with the first row.
  corner->setFixedHeight(23);
  // Column -1 stands for the area beyond the columns; OnHeaderPaint and THeaderCorner agree on it.
  corner->Paint = [this](QPainter& p, const QRect& r) { OnHeaderPaint(-1, p, r, false); };
  vt->addScrollBarWidget(corner, Qt::AlignTop);
  // Kept so that vtShowScrollBar can show and hide the corner together with the scroll bar.
  headerCorner_ = corner;

  // menus
  vtPopup = new TUlvekMenuPopup(this);
  vtPopup->setObjectName(QStringLiteral("vtPopup"));
  for (const auto& [name, caption] :
       std::initializer_list<std::pair<const char*, const char*>>{{"popup_add2", "Add"},
                                                                  {"popup_adduser2", "Add User"},
                                                                  {"popup_edititem", "Edit"},
                                                                  {"Popup_copy", "Copy"},
                                                                  {"popup_delitem", "Del"},
                                                                  {"N1", "-"},
                                                                  {"popup_showfile", "Zobrazit"},
                                                                  {"popup_history", "History"},
                                                                  {"popup_export", "Export"},
                                                                  {"popup_search", "Search"},
                                                                  {"popup_filter", "Filter"},
                                                                  {"N2", "-"},
                                                                  {"popup_select", "Select"}}) {
    TMenuItem* item = AddItem(vtPopup, name, caption);
    // This general handler only passes the item on to OnPopupItemClick. popup_select, popup_export
    // and popup_search get their own handlers below, which do their work first and then call
    // vtPopupClick as well.
    item->OnClick = [this](TMenuItem* i) { vtPopupClick(i); };
    // the list's own items: the editable lists add theirs
    const QString n = QString::fromLatin1(name);
    item->Visible = n == "popup_export" || n == "popup_search" || n == "popup_select" || n == "N2";
  }
  // Taken as the last item of the menu, so popup_select has to remain the last entry of the list
  // above.
  popup_select = vtPopup->Items()->Item(vtPopup->Items()->Count() - 1);
  popup_select->OnClick = [this](TMenuItem* i) {
    btn_sort2Click();
    vtPopupClick(i);
  };
  for (int i = 0; i < vtPopup->Items()->Count(); ++i) {
    TMenuItem* item = vtPopup->Items()->Item(i);
    if (item->objectName() == "popup_export")
      item->OnClick = [this](TMenuItem* it) {
        btn_exportClick();
        vtPopupClick(it);
      };
    if (item->objectName() == "popup_search")
      item->OnClick = [this](TMenuItem* it) {
        edt_search->setFocus();
        vtPopupClick(it);
      };
  }
  vtPopup->BeforePopup = [this] { vtPopupBeforePopup(); };
  vtPopup->OnPopup = [this] { vtPopupPopup(); };
  SearchPopup = new TUlvekMenuPopup(this);
  SearchPopup->setObjectName(QStringLiteral("SearchPopup"));
  HeaderPopupMenu = new TUlvekMenuPopup(this);
  HeaderPopupMenu->setObjectName(QStringLiteral("HeaderPopupMenu"));
  popup_reset = AddItem(HeaderPopupMenu, "popup_reset", "Reset");
  // The tag marks the one fixed item: HeaderPopupMenuPopup deletes the items without it, and
  // popup_resetClick tells a reset from a click on a column by it.
  popup_reset->Tag = 10000;
  popup_reset->OnClick = [this](TMenuItem* i) { popup_resetClick(i); };
  HeaderPopupMenu->StatusBarVisible = true;
  HeaderPopupMenu->StatusBarHeight = 30;
  HeaderPopupMenu->BeforePopup = [this] { HeaderPopupMenuPopup(); };
  edtAddPopup = new TUlvekMenuPopup(this);
  edtAddPopup->setObjectName(QStringLiteral("edtAddPopup"));
  AddItem(edtAddPopup, "popup_add", "Pridat zakladni");
  AddItem(edtAddPopup, "popup_adduser", "Pridat uzivatelske");
  AddItem(edtAddPopup, "popup_addmim", "Pridat smes");
  vtfilterpopup = new TUlvekMenuPopup(this);
  vtfilterpopup->setObjectName(QStringLiteral("vtfilterpopup"));
  multipopup = new TUlvekMenuPopup(this);
  multipopup->setObjectName(QStringLiteral("multipopup"));
  // the operation of the bulk-operations window is the item's tag
  AddItem(multipopup, "popup_edititem2", "Edit")->Tag = 1;
  AddItem(multipopup, "popup_delitem2", "Del")->Tag = 2;
  dblclicktimer.setInterval(300);
  dblclicktimer.setSingleShot(true);
  connect(&dblclicktimer, &QTimer::timeout, this, [this] { dblclicktimerTimer(); });

  // handlers
  btn_ok->OnClick = [this] { btn_okClick(); };
  btn_cancel->OnClick = [this] { btn_cancelClick(); };
  // Close and Cancel share a handler, so a view-only list ends with mrDialogCancel too.
  btn_close->OnClick = [this] { btn_cancelClick(); };
  btn_check->OnClick = [this] { btn_sort2Click(); };
  btn_filterclose->OnClick = [this] { btn_filtercloseClick(); };
  // The view reports the row as displayed. NodeOfRow turns it into the node of the tree, which is
  // what the check marks are kept by.
  connect(vt, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (wrap_) vtNodeDblClick(wrap_->NodeOfRow(index.row()));
  });
  vt->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(vt, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (!wrap_) return;
    const QPoint global = vt->viewport()->mapToGlobal(pos);
    // Remembered in screen coordinates, because vtPopupPopup later looks up the cell under this
    // point.
    popupAt_ = global;
    vtPopup->Popup(global.x(), global.y());
  });
  // A maximum above the minimum means that the rows do not fit and there is something to scroll.
  // FVScrollShown and FLastColumn follow the grid through this signal.
  connect(vt->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          [this](int min, int max) { vtShowScrollBar(max > min); });
  connect(vt->horizontalHeader(), &QHeaderView::sectionMoved, this,
          [this](int logical, int oldVisual, int newVisual) { vtHeaderDragged(logical, oldVisual, newVisual); });
  connect(vt, &TGridView::DragStarted, this, [this](qlonglong id) { vtStartDrag(id); });
  // Without tracking Qt sends move events only while a button is held, and mouseMoveEvent has to
  // clear the hover mark and the hint as the mouse merely passes.
  setMouseTracking(true);
  FindFormControls();
  // the status bar takes its presses itself: a right click there still opens the grid's menu
  if (StatusBar()) StatusBar()->installEventFilter(this);
}

// The qualified name calls the free function; without it the method would look to itself. With no
// data set the table is ldNone.
RawUTF8 TvtForm::BuildListName() const {
  return ulvek::BuildListName(FData ? static_cast<LoadData>(FData->Table) : ldNone, FFixedValues);
}

// The two lists belong together: field i is compared with value i. Both are emptied first, so a
// table whose columns cannot be read keeps no condition of the table before it.
void TvtForm::CopyFixedCondition() {
  FFixedFields.clear();
  FFixedValues.clear();
  if (TColumnsInfo* columns = Columns()) {
    FFixedFields = FixedFilterFields(*columns);
    FFixedValues = FixedFilterValues(*columns);
  }
}

// Runs once for each window, unlike ResetState and InitLayout, which LoadTable calls again. What
// is connected or saved only here must therefore hold for later tables too.
void TvtForm::Create(uint16_t flags) {
  // 2. the list's name (fixed values first: the name takes the first one)
  CopyFixedCondition();
  // A name given in the options stands, and a list with a suffix gets its view name in InitLayout
  // instead.
  if (FNameSuffix.empty() && FListName.empty()) FListName = BuildListName();
  ResetState(flags);
  // 7. the caption bar's close button counts as Escape
  if (TUlvekQuickButton* close = GetCaptionButton(0))
    connect(close, &TUlvekQuickButton::Clicked, this, [this] { LastKey = 27; });
  // 5. the edit bar as made, put back before every re-initialisation
  SaveControlStates(FSavedControls, {LabelPanel1, LabelPanel3, LabelPanel4, btn_add, btn_del, btn_copy, btn_edt,
                                     btn_function, btn_merge});
  // 9. the connection
  FServerAvailable = TSeam<ITableViewConnection>::Get()->ServerAvailable(this);
  // Read while the grid is as it was made. PrepareRows counts with this height for rows that have
  // none of their own, and SetUpGrid takes the scroll step from it.
  FDefaultNodeHeight = vt->verticalHeader()->defaultSectionSize();
  // Without a connection the texts and the stored layout are not loaded. FormCreate still runs
  // afterwards, and Resizing leaves the column widths alone.
  if (!FServerAvailable) return;
  if (TAllData* all = AllDataOf(FData)) {
    try {
      // A failure costs only the translated texts; the search menu, the column popup and the check
      // button have built-in captions for an empty text.
      if (auto rows = all->GetTranslations(TableViewTextKeys())) FTexts.Load(*rows);
    } catch (const std::exception&) {
      LogDroppedException("loading the texts of a list");
    }
  }
  InitLayout(flags);
}

// Runs for the first table and again for each later one, so the flags, limits and template owner
// of one table do not reach the next.
void TvtForm::ResetState(uint16_t flags) {
  FResetPending = FSearching = FLoading = FWholeWords = FDragEnabled = FShowEditPanel = FOwnTemplate = false;
  FProportionalResize = true;
  // Goes through the setter because the buttons and the width of their panel have to change back
  // along with the flag.
  if (FViewOnly) SetViewOnly(false);
  FCallerValue = 0;
  // The largest int serves as no limit; SetCheckLimit may put a lower one for the check marks
  // afterwards.
  FRowLimit = FCheckLimit = std::numeric_limits<int>::max();
  FCheckState = lcsNothingChecked;
  FPendingState = 0;
  FFlags = flags;
  FTemplateOwner = "ulvek";
  FPickMode = NormalisedPickMode(FPickMode);
  FLanguage = CurrentLanguage(FData);
}

// Finds the stored layout for FTableSetting and wires the export, but does not touch the grid,
// which SetUpGrid makes later. It depends on CopyFixedCondition having run, since the view names
// are built from FFixedValues.
void TvtForm::InitLayout(uint16_t) {
  if (!FData) return;
  // 1. the edit bar as it was made: a descendant's changes of an earlier table go
  RestoreControlStates(FSavedControls);
  btn_function->OnClick = nullptr;
  LabelPanel3->resize(107, LabelPanel3->height());
  SetAlignMargins(LabelPanel1, QMargins());
  SetAlignMargins(LabelPanel3, QMargins());
  const auto table = static_cast<LoadData>(FData->Table);
  TAllData* all = AllDataOf(FData);
  bool found = false;
  // An embedded list looks first for a layout under its own name. Failing that it starts from the
  // layout of the plain list, and the suffix is then added to the setting's name and to viewName_,
  // so that from here on the setting carries the embedded name.
  if (!FNameSuffix.empty()) {
    viewName_ = EmbeddedViewName(FFixedValues, FNameSuffix);
    found = LoadTableSetting(FTableSetting, table, LayoutExcludedTables(table), 0, viewName_, all);
    if (!found) {
      viewName_ = ListNameSuffix(FFixedValues);
      found = LoadTableSetting(FTableSetting, table, LayoutExcludedTables(table), 0, viewName_, all);
      if (FTableSetting.ld != ldNone) FTableSetting.n += FNameSuffix;
      viewName_ += FNameSuffix;
    }
  } else {
    // A list under its default name uses the suffix made from the fixed values; a list named by
    // its caller is looked up under that name.
    viewName_ = FListName == BuildListName() ? ListNameSuffix(FFixedValues) : FListName;
    found = LoadTableSetting(FTableSetting, table, LayoutExcludedTables(table), 0, viewName_, all);
  }
  (void)found;
  // Made once and kept when another table is loaded. Its title, report name and preview are set
  // anew for each export.
  if (!FExporter) {
    TExporterSetup setup;
    setup.ReportName = QStringLiteral("r");
    setup.Outputs = kListOutputs | (1u << static_cast<int>(TPreviewOutput::pfTxt));
    setup.MainButton = btn_export;
    FExporter = CreateExporter(this, setup);
    if (FExporter) {
      // The exporter calls this before it exports, and btn_exportClick then gives it the preview
      // to work on.
      FExporter->OnBeforeExport = [this] { btn_exportClick(); };
    }
  }
  // With no exporter to take over the button, a click comes straight to btn_exportClick, which
  // tells the user that reports are not available.
  if (!FExporter) btn_export->OnClick = [this] { btn_exportClick(); };
  btn_sortresult->setVisible(IsPickMode());
}

void TvtForm::FormCreate() {
  FCreatedOk = true;
  if (TUlvekStatusBar* bar = StatusBar()) bar->SetupPanels({20, 20, 20, 20, 20}, {true, true, true, true, true}, true);
  // Filled before SetUpGrid, because its call of UpdateCheckState already reads the captions, with
  // the check state as the index.
  FCheckCaptions[0] = FTexts.Text("btn_check", "t");
  FCheckCaptions[1] = FTexts.Text("btn_check", "t2");
  FCheckCaptions[2] = FTexts.Text("btn_check", "h2");
  vt->setProperty("EmptyListMessage", QStringLiteral(" ") + FTexts.Text("vtempty"));
  FCreatedOk = SetUpGrid();
  if (FCreatedOk) {
    edt_search->OnRightButtonClick = [this](TButtonedEdit2*) { OnSearchPopup(); };
    MessagePanel = tableview::kHintPanel;
    // Set once the grid stands; showEvent does its first-time work while this is true and then
    // clears it.
    FFirstActivation = true;
    if (OnFormCreated) OnFormCreated();
    RefreshFrame(false, 0);
  } else {
    // the window goes as soon as messages run; closing before it was shown is fine
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TvtForm>(this)] {
          // The call is queued, so the window may be destroyed before it runs; the QPointer is
          // null in that case.
          if (self) self->close();
        },
        Qt::QueuedConnection);
  }
}

// Columns are loaded on first need, and while they stay empty each call tries again. A failure is
// logged and whatever the data set holds is returned, so callers have to expect null or an empty
// list.
TColumnsInfo* TvtForm::Columns() const {
  if (!FData) return nullptr;
  if (!FData->Columns || FData->Columns->empty()) {
    try {
      FData->LoadColumns();
    } catch (const std::exception&) {
      LogDroppedException("loading the columns of a list");
    }
  }
  return FData->Columns.get();
}

// The keys of the visible columns, which the stored layout is matched against. Without columns the
// list is empty.
TTexts TvtForm::GridKeys() const {
  TColumnsInfo* columns = Columns();
  return columns ? VisibleColumnNames(*columns) : TTexts{};
}

void TvtForm::ShowError(int code, const QStringList& parts) {
  EUlvekException error(parts, static_cast<TError>(code), AllDataOf(FData), this);
  error.Log();
  error.Show();
}

// Builds the wrapper, the columns and the search for FData. False means that the list cannot be
// used, and FormCreate then closes the window. A form without a data set returns true and simply
// has no grid.
bool TvtForm::SetUpGrid() {
  if (!FData) return true;
  // The cursor is put back by the destructor, so the early returns below need no code for it. Qt
  // keeps override cursors on a stack, and each one set needs one restore.
  struct TBusy {
    bool On;
    explicit TBusy(bool on) : On(on) {
      if (On) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusy() {
      if (On) QGuiApplication::restoreOverrideCursor();
    }
  } busy(FShowBusy);
  const auto table = static_cast<LoadData>(FData->Table);
  TColumnsInfo* columns = Columns();
  if (!columns || columns->empty() || ColumnCaptions(*columns, false).empty()) {
    EUlvekException error({QString::fromLatin1(metaObject()->className()) + QStringLiteral(".FormCreate"),
                           QStringLiteral("Table: ") + QString::fromStdString(FData->TableName)},
                          Err_table_headers, AllDataOf(FData), this);
    error.Log();
    // The log gets the error in any case; the user sees it only for a list that was asked to show
    // that it is busy.
    if (FShowBusy) error.Show();
    return false;
  }
  // Rows given by the caller are used as they are; reading happens only when there are none.
  if (!FResultTable) {
    try {
      // A null result is replaced by an empty table, so the code below can use FResultTable
      // without testing it.
      std::unique_ptr<TSQLUlvekTableDB> rows = TStaticVTActionData::vtInitData(this, table, FFlags);
      FResultTable = rows ? std::shared_ptr<TSQLUlvekTableDB>(std::move(rows))
                          : std::shared_ptr<TSQLUlvekTableDB>(TSQLUlvekTableDB::CreateEmpty());
      ownsResult_ = true;
    } catch (const std::exception&) {
      LogDroppedException("reading the rows of a list");
      return false;
    }
  }
  // the row ids go with the rows, not into a column of the grid
  FResultTable->IDColumnHide();
  try {
    auto wrap = std::make_unique<TVgWrap>(nullptr, FResultTable, table);
    // The plain pointer is taken before the ownership moves to the data set or to ownWrap_.
    // ReleaseGrid sets it back to null.
    wrap_ = wrap.get();
    wrap_->Language = FLanguage;
    // rows that a save or the synchronisation adds or changes are read as the
    // list reads its rows: the same columns, within the list's fixed condition
    wrap_->RowSource = [this](const std::vector<int64_t>& ids) -> std::unique_ptr<TSQLUlvekTableDB> {
      // The wrapper may ask at a time when the data set or the rows are gone; null then means that
      // there is nothing to add.
      if (!FData || !FResultTable || ids.empty()) return nullptr;
      TTexts columns;
      for (int c = 0; c < FResultTable->FieldCount(); ++c)
        if (const std::string& name = FResultTable->FieldName(c); name != "ID" && IsSafeSQLName(name))
          columns.push_back(name);
      if (columns.empty()) return nullptr;
      TTexts fields, values;
      // The loop ends with the shorter list, so each field stays next to its own value. A field
      // name that does not pass the check is left out together with its value.
      for (size_t i = 0; i < FFixedFields.size() && i < FFixedValues.size(); ++i)
        if (IsSafeSQLName(FFixedFields[i])) {
          fields.push_back(FFixedFields[i]);
          values.push_back(FFixedValues[i]);
        }
      // The id is the last condition and starts with an empty value. The loop overwrites
      // values.back() for each id, so with one fixed field the query is that field plus id 7, then
      // that field plus id 8.
      fields.push_back("id");
      values.push_back({});
      std::unique_ptr<TSQLUlvekTableDB> found;
      for (int64_t id : ids) {
        values.back() = std::to_string(id);
        std::unique_ptr<TSQLUlvekTableDB> row = FData->Select(fields, "", FFlags, columns, values);
        // A row outside the fixed condition, or one that does not exist, comes back without rows
        // and is left out. If no id gives a row, the result is null.
        if (!row || !row->HasRows()) continue;
        if (!found) found = std::move(row);
        else found->MergeRows(*row);
      }
      return found;
    };
    // A TVisualData takes the grid over; for other data sets the window keeps it in ownWrap_.
    // ReleaseGrid tells the two cases apart by whether ownWrap_ is set.
    if (auto* visual = dynamic_cast<TVisualData*>(FData)) visual->AddGrid(std::move(wrap));
    else ownWrap_ = std::move(wrap);
    if (OnGridCreated) OnGridCreated(wrap_);
  } catch (...) {
    LogDroppedException("making the grid of a list");
    return false;
  }
  wrap_->ScheduleRefresh(true);
  // This runs again for each table while the edit stays the same. UniqueConnection keeps one
  // change of the text from starting several searches.
  connect(edt_search, &QLineEdit::textChanged, this, &TvtForm::edt_filterChange, Qt::UniqueConnection);
  vt->EnableDrag(FDragEnabled);
  // Asked when the view starts a drag; dragNode_ holds the row that eventFilter noted at the
  // press.
  vt->ChainedDragAllowed = [this] { return vtDragAllowed(dragNode_); };
  vt->setAcceptDrops(FDragEnabled);
  vt->viewport()->setAcceptDrops(FDragEnabled);
  // 6. the visible columns
  QStringList captions;
  for (const RawUTF8& c : VisibleColumnCaptions(*columns)) captions << QString::fromStdString(c);
  // The table may have captions and still no visible column, which the test further up does not
  // catch. This error is both logged and shown.
  if (captions.isEmpty()) {
    EUlvekException error({QString::fromStdString(FData->TableName)}, Err_vt_no_headers, AllDataOf(FData), this);
    error.Log();
    error.Show();
    return false;
  }
  wrap_->SetColumns(captions);
  // 7. check marks
  wrap_->MultiCheck = IndependentMarks(FCheckMarks, TableHasMarks(*columns));
  // 8. sorts, widths, alignments, check boxes, callbacks
  wrap_->SetSortTypes(VisibleColumnSortTypes(*columns));
  const std::vector<int32_t> widths = VisibleColumnWidths(*columns);
  wrap_->ColumnWidths.assign(widths.begin(), widths.end());
  wrap_->Alignments.clear();
  for (TColumnAlignment a : VisibleColumnAlignments(*columns)) wrap_->Alignments.push_back(QtAlignment(a));
  wrap_->SetCheckBoxes(IsPickMode());
  // The wrapper gives the checked count before the total, while OnSearchResult takes the limit
  // before the checked count, so the last two change places. The total arrives there as the limit.
  wrap_->OnSearchResult = [this](int shown, int visible, int checked, int total) {
    OnSearchResult(shown, visible, total, checked);
  };
  wrap_->OnCellText = [](int, const RawUTF8& value, int64_t id, int column, const RawUTF8& field, LoadData ld) {
    return TStaticVTAction::GetValueText(value, ld, field, column, id);
  };
  wrap_->BuildColumns();
  vt->SetBinding(wrap_);
  // A view gets its selection model along with its model, so the connection is made after the
  // binding and once more for each table.
  connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { vtFocusChanged(current); });
  columns_ = std::make_unique<TGridViewColumns>(vt);
  // A negative number means that the last visible column takes up the spare width.
  autoSizeColumn_ = -1;
  // 9. the stored layout; the column at the first position carries the check boxes
  ApplyStoredLayout();
  // This has to follow the stored layout, which may have moved another column to the front.
  // logicalIndex gives -1 for a header without sections, hence the lower bound of 0.
  if (IsPickMode()) wrap_->MainColumn = std::max(0, vt->horizontalHeader()->logicalIndex(0));
  // 10. the header check box
  if (IsPickMode()) {
    if (FCheckState == lcsNoMarks) btn_check->setVisible(true);
    else UpdateHeaderCheckBox();
  }
  // 11.
  vt->Header()->OnHeaderPaint = [this](int column, QPainter& p, const QRect& r, bool hot) {
    OnHeaderPaint(column, p, r, hot);
  };
  wrap_->Attach();
  // Needs the captions and the column count of the new grid, as it makes one menu item for each
  // column.
  FillSearchPopup();
  OnSearchResult(wrap_->RowCount - wrap_->HiddenCount(), wrap_->RowCount, -1, wrap_->CheckedCount());
  // 12.
  vt->verticalScrollBar()->setSingleStep(2 * FDefaultNodeHeight);
  // 13.
  UpdateCheckState();
  PanelTop->SetCaption(ListTitle(TableTitle(*columns)));
  // Long lists are searched by a thread. It reaches the rows through a port instead of the window
  // itself, so that ReleaseGrid can detach the port before the grid goes.
  if (SearchesInThread(FResultTable->RowCount())) {
    searchPort_ = std::make_shared<TSearchRowsPort>(static_cast<ISearchRows*>(this));
    FSearchThread = std::make_shared<TSearchThread>(FData, searchPort_, 120, target_);
    // Without a pool the thread is made but not registered anywhere, and ReleaseGrid then ends it
    // through Terminate alone.
    if (TThreadPool* pool = ToolkitThreadPool()) pool->RegisterThread(FSearchThread, this, QStringLiteral("Search"));
  }
  PrepareReportTemplate();
  return true;
}

// Puts either the stored view or the defaults on the grid. It relies on columns_ and on
// FTableSetting, so both the new grid and InitLayout have to come before it.
void TvtForm::ApplyStoredLayout() {
  const TTexts keys = GridKeys();
  TColumnsInfo* columns = Columns();
  std::vector<int> defaults;
  if (columns)
    for (int32_t w : VisibleColumnWidths(*columns)) defaults.push_back(w);
  // A main window that does not exist is passed as -1. A negative reference means that no width
  // can be used, and nothing is stored with it here or in SaveLayout.
  const int reference = LayoutReferenceWidth(IsEmbedded(), width(), DialogMainForm() ? DialogMainForm()->width() : -1);
  bool applied = false;
  // A stored view may name columns that the table no longer shows, so it is checked against the
  // present keys first. One that is turned down counts as not stored, and the defaults below are
  // used.
  if (FTableSetting.ld != ldNone && RepairStoredView(FTableSetting, keys, defaults))
    applied = ApplyViewColumns(FTableSetting, *columns_, keys, reference, DefaultViewID);
  if (!applied) {
    // Only a window of its own takes the default size; an embedded list keeps the one it has.
    if (!IsEmbedded()) resize(tableview::kDefaultWidth, tableview::kDefaultHeight);
    for (int c = 0; c < static_cast<int>(defaults.size()); ++c)
      if (defaults[static_cast<size_t>(c)] > 0) vt->setColumnWidth(c, defaults[static_cast<size_t>(c)]);
    const TDefaultSort sort = NoLayoutSort(static_cast<LoadData>(FData->Table));
    // A negative column means that the table has no default sort. The rows and the arrow in the
    // header are set separately, as after a click on the header.
    if (sort.Column >= 0 && wrap_) {
      const Qt::SortOrder order = sort.Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
      wrap_->SortColumn(sort.Column, order);
      vt->horizontalHeader()->setSortIndicator(sort.Column, order);
    }
    // the layout the user changes from here on is the default view
    if (FTableSetting.ld != ldNone && reference >= 0)
      StoreViewColumns(FTableSetting, *columns_, keys, reference, DefaultViewID);
  }
  // The widths have just been set anew, so the next Resizing must not go on from what it noted
  // before.
  proportional_.Reset();
}

// The layout is saved and the grid released while FData and FTableSetting still describe the old
// table. Only then come the new data set, its fixed condition, the state, the layout and the grid,
// in the order in which each uses the one before.
bool TvtForm::LoadTable(LoadData ld, uint16_t flags, std::shared_ptr<TSQLUlvekTableDB> query) {
  FLoading = true;
  // Keeps the half-built grid from being painted; it is switched on again whatever SetUpGrid
  // returns.
  vt->setUpdatesEnabled(false);
  SaveLayout();
  ReleaseGrid();
  if (TAllData* all = AllDataOf(FData)) FData = all->GetObject(ld);
  // With a null query FResultTable stays as ReleaseGrid left it: rows the window had read itself
  // are gone and are read again, while rows given by a caller are still there and are used again.
  if (query) {
    FResultTable = std::move(query);
    ownsResult_ = false;
  }
  {
    const QSignalBlocker block(edt_search);
    edt_search->clear();
  }
  CopyFixedCondition();
  ResetState(flags);
  InitLayout(flags);
  const bool ok = SetUpGrid();
  vt->setUpdatesEnabled(true);
  FLoading = false;
  return ok;
}

// Called on closing, before another table is loaded and from the destructor. It does nothing once
// ReleaseGrid has cleared wrap_ and columns_, so in each case it has to come before the release.
void TvtForm::SaveLayout() {
  if (!FData || !wrap_ || !columns_) return;
  try {
    const int reference =
        LayoutReferenceWidth(IsEmbedded(), width(), DialogMainForm() ? DialogMainForm()->width() : -1);
    if (reference < 0 || FTableSetting.ld == ldNone) return;
    StoreViewColumns(FTableSetting, *columns_, GridKeys(), reference, DefaultViewID);
    if (!StoresSortColumn(static_cast<LoadData>(FData->Table)))
      for (TViewSetting& v : FTableSetting.views) v.SC = -1;
    SaveTableSetting(FTableSetting, 0, AllDataOf(FData));
  } catch (...) {
    LogDroppedException("saving the layout of a list");
  }
}

// Takes things down in the order in which they use each other: the search thread, the view's
// binding, the wrapper, the column access and the rows. Pointers are cleared on the way, so a
// second call finds nothing left to do.
void TvtForm::ReleaseGrid() {
  FResetPending = false;
  // Tells a ClearQuickSearch that is waiting between two batches to end its walk.
  clearRunning_ = false;
  // The port is cut before the thread is told to stop, so a thread still at work can no longer
  // reach this window's rows through it.
  if (searchPort_) searchPort_->Detach();
  if (FSearchThread) {
    if (TThreadPool* pool = ToolkitThreadPool()) pool->TerminateProcess(FSearchThread.get());
    FSearchThread->Terminate();
    FSearchThread.reset();
  }
  searchPort_.reset();
  if (wrap_) {
    try {
      // A refresh still under way would go on using the wrapper after it is freed.
      wrap_->WaitForRefresh();
      auto* visual = dynamic_cast<TVisualData*>(FData);
      // the grid goes: its rows are not filtered again on the way out
      if (visual) DropFilters(*visual, wrap_);
      vt->SetBinding(nullptr);
      // the wrapper no longer reaches this window, whoever frees it
      wrap_->OnSearchResult = nullptr;
      wrap_->OnCheck = nullptr;
      // Only the current grid can be taken out of the data set. If another one is current,
      // removing it would drop the wrong grid, so this one stays with the data set and a warning
      // is logged.
      if (visual && !ownWrap_) {
        if (visual->CurrentGrid() == wrap_) visual->RemoveCurrentGrid();
        else TUlvekLog::Family().Add(sllWarning, "a list's grid is not the current one of its data set: kept");
      }
      ownWrap_.reset();
    } catch (...) {
      LogDroppedException("releasing the grid of a list");
    }
    // Cleared even if a step above threw, so that the other methods see that there is no grid.
    wrap_ = nullptr;
  }
  columns_.reset();
  if (ownsResult_) FResultTable.reset();
}

// ---------------------------------------------------------------------------
// status bar and checks

void TvtForm::SetStatusPanel(int panel, const QString& text) {
  TUlvekStatusBar* bar = StatusBar();
  if (!bar) return;
  if (TLabelPanel* p = bar->GetPanel(panel)) {
    p->SetCaption(text);
    // The HTML label would take a character such as < for the start of a tag, so the text is
    // escaped for it. The caption gets the plain text.
    if (p->HTML()) p->HTML()->SetText(text.toHtmlEscaped());
    p->update();
  }
}

// Code that changes the marks or the shown rows ends with this call or with the wrapper's callback
// that leads here, because the check button depends on the same counts. The window's own calls
// pass -1 for the limit; the callback passes its total.
void TvtForm::OnSearchResult(int rows, int found, int limit, int checked) {
  const TStatusTexts s = StatusTexts(rows, found, limit, checked, IsPickMode(), FTexts, FLanguage);
  SetStatusPanel(tableview::kRowsPanel, s.Rows);
  // When the checked count is not to be shown, its panel keeps what it had.
  if (s.CheckedShown) SetStatusPanel(tableview::kCheckedPanel, s.Checked);
  SetStatusPanel(tableview::kFoundPanel, s.Found);
  UpdateCheckState();
}

void TvtForm::UpdateCheckState() {
  if (FCheckState == lcsNoMarks) {
    btn_check->setToolTip(btn_check->Caption());
  } else {
    // lcsNoMarks does not come through here, so once set it stays until ResetState runs. The other
    // states are worked out from the present one and from whether a row is checked.
    FCheckState = NextCheckState(static_cast<TListCheckState>(FCheckState), wrap_ && wrap_->CheckedCount() > 0);
    UpdateHeaderCheckBox();
  }
  // The state is the index into FCheckCaptions. An empty text falls back to a built-in caption, so
  // the button and popup_select do not end up blank.
  QString caption = FCheckCaptions[FCheckState];
  if (caption.isEmpty()) caption = FCheckState == lcsSomeChecked ? QStringLiteral("Označené") : QStringLiteral("check");
  btn_check->SetCaption(caption);
  if (popup_select) popup_select->Caption = caption;
}

void TvtForm::UpdateHeaderCheckBox() {
  if (!wrap_) return;
  if (!IsPickMode() || FCheckState == lcsNoMarks) {
    // An invalid QVariant takes the box away, and HeaderCheckBoxHit then reports no hit.
    wrap_->HeaderDecoration = QVariant();
    return;
  }
  const int state = HeaderCheckState(wrap_->CheckedCount(), wrap_->RowCount, wrap_->HiddenCount());
  wrap_->HeaderDecoration = HeaderCheckPixmap(this, state);
  wrap_->HeaderCheckState = state;
  // The header repaints the section only when the model announces the change, so setting the
  // pixmap alone would not be seen.
  emit wrap_->headerDataChanged(Qt::Horizontal, wrap_->MainColumn, wrap_->MainColumn);
}

// The box counts as the first 22 pixels of the main column. If the column starts at x 100, then
// 100 to 121 hit it and 122 does not. The start is taken in viewport coordinates, so a grid
// scrolled sideways is allowed for.
bool TvtForm::HeaderCheckBoxHit(const QPoint& pos) const {
  if (!wrap_ || !wrap_->HeaderDecoration.isValid()) return false;
  QHeaderView* header = vt->horizontalHeader();
  const int column = wrap_->MainColumn;
  const int left = header->sectionViewportPosition(column);
  return pos.x() >= left && pos.x() < left + 22 && !header->isSectionHidden(column);
}

// The number of rows already checked decides both whether the click ticks or clears and up to
// which limit.
void TvtForm::HeaderCheckClick() {
  if (!wrap_) return;
  const THeaderCheck click = ulvek::HeaderCheckClick(wrap_->CheckedCount());
  wrap_->CheckAll(click.Uncheck, click.Limit, true);
  OnSearchResult(wrap_->RowCount - wrap_->HiddenCount(), wrap_->VisibleCount(), -1, wrap_->CheckedCount());
}

// Without a grid the number is stored but no check is hooked up. LoadTable resets the limit and
// makes a new wrapper, so the caller sets it after the grid exists and again for each later table.
void TvtForm::SetCheckLimit(int value) {
  FCheckLimit = value;
  if (!wrap_) return;
  wrap_->OnCheck = [this](bool& allowed, TCheckState newState) {
    if (!wrap_) return;
    if (CheckRefused(newState == csCheckedNormal, wrap_->MultiCheck, wrap_->CheckedCount(), FCheckLimit)) {
      // Refuses the mark before it is set; the message names the limit.
      allowed = false;
      ShowError(Err_Item_limit, {QString::number(FCheckLimit)});
    }
  };
}

// Toggles the mark of the double-clicked row. In a list that picks one row, the other marks are
// cleared first: with row 2 ticked, a double click on row 5 clears 2 and ticks 5.
void TvtForm::vtNodeDblClick(int node) {
  if (!IsPickMode() || !wrap_ || node < 0) return;
  TGridTree* tree = wrap_->Tree();
  // The state from before the click decides the direction, so the change made below cannot turn
  // the row back at once. A state other than these two is left alone.
  const auto state = static_cast<TCheckState>(tree->Nodes[static_cast<size_t>(node)].CheckState);
  if (!wrap_->MultiCheck) {
    // the list picks one row: the others go
    for (int i = 0; i < tree->RootNodeCount(); ++i)
      if (i != node && tree->Nodes[static_cast<size_t>(i)].CheckState == csCheckedNormal)
        wrap_->SetNodeCheckState(i, csUncheckedNormal);
  }
  if (state == csUncheckedNormal) wrap_->ChangeCheck(node, csCheckedNormal);
  else if (state == csCheckedNormal) wrap_->ChangeCheck(node, csUncheckedNormal);
  OnSearchResult(wrap_->RowCount - wrap_->HiddenCount(), wrap_->RowCount, -1, wrap_->CheckedCount());
}

// Goes to the first checked row and gives the grid the focus. With nothing checked the selection
// stays where it is. Both btn_check and popup_select come here.
void TvtForm::btn_sort2Click() {
  if (!wrap_) return;
  const int node = wrap_->FirstCheckedNode();
  if (node >= 0) wrap_->SelectNode(node);
  vt->setFocus();
}

// Null means that there is no grid; otherwise the caller owns the returned table.
std::unique_ptr<TSQLUlvekTableDB> TvtForm::VTGetValues() {
  if (!wrap_) return nullptr;
  return wrap_->GetCheckedTable();
}

// Marks are added to those already set, which is why ShowAgain unchecks the rows first. Ids that
// the list does not hold are skipped, and the count is announced once after the loop instead of
// for each row.
void TvtForm::CheckRows(const TSQLUlvekTableDB& rows) {
  if (!wrap_) return;
  for (int64_t id : rows.GetIDArray()) {
    const int node = wrap_->FindNodeByID(id);
    if (node >= 0) wrap_->SetNodeCheckState(node, csCheckedNormal);
  }
  wrap_->NotifyCountChange();
}

void TvtForm::SetViewOnly(bool viewOnly) {
  // The early return keeps the panel width right, since it is changed by a difference. With btn_ok
  // at 100 the difference is 112, so 336 becomes 224, and a repeated call would narrow it again.
  if (viewOnly == FViewOnly) return;
  FViewOnly = viewOnly;
  const int delta = btn_ok->width() + 12;
  btn_close->setVisible(viewOnly);
  btn_ok->setVisible(!viewOnly);
  btn_cancel->setVisible(!viewOnly);
  PanelBottomRight->resize(PanelBottomRight->width() + (viewOnly ? -delta : delta), PanelBottomRight->height());
  TAlignLayout::Of(PanelBottom)->Realign();
}

void TvtForm::SetRowsHidden(const std::vector<int64_t>& ids, bool hide) {
  // Before the grid exists the request is dropped, not remembered.
  if (!wrap_) return;
  if (hide) wrap_->HideIDs(ids);
  else wrap_->ShowIDs(ids);
}

// ---------------------------------------------------------------------------
// export and templates

void TvtForm::btn_exportClick() {
  // An empty list is refused before the cursor changes and before a preview is made.
  if (!wrap_ || wrap_->RowCount == 0) {
    ShowError(Err_no_report_data, {});
    return;
  }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Takes the wait cursor off on each way out, including the early returns.
  struct TRestore {
    ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  if (!FExporter) {
    // The message must not appear under a wait cursor. The cursor is taken off for it and then set
    // again, so that TRestore finds one to remove.
    QGuiApplication::restoreOverrideCursor();
    ShowMessageText(QStringLiteral("Reports are not available in this version."), {}, {}, dkInformation, this);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return;
  }
  try {
    FExporter->SetTitle(PanelTop->Caption());
    FExporter->SetReportName(templateName_);
    if (FData && static_cast<LoadData>(FData->Table) == ldGHSHP) {
      // the statement table prints its own list: the statements of the
      // list's kind through that kind's template
      const RawUTF8 language = GetState() ? GetState()->GetLanguage() : RawUTF8();
      std::unique_ptr<TPreview> preview =
          TSeam<IReportPreviews>::Get()->CreatePreview(this, QStringLiteral("Seznam"), language);
      // With no new preview the exporter's old one is freed as well, so a preview of an earlier
      // export does not stay in place.
      if (!preview) {
        FExporter->FreePreview();
        return;
      }
      preview->Title = PanelTop->Caption();
      TSeam<IStatementReports>::Get()->CreateGHSHPPreview(*preview, StatementListMode(FFixedValues),
                                                          QString::fromStdString(FTemplateOwner));
      FExporter->SetPreview(std::move(preview));
    } else if (wrap_) {
      // any other list prints what its grid shows
      std::unique_ptr<TPreview> preview =
          TSeam<IReportPreviews>::Get()->CreatePreview(this, QStringLiteral("Seznam"), RawUTF8());
      if (!preview) {
        FExporter->FreePreview();
        return;
      }
      TSeam<ITreeReports>::Get()->CreateTreePreview(*preview, *wrap_->Tree(), wrap_->Alignments, FData, {}, {},
                                                    edt_search ? edt_search->text() : QString());
      // The exporter takes over the preview, so it must be complete before this call.
      FExporter->SetPreview(std::move(preview));
    }
  } catch (...) {
    LogDroppedException("preparing the export of a list");
    FExporter->FreePreview();
  }
}

// When an own template exists, the customer's id replaces the owner that ResetState had set;
// otherwise that owner stays. The result is also kept in FOwnTemplate.
bool TvtForm::CheckReportTemplate(const QString& name) {
  FOwnTemplate = !name.isEmpty() && HasOwnTemplate(name);
  if (FOwnTemplate)
    if (TAllData* all = AllDataOf(FData); all && all->State) FTemplateOwner = all->State->GetCustomerId();
  return FOwnTemplate;
}

// The template depends on the table and on the first fixed value, so this runs after
// CopyFixedCondition. An empty name means that the list has no template of its own to look up.
void TvtForm::PrepareReportTemplate() {
  if (!FData) return;
  templateName_ =
      ReportTemplateName(static_cast<LoadData>(FData->Table), FFixedValues.empty() ? RawUTF8() : FFixedValues.front());
  if (templateName_.isEmpty()) return;
  try {
    CheckReportTemplate(templateName_);
  } catch (...) {
    LogDroppedException("looking up the report template of a list");
  }
}

// ---------------------------------------------------------------------------
// quick search

void TvtForm::edt_filterChange() {
  // Writing the cleaned text back into the edit fires textChanged, which leads here again.
  // FSearching makes that inner call return at once.
  if (FSearching || !wrap_) return;
  FSearching = true;
  // The flag is released even if closing a filter or searching throws; left set, it would block
  // every later search.
  struct TRelease {
    bool& Flag;
    ~TRelease() { Flag = false; }
  } release{FSearching};
  // A filter and the quick search are not combined here: typing closes an active filter before the
  // search starts.
  if (auto* visual = dynamic_cast<TVisualData*>(FData); visual && HasActiveFilters(visual->Filters))
    btn_filtercloseClick();
  wrap_->WholeWords = FWholeWords;
  const QString text = edt_search->text();
  const QString clean = CleanSearchText(text);
  if (clean != text) {
    // Setting a text moves the caret to its end, so the old position is kept and cut to the new
    // length. A caret at 8 with 5 characters left goes to 5.
    const int caret = std::min<int>(edt_search->cursorPosition(), static_cast<int>(clean.size()));
    edt_search->setText(clean);
    edt_search->setCursorPosition(caret);
  }
  edt_search->update();
  wrap_->SetSearchText(clean);
}

bool TvtForm::edt_searchKeyDown(int key) {
  // True tells eventFilter that the key is used up, so the edit does not get it as well.
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Up && key != Qt::Key_Down) return false;
  MoveIntoGrid();
  return true;
}

void TvtForm::MoveIntoGrid() {
  if (!wrap_) return;
  int node = wrap_->FirstCheckedNode();
  // A checked row that the search has hidden is not displayed and has a negative row number. The
  // first displayed row is taken then, and if there is none nothing is selected.
  if (node < 0 || wrap_->RowOfNode(node) < 0) node = wrap_->NodeOfRow(0);
  vt->setUpdatesEnabled(false);
  vt->setFocus();
  if (node >= 0) wrap_->SelectNode(node);
  vt->setUpdatesEnabled(true);
}

// Turns the flags into column numbers: true, false, true gives 0 and 2.
std::vector<int> TvtForm::SearchColumns() const {
  std::vector<int> searched;
  for (size_t i = 0; i < searchColumns_.Columns.size(); ++i)
    if (searchColumns_.Columns[i]) searched.push_back(static_cast<int>(i));
  return searched;
}

// ChangeSearchColumns tells the column items apart by their tags: 0 and up is a column, -1 the
// item for all columns and -4000 the separator. On the top level -1000 marks whole words, which
// chck_wordsClick looks for.
void TvtForm::FillSearchPopup() {
  TMenuItem* root = SearchPopup->Items();
  root->Clear();
  const int count = wrap_ ? wrap_->ColumnCount : 0;
  searchColumns_ = TSearchColumnsState::AllColumns(count);
  // The words item is made anew and unticked, so the flag has to go back with it.
  FWholeWords = false;
  QString columnsCaption = FTexts.Text("columns");
  TMenuItem* columns = root->Add(columnsCaption.isEmpty() ? QStringLiteral("Sloupce") : columnsCaption);
  columns->Tag = 0;
  columns->setObjectName(QStringLiteral("popup_columns"));
  for (int c = 0; c < count; ++c) {
    TMenuItem* item = columns->Add(wrap_->Captions.value(c), [this](TMenuItem* i) { ChangeSearchColumns(i); });
    item->Tag = c;
    item->Checked = true;
    // The menu stays open, so several columns can be ticked in one go.
    item->KeepOpen = true;
  }
  columns->Add(QStringLiteral("-"))->Tag = -4000;
  const QString allCaption = FTexts.Text("all");
  TMenuItem* all = columns->Add(allCaption.isEmpty() ? QStringLiteral("Vše") : allCaption,
                                [this](TMenuItem* i) { ChangeSearchColumns(i); });
  all->Tag = -1;
  all->Checked = true;
  all->KeepOpen = true;
  root->Add(QStringLiteral("-"))->Tag = -3000;
  const QString wordsCaption = FTexts.Text("popup_words");
  TMenuItem* words = root->Add(wordsCaption.isEmpty() ? QStringLiteral("Celá slova") : wordsCaption,
                               [this](TMenuItem* i) { chck_wordsClick(i); });
  words->Tag = -1000;
  words->ShortCut = QStringLiteral("Ctrl+W");
  words->setObjectName(QStringLiteral("popup_words"));
  const QString sortCaption = FTexts.Text("btn_sort", "t2");
  TMenuItem* sort = root->Add(sortCaption.isEmpty() ? QStringLiteral("Řazení") : sortCaption,
                              [this](TMenuItem*) { popup_sortClick(); });
  sort->Tag = 0;
  sort->setObjectName(QStringLiteral("popup_sort"));
  // Clears the column choice of the wrapper to match the menu just filled, in which each column is
  // ticked.
  if (wrap_) wrap_->SetSearchColumns({});
}

void TvtForm::OnSearchPopup() { SearchPopup->PopupAtControl(edt_search, 5, 0, 0); }

void TvtForm::ChangeSearchColumns(TMenuItem* sender) {
  if (!sender || !wrap_) return;
  // The call changes searchColumns_ and also returns the columns to search. One click may alter
  // more than its own item, so the loop below copies the whole state back to the ticks.
  const std::vector<int> searched = ClickSearchColumn(searchColumns_, sender->Tag, wrap_->ColumnCount);
  // the menu shows the new checks
  TMenuItem* columns = SearchPopup->Items()->Count() > 0 ? SearchPopup->Items()->Item(0) : nullptr;
  if (columns)
    for (int i = 0; i < columns->Count(); ++i) {
      TMenuItem* item = columns->Item(i);
      if (item->Tag == -4000) item->Checked = false;
      else if (item->Tag == -1) item->Checked = searchColumns_.All;
      else if (item->Tag >= 0 && item->Tag < static_cast<int>(searchColumns_.Columns.size()))
        item->Checked = searchColumns_.Columns[static_cast<size_t>(item->Tag)];
    }
  SearchPopup->RepaintWindows();
  wrap_->SetSearchColumns(searched);
  // The text in the edit has not changed, only the columns have. The wrapper's copy is cleared so
  // that edt_filterChange sets it afresh and the search runs again.
  wrap_->ClearSearchText();
  edt_filterChange();
}

void TvtForm::chck_wordsClick(TMenuItem* sender) {
  if (!wrap_) return;
  // Ctrl+W and ClearQuickSearch pass no item. It is then found by its tag, so that its tick still
  // follows the flag.
  if (!sender)
    for (int i = 0; i < SearchPopup->Items()->Count(); ++i)
      if (SearchPopup->Items()->Item(i)->Tag == -1000) sender = SearchPopup->Items()->Item(i);
  FWholeWords = !FWholeWords;
  if (sender) sender->Checked = FWholeWords;
  wrap_->WholeWords = FWholeWords;
  wrap_->ClearSearchText();
  edt_filterChange();
}

void TvtForm::popup_sortClick() {
  if (!wrap_) return;
  // The dialog edits a copy, so cancelling it leaves the order of the grid untouched.
  TExtendedSort sort = wrap_->ExtendedSort;
  if (!TSeam<IFilterDialogs>::Get()->EditSort(DialogMainForm(), dynamic_cast<TVisualData*>(FData), sort)) return;
  wrap_->SetExtendedSort(sort);
}

void TvtForm::ClearQuickSearch(bool atOnce) {
  if (FSearching) return;
  FSearching = true;
  // The wait between batches lets the window be destroyed in the middle of this method. The
  // QPointer is the only way to notice that, as the members are gone by then.
  const QPointer<TvtForm> self(this);
  try {
    if (!edt_search->text().isEmpty() && wrap_) {
      // every row the search hid comes back, a batch at a time so that a long
      // list stays responsive; rows hidden by id or disabled stay as they are
      TVgWrap* wrap = wrap_;
      // A search that is still waiting for its timer would hide rows again while they are being
      // brought back.
      wrap->SearchTimer.stop();
      wrap->ClearSearch();
      clearRunning_ = true;
      vt->setUpdatesEnabled(false);
      // At once means a single batch of all root rows; the lower bound keeps the batch at 1 for an
      // empty tree.
      const int batch = atOnce ? std::max(1, wrap->Tree()->RootNodeCount()) : tableview::kClearBatchRows;
      for (int next = 0;;) {
        // Returns the node to go on from, or a negative number when the walk is done.
        next = wrap->UnfilterRows(next, batch);
        if (next < 0) break;
        // Painting is on during the pause, so the user sees the rows come back, and off again
        // while the next batch runs.
        vt->setUpdatesEnabled(true);
        WaitMs(tableview::kClearBatchPauseMs);
        // the window closed or took another table meanwhile: the walk ends
        if (!self) return;
        // ReleaseGrid clears clearRunning_ and replaces the wrapper. The local pointer is only
        // compared with wrap_ here and not used again, since its object may already be freed.
        if (!clearRunning_ || wrap_ != wrap) break;
        vt->setUpdatesEnabled(false);
      }
      vt->setUpdatesEnabled(true);
      clearRunning_ = false;
    }
    const QSignalBlocker block(edt_search);
    edt_search->clear();
  } catch (...) {
    LogDroppedException("clearing the quick search");
    // The exception may come from a window that is already gone, in which case no member may be
    // touched.
    if (!self) return;
    vt->setUpdatesEnabled(true);
  }
  // This must come before chck_wordsClick, whose search would return at once while the flag is
  // still set.
  FSearching = false;
  if (FWholeWords) chck_wordsClick(nullptr);
}

// ---------------------------------------------------------------------------
// header and column popup

void TvtForm::vtHeaderClick(int section, const QPoint& pos, Qt::MouseButton button) {
  if (!wrap_) return;
  // Collects what the press and the grid tell, and leaves it to ClassifyHeaderClick to choose one
  // action.
  THeaderHit hit;
  hit.OnCheckBox = section == wrap_->MainColumn && HeaderCheckBoxHit(pos);
  hit.Column = section;
  // Negative while the vertical scroll bar is shown. The corner above the bar opens the popup
  // then, and no column has an edge zone for it.
  hit.LastColumn = FLastColumn;
  hit.LeftButton = button == Qt::LeftButton;
  hit.GridWidth = vt->viewport()->width();
  hit.X = pos.x();
  const THeaderAction action = ClassifyHeaderClick(hit);
  switch (action) {
    case THeaderAction::CheckAll: HeaderCheckClick(); return;
    case THeaderAction::PopupBeyondColumns:
    case THeaderAction::PopupAtEdge: ShowColumnPopup(ColumnPopupOffset(action)); return;
    // The new sort is worked out from the present column and direction. The rows and the header
    // arrow are then set from the same result, so they cannot disagree.
    case THeaderAction::Sort: {
      const THeaderSort sort =
          SortAfterClick(wrap_->SortedColumn(), wrap_->SortedOrder() == Qt::DescendingOrder, section);
      const Qt::SortOrder order = sort.Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
      wrap_->SortColumn(sort.Column, order);
      vt->horizontalHeader()->setSortIndicator(sort.Column, order);
      return;
    }
    default: return;
  }
}

void TvtForm::ShowColumnPopup(int offset) {
  if (!wrap_) return;
  // The width is given for 96 DPI, so on a screen of 144 DPI it is scaled by 1.5.
  const int popupWidth = ScaleValue(tableview::kColumnPopupWidth, PixelsPerInch() / 96.0);
  HeaderPopupMenu->MaxWidth = popupWidth;
  // x from the grid's right edge; y from the top of its rows (above them: the header)
  const QPoint at = ColumnPopupPoint(vt->width(), vt->horizontalHeader()->height(), popupWidth, offset);
  // x is mapped from the whole grid, y from its viewport, which starts below the header. The two
  // origins differ, so one mapping would not do for both.
  const int x = vt->mapToGlobal(QPoint(at.x(), 0)).x();
  const int y = vt->viewport()->mapToGlobal(QPoint(0, at.y())).y();
  HeaderPopupMenu->Popup(x, y);
}

// With the bar shown, the corner above it opens the column popup. Without it, the column displayed
// last does, and logicalIndex finds that one even after columns were moved.
void TvtForm::vtShowScrollBar(bool shown) {
  FVScrollShown = shown;
  FLastColumn = shown || !wrap_ ? -1 : vt->horizontalHeader()->logicalIndex(wrap_->ColumnCount - 1);
  if (headerCorner_) headerCorner_->setVisible(shown);
}

void TvtForm::OnHeaderPaint(int column, QPainter& painter, const QRect& rect, bool hot) {
  // the zone of the column popup: a small grey arrow pointing left
  const bool last = wrap_ && column == vt->horizontalHeader()->logicalIndex(wrap_->ColumnCount - 1);
  // With the scroll bar shown only the corner, column -1, gets the arrow. Without it the last
  // displayed column gets it too.
  if (FVScrollShown ? column != -1 : !(column == -1 || last)) return;
  const int x = column == -1 ? rect.center().x() + 2 : rect.right() - ScaleValue(8, PixelsPerInch() / 96.0);
  // At 96 DPI a header 23 high gives (23 - 12) / 2 + 6 = 11 with whole numbers, about the middle
  // of the header.
  const int y = rect.top() + (rect.height() - ScaleValue(hot ? 13 : 12, PixelsPerInch() / 96.0)) / 2 + 6;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QColor(128, 128, 128));
  painter.setBrush(QColor(128, 128, 128));
  // The tip lies 4 pixels left of x and the upright side runs from y - 4 to y + 4.
  const QPoint arrow[3] = {QPoint(x - 4, y), QPoint(x, y - 4), QPoint(x, y + 4)};
  painter.drawPolygon(arrow, 3);
  painter.restore();
}

// The column items are rebuilt each time the menu opens, so the ticks show the present state. New
// items go in from the top and push Reset down: with three visible columns they take places 0 to
// 2, the separator 3 and Reset 4.
void TvtForm::HeaderPopupMenuPopup() {
  TMenuItem* root = HeaderPopupMenu->Items();
  // Counts down because deleting an item moves the later ones up one place.
  for (int i = root->Count() - 1; i >= 0; --i)
    if (root->Item(i)->Tag != 10000) root->Delete(i);
  const QString status = FTexts.Text("cvisible");
  HeaderPopupMenu->SetStatusBarText(status.isEmpty() ? QStringLiteral("Zobrazené sloupce") : status);
  TColumnsInfo* columns = Columns();
  if (!columns || !columns_) return;
  int at = 0;
  for (const TColumnInfo& c : *columns) {
    if (!c.Visible) continue;
    const QString caption = QString::fromStdString(c.Caption);
    TMenuItem* item = root->Insert(at++, caption, [this](TMenuItem* i) { popup_resetClick(i); });
    // The hint carries the column's key, by which popup_resetClick knows the column that was
    // clicked.
    item->Hint = QString::fromStdString(c.Key);
    item->Checked = IsViewColumnVisible(FTableSetting, *columns_, c.Key, caption);
    item->KeepOpen = true;
  }
  root->Insert(at, QStringLiteral("-"));
}

// Serves both the Reset item and the column items. Reset asks first and then shows each column
// again; a column item turns its own column on or off.
void TvtForm::popup_resetClick(TMenuItem* sender) {
  if (!sender || !columns_) return;
  if (sender->Tag == 10000) {
    // The menu is closed before the question, so that it does not stay open over the dialog.
    HeaderPopupMenu->CloseWindows();
    const RawUTF8 question = (sender->Caption + QStringLiteral("?")).toStdString();
    if (ShowQueryDialog(question, {}, {mrDialogYes, mrDialogNo}, this) != mrDialogYes) return;
    ResetViewColumns(FTableSetting, *columns_, AllDataOf(FData));
    for (int c = 0; c < columns_->ColumnCount(); ++c) columns_->SetVisible(c, true);
    vt->horizontalHeader()->viewport()->update();
    return;
  }
  const RawUTF8 key = sender->Hint.toStdString();
  // A menu caption can hold an & as its key mark; it is taken out before the caption is used to
  // find the column.
  const QString caption = QString(sender->Caption).remove(QLatin1Char('&'));
  if (sender->Checked) {
    // One column has to stay visible. The tick is left as it was, because the return comes before
    // it is changed.
    if (!MayHideViewColumn(FTableSetting)) {
      ShowError(Err_onecolumn, {});
      return;
    }
    SetViewColumnVisible(FTableSetting, *columns_, key, false, caption);
  } else {
    SetViewColumnVisible(FTableSetting, *columns_, key, true, caption);
  }
  // The menu stays open after the click, so the tick is turned by hand and the menu painted again.
  sender->Checked = !sender->Checked;
  HeaderPopupMenu->RepaintWindows();
}

// ---------------------------------------------------------------------------
// context menu, filters, buttons

void TvtForm::vtPopupBeforePopup() {
  // Switched off first, so that a menu opened without a focused row does not show the text of an
  // earlier one.
  vtPopup->StatusBarVisible = false;
  if (!wrap_ || wrap_->Tree()->FocusedNode < 0) return;
  FActiveNode.DataSet = FData;
  FillActiveNode(FActiveNode, *wrap_->Tree());
  vtPopup->SetStatusBarText(FActiveNode.ShortText);
  vtPopup->StatusBarVisible = !FActiveNode.ShortText.isEmpty();
}

void TvtForm::vtPopupPopup() {
  // not over the caption bar
  const QPoint global = popupAt_;
  if (TUlvekCaption* caption = CaptionBar();
      caption && caption->isVisible() && caption->rect().contains(caption->mapFromGlobal(global))) {
    vtPopup->Cancel = true;
    return;
  }
  if (!wrap_) return;
  // over a cell: its text can be copied
  const QPoint at = vt->viewport()->mapFromGlobal(global);
  // The menu can also be opened outside the grid, from the status bar for instance. The index is
  // invalid then and the text stays empty.
  const QModelIndex index = vt->viewport()->rect().contains(at) ? vt->indexAt(at) : QModelIndex();
  QString text;
  if (index.isValid()) {
    const int node = wrap_->NodeOfRow(index.row());
    if (node >= 0) {
      // A row's texts may not have been prepared yet, so this is done before the cell is read.
      if (!wrap_->Tree()->Nodes[static_cast<size_t>(node)].Initialised) wrap_->InitNodeTexts(node);
      text = wrap_->CellText(node, index.column());
    }
  }
  AddCopyItemMenu(text, vtPopup);
}

void TvtForm::vtPopupClick(TMenuItem* item) {
  if (OnPopupItemClick) OnPopupItemClick(item);
}

void TvtForm::vtStartDrag(int64_t draggedId) {
  // the dragged row is the active one (the grid's drag object carries its text)
  if (!wrap_) return;
  const int node = wrap_->FindNodeByID(draggedId);
  // The row may have left the list since the drag began; the active node then stays as it was.
  if (node < 0) return;
  wrap_->Tree()->FocusedNode = node;
  FActiveNode.Node = node;
  if (wrap_->DragText.isEmpty()) {
    FActiveNode.DataSet = FData;
    FillActiveNode(FActiveNode, *wrap_->Tree());
  }
}

void TvtForm::btn_filtercloseClick() {
  // A call that arrives while ClearFilters is still running returns here instead of starting the
  // same work again.
  if (filterClosing_) return;
  filterClosing_ = true;
  if (auto* visual = dynamic_cast<TVisualData*>(FData)) ClearFilters(*visual);
  PanelFilter->setVisible(false);
  filterClosing_ = false;
}

void TvtForm::btn_cancelClick() {
  if (FPendingState == 1) FPendingState = 2;
  SetModalResult(mrDialogCancel);
  close();
}

void TvtForm::btn_okClick() {
  SetModalResult(mrDialogOk);
  close();
}

// ---------------------------------------------------------------------------
// events

void TvtForm::showEvent(QShowEvent* e) {
  TUlvekAppForm::showEvent(e);
  // The edit bar and the focus are set only on the first showing; later ones keep what the user
  // left.
  if (FFirstActivation) {
    FFirstActivation = false;
    PanelEdit->setVisible(FShowEditPanel);
    // The focus is set once the events already waiting have been handled, so that showing the
    // window does not take it away again.
    QTimer::singleShot(0, this, [self = QPointer<TvtForm>(this)] {
      if (!self) return;
      self->edt_search->setFocus();
      // The caret goes to the length of the selected text, which is 0 when nothing is selected.
      self->edt_search->setCursorPosition(static_cast<int>(self->edt_search->selectedText().size()));
    });
  }
}

void TvtForm::resizeEvent(QResizeEvent* e) {
  TUlvekAppForm::resizeEvent(e);
  Resizing();
}

void TvtForm::Resizing() {
  // A minimised window is left out, as its width says nothing about the room the columns will
  // have.
  if (!FServerAvailable || !wrap_ || !FProportionalResize || isMinimized()) return;
  std::vector<int> widths;
  for (int c = 0; c < wrap_->ColumnCount; ++c) widths.push_back(vt->columnWidth(c));
  // The widths are scaled in place, and false means that there is nothing to change. Hidden
  // columns are in the list too, so that its index remains the column number, but their width is
  // not set.
  if (!proportional_.Resize(width(), widths)) return;
  vt->setUpdatesEnabled(false);
  for (int c = 0; c < wrap_->ColumnCount; ++c)
    if (!vt->isColumnHidden(c)) vt->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  vt->setUpdatesEnabled(true);
}

void TvtForm::closeEvent(QCloseEvent* e) {
  // This value calls off a single close. It is cleared straight away, so the next attempt goes
  // through.
  if (LastKey == kLastKeyCancel) {
    LastKey = 0;
    e->ignore();
    return;
  }
  TUlvekAppForm::closeEvent(e);
  // closed_ keeps the layout from being saved a second time by another close or by the destructor.
  // ShowModal clears it when the window is used again.
  if (e->isAccepted() && !closed_) {
    SaveLayout();
    closed_ = true;
    TStaticActions::WaitEscapeReleased();
  }
}

void TvtForm::changeEvent(QEvent* e) {
  TUlvekAppForm::changeEvent(e);
  // When the window becomes active and none of its controls has the focus, it takes the focus
  // itself, so that key presses still reach keyPressEvent. Before the first showing this is left
  // to showEvent.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && !FFirstActivation && !edt_search->hasFocus() &&
      !vt->hasFocus() && !focusWidget())
    setFocus();
}

void TvtForm::mouseMoveEvent(QMouseEvent* e) {
  TUlvekAppForm::mouseMoveEvent(e);
  FormMouseMove();
}

void TvtForm::mousePressEvent(QMouseEvent* e) {
  // True means that the press opened the menu and must not go on to the base class.
  if (FormMouseDown(this, e)) return;
  TUlvekAppForm::mousePressEvent(e);
}

// Presses over the grid are refused, because the grid opens the menu through its own context menu
// signal and it would otherwise open twice. The test uses screen coordinates, as the press can
// come from the window or from the status bar.
bool TvtForm::FormMouseDown(QWidget*, QMouseEvent* e) {
  // presses the panels leave reach the window; the grid keeps its own
  if (e->button() != Qt::RightButton || !wrap_) return false;
  const QPoint global = e->globalPosition().toPoint();
  if (vt->rect().contains(vt->mapFromGlobal(global))) return false;
  popupAt_ = global;
  vtPopup->Popup(global.x(), global.y());
  e->accept();
  return true;
}

void TvtForm::FormMouseMove() {
  ClearHoverMark();
  SetStatusPanel(tableview::kHintPanel, {});
}

// The early return matters because this runs on each move of the mouse: with no mark set, nothing
// is painted again.
void TvtForm::ClearHoverMark() {
  if (!wrap_ || !wrap_->HeaderHot) return;
  wrap_->HeaderHot = false;
  vt->horizontalHeader()->viewport()->update();
  vt->viewport()->update();
}

void TvtForm::vtMouseLeave() { ClearHoverMark(); }

void TvtForm::vtMouseWheel() {
  // the check boxes of the rows scrolled in are drawn afresh
  if (!wrap_ || FPickMode == -1) return;
  QHeaderView* header = vt->horizontalHeader();
  const int column = wrap_->MainColumn;
  // Only the strip of the main column is repainted, over the full height of the rows.
  vt->viewport()->update(
      QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), vt->viewport()->height()));
}

void TvtForm::dblclicktimerTimer() {
  // the search edit takes the focus directly (no clicks are sent)
  dblclicktimer.stop();
  edt_search->setFocus();
}

void TvtForm::edt_searchEnter() {
  edt_search->update();
  // The selection is put off until the present event is done. The mouse press that gave the edit
  // its focus would otherwise set the caret and drop the selection again.
  QTimer::singleShot(0, edt_search, [edit = QPointer<TUlvekEdit>(edt_search)] {
    if (edit) edit->selectAll();
  });
}

// Runs on the release of the left button, when the press has already placed the caret, so a click
// ends with the whole text selected.
void TvtForm::edt_searchClick() {
  edt_search->update();
  edt_search->selectAll();
}

void TvtForm::vtHeaderDragged(int, int oldVisual, int newVisual) {
  // with check boxes, the column at the first position carries them
  if (!wrap_ || !wrap_->CheckBoxes || (oldVisual != 0 && newVisual != 0)) return;
  // If column 3 is dragged in front of column 0, the first position now holds 3. The boxes move
  // there, and both columns have to be drawn again: 0 without the boxes and 3 with them.
  const int main = vt->horizontalHeader()->logicalIndex(0);
  if (main < 0 || main == wrap_->MainColumn) return;
  const int old = wrap_->MainColumn;
  wrap_->MainColumn = main;
  const int rows = wrap_->rowCount();
  // An empty list has no valid last row to report a change for.
  if (rows > 0)
    for (int column : {old, main})
      emit wrap_->dataChanged(wrap_->index(0, column), wrap_->index(rows - 1, column), {Qt::CheckStateRole});
  // The signal takes a first and a last section in rising order, so the two columns are sorted;
  // those between them are repainted as well.
  if (wrap_->HeaderDecoration.isValid())
    emit wrap_->headerDataChanged(Qt::Horizontal, std::min(old, main), std::max(old, main));
}

// Returns the column whose right edge the press would move, or -1. With a grip of 4 and a section
// from 100 to 150, x 102 belongs to the visible column before it, 147 to the section itself and
// 120 to none.
int TvtForm::HeaderHandleAt(const QPoint& pos) const {
  // as the header finds the handle a press starts resizing with
  QHeaderView* header = vt->horizontalHeader();
  const int visual = header->visualIndexAt(pos.x());
  if (visual < 0) return -1;
  const int logical = header->logicalIndex(visual);
  const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
  const int left = header->sectionViewportPosition(logical);
  if (pos.x() < left + grip) {
    // Hidden columns have no edge on the screen, so the search goes back to the nearest visible
    // one. Left of the first visible column there is nothing to resize.
    for (int v = visual - 1; v >= 0; --v)
      if (!header->isSectionHidden(header->logicalIndex(v))) return header->logicalIndex(v);
    return -1;
  }
  return pos.x() > left + header->sectionSize(logical) - grip ? logical : -1;
}

// Chooses which column gives or takes the spare width while the user drags an edge. It runs from
// eventFilter at the press, before the header sees it, so the resize modes are in place when the
// dragging begins.
void TvtForm::vtColumnWidthTracking(int column) {
  if (!wrap_) return;
  QHeaderView* header = vt->horizontalHeader();
  int last = -1;
  for (int v = header->count() - 1; v >= 0 && last < 0; --v)
    if (!header->isSectionHidden(header->logicalIndex(v))) last = header->logicalIndex(v);
  // without the vertical scroll bar the right end of the last column opens the column popup
  if (last < 0 || (column == last && !FVScrollShown)) return;
  // Indexed by column number, not by position; hidden columns keep a width of 0.
  std::vector<int> widths(static_cast<size_t>(header->count()), 0);
  for (int c = 0; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) widths[static_cast<size_t>(c)] = header->sectionSize(c);
  const int current = autoSizeColumn_ < 0 ? last : autoSizeColumn_;
  SetAutoSizeColumn(AutoSizeColumnWhileResizing(column, last, current, widths));
}

// One column takes up the spare width: the last one through the header's stretch setting, or
// another one in Stretch mode. The old choice is undone before the new one is made, so that two
// columns do not stretch at once.
void TvtForm::SetAutoSizeColumn(int column) {
  QHeaderView* header = vt->horizontalHeader();
  int last = -1;
  for (int v = header->count() - 1; v >= 0 && last < 0; --v)
    if (!header->isSectionHidden(header->logicalIndex(v))) last = header->logicalIndex(v);
  const int current = autoSizeColumn_ < 0 ? last : autoSizeColumn_;
  if (column == current) return;
  // The user cannot resize a section in Stretch mode, so the former one goes back to Interactive.
  if (current != last && current >= 0 && current < header->count())
    header->setSectionResizeMode(current, QHeaderView::Interactive);
  if (column == last) {
    header->setStretchLastSection(true);
  } else {
    // the last column keeps the width it has now (not the one before it took up the rest)
    const int width = header->sectionSize(last);
    header->setStretchLastSection(false);
    header->resizeSection(last, width);
    header->setSectionResizeMode(column, QHeaderView::Stretch);
  }
  autoSizeColumn_ = column;
}

// Sees the keys of the window itself and, through eventFilter, those of the search edit, the grid,
// its scroll bar and the buttons. True means that the key is used up.
bool TvtForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Kept for each key, used here or not, because closeEvent looks at LastKey.
  LastKey = VirtualKeyOf(key);
  if (key == Qt::Key_W && (modifiers & Qt::ControlModifier)) {
    chck_wordsClick(nullptr);
    return true;
  }
  // from the buttons back into the grid
  QWidget* focus = QApplication::focusWidget();
  const bool onOk = focus == btn_ok, onCancel = focus == btn_cancel || focus == btn_close;
  // Left and Up lead back to the grid from each of these buttons. Tab, Right and Down do so only
  // from Cancel or Close; from Ok they are passed on.
  if (((onOk || onCancel) && (key == Qt::Key_Left || key == Qt::Key_Up)) ||
      (onCancel && (key == Qt::Key_Tab || key == Qt::Key_Right || key == Qt::Key_Down))) {
    vt->setFocus();
    return true;
  }
  return false;
}

void TvtForm::FormKeyPress(int key) {
  if (key != Qt::Key_Escape) return;
  LastKey = 27;
  btn_cancelClick();
}

bool TvtForm::vtKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Enter moves the focus to Ok without pressing it, so the user still has to confirm.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    btn_ok->setFocus();
    return true;
  }
  if (key == Qt::Key_F1 && !(modifiers & Qt::ControlModifier)) return false;  // the form's help
  // On shorter lists the result is false and the view handles Home and End itself. On long ones
  // the row is chosen here directly, with the displayed row number turned into a node first.
  if ((key == Qt::Key_Home || key == Qt::Key_End) && wrap_ && wrap_->VisibleCount() > tableview::kDirectHomeEndRows) {
    // a long list: the first or last row directly
    const int row = key == Qt::Key_Home ? 0 : wrap_->VisibleCount() - 1;
    wrap_->SelectNode(wrap_->NodeOfRow(row));
    return true;
  }
  return false;
}

void TvtForm::keyPressEvent(QKeyEvent* e) {
  // The window-wide keys are tried before Escape, and the base class gets only what both leave.
  if (FormKeyDown(e->key(), e->modifiers())) {
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    FormKeyPress(e->key());
    e->accept();
    return;
  }
  TUlvekAppForm::keyPressEvent(e);
}

// Returning true keeps the event from the watched control. Key presses go to FormKeyDown first and
// then to the handler of the edit or the grid; focus, wheel and leave events are only observed and
// passed on.
bool TvtForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (FormKeyDown(key->key(), key->modifiers())) return true;
    if (watched == edt_search && edt_searchKeyDown(key->key())) return true;
    if (watched == vt && vtKeyDown(key->key(), key->modifiers())) return true;
  }
  if (watched == edt_search) {
    if (e->type() == QEvent::FocusIn) edt_searchEnter();
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
      edt_searchClick();
  }
  if (watched == StatusBar() && e->type() == QEvent::MouseButtonPress &&
      FormMouseDown(StatusBar(), static_cast<QMouseEvent*>(e)))
    return true;
  if (watched == vt->horizontalHeader()->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(e);
    headerPress_ = mouse->position().toPoint();
    headerButton_ = mouse->button();
    // The press is used up here, so the header does not also treat it as a click or as the start
    // of a drag.
    if (mouse->button() == Qt::RightButton) {
      ShowColumnPopup(16);
      return true;
    }
    if (mouse->button() == Qt::LeftButton)
      if (const int column = HeaderHandleAt(headerPress_); column >= 0) vtColumnWidthTracking(column);
  }
  if (watched == vt->viewport() && e->type() == QEvent::Leave) vtMouseLeave();
  if (watched == vt->viewport() && e->type() == QEvent::Wheel) vtMouseWheel();
  if (watched == vt->viewport() && FDragEnabled && wrap_) {
    if (e->type() == QEvent::MouseButtonPress) {
      // the press goes on to the view at once (a wait here would let its
      // release arrive first, and the click would never tick a box); the
      // drag is decided when the view starts it
      auto* mouse = static_cast<QMouseEvent*>(e);
      const QModelIndex index = vt->indexAt(mouse->position().toPoint());
      // Only a left press on a row can lead to a drag. In other cases the node is -1, and
      // vtDragAllowed refuses it.
      dragNode_ = mouse->button() == Qt::LeftButton && index.isValid() ? wrap_->NodeOfRow(index.row()) : -1;
    } else if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
      // Drag enter and drag move events both derive from QDropEvent, so one cast serves for both.
      auto* drag = static_cast<QDropEvent*>(e);
      // The row id travels as decimal digits. Data without this format gives 0, which is why the
      // format is tested separately below.
      const int64_t id = drag->mimeData()->data(TGridView::kRowIdsMime).toLongLong();
      const QModelIndex index = vt->indexAt(drag->position().toPoint());
      // With Shift held the action counts as a move, and vtDragOver accepts only copies.
      const Qt::DropAction action = (drag->modifiers() & Qt::ShiftModifier) ? Qt::MoveAction : Qt::CopyAction;
      // Qt sends move events only after the enter event was accepted, so entering needs just the
      // right format. Whether the row under the mouse will do is decided on each move.
      if (drag->mimeData()->hasFormat(TGridView::kRowIdsMime) &&
          (e->type() == QEvent::DragEnter || vtDragOver(id, wrap_->NodeOfRow(index.row()), action))) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    } else if (e->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(e);
      vtDragDrop(drop->mimeData()->data(TGridView::kRowIdsMime).toLongLong());
      drop->acceptProposedAction();
      return true;
    }
  }
  return TUlvekAppForm::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// messages

int64_t TvtForm::HandleMessage(const TWindowMessage& message) {
  // Messages posted to target_, which the search thread also holds, arrive here. Unknown ones are
  // ignored and answered with 0.
  switch (message.Msg) {
    case WM_INFO_NOTIFICATION: return WMInfoNotification(message);
    case WM_SEARCH_NOTIFICATION: InfoNotification(message.LParam); return 0;
    case WM_UPDATE_NOTIFICATION: return WMMainNotification(message);
    case WM_REPORT_PROGRESS: return ReportProgressNotification(message);
    default: return 0;
  }
}

int64_t TvtForm::WMInfoNotification(const TWindowMessage& message) { return ReportProgressNotification(message); }

// The main window is skipped when its target is this window's own, since the message would then be
// posted back here again and again.
int64_t TvtForm::WMMainNotification(const TWindowMessage& message) {
  // passed on unchanged to the program's main window
  if (TMessageTargetPtr main = MainWindowTarget(); main && main != target_)
    main->Post(message.Msg, message.WParam, message.LParam);
  return 1;
}

int64_t TvtForm::ReportProgressNotification(const TWindowMessage& message) {
  // The pointer form of any_cast gives null for a different type instead of throwing. Such a
  // message is ignored but still answered with 1.
  if (const auto* info = std::any_cast<TThreadProgressInfo>(&message.WParam)) ReportProgress(*info);
  return 1;
}

void TvtForm::InfoNotification(int64_t lParam) {
  // The value 100 asks only for a repaint. Other values also tell the owner through OnRefreshed,
  // schedule a refresh of the grid and take off the cursors set on the window and the grid.
  if (lParam == 100) {
    update();
    return;
  }
  // The owner is told before the refresh is scheduled, so what it changes in the rows is covered
  // by that refresh.
  if (OnRefreshed) OnRefreshed();
  update();
  vt->viewport()->update();
  if (wrap_) wrap_->ScheduleRefresh(true);
  unsetCursor();
  vt->unsetCursor();
  update();
  vt->viewport()->update();
}

void TvtForm::ReportProgress(const TThreadProgressInfo& info) {
  TUlvekStatusBar* bar = StatusBar();
  if (!bar) return;
  TLabelPanel* panel = bar->GetPanel(tableview::kHintPanel);
  if (!panel) return;
  // The last argument tells whether the panel is showing text at the moment. ProgressPanelStep
  // decides what has to change, and the lines below only carry it out.
  const TProgressPanelStep step =
      ProgressPanelStep(info.Kind, info.Position, info.Percent, panel->Typ() != TLabelPanelTyp::lptProgress);
  if (!step.Changes) return;
  // The panel changes its kind before it gets its contents: the bar is asked for its position only
  // after the switch to progress, and SetStatusPanel writes only after the switch back to text.
  if (step.ToProgress) panel->SetTyp(TLabelPanelTyp::lptProgress);
  if (step.BarPosition >= 0 && panel->Progress()) panel->Progress()->SetPosition(step.BarPosition);
  if (step.ToText) panel->SetTyp(TLabelPanelTyp::lptHTML);
  if (step.ClearText) SetStatusPanel(tableview::kHintPanel, {});
  if (step.ClearRowsPanel) SetStatusPanel(tableview::kRowsPanel, {});
  if (step.ShowText)
    SetStatusPanel(tableview::kHintPanel, QString::fromStdString(info.Text.empty() ? info.Caption : info.Text));
  bar->update();
}

// ---------------------------------------------------------------------------
// dragging rows (lists that allow it)

bool TvtForm::vtDragAllowed(int node) {
  if (!wrap_ || node < 0) return false;
  TAllData* all = AllDataOf(FData);
  tState* state = all && all->State ? all->State : GetState();
  // Without a state, or without the uRedit right, rows cannot be dragged.
  if (!state || !state->HasRight(TUserRights{uRedit}, true, this)) return false;
  // the view starts a drag only for a press that moved beyond the drag
  // distance with the button still down: a click never drags
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return false;
  // The dragged row becomes the focused one and fills FActiveNode, so that the drag text is that
  // of this row.
  wrap_->Tree()->FocusedNode = node;
  FActiveNode.DataSet = FData;
  FillActiveNode(FActiveNode, *wrap_->Tree());
  // Each dash of the short text becomes a line break, so A-B is drawn as A above B.
  vt->SetDragText(QString(FActiveNode.ShortText).replace(QLatin1Char('-'), QLatin1Char('\n')));
  return true;
}

// A row cannot be dropped on itself, and a point outside the rows gives a negative node, which is
// refused too.
bool TvtForm::vtDragOver(int64_t draggedId, int targetNode, Qt::DropAction action) const {
  if (!wrap_ || targetNode < 0 || action != Qt::CopyAction) return false;
  return wrap_->NodeID(targetNode) != draggedId;
}

// The row dropped on plays no part. The dragged row is made the active one and the handler of
// btn_copy runs as if the user had chosen Copy there; without a handler only the active row
// changes.
void TvtForm::vtDragDrop(int64_t draggedId) {
  if (!wrap_) return;
  const int node = wrap_->FindNodeByID(draggedId);
  if (node < 0) return;
  wrap_->Tree()->FocusedNode = node;
  FActiveNode.DataSet = FData;
  FillActiveNode(FActiveNode, *wrap_->Tree());
  if (btn_copy->OnClick) btn_copy->OnClick();
}

void TvtForm::vtFocusChanged(const QModelIndex& current) {
  if (!wrap_) return;
  FActiveNode.Node = wrap_->NodeOfRow(current.row());
  FActiveNode.ColumnIndex = current.column();
  // Before the first showing there is nothing on the screen that would need a repaint.
  if (!FFirstActivation) vt->viewport()->update();
}

// ---------------------------------------------------------------------------
// the search thread's side

int TvtForm::RootCount() { return wrap_ ? wrap_->Tree()->RootNodeCount() : 0; }

// Handles the nodes from the given one up to, but not including, from + count, cut at the end of
// the tree: from 90 with 20 wanted and 100 there, nodes 90 to 99. It returns their height
// together, which is 230 for ten rows at the default of 23.
int TvtForm::PrepareRows(int from, int count, bool texts) {
  if (!wrap_) return 0;
  TGridTree* tree = wrap_->Tree();
  const int end = std::min(from + count, tree->RootNodeCount());
  int total = 0;
  for (int node = from; node < end; ++node) {
    // The text itself is thrown away, as this method returns only heights.
    if (texts)
      for (int c = 0; c < wrap_->ColumnCount; ++c) {
        QString text;
        wrap_->GetCellText(node, c, text);
      }
    // A height of 0 or less means that the row has none of its own, so the default counts.
    int height = tree->Nodes[static_cast<size_t>(node)].Height;
    if (height <= 0) height = FDefaultNodeHeight;
    total += height;
  }
  return total;
}

void TvtForm::EnsureScrollHeight(int) { vt->updateGeometry(); }

// ---------------------------------------------------------------------------
// IVTForm

int TvtForm::Table() const { return FData ? FData->Table : ldNone; }

int64_t TvtForm::RowCount() const { return FResultTable ? FResultTable->RowCount() : 0; }

// Loads the same table again with the flags it had. The text argument is not used, and the mode is
// stored even when there is no data set to load.
void TvtForm::Reload(const RawUTF8&, int mode) {
  mode_ = mode;
  if (!FData) return;
  const auto table = static_cast<LoadData>(FData->Table);
  LoadTable(table, FFlags, nullptr);
}

void TvtForm::WaitForRefresh(int) {
  if (wrap_) wrap_->WaitForRefresh();
}

// Readies a window that already exists for another showing. The rows are not read again; the old
// marks go first, so that only the preselected rows end up ticked.
void TvtForm::ShowAgain(QObject* owner, const TSQLUlvekTableDB* preselected, int) {
  if (owner) parentForm_ = owner;
  if (wrap_) wrap_->UncheckAll();
  if (preselected) CheckRows(*preselected);
}

void TvtForm::SetParentForm(QObject* form) { parentForm_ = form; }

void TvtForm::SetTopPanelText(const QString& text) { PanelTop->SetCaption(text); }

int TvtForm::ShowModal() {
  // A window whose grid could not be set up is not shown.
  if (!FCreatedOk) return mrDialogCancel;
  // The window may have been shown and closed before. Cleared here, the flag lets the next close
  // save the layout again.
  closed_ = false;
  // in the middle of the window that opened it
  if (auto* owner = qobject_cast<QWidget*>(parentForm_.data()); owner && owner->isVisible() && !parentWidget()) {
    // The top left corner is the owner's centre less half of this window's size: with the centre
    // at x 960 and a width of 860 the left edge comes to 530.
    move(owner->window()->geometry().center() - QPoint(width() / 2, height() / 2));
    KeepInsideScreen(this, owner);
  }
  const int result = TUlvekAppForm::ShowModal();
  AfterModal();
  // Callers get 1 for Ok and 2 for each other way in which the shown window ended.
  return result == mrDialogOk ? 1 : 2;
}

}  // namespace ulvek
