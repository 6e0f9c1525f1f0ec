/*
 * Builds the fixed strips of a window as aligned children of the form: a bottom bar with its
 * buttons and, for editing windows, a title line and status bar as well. Each function wires the
 * clicks to the form it was given and returns plain pointers for further adjustment. The dialog
 * frame reuses the OK and Cancel bar.
 */
#include "controls/CloseBar.h"

#include "controls/AlignLayout.h"
#include "controls/LabelPanel.h"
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
    // Stored before close(), so whatever closing triggers already finds the cancel result.
    form->SetModalResult(mrDialogCancel);
    form->close();  // shown without a modal loop too
  };
  return {panel, close};
}

TOkCancelBar AddOkCancelBar(TUlvekBaseForm* form, std::function<void()> onOk) {
  auto* panel = MakeAligned<TUlvekPanel>(form, "PanelBottom", TAlign::alBottom, 46);
  auto* cancel = MakeAligned<TUlvekSVGButton>(panel, "btn_cancel", TAlign::alRight, 110);
  // Cancel carries the wide right margin of 12; OK below keeps 4 on both sides.
  SetAlignMargins(cancel, QMargins(4, 8, 12, 8));
  cancel->SetCaption(QStringLiteral("Zrušit"));
  cancel->SetImageName(QStringLiteral("cancel"));
  cancel->OnClick = [form] {
    form->SetModalResult(mrDialogCancel);
    form->close();
  };
  auto* ok = MakeAligned<TUlvekSVGButton>(panel, "btn_ok", TAlign::alRight, 110);
  SetAlignMargins(ok, QMargins(4, 8, 4, 8));
  ok->SetCaption(QStringLiteral("OK"));
  ok->SetImageName(QStringLiteral("ok"));
  // Moved in as the whole click handler, so an empty onOk leaves OK without any action.
  ok->OnClick = std::move(onOk);
  return {panel, ok, cancel};
}

TDialogFrame AddDialogFrame(TUlvekBaseForm* form, std::function<void()> onOk) {
  auto* title = MakeAligned<TLabelPanel>(form, "PanelTop", TAlign::alTop, 40);
  title->SetColor(0xFFFFFF);
  title->SetAlignment(TAlignment::taLeftJustify);
  title->SetIndent(16);
  auto* status = MakeAligned<TUlvekStatusBar>(form, "StatusBar", TAlign::alBottom, 25);
  return {title, status, AddOkCancelBar(form, std::move(onOk))};
}

}  // namespace ulvek
