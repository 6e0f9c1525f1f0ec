#pragma once
// The transport module's side of the consignment-line behaviour of the
// record editor, connected at start-up, and the error dialog of a
// mixed-loading conflict.

#include <QWidget>

#include "hazard/ConsignmentProducts.h"
#include "modules/transport/CMRClass.h"

namespace ulvek {

class TConsignmentProducts final : public IConsignmentProducts {
 public:
  int LoadCMRItem(TCMRItems& items, LoadData list, const RawUTF8& value, int64_t id) override;
  // picker: the pick list window (a TvtForm) of the register file's items.
  void PrepareProductPicker(QObject* picker, QObject* editor) override;
};

// Connects TConsignmentProducts to the program.
void ConnectConsignmentProducts();

// Shows the conflict of a failed mixed-loading check through the program's
// error dialog (nothing for a check that found no conflicting pair).
void ShowMixedLoadingConflict(QWidget* owner, const TMixedLoadingConflict& conflict);

}  // namespace ulvek
