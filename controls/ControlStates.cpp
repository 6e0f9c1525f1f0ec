/*
 * Takes a snapshot of the placement of a group of controls and later puts it back. Saving clears
 * the passed list and fills it anew; restoring only reads it, so one snapshot can be applied more
 * than once. Margins and their flag come from the parent's TAlignLayout, the rest from the widget
 * itself.
 */
#include "controls/ControlStates.h"

#include "controls/AlignLayout.h"

namespace ulvek {

void SaveControlStates(TControlStates& states, const std::vector<QWidget*>& controls) {
  states.clear();
  for (QWidget* control : controls) {
    if (!control) continue;
    TControlState s;
    s.Control = control;
    s.Parent = control->parentWidget();
    s.Bounds = control->geometry();
    const TAlignLayout* layout = s.Parent ? TAlignLayout::Find(s.Parent) : nullptr;
    // Without a layout on the parent, the default margins of TAlignItem are stored.
    s.Margins = layout ? layout->Margins(control) : TAlignItem{}.Margins;
    s.AlignWithMargins = layout && layout->AlignWithMargins(control);
    s.MinWidth = control->minimumWidth();
    s.MinHeight = control->minimumHeight();
    s.Visible = !control->isHidden();
    states.push_back(std::move(s));
  }
}

void SaveControlStates(TControlStates& states, std::initializer_list<QWidget*> controls) {
  SaveControlStates(states, std::vector<QWidget*>(controls));
}

void RestoreControlStates(const TControlStates& states) {
  for (const TControlState& s : states) {
    QWidget* control = s.Control.data();
    if (!control) continue;
    if (control->parentWidget() != s.Parent.data()) control->setParent(s.Parent.data());
    if (s.Parent) {
      TAlignLayout* layout = TAlignLayout::Of(s.Parent.data());
      layout->SetAlignWithMargins(control, s.AlignWithMargins);
      layout->SetMargins(control, s.Margins);
    }
    // The minimum size goes first, since a larger current minimum would stretch the restored
    // bounds.
    control->setMinimumSize(s.MinWidth, s.MinHeight);
    control->setGeometry(s.Bounds);
    // Visibility comes last because setParent hides a widget.
    control->setVisible(s.Visible);
  }
}

}  // namespace ulvek
