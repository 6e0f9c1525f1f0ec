/*
 * Serves the record editor's consignment lines from the transport module: a picked value is loaded
 * through TCMRClass, and the pick list window gets the stored columns of the consignment view.
 * ConnectConsignmentProducts hands one shared object to the seam. The conflict dialog stands apart
 * from that object and only shows the result of a check already made.
 */
#include "modules/transport/forms/ConsignmentProductsConnection.h"

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekException.h"
#include "data/store/AllData.h"
#include "data/store/ColumnsInfo.h"
#include "data/store/TableSettings.h"
#include "server/DataKeys.h"
#include "views/widgets/GridView.h"
#include "views/widgets/GridViewColumns.h"
#include "views/widgets/TableViewForm.h"

namespace ulvek {
namespace {

// The stored layout of the consignment view of the item list.
constexpr const char* kConsignmentView = "cmrd";

}  // namespace

int TConsignmentProducts::LoadCMRItem(TCMRItems& items, LoadData list, const RawUTF8& value, int64_t id) {
  return TCMRClass::LoadCMRItem(items, list, value, id);
}

void TConsignmentProducts::PrepareProductPicker(QObject* picker, QObject*) {
  auto* form = qobject_cast<TvtForm*>(picker);
  const LoadData table = GetDataKeyContext().RegisterTable;
  TAllData* all = GetAllData();
  if (!form || !form->vt || table == ldNone || !all) return;
  // A maximized window asks for layout 2, any other for layout 1. When none loads, the grid is
  // left as it was.
  const bool fullScreen = form->windowState().testFlag(Qt::WindowMaximized);
  TLastTableSetting setting;
  if (!LoadTableSetting(setting, table, {}, fullScreen ? 2 : 1, kConsignmentView, all)) return;
  TBasicData* items = all->GetObject(table);
  if (!items || !items->Columns) return;
  TGridViewColumns columns(form->vt);
  // the grid keeps its width; the layout's widths are scaled to it
  ApplyViewColumns(setting, columns, VisibleColumnNames(*items->Columns), form->vt->width(), GetLastViewID(setting));
}

void ConnectConsignmentProducts() { TSeam<IConsignmentProducts>::Connect(std::make_shared<TConsignmentProducts>()); }

void ShowMixedLoadingConflict(QWidget* owner, const TMixedLoadingConflict& conflict) {
  if (!conflict.Found) return;
  // The two names are joined as "First, Second" into the text of one ERR_ADR_CMR error.
  EUlvekException error(
      {QString::fromStdString(conflict.First), QStringLiteral(", "), QString::fromStdString(conflict.Second)},
      ERR_ADR_CMR, GetAllData(), owner);
  error.Show();
}

}  // namespace ulvek
