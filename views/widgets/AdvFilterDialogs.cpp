// The sort, view and filter dialog where the table views and the lists of
// saved views and filters ask for it.

#include <memory>

#include "data/base/DialogResult.h"
#include "data/base/LogDropped.h"
#include "data/store/AllData.h"
#include "data/store/DataSets.h"
#include "data/store/QueryResult.h"
#include "data/store/TableRegistry.h"
#include "controls/ControlRegistry.h"
#include "platform/Seams.h"
#include "server/DataKeys.h"
#include "views/widgets/AdvFilter.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/FilterDialogSeam.h"

namespace ulvek {

namespace {

// Each call builds its own dialog, which is gone when the call returns. The caller's arguments are
// written only on the paths that return true, so a cancelled dialog leaves them as they were.
class TAdvFilterDialogs final : public IFilterDialogs {
 public:
  bool EditFilters(TFilterDialogArgs& args) override {
    TAdvFilterForm::TData data;
    data.Filters = args.Filters;
    auto form = std::make_unique<TAdvFilterForm>(args.Owner, -2, args.PresetColumn, args.PresetValue, data, 2,
                                                 args.DataSet);
    // A preset value makes the constructor build the conditions itself, so the dialog is not shown
    // and there is no modal result to read. The conditions decide the answer instead.
    if (form->PresetApplied) {
      if (!HasActiveFilters(form->Filters)) return false;
      args.Filters = form->Filters;
      return true;
    }
    if (form->ShowModal() != mrDialogOk) return false;
    args.Filters = form->Filters;
    return true;
  }

  bool EditSort(QWidget* owner, TVisualData* dataSet, TExtendedSort& sort) override {
    TAdvFilterForm::TData data;
    data.Sort = sort;
    auto form = std::make_unique<TAdvFilterForm>(owner, -2, -1, QString(), data, 0, dataSet);
    if (form->ShowModal() != mrDialogOk) return false;
    sort = form->SortResult;
    return true;
  }

  bool OrderValues(QWidget* owner, TVisualData* dataSet, const TSQLUlvekTableDB* records,
                   std::vector<int64_t>& order) override {
    // The order dialog makes one row for each record, so without records there is nothing to
    // arrange.
    if (!records) return false;
    TAdvFilterForm::TData data;
    data.Records = records;
    auto form = std::make_unique<TAdvFilterForm>(owner, -2, -1, QString(), data, 3, dataSet);
    if (form->ShowModal() != mrDialogOk) return false;
    order = form->OrderedIDs;
    return true;
  }
};

// The list a saved filter was made for, by its "typ" (a register list: the
// first one open).
TBasicData* FilteredList(TAllData* all, TBasicData* filters, int64_t id) {
  // Saved rows have ids from 1 up. A new filter comes with 0 or less, and the dialog then opens
  // without a list.
  if (!all || !filters || id <= 0) return nullptr;
  std::unique_ptr<TSQLUlvekTableDB> row;
  try {
    row = filters->SelectByID({"typ"}, 0, id);
  } catch (const std::exception&) {
    LogDroppedException("reading the list of a saved filter");
  }
  if (!row || row->RowCount() < 1) return nullptr;
  const RawUTF8 typ(row->GetU(1, "typ"));
  // SaveFilter strips trailing digits from the name, so the number of the register list is not
  // known here and the lists are tried in order.
  if (typ == "ldtable") {
    for (int t = ldtable0; t <= ldtable49; ++t)
      if (TBasicData* ds = all->GetObject(static_cast<LoadData>(t))) return ds;
    return nullptr;
  }
  const LoadData table = LoadDataByName(typ);
  return table == ldNone ? nullptr : all->GetObject(table);
}

// The dialog as the editor of a row of the views or of the saved filters.
class TAdvFilterEditor final : public IRecordEditor {
 public:
  TAdvFilterEditor(const TEditorArgs& args, uint8_t mode) {
    TAdvFilterForm::TData data;
    TBasicData* list = nullptr;
    if (mode == 1) {
      data.ViewID = args.ID;
    } else {
      // In this mode args.DataSet is the list of the saved filters, not the list they filter, so
      // the latter is looked up from the stored row.
      TAllData* all = args.DataSet && args.DataSet->AllData ? args.DataSet->AllData : ToolkitAllData();
      list = FilteredList(all, args.DataSet, args.ID);
    }
    // The form reads -2 as the grid's filter command. Raising a negative id to 0 keeps a new
    // filter on the path of the saved filters: -1 becomes 0, 7 stays 7. In mode 1 the number is
    // not read, as the view's id travels in data.
    form_ = std::make_unique<TAdvFilterForm>(args.Owner, mode == 2 ? std::max<int64_t>(args.ID, 0) : -2, -1,
                                             QString(), data, mode, list);
  }
  bool Ready() const override { return form_ != nullptr; }
  bool ShowModal() override { return form_ && form_->ShowModal() == mrDialogOk; }
  bool IsRecordEditor() const override { return false; }

 private:
  std::unique_ptr<TAdvFilterForm> form_;
};

// Serves both kinds of editor; the mode given at registration decides which dialog Create builds.
class TAdvFilterEditorFactory final : public IRecordEditorFactory {
 public:
  explicit TAdvFilterEditorFactory(uint8_t mode) : mode_(mode) {}
  std::unique_ptr<IRecordEditor> Create(const TEditorArgs& args) override {
    return std::make_unique<TAdvFilterEditor>(args, mode_);
  }

 private:
  uint8_t mode_;
};

}  // namespace

// Without an editor registry only the grid's dialogs are connected. The modes passed here must
// match the cases of the form's constructor.
void ConnectFilterDialogs() {
  TSeam<IFilterDialogs>::Connect(std::make_shared<TAdvFilterDialogs>());
  if (TEditorRegistry* registry = ProgramEditorRegistry()) {
    registry->RegisterKind(TEditorKind::ekView, std::make_shared<TAdvFilterEditorFactory>(1));
    registry->RegisterKind(TEditorKind::ekFilter, std::make_shared<TAdvFilterEditorFactory>(2));
  }
}

}  // namespace ulvek
