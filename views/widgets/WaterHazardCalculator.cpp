/*
 * Works out the water-hazard class of the item whose editor opened a list and, after a Yes, checks
 * the row of that class. Open, registered as the tool "wgk", takes the composition from the host,
 * loads the tables, calculates and asks before it touches the grid. Each check that fails on the
 * way ends the run with the rows as they were.
 */
#include "views/widgets/WaterHazardCalculator.h"

#include <QHeaderView>

#include "controls/ControlRegistry.h"
#include "controls/UlvekDialog.h"
#include "data/base/DialogResult.h"
#include "data/text/Utf8Qt.h"
#include "hazard/WaterHazardClass.h"
#include "views/GridModel.h"
#include "views/PickHost.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/EditorRegistry.h"
#include "views/widgets/GridView.h"

namespace ulvek {

namespace {

// The number of the question that names the class found.
constexpr int kWgkQuestion = 46;

// The grid column the user sees first (the class's code in this list).
int FirstShownColumn(TvtEditForm* list) {
  QHeaderView* header = list->vt ? list->vt->horizontalHeader() : nullptr;
  if (!header) return -1;
  // Goes by visual position, since the header's columns can be moved or hidden; -1 makes Open
  // stop.
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (!header->isSectionHidden(logical)) return logical;
  }
  return -1;
}

class TWaterHazardCalculator final : public IListTool {
 public:
  void Open(const TListToolArgs& args) override {
    auto* list = dynamic_cast<TvtEditForm*>(args.List);
    // only a list opened from an item's editor has a composition to work on
    const auto* host = dynamic_cast<const IPickHost*>(args.Host);
    const std::vector<TItemInfoRecord>* composition = host ? host->GetComposition() : nullptr;
    if (!list || !composition) return;
    const std::optional<TWgkTables> tables = LoadWgkTables(ToolkitAllData());
    if (!tables) return;
    const RawUTF8 found = CalculateWGK(*composition, *tables);
    const TDialogResult answer =
        found.empty()
            ? ShowQueryDialog(QToUtf8(list->Texts().Text("nodanger")), {}, {mrDialogYes, mrDialogNo}, list)
            : ShowTranslatedQuestion(kWgkQuestion, {found}, {mrDialogYes, mrDialogNo}, list, found);
    if (answer != mrDialogYes && answer != mrDialogYesVerified) return;
    TVgWrap* rows = list->Wrapper();
    const int first = FirstShownColumn(list);
    if (!rows || first < 0) return;
    const QString wanted = Utf8ToQ(found);
    for (int node = 0; node < rows->Tree()->RootNodeCount(); ++node) {
      const QString text = rows->CellText(node, first);
      // Only an equal cell text is selected and checked. Other rows are unchecked when their text
      // contains "WGK", so rows without it keep their mark. With no class found, wanted is empty
      // and a Yes unchecks the WGK rows and checks none.
      if (!wanted.isEmpty() && text == wanted) {
        rows->SelectNode(node);
        rows->SetNodeCheckState(node, csCheckedNormal);
      } else if (text.contains(QLatin1String("WGK"))) {
        rows->SetNodeCheckState(node, csUncheckedNormal);
      }
    }
  }
};

}  // namespace

void ConnectWaterHazardCalculator() {
  if (TEditorRegistry* registry = ProgramEditorRegistry())
    registry->RegisterTool("wgk", std::make_shared<TWaterHazardCalculator>());
}

}  // namespace ulvek
