#pragma once
// The layout of a group of controls remembered and put back: parent,
// bounds, margins, minimum size, align-with-margins and visibility.

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace ulvek {

struct TControlState {
  QPointer<QWidget> Control;
  QPointer<QWidget> Parent;
  QRect Bounds;
  QMargins Margins;
  int MinWidth = 0;
  int MinHeight = 0;
  bool AlignWithMargins = false;
  bool Visible = false;
};
using TControlStates = std::vector<TControlState>;

// Remembers the layout of the controls, in the order given.
void SaveControlStates(TControlStates& states, std::initializer_list<QWidget*> controls);
void SaveControlStates(TControlStates& states, const std::vector<QWidget*>& controls);
// Gives every control still alive its remembered layout back, in that order.
void RestoreControlStates(const TControlStates& states);

}  // namespace ulvek
