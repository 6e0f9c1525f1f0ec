// The items of a register-file window: the item editor for new and focused
// items (through the program's editor registry), deleting after a question,
// marking, copying and moving into another file, the grid popup with its
// actions (run from a short timer once the popup has closed) and the
// keyboard short cuts of those actions.

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include "controls/LabelPanel.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekDialog.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "controls/UlvekSVGButton.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonUtils.h"
#include "data/text/Utf8Qt.h"
#include "platform/Seams.h"
#include "server/RecordDocuments.h"
#include "server/RequestBuilders.h"
#include "views/GridModel.h"
#include "views/widgets/CopyForm.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/FileGridReportSeam.h"
#include "views/widgets/MultiForm.h"
#include "views/TreeReports.h"
#include "controls/ExporterSeam.h"
#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/files/FileUtils.h"
#include "server/ReportEngine.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"

namespace ulvek {
namespace {

// The grid popup's items: name, placeholder caption (the translator's text
// replaces it), tag (-1: no action of its own) and short cut.
struct TItemPopupEntry {
  // Becomes the item's object name, which PopupItem searches for, so a renamed entry is no longer
  // found by the code that fills, hides or recaptions it.
  const char* Name;
  const char* Caption;
  // RunPopupTag switches on this number, and PopupTagOfKey returns the same numbers for the
  // keyboard, so a tag has to mean the same in all three places.
  int Tag;
  // Text for the menu item. PopupTagOfKey holds its own mapping from keys to tags, so a changed
  // key has to be changed there too.
  const char* Keys;
  // Must name an entry that stands higher in the table, because BuildItemPopup looks the parent up
  // among the items it has already added.
  const char* Parent;  // the sub-menu it belongs to, none for the top level
};

// The order here is the order in which the items are added to the menu. Entries with tag -1 get no
// click handler: they are sub-menu heads or the "-" entry.
constexpr TItemPopupEntry kItemPopupEntries[] = {
    {"popup_add2", "Nová položka", 0, "Ctrl+N", nullptr},
    {"popup_edititem", "Upravit položku", 1, "Ctrl+E", nullptr},
    {"popup_delitem", "Smazat položku", 2, "Ctrl+Del", nullptr},
    {"popup_copy", "Kopírovat", 3, "Ctrl+C", nullptr},
    {"popup_move", "Přesunout", 4, "Ctrl+X", nullptr},
    {"N1", "-", -1, "", nullptr},
    {"popup_filter", "Filtr", -1, "", nullptr},
    {"popup_filter2", "Filtrovat", 5, "Ctrl+R", "popup_filter"},
    {"popup_filter3", "Filtrovat podle hodnoty", 6, "Ctrl+Q", "popup_filter"},
    {"popup_fmarked", "Označené položky", 13, "", "popup_filter"},
    {"popup_fbozp", "Položky BOZP", 14, "Ctrl+B", "popup_filter"},
    {"popup_filtercancel", "Zrušit filtr", 7, "Ctrl+Z", "popup_filter"},
    {"popup_view", "Pohled", -1, "", nullptr},
    {"popup_aou", "Provoz", -1, "", nullptr},
    {"popup_history", "Historie", 8, "Ctrl+H", nullptr},
    {"popup_export", "Export", 9, "Ctrl+T", nullptr},
    {"popup_search", "Hledat", 10, "Ctrl+F", nullptr},
    {"popup_anchor", "Ukotvit sloupec", 11, "", nullptr},
    {"popup_mark", "Označit", 12, "Ctrl+M", nullptr},
    {"popup_funkce", "Funkce", -1, "", nullptr},
    {"popup_bk", "Bezpečnostní karta", 15, "", "popup_funkce"},
    {"popup_chlap", "CHLAP", 16, "", "popup_funkce"},
    {"popup_adr", "ADR", 17, "", "popup_funkce"},
    {"popup_cmr", "CMR", 18, "", "popup_funkce"},
    {"popup_etk", "Etiketa", 19, "", "popup_funkce"},
    {"popup_expscenar", "Expoziční scénář", 20, "", "popup_funkce"},
    {"popup_pcn", "Oznámení", 21, "", "popup_funkce"},
};

// The function codes of the central menu for the tags 15 to 21.
int CentralFunctionOfTag(int tag) {
  // Indexed by tag - 15, and the codes are not in rising order: tag 15 gives 11, tag 17 gives 10
  // and tag 21 gives 16. A new tag needs both an entry here and a wider range in the test below.
  static constexpr int codes[] = {11, 13, 10, 12, 14, 15, 16};
  return tag >= 15 && tag <= 21 ? codes[tag - 15] : -1;
}

// The tag a key combination of the grid runs (-1: none of the popup's).
int PopupTagOfKey(int key, Qt::KeyboardModifiers modifiers) {
  // Ctrl has to be held without Alt or Shift: Ctrl+C passes, Ctrl+Shift+C and plain C give -1 and
  // stay free for other uses.
  if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::ShiftModifier))) return -1;
  switch (key) {
    case Qt::Key_N: return 0;
    case Qt::Key_E: return 1;
    case Qt::Key_Delete: return 2;
    case Qt::Key_C: return 3;
    case Qt::Key_X: return 4;
    case Qt::Key_R: return 5;
    case Qt::Key_Q: return 6;
    case Qt::Key_Z: return 7;
    case Qt::Key_H: return 8;
    case Qt::Key_T: return 9;
    case Qt::Key_M: return 12;
    case Qt::Key_B: return 14;
    default: return -1;
  }
}

