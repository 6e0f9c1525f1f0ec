/*
 * Builds one shared popup menu from a table of item definitions and runs its clicks on the control
 * it was last prepared for. PopupFor remembers the control, sets the items' states for it and
 * shows the menu; a click returns through the item's Tag to RunAction, which acts on that control.
 * The translate items get no handler here: a window lends one through TEditMenuItemLoan, which
 * wraps the handler it finds and puts it back on release. Handlers and the remembered control are
 * state shared by the attached controls.
 */
#include "controls/EditPopupMenu.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "controls/AppImages.h"
#include "controls/SvgEffects.h"
#include "controls/UiRoutines.h"
#include "controls/UlvekEdit.h"
#include "data/base/LogDropped.h"

namespace ulvek {

namespace {

QString ControlText(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
  return {};
}

bool ControlReadOnly(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->isReadOnly();
  return false;
}

bool IsMemo(const QWidget* w) {
  return qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr;
}

// The lines "label TAB text" of the typed edits beside the control, in the
// parent's child order.
QString CopyAllOf(const QWidget* control) {
  std::vector<std::pair<QString, QString>> lines;
  const QWidget* parent = control->parentWidget();
  if (!parent) return {};
  for (QObject* child : parent->children()) {
    auto* edit = qobject_cast<TUlvekEdit*>(child);
    if (!edit || edit->metaObject() != &TUlvekEdit::staticMetaObject) continue;  // exactly the typed edit
    lines.emplace_back(edit->LabelCaption() ? edit->LabelCaption()->text() : QString(), edit->text());
  }
  return CopyAllText(lines);
}

// The three Qt classes have these slots under the same names but no common base that declares
// them, hence the template. Clear empties the whole field, not just the selection.
template <class Edit>
void RunOn(Edit* e, TEditMenuAction action) {
  switch (action) {
    case TEditMenuAction::Undo: e->undo(); break;
    case TEditMenuAction::Cut: e->cut(); break;
    case TEditMenuAction::Copy: e->copy(); break;
    case TEditMenuAction::Paste: e->paste(); break;
    case TEditMenuAction::Clear: e->clear(); break;
    case TEditMenuAction::SelectAll: e->selectAll(); break;
    default: break;
  }
}

}  // namespace

TEditPopupMenu::TEditPopupMenu(QObject* owner) : TUlvekMenuPopup(owner) {
  LeftImages = true;
  Images = &ToolList();
  const auto& defs = EditMenuItems();
  // Separators after Back, Remove and Select All.
  for (int i = 0; i < emItemCount; ++i) {
    TMenuItem* item = Items()->Add(QString::fromLatin1(defs[static_cast<size_t>(i)].Caption));
    item->setObjectName(QString::fromLatin1(defs[static_cast<size_t>(i)].Name));
    item->Tag = i;
    // Items after emCopyAll keep an empty OnClick, which Prepare reads as having no translate
    // handler.
    if (i <= emCopyAll) item->OnClick = [this](TMenuItem* clicked) { RunAction(clicked->Tag); };
    // Separators shift the positions inside Items(), so lookups go through items_, whose index
    // equals the enum value.
    items_[static_cast<size_t>(i)] = item;
    if (i == emBack || i == emRemove || i == emSelectAll) Items()->Add(QStringLiteral("-"));
  }
  for (int i : {emCopyAll, emTranslate, emAddTranslated}) items_[static_cast<size_t>(i)]->Visible = false;
}

void TEditPopupMenu::Prepare(QWidget* control) {
  component_ = control;
  const auto& defs = EditMenuItems();
  // Images are looked up before the null check; without a control the visibility and enabled
  // states stay as they were.
  for (int i = 0; i < emItemCount; ++i)
    items_[static_cast<size_t>(i)]->ImageIndex =
        ToolList().IndexOfName(QString::fromLatin1(defs[static_cast<size_t>(i)].Image));
  if (!control) return;
  TEditMenuField field;
  auto* edit = qobject_cast<TUlvekEdit*>(control);
  field.Kind = edit ? static_cast<int>(edit->EditType()) : EditKindTranslator;
  field.HasText = !ControlText(control).isEmpty();
  field.ReadOnly = ControlReadOnly(control);
  field.Memo = IsMemo(control);
  // A bound loan counts as a handler here whichever control is clicked, since its wrapper is not
  // empty.
  field.TranslateHandler = static_cast<bool>(MenuItem(emTranslate)->OnClick);
  field.AddTranslatedHandler = static_cast<bool>(MenuItem(emAddTranslated)->OnClick);
  const TEditMenuStates states = EditMenuStates(field);
  for (int i = 0; i < emItemCount; ++i) {
    items_[static_cast<size_t>(i)]->Visible = states[static_cast<size_t>(i)].Visible;
    items_[static_cast<size_t>(i)]->Enabled = states[static_cast<size_t>(i)].Enabled;
  }
}

void TEditPopupMenu::PopupFor(QWidget* control, const QPoint& globalPos) {
  PopupForm = control ? control->window() : nullptr;
  Prepare(control);
  Popup(globalPos.x(), globalPos.y());
}

void TEditPopupMenu::RunAction(int tag) {
  // Null when the control was destroyed while the menu was open, as component_ is a QPointer; the
  // click then does nothing.
  QWidget* control = component_;
  if (!control) return;
  // Qt does not support exceptions leaving an event handler, so a failed action is logged and ends
  // here.
  try {
    const TEditMenuAction action = EditMenuAction(tag);
    if (action == TEditMenuAction::CopyAll) {
      CopyTextToClipboard(CopyAllOf(control));
    } else if (auto* edit = qobject_cast<TUlvekEdit*>(control); edit && action == TEditMenuAction::Paste) {
      edit->PasteFromClipboard();  // through the edit type's paste rules
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
      RunOn(e, action);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(control)) {
      RunOn(e, action);
    } else if (auto* e = qobject_cast<QTextEdit*>(control)) {
      RunOn(e, action);
    }
  } catch (...) {
    LogDroppedException("edit menu action " + std::to_string(tag));
  }
}

void TEditPopupMenu::SetTranslateCaptions(const QString& translate, const QString& addTranslated) {
  MenuItem(emTranslate)->Caption = translate;
  MenuItem(emAddTranslated)->Caption = addTranslated;
}

TEditPopupMenu& EditPopupMenu() {
  // Turns null when the menu is destroyed, so the next call builds a new one instead of handing
  // out a dangling reference.
  static QPointer<TEditPopupMenu> menu;
  if (!menu) menu = new TEditPopupMenu(QCoreApplication::instance());
  return *menu;
}

void TEditMenuItemLoan::Bind(TEditMenuItem which, QObject* owner, std::function<bool(QWidget*)> serves,
                             std::function<void(QWidget*)> run) {
  TMenuItem* item = bound_ ? nullptr : EditPopupMenu().MenuItem(which);
  if (!item) return;
  which_ = which;
  bound_ = true;
  previous_ = item->OnClick;
  // previous is captured by value, so the wrapper does not refer to the loan object. The control
  // is read at click time, and a vanished owner sends the click on to previous.
  item->OnClick = [alive = QPointer<QObject>(owner), previous = previous_, serves = std::move(serves),
                   run = std::move(run)](TMenuItem* clicked) {
    QWidget* control = EditPopupMenu().PopupComponent();
    if (alive && control && serves(control)) run(control);
    else if (previous) previous(clicked);
  };
}

void TEditMenuItemLoan::Release() {
  if (!bound_) return;
  bound_ = false;
  // Puts back the handler found at Bind, whatever is set now, so loans of the same item must be
  // released in reverse order of binding.
  if (TMenuItem* item = EditPopupMenu().MenuItem(which_)) item->OnClick = previous_;
  previous_ = nullptr;
}

void AttachEditPopupMenu(QWidget* control) {
  if (!control) return;
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  // With the control as context object the connection ends with it, so the captured pointer is not
  // used after its destruction.
  QObject::connect(control, &QWidget::customContextMenuRequested, control,
                   [control](const QPoint& pos) { EditPopupMenu().PopupFor(control, control->mapToGlobal(pos)); });
}

void SetEditMenuTranslateCaptions(const QString& translate, const QString& addTranslated) {
  EditPopupMenu().SetTranslateCaptions(translate, addTranslated);
}

}  // namespace ulvek
