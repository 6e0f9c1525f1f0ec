#include "controls/CloseBar.h"

#include "controls/AlignLayout.h"
#include "controls/UlvekBaseForm.h"
#include "data/base/DialogResult.h"
#include "controls/UlvekPanel.h"
#include "controls/UlvekSVGButton.h"

namespace ulvek {

TCloseBar AddCloseBar(TUlvekBaseForm* form) {
  auto* panel = MakeAligned<TUlvekPanel>(form, "PanelBottom", TAlign::alBottom, 44);
  auto* close = MakeAligned<TUlvekSVGButton>(panel, "btn_close", TAlign::alRight, 100);
  SetAlignMargins(close, QMargins(0, 8, 12, 8));
  close->SetCaption(QStringLiteral("Zavřít"));
  close->Cancel = true;
  close->ModalResult = mrDialogCancel;
  close->OnClick = [form] {
    form->SetModalResult(mrDialogCancel);
    form->close();  // shown without a modal loop too
  };
  return {panel, close};
}

}  // namespace ulvek
