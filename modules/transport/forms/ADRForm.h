#pragma once
// TvtADRForm: the list of the open register file's items from which the
// user prints ADR information forms. Items without a valid ADR entry are
// struck out in the report colour and cannot be ticked; the focused or
// hovered one tells why in the status bar. A button opens the ADR packing
// instructions, fetching them first when they are not kept locally.

#include <QStyleOptionViewItem>
#include <QString>
#include <functional>

#include "modules/forms/ModuleListForm.h"

namespace ulvek {

class TvtADRForm : public TvtModuleListForm {
  Q_OBJECT
 public:
  // items: the register file's item table; preselectId: the item to tick (-1 none).
  TvtADRForm(QWidget* owner, int64_t preselectId, TBasicData* items);
  ~TvtADRForm() override;

  // The right to report was there and the list was built.
  bool Ready() const { return ready_; }
  TUlvekSVGButton* InstructionsButton = nullptr;
  bool Downloading() const { return downloading_; }
  // The reason shown for items without an ADR entry.
  QString InvalidText() const { return invalidText_; }

  void OpenADRInstructions();
  void PrintADRForms();
  // The grid's menu: Ok, the search box, and the instructions in place of the check button.
  void PopupShortcut(TMenuItem* item);

  int64_t HandleMessage(const TWindowMessage& message) override;

 protected:
  void RunModuleReport() override { PrintADRForms(); }
  void FirstActivation() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TvtADRForm(QWidget* owner, int64_t preselectId, TBasicData* items, bool allowed);
  // Marks the items whose ADR entry is missing or switched off.
  void MarkRowsWithoutEntry();
  void ShowRowHint(const QPoint& viewportPos);
  // The look of a struck row: the report colour, bold.
  void PaintRow(QStyleOptionViewItem& option, const QModelIndex& index);

  bool ready_ = false;
  bool downloading_ = false;
  QString invalidText_;
  std::function<void(TMenuItem*)> listPopupClick_;
};

}  // namespace ulvek
