#pragma once
// TMedit: the small input dialog. Its content (up to three labelled edits, a
// check box, a drop-down list and buttons that insert fixed texts) sits on
// one panel, cPanel, that the question dialog hosts (ShowValuesDialog): the
// dialog supplies the title, the picture and the Ok and Cancel buttons. It
// lives in the toolkit beside the dialog, which uses it for ShowInputDialog.

#include <QWidget>
#include <functional>
#include <vector>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekQuery;
class TUlvekSVGButton;

class TMedit : public QWidget {
  Q_OBJECT
 public:
  // values[i] and captions[i] are the text and label of edit i (count 1 to
  // 3); a check box comes with checkCaption, a list with comboCaption (its
  // items a JSON array text); editKind is the edit type of the edits; kind
  // the dialog kind (5: the picture "edtdialog").
  TMedit(QWidget* owner, const std::vector<RawUTF8>& values, const std::vector<RawUTF8>& captions, const RawUTF8& title,
         const RawUTF8& checkCaption, const RawUTF8& comboCaption, const RawUTF8& comboItems, bool readOnly, int count,
         int editKind, uint8_t kind);

  QWidget* cPanel = nullptr;
  TUlvekGroupBox* gb_copy = nullptr;
  TUlvekEdit* edt_0 = nullptr;
  TUlvekEdit* edt_1 = nullptr;
  TUlvekEdit* edt_2 = nullptr;
  TUlvekCheckBox* chck = nullptr;
  TUlvekComboList* cmb = nullptr;

  std::vector<TUlvekSVGButton*> InsertButtons;
  bool CheckShown = false;
  uint8_t Kind = 0;
  bool ComboShown = false;
  int Count = 1;
  QString Title;
  std::vector<RawUTF8> Values;  // the edits' texts after a confirmed dialog
  RawUTF8 TagText;              // free for the caller's show callback
  std::function<void(TUlvekQuery*)> OnShowDialog;

  // One 22 x 22 button per text under the first edit; a click puts its text
  // into the first edit at the caret.
  void AddInsertButtons(const std::vector<RawUTF8>& texts);
  // Shows the content in the question dialog over the form (else the
  // owner's owner, else the main form); 1 when confirmed.
  int Execute(QWidget* form = nullptr);
  bool IsChecked() const;

 private:
  TUlvekEdit* EditAt(int index) const;
};

}  // namespace ulvek
