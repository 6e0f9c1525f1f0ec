// The items of a register-file window opened in the item editor: the add and
// edit buttons ask the program's editor registry for the editor of the
// file's item table; the saved rows reach the grid through the local table.

#include "controls/UlvekDialog.h"
#include "data/base/UlvekLog.h"
#include "data/settings/State.h"
#include "data/store/DataSets.h"
#include "platform/Seams.h"
#include "views/widgets/EditorRegistry.h"
#include "views/GridModel.h"
#include "views/widgets/GridView.h"
#include "views/widgets/FileGrid.h"

namespace ulvek {

int64_t TFileGrid::CurrentRowId() const { return FocusedRowId(); }

void TFileGrid::EditItem(int64_t id) {
  if (FClosing || FOpening || !FItemsData) return;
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
    const TUpdateRecordArray rows = editor->ChangedRows();
    if (!rows.empty()) binding_->ApplyUpdates(rows);
  }
}

}  // namespace ulvek
