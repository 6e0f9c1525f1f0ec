// Placeholder until the image-panel work lands.
#include "controls/UlvekHTMLPanel.h"

namespace ulvek {

TUlvekHTMLPanel::TUlvekHTMLPanel(QWidget* parent) : TLabelPanel(parent) { SetTyp(TLabelPanelTyp::lptHTML); }

}  // namespace ulvek
