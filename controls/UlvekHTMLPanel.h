#pragma once
// A clickable tile: an image beside or above an HTML label, with hover and an
// optional latching "down" state.

#include "controls/LabelPanel.h"

namespace ulvek {

class TUlvekHTMLPanel : public TLabelPanel {
  Q_OBJECT
 public:
  explicit TUlvekHTMLPanel(QWidget* parent = nullptr);
};

}  // namespace ulvek
