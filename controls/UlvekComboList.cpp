/*
 * Implements a combo box on top of an edit: it keeps a list of texts with parallel objects,
 * completes typed text from that list and shows it as a popup menu. Typing arrives through the
 * text signals and ends in TextEdited, while a menu choice ends in Pick; both update FItemIndex
 * and may call OnChange. FSuppress is raised around the class's own setText calls, so that they
 * are not taken for typing.
 */
#include "controls/UlvekComboList.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QTimer>

namespace ulvek {

TCompletion CompleteComboText(const QStringList& items, const QString& text) {
  TCompletion c;
  qsizetype start = 0;
  while (start < text.size() && text[start].isSpace()) ++start;
  const QString t = text.mid(start).toLower();
  if (t.isEmpty()) return c;  // nothing selected, empty text; no match
  // The first item in list order wins, ignoring case. With "Arial" and "Courier", typing "  cou"
  // drops the blanks and gives index 1, the text "Courier", SelStart 3 and SelLength 4, so the
  // added "rier" is selected.
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].toLower().startsWith(t)) {
      c.Matched = true;
      c.ItemIndex = i;
      c.Text = items[i];
      c.SelStart = static_cast<int>(t.size());
      c.SelLength = static_cast<int>(items[i].size() - t.size());
      return c;
    }
  }
  c.ItemIndex = -2;  // unchanged
  return c;
}

TUlvekComboList::TUlvekComboList(QWidget* parent) : TUlvekEdit(parent), FMenu(new TUlvekMenuPopup(this)) {
  FMenu->LeftImages = true;
  FMenu->DrawCheckbox = true;
  FMenu->PopupCount = DropDownCount;
  SetUseFontForImage(true);  // the drop arrow is the type's icon-font glyph
  SetEditType(TEditControlType::AeComboWritable);
  OnRightButtonClick = [this](TButtonedEdit2*) { DropDown(); };
  connect(this, &QLineEdit::textEdited, this, [this] { TextEdited(); });
  // typed keys reach the text through the edit's rules (setText), which
  // Qt does not report as edited: any change made while the list has the
  // focus completes the text
  // the completion waits until the key has placed the caret
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (hasFocus() && !FSuppress)
      QTimer::singleShot(0, this, [this] {
        // The focus is checked again because it may have moved on before the timer fired.
        if (hasFocus()) TextEdited();
      });
  });
}

void TUlvekComboList::SetStyle(TComboBoxStyle style) {
  FStyle = style;
  // Styles other than csDropDownList become the writable type, the one for which TextEdited
  // completes.
  SetEditType(style == TComboBoxStyle::csDropDownList ? TEditControlType::AeComboList
                                                      : TEditControlType::AeComboWritable);
  OnRightButtonClick = [this](TButtonedEdit2*) { DropDown(); };
}

void TUlvekComboList::SetItems(const QStringList& items, const QList<QVariant>& objects) {
  // The old selection must be read before the lists are replaced. It is then looked up by its
  // object if that is valid, otherwise by its text. A lost object selects the last item, so index
  // 3 in a list of four; a lost text gives -1 and leaves the shown text alone.
  const bool had = FItemIndex >= 0 && FItemIndex < FItems.size();
  const QString oldText = had ? FItems[FItemIndex] : QString();
  const QVariant oldObject = had && FItemIndex < FObjects.size() ? FObjects[FItemIndex] : QVariant();
  FItems = items;
  FObjects = objects;
  while (FObjects.size() < FItems.size()) FObjects.append(QVariant());
  if (!had) return;
  if (oldObject.isValid()) {
    const int i = static_cast<int>(FObjects.indexOf(oldObject));
    FItemIndex = i >= 0 ? i : static_cast<int>(FItems.size()) - 1;
    FSuppress = true;
    setText(FItemIndex >= 0 ? FItems[FItemIndex] : QString());
    FSuppress = false;
  } else {
    FItemIndex = static_cast<int>(FItems.indexOf(oldText));
  }
}

void TUlvekComboList::AddItem(const QString& text, const QVariant& object) {
  FItems.append(text);
  FObjects.append(object);
}

void TUlvekComboList::Clear() {
  FItems.clear();
  FObjects.clear();
  FItemIndex = -1;
}

