// The register file's window: filters (the filter dialog, saved filters and
// their list, the filter bar) and the sort dialog.

#include <QGuiApplication>
#include <memory>

#include "controls/ControlRegistry.h"
#include "controls/LabelPanel.h"
#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"
#include "data/base/LogDropped.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/DataSets.h"
#include "data/store/TableRegistry.h"
#include "platform/Seams.h"
#include "server/TableLookups.h"
#include "views/FileGridChoices.h"
#include "views/RegisterFileState.h"
#include "views/RowFilters.h"
#include "views/widgets/FileGrid.h"
#include "views/widgets/FilterDialogSeam.h"
#include "views/widgets/FilterPickForm.h"
#include "views/widgets/GridView.h"
#include "views/widgets/PickLists.h"

namespace ulvek {

namespace {

class TFilterCursor {
 public:
  TFilterCursor() : on_(QGuiApplication::instance() != nullptr) {
    if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TFilterCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  TFilterCursor(const TFilterCursor&) = delete;
  TFilterCursor& operator=(const TFilterCursor&) = delete;

 private:
  bool on_;
};

// Sets a flag for as long as it lives.
class TFilterFlagGuard {
 public:
  explicit TFilterFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFilterFlagGuard() { flag_ = false; }
  TFilterFlagGuard(const TFilterFlagGuard&) = delete;
  TFilterFlagGuard& operator=(const TFilterFlagGuard&) = delete;

 private:
  bool& flag_;
};

int64_t FilterItemID(const QObject* item) {
  const int index = AllControls().IndexOf(item);
  return index >= 0 ? AllControls().Item(index)->ItemID : 0;
}

}  // namespace

// Applies the items data set's conditions and shows them in the filter bar.
// An Escape that stopped the run leaves the cancel mark, so that the close
// request the same key makes is refused once.
void TFileGrid::ApplyItemFilters() {
  const bool hadActive = HasActiveFilters(FItemsData->Filters);
  {
    TFilterCursor busy;
    try {
      ApplyFilters(*FItemsData);
    } catch (const std::exception&) {
      LogDroppedException("applying the filters of a register file");
    }
  }
  if (hadActive && !HasActiveFilters(FItemsData->Filters)) LastKey = kLastKeyCancel;
  ShowFilterBar();
}

void TFileGrid::ShowFilterBar() {
  if (!PanelFilter) return;
  PanelFilter->SetCaption(Text("flt") + QStringLiteral(": ") + FilterDescription(FItemsData->Filters));
  PanelFilter->setVisible(HasActiveFilters(FItemsData->Filters));
  PanelFilter->update();
}

void TFileGrid::Filter(QObject* sender) {
  TFilterCommand command{TFilterCommandKind::fcDialog, 0};
  if (const auto* item = qobject_cast<const TMenuItem*>(sender))
    command = FilterCommandOfTag(item->Tag, FilterItemID(item));
  if (command.Kind == TFilterCommandKind::fcNone || FBusy || !FItemsData) return;
  TFilterFlagGuard busy(FBusy);

  switch (command.Kind) {
    case TFilterCommandKind::fcDialog: {
      struct TClearText {
        TActiveNode& node;
        ~TClearText() { node.Reserved.clear(); }
      } clearText{FActiveNode};
      TFilterDialogArgs args;
      args.Owner = host_ ? host_->MainWindow() : this;
      args.DataSet = FItemsData;
      args.PresetColumn = FActiveNode.Reserved.isEmpty() ? -1 : FActiveNode.ColumnIndex;
      args.PresetValue = FActiveNode.Reserved;
      args.Filters = FItemsData->Filters;
      if (!TSeam<IFilterDialogs>::Get()->EditFilters(args)) return;
      FItemsData->Filters = std::move(args.Filters);
      ApplyItemFilters();
      break;
    }
    case TFilterCommandKind::fcSavedList: {
      QPointer<TFileGrid> self(this);
      OpenSavedFilterList(this, FItemsTable, ToolkitAllData(), [self](QObject* form) {
        if (self) self->OnFilterEditCreated(qobject_cast<QWidget*>(form));
      });
      break;
    }
    case TFilterCommandKind::fcSavedFilter: {
      TAllData* all = ToolkitAllData();
      const TSavedFilter saved = ReadSavedFilter(all ? all->GetObject(ldFilter) : nullptr, command.FilterID);
      if (!saved.Found) return;
      SelectViewByID(saved.ViewID);
      SetCaption(false);
      TFilterRecords definitions = saved.Records;
      PointAtWorkplaceList(definitions, FWorkplaceTable);
      bool dropped = !saved.Readable;
      TFilterRecords built;
      if (saved.Readable) BuildFilterRecords(definitions, FItemsData, dropped, built);
      // a condition of the saved form that could not be read counts as one for a missing column
      dropped = dropped || saved.Dropped > 0;
      if (dropped) {
        // made for columns this view does not have: the conditions stay as they were
        EUlvekException error({QStringLiteral("Filter"), saved.Name}, Err_invalid_view_for_filter, ToolkitAllData(),
                              this);
        error.Log();
        error.Show();
        return;
      }
      ClearFilters(*FItemsData);
      FItemsData->Filters = std::move(built);
      SetFilterName(FItemsData->Filters, saved.Name);
      ApplyItemFilters();
      break;
    }
    case TFilterCommandKind::fcNone: break;
  }
}

void TFileGrid::OnFilterEditCreated(QWidget* pickListForm) {
  if (auto* form = dynamic_cast<IFilterPickForm*>(pickListForm)) {
    form->SetFilterTarget(FItemsData);
    form->SetViewOnly(true);
  }
}

void TFileGrid::btn_filtercloseClick() {
  if (FInFilterClose || !FItemsData) return;
  if (FBusy) {
    // Esc while the filters run: the run stops at its next step and clears
    // them itself; clearing them from inside it would leave rows hidden
    LastKey = TVgWrap::kEscape;
    return;
  }
  TFilterFlagGuard guard(FInFilterClose);
  try {
    ClearFilters(*FItemsData);
  } catch (const std::exception&) {
    LogDroppedException("clearing the filters of a register file");
  }
  if (PanelFilter) PanelFilter->hide();
}

void TFileGrid::Sort() {
  if (!binding_ || !FItemsData) return;
  TExtendedSort sort = binding_->ExtendedSort;
  if (!TSeam<IFilterDialogs>::Get()->EditSort(host_ ? host_->MainWindow() : this, FItemsData, sort)) return;
  binding_->SortExtended(sort);
}

}  // namespace ulvek
