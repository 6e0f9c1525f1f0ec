#pragma once
// TPCN_edit: the questions asked before a notification is sent again (the
// item was notified before) or without a pH: which kind of update, the
// reasons for it with a free text each, and why no pH is given. The panel
// sits in the values dialog and answers one JSON text
// {"value","combo","ur","urn","ph"}, or "CANCEL".

#include <QString>
#include <QWidget>
#include <array>

#include "data/base/UlvekTypes.h"

namespace ulvek {

class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;
class TUlvekQuery;

class TPCN_edit : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kReasons = 9;

  // editKind: the edit type of edt_0; comboItems: the kinds of notification
  // as a JSON array text; labels and values: the label and the text of edt_0.
  TPCN_edit(QWidget* owner, int editKind, bool newNotification, int phReason, bool phMissing, bool readOnly,
            const RawUTF8& comboItems, const QString& comboLabel, const QString& caption, const TTexts& labels,
            const TTexts& values);

  QWidget* cPanel = nullptr;
  TUlvekGroupBox* gb = nullptr;
  TUlvekComboList* cmb = nullptr;
  std::array<TUlvekCheckBox*, kReasons> chck_ufiupdate{};
  std::array<TUlvekEdit*, kReasons> edt_reason{};
  TUlvekComboList* cmb_phreason = nullptr;
  TUlvekEdit* edt_0 = nullptr;

  // Shows the dialog over the form (else the owner's owner, else the main
  // form) and answers the result, which the panel keeps.
  RawUTF8 Execute(QWidget* form = nullptr);
  RawUTF8 Result() const { return result_; }
  // The answer of the panel as it stands.
  RawUTF8 AnswerJSON() const;
  // The dialog while it is shown.
  TUlvekQuery* Dialog() const { return dialog_; }
  bool NewNotification() const { return newNotification_; }

 private:
  void Relayout();
  void KindChosen();
  void DialogShown(TUlvekQuery* dialog);
  void ButtonPressed(TUlvekQuery* dialog, bool& canClose);

  QString caption_;
  bool newNotification_ = false;
  int groupHeight_ = 0;
  int dialogHeight_ = -1;
  int spacing_ = 20;
  RawUTF8 result_;
  TUlvekQuery* dialog_ = nullptr;
};

}  // namespace ulvek
