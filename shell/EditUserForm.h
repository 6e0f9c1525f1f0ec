#pragma once
// TEditUserForm: one user of the register (log-in name, password, e-mail,
// type, rights, companies, link to a directory account). The form is never
// shown itself: its panel cPanel is hosted in the question dialog
// (ShowValuesDialog), which checks and saves through OnQueryClose before it
// closes. The main window opens it for the logged-in user's own record, the
// user list for a new or a chosen user. A password change travels only as
// hashes; the central server checks the old password.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "controls/UlvekDialog.h"
#include "data/settings/State.h"
#include "server/UserAccounts.h"

namespace ulvek {

class TBasicData;
class TJSONData;
class TUlvekCheckBox;
class TUlvekComboList;
class TUlvekEdit;
class TUlvekGroupBox;

class TEditUserForm : public QWidget {
  Q_OBJECT
 public:
  // userId: the row of the user, -1 for a new one. dataSet: the user table
  // (the program's when none); schema: the row's schema (the customer's when
  // empty).
  TEditUserForm(QWidget* owner, int64_t userId, TBasicData* dataSet = nullptr, const RawUTF8& schema = {});
  ~TEditUserForm() override;

  // The record could be read (the caller reports Err_connection_server when not).
  bool Created() const { return created_; }
  // Runs the dialog: true when it ended with Ok after a change (the record
  // is then saved).
  bool Execute();
  // Builds and saves the record; true on success or when nothing changed.
  bool SaveUser();
  // A password (and an e-mail) is required for the chosen type and rights.
  bool NeedPassword() const;
  // False when the edited user is stored as an administrator and is the only one.
  bool isAllowedEditAdmin() const;

  // The rows the last save changed.
  const TJSONData* Record() const { return record_; }
  TUlvekQuery* Dialog() const { return dialog_; }
  bool Restricted() const { return restricted_; }

  // --- handlers ---
  void chck_0Click();
  // Escape (27) closes the dialog with Cancel; Enter (13) in a password
  // field moves on. Sets key to 0 when it took the key.
  void edt_userKeyPress(TUlvekEdit* edit, int& key);
  void chck_ldapClick();
  void ldapClick();
  void cmb_usertypChange();
  void OnQueryShow(TUlvekQuery* dialog);
  void OnQueryClose(TUlvekQuery* dialog, bool& canClose);

  QWidget* cPanel = nullptr;
  TUlvekGroupBox* gb_login = nullptr;
  TUlvekGroupBox* gb_typ = nullptr;
  TUlvekGroupBox* gb_useroptions = nullptr;
  TUlvekEdit* edt_user = nullptr;
  TUlvekEdit* edt_password = nullptr;
  TUlvekEdit* edt_newpassword = nullptr;
  TUlvekEdit* edt_usermail = nullptr;
  TUlvekEdit* edt_company = nullptr;
  TUlvekCheckBox* chck_ldap = nullptr;
  TUlvekComboList* cmb_usertyp = nullptr;
  // chck_0 .. chck_10 by the right's ordinal; none for the two administrator rights
  std::array<TUlvekCheckBox*, 11> chck{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FormCreate();
  void LoadValues();
  TUserType SelectedType() const;
  TUserRights TickedRights() const;
  bool DirectoryAccount() const;
  RawUTF8 CompanyValue() const;
  void SetCompanyValue(const RawUTF8& value);
  void FocusOn(QWidget* control);
  void ShowFailure(TError code, const QStringList& parts, QWidget* field);
  QWidget* FieldOf(TUserField field) const;
  QString LabelOf(TUserField field) const;

  TJSONData* record_ = nullptr;  // a child of the form
  int64_t userId_ = -1;
  bool created_ = false;
  bool changed_ = false;
  bool restricted_ = false;
  bool adminLocked_ = false;  // a restricted editor sees an administrator: type and rights stay
  bool enterDown_ = false;
  bool loading_ = false;
  nlohmann::ordered_json stored_;
  QPointer<TUlvekQuery> dialog_;
};

// Connects the user editor: the main window's own-record hook and the
// editor of the user list (the program's editor registry, for ldUser).
void ConnectUserEditor();

}  // namespace ulvek
