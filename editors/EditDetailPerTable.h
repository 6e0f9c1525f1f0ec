#pragma once
// What the record editor wires per table after its build (the handlers of
// EditDetailTables.h that the program has built in), and the modal pick of
// one row that copying a statement and choosing a dossier study use.

#include <QString>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/base/UlvekTypes.h"
#include "editors/EditDetailTables.h"
#include "platform/Seams.h"

class QWidget;

namespace ulvek {

class TSQLUlvekTableDB;

struct TDossierInfo;

// The study kind at an item index of the study-kind list ("osi"): the
// standard kinds, then the DNEL keys.
RawUTF8 StudyKindOf(int index);
// The rows a dossier offers for a custom study of a kind: one per result
// line of each study of that kind, as local rows of the study pick list.
nlohmann::ordered_json CustomStudyRows(const TDossierInfo& dossier, const RawUTF8& kind);

// The built-in per-table wiring, by table.
std::map<int, TEditDetailTableHandlers> BuiltInEditDetailTables();

// Picks one row of a list in a modal pick list: the chosen row's id, then
// its cells in the order of the rows' columns; empty when nothing was chosen.
class IEditorRowPicker {
 public:
  static constexpr const char* kSeamName = "EditorRowPicker";
  class TDefault;
  virtual ~IEditorRowPicker() = default;
  virtual std::vector<std::string> PickRow(QWidget* owner, LoadData table, const QString& title,
                                           std::shared_ptr<TSQLUlvekTableDB> rows) = 0;
};
// The editable list shown modally as a pick list.
class IEditorRowPicker::TDefault final : public IEditorRowPicker {
 public:
  std::vector<std::string> PickRow(QWidget* owner, LoadData table, const QString& title,
                                   std::shared_ptr<TSQLUlvekTableDB> rows) override;
};

// The item list of the active register file, which consignment lines pick
// their products from (the consignment window sets it; ldNone: the first
// open register file's).
void SetActiveItemList(LoadData list);
LoadData ActiveItemList();

}  // namespace ulvek
