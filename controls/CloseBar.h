#pragma once
// The bottom panel of a window that is only looked at, with its "Zavřít"
// button on the right.

namespace ulvek {

class TUlvekBaseForm;
class TUlvekPanel;
class TUlvekSVGButton;

struct TCloseBar {
  TUlvekPanel* Panel;
  TUlvekSVGButton* Close;
};

// Adds the panel at the form's bottom; the button (also Escape) closes the
// form, shown modally or not, with the cancel result.
TCloseBar AddCloseBar(TUlvekBaseForm* form);

}  // namespace ulvek
