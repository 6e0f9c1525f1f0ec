#pragma once
// TLoginForm: logging in to the central server with a user name and a
// password, or asking for a new password by e-mail. The form is never shown
// itself: its group box gb_login is hosted in the question dialog
// (ShowValuesDialog), which brings the caption, the picture, the Ok and
// Cancel buttons and the check box that switches to the lost-password mode.
// The main window creates one form for one log-in, runs Execute and frees it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "controls/UlvekDialog.h"

namespace ulvek {

class TJSONData;
class TUlvekEdit;
class TUlvekGroupBox;

class TLoginForm : public QWidget {
  Q_OBJECT
 public:
  // The help context of the form (the dialog takes it over).
  static constexpr int kHelpContext = 1750;

  explicit TLoginForm(QWidget* owner);
  ~TLoginForm() override;

  // Runs the dialog; true when it was closed with Ok. The caller then checks
  // whether a user is logged in: a successful lost-password request closes
  // with Ok too, without a log-in.
  bool Execute();

  TUlvekGroupBox* gb_login = nullptr;
  TUlvekEdit* edt_user = nullptr;
  TUlvekEdit* edt_password = nullptr;
  TUlvekEdit* edt_usermail = nullptr;

  // The dialog's answer of the last Execute ("result" and the edits' texts
  // by name); none before.
  TJSONData* Result() const { return result_.get(); }
  // The dialog while it is shown.
  TUlvekQuery* Dialog() const { return dialog_; }

  // --- the dialog's callbacks ---
  // Before the dialog is shown: the check box switches the mode, the user
  // name gets the focus, the e-mail field is hidden.
  void OnDialogStart(TUlvekQuery* dialog);
  // The check box: shows or hides the e-mail field and grows or shrinks the
  // group box and the dialog by the same height.
  void fbdPasswordCheck(TUlvekQuery* dialog, bool checked);
  // A button was pressed: Ok logs in or sends the lost-password request;
  // canClose is cleared while the dialog has to stay open.
  void OnQueryClose(TUlvekQuery* dialog, bool& canClose);
  // The first entry into the group box puts the focus on the user name.
  void gb_loginEnter();
  // A key in one of the edits: Escape (27) closes the dialog with Cancel;
  // Enter (13) in the password field moves on to the e-mail field or Ok.
  // Sets key to 0 when it took the key.
  void edt_passwordKeyPress(TUlvekEdit* edit, int& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  // Moves the focus to a control of the shown dialog.
  void FocusOn(QWidget* control);
  void LostPassword(TUlvekQuery* dialog, const QString& user, const QString& mail, bool& canClose);
  void Login(TUlvekQuery* dialog, const QString& user, const QString& password, bool& canClose);

  std::unique_ptr<TJSONData> result_;
  QPointer<TUlvekQuery> dialog_;
  bool enterDown_ = false;  // Enter is held in the password field
  QString mailSent_;        // the address of a granted lost-password request
};

}  // namespace ulvek
