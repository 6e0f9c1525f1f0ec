#include "views/widgets/TableViewForms.h"

#include "data/store/QueryResult.h"
#include "server/ServerRequests.h"
#include "views/widgets/EditListForm.h"
#include "views/widgets/PickLists.h"
#include "views/widgets/TableViewForm.h"
#include "views/widgets/TableViewSeams.h"

namespace ulvek {

bool ITableViewConnection::TDefault::ServerAvailable(const QObject* form) { return CheckServerAvailable(form, false); }

TvtFormOptions FormListOptions(const TVTFormArgs& args) {
  TvtFormOptions options;
  options.PickMode = 1;
  options.CheckMarks = (args.Mode & pickflags::kPickMode) ? 1 : -1;
  return options;
}

std::unique_ptr<IVTForm> TTableViewFormFactory::CreateForm(const TVTFormArgs& args) {
  if (!args.DataSet) return nullptr;
  // a window of its own: the form list owns it, not the window that asked for it;
  // the request's mode is the list's edit flags, its options the query flags
  auto form = std::make_unique<TvtEditForm>(nullptr, nullptr, static_cast<uint32_t>(args.Mode),
                                            static_cast<uint16_t>(args.Options), args.Preselected, args.DataSet);
  form->SetParentForm(args.Owner);
  form->SetMode(args.Mode);
  return form;
}

void ConnectTableViewForms() { TSeam<IVTFormFactory>::Connect(std::make_shared<TTableViewFormFactory>()); }

}  // namespace ulvek
