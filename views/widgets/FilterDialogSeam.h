#pragma once
// The filter and sort dialog of the table views, as the register file's
// window and the editable list ask for it. The program connects the dialog
// at its start; without it every request tells the user that the dialog is
// not available in this build and changes nothing.

#include <QString>
#include <vector>

#include "data/store/FilterRecords.h"
#include "views/GridModel.h"

class QWidget;

namespace ulvek {

class TVisualData;
class TSQLUlvekTableDB;

// A filter request: the window it is shown for, the data set, the column and
// text of the active cell (none: -1 and empty) and the current conditions,
// which a confirmed dialog replaces.
struct TFilterDialogArgs {
  QWidget* Owner = nullptr;
  TVisualData* DataSet = nullptr;
  int PresetColumn = -1;
  QString PresetValue;
  TFilterRecords Filters;
};

class IFilterDialogs {
 public:
  static constexpr const char* kSeamName = "FilterDialogs";
  class TNull;
  virtual ~IFilterDialogs() = default;
  // The dialog in filter mode; true when it ended with OK (or built the
  // condition from the preset text without being shown).
  virtual bool EditFilters(TFilterDialogArgs& args) = 0;
  // The dialog in sort mode over the data set's columns; true when it ended
  // with OK, sort then holding the chosen levels.
  virtual bool EditSort(QWidget* owner, TVisualData* dataSet, TExtendedSort& sort) = 0;
  // The dialog in ordering mode over picked rows (one row each, in the order
  // shown); true when it ended with OK, order then holding their ids in the
  // new order. Without the dialog it says so and keeps the order.
  virtual bool OrderValues(QWidget* owner, TVisualData* dataSet, const TSQLUlvekTableDB* records,
                           std::vector<int64_t>& order);
};

// Says that the dialog is not available and leaves everything as it was.
class IFilterDialogs::TNull final : public IFilterDialogs {
 public:
  bool EditFilters(TFilterDialogArgs& args) override;
  bool EditSort(QWidget* owner, TVisualData* dataSet, TExtendedSort& sort) override;
};

// The texts the null dialogs show.
QString FilterDialogMissingText();
QString SortDialogMissingText();
QString OrderDialogMissingText();

}  // namespace ulvek