// The hourglass while a request is waited for.
struct TItemsBusyCursor {
  // Qt keeps override cursors on a stack, so each set needs one restore. The destructor supplies
  // it on early returns and exceptions as well.
  TItemsBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TItemsBusyCursor() { QApplication::restoreOverrideCursor(); }
  TItemsBusyCursor(const TItemsBusyCursor&) = delete;
  TItemsBusyCursor& operator=(const TItemsBusyCursor&) = delete;
};

// Without a program state the answer is no. Callers pass quiet as true when they only adapt the
// menu or ignore a key, and false when the user has started an operation.
bool HoldsEditRight(bool quiet, QObject* owner) {
  tState* state = GetState();
  return state && state->HasRight(TUserRights{uRedit}, quiet, owner);
}

// Searches depth first: an item is compared before its own sub-items, and the first exact match
// wins. The result is nullptr when no item has the name, so callers test it.
TMenuItem* FindMenuItem(TMenuItem* parent, const QString& name) {
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Item(i);
    if (item->objectName() == name) return item;
    if (TMenuItem* inner = FindMenuItem(item, name)) return inner;
  }
  return nullptr;
}

// The row's product code and name, trimmed and joined by " - "; empty when the row is gone.
QString ItemCodeAndName(TBasicData* items, int64_t id, bool& found) {
  // Tells a missing row apart from a row whose two fields are empty; the latter still returns " -
  // " with found set to true.
  found = false;
  if (!items) return {};
  try {
    auto row = items->SelectByID({"prod_id", "nazev_prod"}, 0, id);
    if (!row || !row->HasRows()) return {};
    found = true;
    return Utf8ToQ(row->GetU(1, "prod_id")).trimmed() + QStringLiteral(" - ") +
           Utf8ToQ(row->GetU(1, "nazev_prod")).trimmed();
  } catch (const std::exception&) {
    // A failed read counts as a row that is gone, so Delete ends before it asks its question.
    return {};
  }
}

}  // namespace

int64_t TFileGrid::CurrentRowId() const { return FocusedRowId(); }

