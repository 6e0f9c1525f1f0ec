#pragma once
// What a register file's window asks of the list of saved filters it opens:
// the filters picked there apply to the window's items, and the list itself
// is only looked at (its rows are not edited from there). A table-view form
// that serves as that list implements it.

namespace ulvek {

class TVisualData;

class IFilterPickForm {
 public:
  virtual ~IFilterPickForm() = default;
  // The data set whose grid a filter picked in the list filters.
  virtual void SetFilterTarget(TVisualData* dataSet) = 0;
  virtual void SetViewOnly(bool viewOnly) = 0;
};

}  // namespace ulvek
