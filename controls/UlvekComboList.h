#pragma once
// The program's combo box: a typed edit of type AeComboList (pick only) or
// AeComboWritable (typing with completion) whose drop-down list is the
// program's popup menu, one check item per entry, opened under the edit.

#include <QStringList>
#include <QVariant>

#include "controls/UlvekEdit.h"
#include "controls/UlvekMenuPopup.h"

namespace ulvek {

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

struct TCompletion {
  bool Matched = false;
  int ItemIndex = -1;
  QString Text;
  int SelStart = 0, SelLength = 0;  // the completed tail is selected
};
// The first entry starting with the text (case ignored, leading blanks
// dropped); an empty text selects nothing and empties the text.
TCompletion CompleteComboText(const QStringList& items, const QString& text);

class TUlvekComboList : public TUlvekEdit {
  Q_OBJECT
 public:
  explicit TUlvekComboList(QWidget* parent = nullptr);

  const QStringList& Items() const { return FItems; }
  // Replaces the entries (objects optional, one per entry); the selection
  // follows its object, else its text.
  void SetItems(const QStringList& items, const QList<QVariant>& objects = {});
  void AddItem(const QString& text, const QVariant& object = {});
  void Clear();  // the entries only; the text stays
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle style);
  QString SelectedFontName() const;
  void SetSelectedFontName(const QString& name);
  void SetFontList(bool on);

  int DropDownCount = 8;
  bool ShowCheckBox = true;
  bool ParentMaxWidth = true;
  bool AutoComboWidth = false;
  TColor PopupColor = clBlack;
  std::function<void(TUlvekComboList*)> OnChange;

  void DropDown();
  TUlvekMenuPopup* Menu() const { return FMenu; }

 protected:
  void mousePressEvent(QMouseEvent*) override;

 private:
  void TextEdited();
  void Pick(int index);
  QStringList FItems;
  QList<QVariant> FObjects;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
  TUlvekMenuPopup* FMenu;
  bool FSuppress = false;
  bool FDropping = false;
  bool FFontList = false;
};

}  // namespace ulvek
