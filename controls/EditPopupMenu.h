#pragma once
// The shared popup menu of the program's input fields (Back, Cut, Copy,
// Paste, Remove, Select All, Copy all, and the two translate items, whose
// click handlers the form that uses them sets). Which items show and are
// enabled, and what they do, follow the rules of server/EditMenuRules.h.

#include <QPointer>
#include <QWidget>
#include <functional>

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

// Lends an item of the edit menu to one window: while bound, a click on it
// for a control the window serves runs the window's handler; for any other
// control the item's previous handler runs, and that handler is the item's
// again once the loan is released (or destroyed).
class TEditMenuItemLoan {
 public:
  TEditMenuItemLoan() = default;
  TEditMenuItemLoan(const TEditMenuItemLoan&) = delete;
  TEditMenuItemLoan& operator=(const TEditMenuItemLoan&) = delete;
  ~TEditMenuItemLoan() { Release(); }
  // owner: the window (nothing runs for it once it is gone); serves: whether
  // it takes the control the menu was shown for; run: its handler.
  void Bind(TEditMenuItem which, QObject* owner, std::function<bool(QWidget*)> serves,
            std::function<void(QWidget*)> run);
  void Release();
  bool Bound() const { return bound_; }

 private:
  TEditMenuItem which_ = emTranslate;
  bool bound_ = false;
  std::function<void(TMenuItem*)> previous_;
};
// The shared menu becomes the context menu of the control.
void AttachEditPopupMenu(QWidget* control);
// The captions of the two translate items (the data module's
// TranslateCaptionsChanged).
void SetEditMenuTranslateCaptions(const QString& translate, const QString& addTranslated);

}  // namespace ulvek