void TUlvekComboList::SetItemIndex(int index) {
  // An index of -1 is allowed and empties the text; anything else outside the list is ignored.
  if (index < -1 || index >= FItems.size()) return;
  FItemIndex = index;
  FSuppress = true;
  setText(index >= 0 ? FItems[index] : QString());
  FSuppress = false;
  update();
}

QString TUlvekComboList::SelectedFontName() const {
  return FItemIndex >= 0 && FItemIndex < FItems.size() ? FItems[FItemIndex] : QString();
}

void TUlvekComboList::SetSelectedFontName(const QString& name) {
  const int exact = static_cast<int>(FItems.indexOf(name));
  if (exact >= 0) {
    SetItemIndex(exact);
    return;
  }
  // A name that differs from an item only in case is neither added nor selected: with "Arial"
  // listed, "arial" changes nothing.
  if (FItems.contains(name, Qt::CaseInsensitive)) return;
  AddItem(name);
  SetItemIndex(static_cast<int>(FItems.size()) - 1);
}

void TUlvekComboList::SetFontList(bool on) {
  if (on == FFontList) return;
  FFontList = on;
  if (!on) return;
  // The families must be loaded before the first one can be selected. Switching the font list off
  // leaves the items in place.
  SetItems(QFontDatabase::families());
  SetStyle(TComboBoxStyle::csOwnerDrawVariable);
  SetItemIndex(FItems.isEmpty() ? -1 : 0);
}

void TUlvekComboList::TextEdited() {
  if (FSuppress || EditType() != TEditControlType::AeComboWritable) return;
  const TCompletion c = CompleteComboText(FItems, text());
  FSuppress = true;
  if (c.Matched) {
    FItemIndex = c.ItemIndex;
    setText(c.Text);
    // The selection follows setText, which would drop it; the next typed character then replaces
    // the completed tail.
    setSelection(c.SelStart, c.SelLength);
  } else if (c.ItemIndex == -1) {
    FItemIndex = -1;
    setText(QString());
  }
  FSuppress = false;
  // The handler runs after FSuppress is lowered, and on each match, even if the index stayed the
  // same.
  if (c.Matched && OnChange) OnChange(this);
}

void TUlvekComboList::Pick(int index) {
  FSuppress = true;
  setText(FItems.value(index));
  FSuppress = false;
  SetModified(true);
  // Picking the current item again restores its text and marks the edit as modified, but does not
  // call OnChange.
  if (index != FItemIndex) {
    FItemIndex = index;
    if (OnChange) OnChange(this);
  }
}

void TUlvekComboList::DropDown() {
  // The flag stops a second call from rebuilding the menu while focus or popup handling is still
  // running.
  if (FDropping) return;
  FDropping = true;
  if (!hasFocus()) setFocus();
  TMenuItem* root = FMenu->Items();
  root->Clear();
  for (int i = 0; i < FItems.size(); ++i) {
    TMenuItem* item = root->Add(FItems[i], [this](TMenuItem* m) { Pick(m->Tag); });
    item->Checked = i == FItemIndex;
    // Pick reads the index from Tag at the moment of the click, so it can be set after Add.
    item->Tag = i;
  }
  FMenu->PopupCount = DropDownCount;
  FMenu->LeftImages = ShowCheckBox;
  // A PopupColor of clBlack counts as not set and keeps the menu's own colour.
  FMenu->SelectedColor = PopupColor == clBlack ? FMenu->SelectedColor : PopupColor;
  if (AutoComboWidth) FMenu->MinWidth = width() - 4;
  // ParentMaxWidth overrides AutoComboWidth: at width 150 the maximum becomes 146 and the minimum
  // goes back to -1.
  if (ParentMaxWidth) {
    FMenu->MaxWidth = width() - 4;
    FMenu->MinWidth = -1;
  }
  FMenu->PopupAtControl(this, 0, 0, -1);
  FDropping = false;
}

void TUlvekComboList::mousePressEvent(QMouseEvent* e) {
  TUlvekEdit::mousePressEvent(e);
  // A read-only edit takes no typing, so a left click on the field opens the list too.
  if (isReadOnly() && e->button() == Qt::LeftButton) DropDown();
}

}  // namespace ulvek
