#pragma once
// The plain captioned panel of forms (a label panel showing its caption as
// one line of text). Forms use it where a panel is only a titled area; its
// caption and hint are translated like a button's.

#include "controls/LabelPanel.h"

namespace ulvek {

class TPanel : public TLabelPanel {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent = nullptr) : TLabelPanel(parent) {}
};

}  // namespace ulvek
