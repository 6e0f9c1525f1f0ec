#pragma once
// The shared popup menu of the program's input fields (Back, Cut, Copy,
// Paste, Remove, Select All, Copy all, and the two translate items, whose
// click handlers the form that uses them sets). Which items show and are
// enabled, and what they do, follow the rules of server/EditMenuRules.h.

#include <QPointer>
#include <QWidget>

#include "controls/UlvekMenuPopup.h"
#include "server/EditMenuRules.h"

namespace ulvek {

class TEditPopupMenu : public TUlvekMenuPopup {
  Q_OBJECT
 public:
  explicit TEditPopupMenu(QObject* owner = nullptr);

  // The item of a menu entry (separators are not counted).
  TMenuItem* MenuItem(TEditMenuItem which) const { return items_[static_cast<size_t>(which)]; }
  // The control the menu was last prepared for.
  QWidget* PopupComponent() const { return component_; }
  // Sets the items' images, visibility and states for the control.
  void Prepare(QWidget* control);
  // Prepares the menu and shows it at a screen point.
  void PopupFor(QWidget* control, const QPoint& globalPos);
  // Runs the item of a tag on the control the menu was prepared for.
  void RunAction(int tag);
  void SetTranslateCaptions(const QString& translate, const QString& addTranslated);

 private:
  std::array<TMenuItem*, emItemCount> items_{};
  QPointer<QWidget> component_;
};

// The program's one edit popup menu (created on first use, on the main thread).
TEditPopupMenu& EditPopupMenu();
// The shared menu becomes the context menu of the control.
void AttachEditPopupMenu(QWidget* control);
// The captions of the two translate items (the data module's
// TranslateCaptionsChanged).
void SetEditMenuTranslateCaptions(const QString& translate, const QString& addTranslated);

}  // namespace ulvek