void TFileGrid::EditItem(int64_t id) {
  if (FClosing || FOpening || !FItemsData) return;
  // The value -1 asks for a new item and a positive id opens that row; 0 and other negative values
  // are refused.
  if (id != -1 && id <= 0) return;
  TEditorArgs args;
  args.Owner = this;
  args.Table = FItemsTable;
  args.DataSet = FItemsData;
  tState* state = GetState();
  args.Schema = state ? state->GetCustomerId() : RawUTF8();
  args.ID = id;
  std::unique_ptr<IRecordEditor> editor;
  try {
    // Three outcomes end the method early: an exception is logged, a missing editor is reported to
    // the user, and an editor that is not ready is dropped without a message here.
    editor = TSeam<IRecordEditors>::Get()->CreateEditor(TEditorKind::ekItem, args);
  } catch (const std::exception& e) {
    TUlvekLog::Family().Add(sllError, std::string("item editor failed: ") + e.what());
    return;
  }
  if (!editor) {
    ShowMessageText(EditorMissingText(TEditorKind::ekItem), {}, {}, dkInformation, this);
    return;
  }
  if (!editor->Ready()) return;
  // the saved rows are in the local table: the grid shows them at once
  if (editor->ShowModal() && binding_) {
    // The rows come from the editor after it has closed with success, so the grid takes over just
    // what was changed and needs no full reload.
    const TUpdateRecordArray rows = editor->ChangedRows();
    if (!rows.empty()) binding_->ApplyUpdates(rows);
  }
}

// --- the operations --------------------------------------------------------------

void TFileGrid::UpdateItem(QObject* sender) {
  // FBusy is tested here and set further down, so a second click, key or double click that arrives
  // while the editor is open does nothing.
  if (FBusy || FClosing || FOpening) return;
  int64_t id = -1;
  // The sender decides between the two uses: btn_add leaves id at -1 for a new item and needs the
  // edit right, while any other sender opens the current row, if there is one.
  if (sender == btn_add) {
    if (!HoldsEditRight(false, this)) return;
  } else {
    id = CurrentRowId();
    if (id <= 0) return;
  }
  FBusy = true;
  // Undoes the busy state however the method ends, also when the editor throws. It is created
  // before the main window is rearranged, so the restoring call follows in each case, and the
  // focus returns to the table.
  struct TDone {
    TFileGrid* grid;
    ~TDone() {
      grid->FBusy = false;
      if (grid->host_) grid->host_->ArrangeForEditor(ldtable0, true);
      if (grid->host_) grid->host_->ArrangeControls();
      grid->activateWindow();
      if (grid->vt) grid->vt->setFocus();
    }
  } done{this};
  // the main window keeps to its half of the screen while the editor is open
  if (host_) host_->ArrangeForEditor(ldtable0, false);
  EditItem(id);
}

void TFileGrid::Delete() {
  if (FBusy || !FItemsData || !binding_ || !HoldsEditRight(false, this)) return;
  const int node = binding_->Tree()->FirstSelected();
  if (node < 0) return;
  // The id is taken before the question is shown and used from then on, since a node index could
  // point at another row by the time the user answers.
  const int64_t id = binding_->NodeID(node);
  if (id <= 0) return;
  bool found = false;
  const QString description = ItemCodeAndName(FItemsData, id, found);
  if (!found) return;
  const TDialogResult answer = ShowQueryDialog(QToUtf8(description), QToUtf8(Text("deldlg") + QStringLiteral(" ?")),
                                               {mrDialogYes, mrDialogNo}, this, {}, dkQuestion);
  if (answer != mrDialogYes) return;
  TItemsBusyCursor busy;
  // Built with the row's own schema and id. Nothing is removed from the grid until Delete on this
  // record has reported success.
  TJSONData record(this, "ulvek", target_, false, id, FItemsData, FItemsData->GetRowSchema(id));
  if (!record.Valid) return;
  if (record.Delete(true)) {
    // the answer is merged into the local table: the row goes at once
    binding_->DeleteRow(id);
    if (!record.ChangedRows.empty()) binding_->ApplyUpdates(record.ChangedRows);
  }
}

void TFileGrid::Copy(QObject* sender) {
  if (FBusy || !FItemsData || !binding_ || !HoldsEditRight(false, this)) return;
  // Takes over the table's current cell first, so that a button or key works on the row the user
  // sees as current and not on an older active node.
  TakeCurrentCell();
  // With no active node so far, InitActiveNode picks one. FillActiveNode then completes the
  // fields, and a RowID of 0 or less afterwards means there is nothing to copy.
  if (FActiveNode.Node < 0) InitActiveNode(FActiveNode, *binding_->Tree());
  FActiveNode.DataSet = FItemsData;
  FillActiveNode(FActiveNode, *binding_->Tree());
  if (FActiveNode.RowID <= 0) return;
  // The second argument asks for a move: it is false for btn_copy and true for btn_move or any
  // other sender.
  TCopyFrm form(this, sender != btn_copy, FActiveNode.RowID, nullptr, FItemsData);
  if (form.Exists) form.Execute();
}

