/*
 * Answers filter, sort and ordering requests when no dialog is there to take them: the methods
 * show an information message for the caller's window and return false without touching the
 * conditions, levels or order passed in.
 */
#include "views/widgets/FilterDialogSeam.h"

#include "controls/UlvekDialog.h"
#include "data/base/SeamLog.h"

namespace ulvek {

QString FilterDialogMissingText() {
  return QStringLiteral("The filter dialog is not available in this build. Saved filters can still be applied.");
}

QString SortDialogMissingText() { return QStringLiteral("The sort dialog is not available in this build."); }

QString OrderDialogMissingText() {
  return QStringLiteral("Ordering the picked values is not available in this build.");
}

// A default in the interface itself, so an implementer without an ordering mode inherits it;
// unlike the null object's two methods it leaves no log entry.
bool IFilterDialogs::OrderValues(QWidget* owner, TVisualData*, const TSQLUlvekTableDB*, std::vector<int64_t>&) {
  ShowMessageText(OrderDialogMissingText(), {}, {}, dkInformation, owner);
  return false;
}

bool IFilterDialogs::TNull::EditFilters(TFilterDialogArgs& args) {
  LogSeamNotConnected(kSeamName);
  ShowMessageText(FilterDialogMissingText(), {}, {}, dkInformation, args.Owner);
  return false;
}

bool IFilterDialogs::TNull::EditSort(QWidget* owner, TVisualData*, TExtendedSort&) {
  LogSeamNotConnected(kSeamName);
  ShowMessageText(SortDialogMissingText(), {}, {}, dkInformation, owner);
  return false;
}

}  // namespace ulvek
