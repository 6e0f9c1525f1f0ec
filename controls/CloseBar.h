#pragma once
// The bottom panel of a window that is only looked at, with its "Zavřít"
// button on the right; and that of a window that takes an answer, with "OK"
// and "Zrušit".

#include <functional>

namespace ulvek {

class TLabelPanel;
class TUlvekBaseForm;
class TUlvekPanel;
class TUlvekStatusBar;
class TUlvekSVGButton;

struct TCloseBar {
  TUlvekPanel* Panel;
  TUlvekSVGButton* Close;
};

// Adds the panel at the form's bottom; the button (also Escape) closes the
// form, shown modally or not, with the cancel result.
TCloseBar AddCloseBar(TUlvekBaseForm* form);

struct TOkCancelBar {
  TUlvekPanel* Panel;
  TUlvekSVGButton* Ok;
  TUlvekSVGButton* Cancel;
};

// Adds the panel at the form's bottom: "OK" runs onOk (which decides whether
// the form closes), "Zrušit" closes the form with the cancel result.
TOkCancelBar AddOkCancelBar(TUlvekBaseForm* form, std::function<void()> onOk);

// The frame of an editing window: the white title line at the top, the
// status bar and the OK and Cancel panel at the bottom.
struct TDialogFrame {
  TLabelPanel* Title;
  TUlvekStatusBar* Status;
  TOkCancelBar Buttons;
};
TDialogFrame AddDialogFrame(TUlvekBaseForm* form, std::function<void()> onOk);

}  // namespace ulvek