void TFileGrid::CopyDraggedItem(bool copy, int tabIndex) {
  if (!binding_ || !FItemsData) return;
  // The dragged id is used up at once, so a repeated call without a new drag finds 0 and does
  // nothing.
  const int64_t id = dragItemId_;
  dragItemId_ = 0;
  if (id <= 0) return;
  TTableData* target = FItemsData;
  // Tab index -1 keeps this file's own table as the target. For another index the table comes from
  // the grid on that tab, and the drop is ignored if the tab has no grid or the grid has no table.
  if (tabIndex != -1) {
    IFileGrid* grid = host_ ? host_->GridOfTab(tabIndex) : nullptr;
    target = grid ? grid->ItemsDataSet() : nullptr;
    if (!target) return;
  }
  TCopyFrm form(this, !copy, id, target, FItemsData);
  form.Execute();
}

void TFileGrid::CopyRowsToFile(int mode, int tabIndex) {
  // a drop on a file's tab: mode 1 copies, 2 moves; 0 as the keys say
  // (Shift or Ctrl held moves)
  bool copy = mode == 1;
  // In mode 0 a drop without Shift or Ctrl copies and one with either key moves. The keys are read
  // at the time of this call.
  if (mode == 0) copy = !(QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  CopyDraggedItem(copy, tabIndex);
}

void TFileGrid::GroupClick(TMenuItem* item) {
  if (!item || !HoldsEditRight(false, this)) return;
  // Remembered before the form runs, because SelectAouID needs it afterwards to put the file's
  // choice back.
  const int64_t workplace = CurrentWorkplaceID(FItemsTable);
  // The item's tag, 1 to 4 as set in BuildItemPopup, tells the form which operation to run. The
  // '&' of the menu caption is removed, so "&Copy" is passed as "Copy".
  RunMultiForm(this, item->Tag, btn_multiple ? btn_multiple->Caption() : QString(),
               QString(item->Caption).remove(QLatin1Char('&')), FItemsData);
  // the window chose workplaces of its own: the file's choice comes back
  SelectAouID(false, workplace);
  if (binding_) binding_->NotifyCountChange();
}

void TFileGrid::SetMarkedRow(int node) {
  if (!binding_ || !FItemsData || !HoldsEditRight(true, this)) return;
  // A negative node means no particular row was named, so the active node is initialised and its
  // row is used.
  if (node < 0) {
    InitActiveNode(FActiveNode, *binding_->Tree());
    node = FActiveNode.Node;
  }
  // Guards the direct indexing of Nodes below, and also ends the method when no node was found
  // above.
  if (node < 0 || node >= binding_->Tree()->RootNodeCount()) return;
  const int64_t id = binding_->NodeID(node);
  if (id <= 0) return;
  vtMeasureItem(node);
  // Bit 8 of the status is the mark, and the exclusive or flips just that bit: 1 becomes 9 and 9
  // becomes 1. The result is kept aside and the row itself is not changed yet.
  const uint8_t toggled = binding_->Tree()->Nodes[static_cast<size_t>(node)].RowStatus ^ 8;
  TJSONData record(this, "ulvek", nullptr, false, id, FItemsData, FItemsData->GetRowSchema(id));
  if (!record.Valid || record.Count() == 0) return;
  record.SetValue(0, "mark", (toggled & 8) ? 1 : 0);
  // the row shows the new mark once the central server has it; a failed
  // save has shown its error and leaves the mark as it was
  if (!record.Update(true)) return;
  // Saving may have changed the order or number of rows, so the node is looked up again by id; if
  // the row is gone there is nothing left to paint.
  const int after = binding_->FindNodeByID(id);
  if (after < 0) return;
  // Takes only bit 8 from the toggled value and keeps the other bits as they are now. A present
  // status of 5 with the mark switched on becomes 13.
  binding_->Tree()->Nodes[static_cast<size_t>(after)].RowStatus =
      (binding_->Tree()->Nodes[static_cast<size_t>(after)].RowStatus & ~8) | (toggled & 8);
  vt->viewport()->update();
}

void TFileGrid::FixColumns() {
  if (!binding_ || !HoldsEditRight(true, this)) return;
  if (FActiveNode.Node < 0) InitActiveNode(FActiveNode, *binding_->Tree());
  // With two fixed columns, choosing column 4 fixes five (0 to 4), while choosing column 1 leaves
  // one fixed. Choosing column 0 while it is fixed releases them all.
  const int column = FActiveNode.ColumnIndex;
  if (column < 0) return;
  // the fixed columns are the first ones: fixing the active column fixes all
  // to its left, releasing it releases those to its right too
  if (column < vt->FixedColumns()) vt->SetFixedColumns(column);
  else vt->SetFixedColumns(column + 1);
  // The tree keeps its own flag for each column, which has to agree with the number held by the
  // view.
  for (int c = 0; c < static_cast<int>(binding_->Tree()->Columns.size()); ++c)
    binding_->Tree()->Columns[static_cast<size_t>(c)].Fixed = c < vt->FixedColumns();
  vt->viewport()->update();
}

// --- the popup ---------------------------------------------------------------------

void TFileGrid::BuildItemPopup() {
  TMenuItem* root = vtPopup->Items();
  for (const TItemPopupEntry& e : kItemPopupEntries) {
    TMenuItem* parent = e.Parent ? FindMenuItem(root, QString::fromLatin1(e.Parent)) : root;
    TMenuItem* item = parent->Add(QString::fromUtf8(e.Caption));
    item->setObjectName(QString::fromLatin1(e.Name));
    item->ShortCut = QString::fromLatin1(e.Keys);
    item->Tag = e.Tag;
    if (e.Tag >= 0) item->OnClick = [this](TMenuItem* i) { vtPopupClick(i); };
  }
  vtPopup->BeforePopup = [this] { vtPopupBeforePopup(); };
  vtPopup->OnPopup = [this] { vtPopupPopup(); };
  // These names go to the first four items that multipopup already holds, by position, so their
  // order there has to be edit, delete, copy, move.
  const char* bulk[] = {"popup_edititem2", "popup_delitem2", "popup_copy2", "popup_move2"};
  for (int i = 0; i < multipopup->Items()->Count() && i < 4; ++i) {
    TMenuItem* item = multipopup->Items()->Item(i);
    item->setObjectName(QString::fromLatin1(bulk[i]));
    item->Tag = i + 1;
    item->OnClick = [this](TMenuItem* it) { GroupClick(it); };
  }
  connect(&vtPopupTimer, &QTimer::timeout, this, [this] { vtPopupTimerTimer(); });
  vt->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(vt, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { PopupAt(pos); });
  connect(vt, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { vtDblClick(); });
  // The button itself is passed as the sender because UpdateItem and Copy compare it to choose
  // what to do; the menu and the keys go through the same buttons.
  btn_add->OnClick = [this] { UpdateItem(btn_add); };
  btn_edt->OnClick = [this] { UpdateItem(btn_edt); };
  btn_del->OnClick = [this] { Delete(); };
  btn_copy->OnClick = [this] { Copy(btn_copy); };
  btn_move->OnClick = [this] { Copy(btn_move); };
}

TMenuItem* TFileGrid::PopupItem(const QString& name) const { return FindMenuItem(vtPopup->Items(), name); }

void TFileGrid::vtFocusChanged(int node, int column) {
  // A node without a positive id is ignored, and the active node stays what it was before.
  if (!binding_ || node < 0 || binding_->NodeID(node) <= 0) return;
  FActiveNode.DataSet = FItemsData;
  FActiveNode.Node = node;
  FActiveNode.ColumnIndex = column;
  // Kept next to the node index because the index can shift when rows change, while vtPopupClick
  // can find the row again by this id.
  FActiveNode.RowID = binding_->NodeID(node);
  vt->viewport()->update();
}

void TFileGrid::TakeCurrentCell() {
  if (!binding_) return;
  const QModelIndex current = vt->currentIndex();
  // Rows of the view and nodes of the tree are numbered separately, so NodeOfRow translates
  // between them.
  if (current.isValid()) vtFocusChanged(binding_->NodeOfRow(current.row()), current.column());
}

void TFileGrid::PopupAt(const QPoint& viewportPos) {
  if (!binding_) return;
  const QModelIndex index = vt->indexAt(viewportPos);
  // A right click moves the current cell first, so the menu describes the clicked cell. A click
  // beside the rows leaves the earlier active node in place.
  if (index.isValid()) {
    vt->setCurrentIndex(index);
    vtFocusChanged(binding_->NodeOfRow(index.row()), index.column());
  }
  const QPoint global = vt->viewport()->mapToGlobal(viewportPos);
  vtPopup->Popup(global.x(), global.y());
}

void TFileGrid::vtPopupBeforePopup() {
  // Cleared before the early return, so the text of an earlier opening cannot show when there is
  // no active node.
  vtPopup->StatusBarVisible = false;
  vtPopup->SetStatusBarHTMLText(QString());
  if (!binding_ || FActiveNode.Node < 0) return;
  FActiveNode.DataSet = FItemsData;
  FillActiveNode(FActiveNode, *binding_->Tree());
  vtPopup->SetStatusBarHTMLText(FActiveNode.RichText);
  vtPopup->StatusBarVisible = !FActiveNode.RichText.isEmpty();
}

void TFileGrid::vtPopupPopup() {
  const bool edit = HoldsEditRight(true, this);
  for (const char* name : {"popup_add2", "popup_edititem", "popup_copy", "popup_move", "popup_delitem", "N1"})
    if (TMenuItem* item = PopupItem(QString::fromLatin1(name))) item->Visible = edit;
  const bool active = binding_ && FActiveNode.Node >= 0;
  if (active) {
    FActiveNode.DataSet = FItemsData;
    FillActiveNode(FActiveNode, *binding_->Tree());
    // Columns are fixed from the left, so with two fixed columns the indexes 0 and 1 count as
    // fixed. The caption of popup_anchor below depends on it.
    FActiveNode.ColumnFixed = FActiveNode.ColumnIndex < vt->FixedColumns();
    vtPopup->SetStatusBarText(FActiveNode.ShortText);
    if (TMenuItem* item = PopupItem(QStringLiteral("popup_filter2"))) {
      // without a hint the caption is the base (once: it shows with " ..." after)
      if (item->Hint.isEmpty()) item->Hint = item->Caption;
      item->Caption = item->Hint + QStringLiteral(" ...");
    }
    if (TMenuItem* item = PopupItem(QStringLiteral("popup_filter3")))
      item->Caption = (item->Hint.isEmpty() ? QStringLiteral("Filtr") : item->Hint) + QStringLiteral(": ") +
                      FActiveNode.ColumnCaption + QStringLiteral("=\"") + FActiveNode.CellText + QStringLiteral("\"");
    if (TMenuItem* item = PopupItem(QStringLiteral("popup_anchor")))
      item->Caption = Text(FActiveNode.ColumnFixed ? "unfixcol" : "fixcol");
  }
  if (TMenuItem* views = PopupItem(QStringLiteral("popup_view"))) FillViewMenu(views);
  if (TMenuItem* workplaces = PopupItem(QStringLiteral("popup_aou"))) FillWorkplaceMenu(workplaces);
  // Without an active row the id is -1, which hides the two items below without asking the data
  // set.
  const int64_t id = active ? FActiveNode.RowID : -1;
  if (TMenuItem* item = PopupItem(QStringLiteral("popup_chlap")))
    item->Visible = id > 0 && IsChesRelevant(FItemsData, id);
  if (TMenuItem* item = PopupItem(QStringLiteral("popup_adr"))) item->Visible = id > 0 && HasAdrEntry(FItemsData, id);
  AddCopyItemMenu(active ? FActiveNode.CellText : QString(), vtPopup);
}

void TFileGrid::vtPopupClick(TMenuItem* item) {
  if (!item) return;
  vtPopup->CloseWindows();
  QApplication::processEvents();
  // Events ran just above, so the item's visibility is read again before anything is started.
  if (!item->Visible) return;
  // a background change may have rebuilt or shifted the rows since the popup
  // opened: the row is the one the user clicked, found again by its id
  if (binding_ && FActiveNode.RowID > 0) FActiveNode.Node = binding_->FindNodeByID(FActiveNode.RowID);
  // The added copy item carries its text in Hint and is handled at once; it needs no timer and has
  // no case in RunPopupTag.
  if (item->Tag == kCopyItemTag) {
    CopyTextToClipboard(item->Hint);
    return;
  }
  // The timeout signal carries no argument, so the tag travels as a property of the timer.
  // Starting it again before it fires replaces the waiting tag.
  vtPopupTimer.setProperty("tag", item->Tag);
  vtPopupTimer.start();
}

void TFileGrid::vtPopupTimerTimer() {
  vtPopupTimer.stop();
  RunPopupTag(vtPopupTimer.property("tag").toInt());
}

void TFileGrid::RunPopupTag(int tag) {
  switch (tag) {
    case 0: UpdateItem(btn_add); break;
    case 1: UpdateItem(btn_edt); break;
    case 2: Delete(); break;
    case 3: Copy(btn_copy); break;
    case 4: Copy(btn_move); break;
    case 5:
      // The grid is not a menu item, so Filter keeps its default command and opens the filter
      // dialog. With Reserved empty the dialog gets no preset column.
      if (FActiveNode.Node >= 0) Filter(this);
      break;
    case 6: {
      if (!binding_ || FActiveNode.Node < 0) break;
      FActiveNode.DataSet = FItemsData;
      FillActiveNode(FActiveNode, *binding_->Tree());
      if (FActiveNode.Node < 0) break;
      // the stored value of the cell, else what it shows
      QString value;
      // The stored value is preferred because the shown text may be formatted. When the column has
      // no field, the field is missing from the result or the value is empty, the cell text is
      // used instead.
      if (const TDataRow* row = NodeDataRow(*binding_->Tree(), FActiveNode.Node); row && row->Result) {
        const RawUTF8 field = binding_->ColumnFieldName(FActiveNode.ColumnIndex);
        const int c = field.empty() ? -1 : row->Result->FieldIndex(field);
        // an empty list or object is an empty cell too
        if (c >= 0 && !IsJSONEmpty(row->Result->GetU(row->Row, c)))
          value = Utf8ToQ(row->Result->GetU(row->Row, c)).trimmed();
      }
      if (value.isEmpty()) value = FActiveNode.CellText.trimmed();
      // Filter passes this to the dialog as the preset value together with the active column, and
      // empties it when the dialog is done. A cell that is blank both ways opens no dialog.
      FActiveNode.Reserved = value;
      if (!value.isEmpty()) Filter(this);
      break;
    }
    case 7: btn_filtercloseClick(); break;
    case 8:
      if (host_) host_->ShowChangeHistory();
      break;
    case 9: btn_export->Click(); break;
    case 10:
      if (host_ && host_->SearchEdit()) host_->SearchEdit()->setFocus();
      break;
    case 11: FixColumns(); break;
    case 12:
      if (binding_) {
        if (FActiveNode.Node < 0) InitActiveNode(FActiveNode, *binding_->Tree());
        SetMarkedRow(FActiveNode.Node);
      }
      break;
    case 13:
      // Takes the same way as a cell value: Filter hands the marker to the dialog as the preset
      // value.
      FActiveNode.Reserved = QStringLiteral("<#Row>");
      Filter(this);
      break;
    case 14:
      FActiveNode.Reserved = QStringLiteral("<#BOZP>");
      Filter(this);
      break;
    default:
      // Tags 15 to 21 are handled here through their function code; for any other tag the code is
      // -1 and nothing happens.
      if (const int code = CentralFunctionOfTag(tag); code >= 0 && host_) host_->CentralMenuClick(5, code);
      break;
  }
}

void TFileGrid::vtDblClick() {
  // over a link the click opens the link
  if (vt->viewport()->cursor().shape() != Qt::ArrowCursor) return;
  UpdateItem(btn_edt);
}

bool TFileGrid::PopupKey(int key, Qt::KeyboardModifiers modifiers) {
  const int tag = PopupTagOfKey(key, modifiers);
  // False leaves the key to the caller. Tag 10 is refused as well, so searching is not started
  // from here.
  if (tag < 0 || tag == 10) return false;
  TakeCurrentCell();
  // the items for editors only are not there for the others
  if (tag <= 4 && !HoldsEditRight(true, this)) return true;
  vtPopupTimer.setProperty("tag", tag);
  vtPopupTimer.start();
  return true;
}

// --- the export ---------------------------------------------------------------------

void TFileGrid::FileGridExport() {
  if (!FExporter) return;
  TItemsBusyCursor busy;
  // Counts the visible rows, so a filter or search that hides everything leads to the error just
  // as an empty file does.
  if (!binding_ || binding_->VisibleCount() == 0) {
    EUlvekException error({QStringLiteral("TFileGrid.FileGridExport")}, Err_no_report_data, GetAllData(), this);
    error.Show();
    FExporter->FreePreview();
    return;
  }
  // The exporter's language comes first, then the one of the program state; with neither it stays
  // empty.
  FExportLanguage = FExporter->ReportLanguage();
  if (FExportLanguage.empty() && GetState()) FExportLanguage = GetState()->GetLanguage();
  std::unique_ptr<TPreview> preview =
      TSeam<IReportPreviews>::Get()->CreatePreview(this, QStringLiteral("r"), FExportLanguage);
  if (!preview) {
    FExporter->FreePreview();
    return;
  }
  // With an active filter the report is made by the dialog, and the title and subtitle steps
  // further down are skipped. The hourglass is lifted while the dialog is open and set again
  // afterwards, which keeps the pair in TItemsBusyCursor balanced.
  if (FilterActive()) {
    // the dialog narrows the report and fills the preview itself
    QApplication::restoreOverrideCursor();
    const bool ok = TSeam<IFileGridReports>::Get()->RunFilterReport(this, QStringLiteral("r"), FExportLanguage, *preview);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!ok) {
      FExporter->FreePreview();
      return;
    }
    FExporter->SetPreview(std::move(preview));
    return;
  }
  QString header = CaptionText(FCaptionTexts, {ldaou0}, false, false, false, true);
  const QString search = host_ && host_->SearchEdit() ? host_->SearchEdit()->text().trimmed() : QString();
  // The line break is added only when a header and a search text both exist, so neither leaves an
  // empty line when it stands alone.
  if (!header.isEmpty() && !search.isEmpty()) header += QLatin1Char('\n');
  const QString workplace = CaptionText(FCaptionTexts, {ldaou0}, false, true, false, false);
  TSeam<ITreeReports>::Get()->CreateTreePreview(*preview, *binding_->Tree(), binding_->Alignments, FItemsData,
                                                workplace, FExportLanguage, search);
  // The preview has a subtitle of its own by now, so the header is put in front of it and this has
  // to follow CreateTreePreview.
  if (!header.isEmpty()) preview->Subtitle = header + preview->Subtitle;
  QString title = FItemsData ? FItemsData->Name : QString();
  const QString shownWorkplace = CaptionText(FCaptionTexts, {ldaou0}, false, false, false, false);
  if (!shownWorkplace.isEmpty()) title += QStringLiteral(", ") + shownWorkplace;
  // The title is passed through SafeFileName with a space as the replacement, and simplified()
  // then joins runs of spaces and trims the ends.
  title = SafeFileName(title, QLatin1Char(' ')).simplified();
  FExporter->SetTitle(title);
  // Ownership of the preview passes to the exporter here, so changes to it have to be made before
  // this line.
  FExporter->SetPreview(std::move(preview));
}

}  // namespace ulvek
