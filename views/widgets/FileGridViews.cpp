// The register file's window: its saved views and workplaces, and the menus
// that choose them.

#include <QGuiApplication>

#include "controls/ControlRegistry.h"
#include "controls/UlvekMenuPopup.h"
#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/ColViewItems.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/GridTree.h"
#include "data/store/QueryResult.h"
#include "server/ItemAmounts.h"
#include "views/FileGridChoices.h"
#include "views/RegisterFileState.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/GridView.h"
#include "views/widgets/MultiForm.h"
#include "views/widgets/StaticActions.h"

namespace ulvek {

namespace {

// The busy cursor for as long as it lives (none when not asked for).
class TViewSwitchCursor {
 public:
  explicit TViewSwitchCursor(bool on = true) : on_(on && QGuiApplication::instance()) {
    if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TViewSwitchCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  TViewSwitchCursor(const TViewSwitchCursor&) = delete;
  TViewSwitchCursor& operator=(const TViewSwitchCursor&) = delete;

 private:
  bool on_;
};

// The row id a menu item was registered with; fallback when it has none.
int64_t MenuRowID(const TMenuItem* item, int64_t fallback) {
  if (!item) return fallback;
  const int index = AllControls().IndexOf(item);
  return index >= 0 ? AllControls().Item(index)->ItemID : fallback;
}

TBasicData* SharedDataSet(LoadData table) {
  TAllData* all = ToolkitAllData();
  return all ? all->GetObject(table) : nullptr;
}

// The workplace columns whose texts depend on the chosen workplace.
constexpr const char* kWorkplaceAmountColumns[] = {"skla", "rspa", "prmna", "voca"};

}  // namespace

// --- views ---

void TFileGrid::SelectView(TMenuItem* item) {
  if (FClosing) return;
  if (binding_) {
    // closing the filter moves to the first row: the item the user was on is
    // the one the new view keeps
    const int64_t focused = binding_->FocusedID();
    btn_filtercloseClick();
    const int node = focused >= 0 && binding_ ? binding_->FindNodeByID(focused) : -1;
    if (node >= 0 && binding_->Tree()->Nodes[static_cast<size_t>(node)].Visible()) binding_->SelectNode(node);
  }
  int64_t id = MenuRowID(item, 0);
  if (!item) {
    TBasicData* views = SharedDataSet(ldView);
    std::unique_ptr<TSQLUlvekTableDB> rows;
    try {
      if (views) rows = views->Select({}, "", qfIDsOnly, {}, {});
    } catch (const std::exception&) {
      LogDroppedException("reading the saved views");
    }
    if (!rows || rows->RowCount() == 0) return;
    id = GetLastViewID(FTableSetting);
    const std::vector<int64_t> ids = rows->GetIDArray();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) id = ids.front();
  }
  try {
    SelectViewByID(id);
  } catch (const std::exception&) {
    LogDroppedException("switching the view of a register file");
  }
}

void TFileGrid::SelectViewByID(int64_t id) {
  if (!FItemsData || id == CurrentViewID(FItemsTable)) return;
  // keeps the focused item when the new view still shows it
  const int64_t focused = binding_ ? binding_->FocusedID() : -1;
  if (host_) host_->LockUpdates(true);
  TViewSwitchCursor busy(binding_ != nullptr);
  // the binding's callbacks rest during the switch (also when it fails half way)
  struct TEnd {
    TFileGrid* w;
    bool suspended;
    void Resume() {
      if (suspended && w->binding_) w->binding_->SuspendEvents(false);
      suspended = false;
    }
    ~TEnd() {
      Resume();
      if (w->host_) w->host_->LockUpdates(false);
    }
  } end{this, binding_ != nullptr};
  if (binding_) binding_->SuspendEvents(true);

  TBasicData* views = SharedDataSet(ldView);
  std::unique_ptr<TSQLUlvekTableDB> row;
  try {
    if (views) row = views->SelectByID({"cols"}, 0, id);
    if (views && (!row || row->RowCount() == 0)) {
      // a view that is gone: its stored layout goes too, the newest view stands in
      if (GetLastViewID(FTableSetting) == id) DeleteView(FTableSetting, id);
      id = views->GetLastRowID();
      row = views->SelectByID({"cols"}, 0, id);
    }
  } catch (const std::exception&) {
    LogDroppedException("reading a saved view");
  }
  if (binding_ && CurrentViewID(FItemsTable) != kNoView) StoreLayout();

  if (row && row->RowCount() > 0) {
    LoadViewColumns(FItemsData->ViewColumns, RawUTF8(row->GetU(1, "cols")), FItemsData, false);
    SetCurrentViewID(FItemsTable, id);
    SetAfterCellCols();
  }

  bool read = false;
  if (binding_) {
    StopBackFill();
    binding_->Reset();
    FGridResult.reset();
    FGridResult = ReadGridData();
    read = FGridResult != nullptr;
  }
  if (read) {
    CreateBindingColumns();
    binding_->Bind(FGridResult);
    const int rows = FGridResult->RowCount();
    // the stored layout of the view; its widths stay across the binding's attach
    binding_->Attach();
    const bool applied = ApplyViewColumns(FTableSetting, ViewGrid(), ColumnKeys(),
                                          host_ ? host_->MainWindowWidth() : width(), CurrentViewID(FItemsTable));
    if (!applied && vt) vt->SetFixedColumns(1);
    std::vector<int> widths;
    if (applied)
      for (int c = 0; c < ViewGrid().ColumnCount(); ++c) widths.push_back(ViewGrid().Width(c));
    binding_->SetRowCount(rows);
    binding_->Attach();
    for (size_t c = 0; c < widths.size(); ++c) ViewGrid().SetWidth(static_cast<int>(c), widths[c]);
    FBackFilling = true;
    for (TGridNode& n : binding_->Tree()->Nodes) n.Height = 0;
    if (vt) vt->viewport()->update();
    StartBackFill(300, true);
    if (vt) vt->setFocus();
  }

  // always, also after a failed read: the product code sorts as a code
  if (FItemsData->Columns) {
    const int column = IndexOfColumn(*FItemsData->Columns, "prod_id");
    if (column >= 0 && (*FItemsData->Columns)[static_cast<size_t>(column)].SortType == soNoSort)
      (*FItemsData->Columns)[static_cast<size_t>(column)].SortType = soKod;
  }
  const int viewColumn = IndexOfViewColumn(FItemsData->ViewColumns, "prod_id");
  if (viewColumn >= 0 && FItemsData->ViewColumns[static_cast<size_t>(viewColumn)].SortType == soNoSort) {
    FItemsData->ViewColumns[static_cast<size_t>(viewColumn)].SortType = soKod;
    if (binding_ && viewColumn < static_cast<int>(binding_->SortTypes.size()))
      binding_->SortTypes[static_cast<size_t>(viewColumn)] = soKod;
  }
  ClearFilterRecords(FItemsData->Filters);
  if (binding_) {
    SetCaption(false);
    end.Resume();
    FillSearchPopup();
    binding_->SetSearchColumns({});
    SafeTimer.start();
  }
  SelectAouID(binding_ != nullptr, CurrentWorkplaceID(FItemsTable));
  if (binding_ && focused >= 0) {
    const int node = binding_->FindNodeByID(focused);
    const TGridTree* tree = binding_->Tree();
    if (node >= 0 && tree->Nodes[static_cast<size_t>(node)].Visible()) binding_->SelectNode(node);
  }
}

// --- workplaces ---

void TFileGrid::SelectAou(TMenuItem* item) {
  if (FClosing) return;
  TViewSwitchCursor busy;
  SelectAouID(false, MenuRowID(item, kAllWorkplaces));
  if (!binding_) return;
  edt_filterChange();
  for (const char* key : kWorkplaceAmountColumns) binding_->RefreshColumnTexts(key);
  if (vt) vt->StartMeasuring();
}

void TFileGrid::SelectAouID(bool force, int64_t id) {
  if (!FItemsData) return;
  if (id == CurrentWorkplaceID(FItemsTable) && !force) return;
  TGridTree* tree = binding_ ? binding_->Tree() : nullptr;
  if (tree) tree->BeginUpdate();
  ShowWorkplaceItems(FItemsData, FItemsTable, id);
  if (!FOpening) SetCaption(false);
  if (tree) tree->EndUpdate();
  if (binding_) binding_->SelectNode(tree->FirstVisible());
}

// --- the menus of the grid popup ---

namespace {

// Fills a menu with choices (grouped by initial letter when long); the
// items carry their row ids.
void FillChoiceMenu(TMenuItem* menu, const std::vector<TChoiceItem>& choices, const TMenuClick& onClick) {
  const TTexts captions = ChoiceCaptions(choices);
  const bool grouped = TStaticActions::BuildLetterGroups(menu, captions, false);
  const int groupStart = 0;
  for (const TChoiceItem& choice : choices) {
    TMenuItem* parent = menu;
    if (grouped) {
      const int g = TStaticActions::LetterGroupIndex(choice.Caption, captions);
      if (g >= 0 && groupStart + g < menu->Count()) parent = menu->Item(groupStart + g);
    }
    TMenuItem* item = parent->Add(choice.Caption, onClick);
    item->Checked = choice.Checked;
    AllControls().GetObject(item)->ItemID = choice.ID;
    if (choice.Checked && parent != menu) parent->Checked = true;
  }
}

}  // namespace

// The grid popup's workplace sub-menu (popup_aou): the file's workplaces, a
// separator and all workplaces.
void TFileGrid::FillWorkplaceMenu(TMenuItem* parent) {
  if (!parent) return;
  TStaticActions::ClearMenu(parent);
  std::vector<TChoiceItem> choices = WorkplaceChoices(FWorkplaceData, CurrentWorkplaceID(FItemsTable), Text("all"));
  const TChoiceItem all = choices.back();
  choices.pop_back();
  QPointer<TFileGrid> self(this);
  const TMenuClick click = [self](TMenuItem* item) {
    if (self) self->SelectAou(item);
  };
  FillChoiceMenu(parent, choices, click);
  parent->Add(QStringLiteral("-"));
  TMenuItem* allItem = parent->Add(all.Caption, click);
  allItem->Checked = all.Checked;
  AllControls().GetObject(allItem)->ItemID = kAllWorkplaces;
}

// The grid popup's view sub-menu (popup_view): the saved views.
void TFileGrid::FillViewMenu(TMenuItem* parent) {
  if (!parent) return;
  TStaticActions::ClearMenu(parent);
  QPointer<TFileGrid> self(this);
  FillChoiceMenu(parent, ViewChoices(SharedDataSet(ldView), CurrentViewID(FItemsTable)), [self](TMenuItem* item) {
    if (self) self->SelectView(item);
  });
}

}  // namespace ulvek
