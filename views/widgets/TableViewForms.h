#pragma once
// The table-view window as the forms of the form list: a pick asks the
// data module's form list for a list, and the list makes a TvtForm for it.

#include <memory>

#include "data/store/VTFormList.h"

namespace ulvek {

struct TvtFormOptions;

// The window's options for a form-list request: picking always, one row or
// many by the request's pick bit.
TvtFormOptions FormListOptions(const TVTFormArgs& args);

class TTableViewFormFactory final : public IVTFormFactory {
 public:
  std::unique_ptr<IVTForm> CreateForm(const TVTFormArgs& args) override;
};

// Connects the table-view window to the form lists (the program's start).
void ConnectTableViewForms();

}  // namespace ulvek
