#pragma once
// The rules of the user editor without its window: the user types and the
// rights they stand for, which fields a user record needs, the checks of an
// edit in the order the editor runs them, the record it stores and the
// file-operation record that carries a password change to the central server
// (only hashes travel; the server checks the old password).

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/base/ErrorKinds.h"
#include "data/base/UlvekTypes.h"
#include "data/files/FileUploads.h"
#include "data/settings/State.h"

namespace ulvek {

// The user types of the editor's type list.
enum TUserType : int { utUser = 0, utUserAdmin = 1, utAdmin = 2 };

// The rights that have a check box (chck_<ordinal>); the two administrator
// rights are the user types instead.
inline constexpr TUserRight kRightBoxes[] = {urLogin,  uRedit,  urReport,      urCiselnik, urFiles,
                                             urAddons, urProvoz, urWebDownload, urWebEdit};

// The type a stored set of rights gives: urAdmin an administrator, else
// urAdmUsers a user administrator, else an ordinary user.
TUserType UserTypeOfRights(TUserRights rights);
// The rights stored for a type: an ordinary user the ticked rights that have
// a box; a user administrator exactly urAdmUsers; an administrator urAdmin.
TUserRights RightsOfUserType(TUserType type, TUserRights ticked);

// Whether a user needs a password and an e-mail: any type but the ordinary
// user, or an ordinary user who may log in; never a directory account.
bool NeedPassword(TUserType type, bool loginTicked, bool directoryAccount);
// Whether the edited user may stop being an administrator: always for a new
// user; for a stored administrator only when he is not the only one.
bool IsAllowedEditAdmin(bool newUser, TUserRights storedRights, int administrators);

// A password as it leaves the program: its surrounding blanks removed.
RawUTF8 TrimmedPassword(const RawUTF8& password);
// The hash the central server keeps: PBKDF2-HMAC-SHA256 of the trimmed
// password with the installation's salt (64 lower-case hex digits).
std::string UserPasswordHash(const RawUTF8& password);
// The upper-case hex MD5 of the trimmed password's text.
std::string UserPasswordMD5(const RawUTF8& password);

// The fields of the editor a check points at.
enum class TUserField { ufNone, ufUser, ufPassword, ufNewPassword, ufMail, ufCompany };

// What the editor holds when Ok is pressed.
struct TUserEditInput {
  bool NewUser = true;
  int64_t RowId = -1;         // the edited row, -1 for a new user
  QString User;               // the texts as typed
  QString Password;           // a new user's password; an existing user's old one
  QString NewPassword;        // a new user's repetition; an existing user's new one
  QString Mail;
  QString CompanyText;        // the names shown in the company edit
  RawUTF8 CompanyValue;       // the company edit's value (a JSON array of ids)
  TUserType Type = utUser;
  bool LoginTicked = false;   // chck_0
  bool DirectoryAccount = false;
  bool Restricted = false;    // the editing user is a user administrator only
  int64_t NameOwner = 0;      // the row that holds the name already, 0 for none
  bool AllowedEditAdmin = true;
};

// The first failed check and the field it concerns; field ufNone when every
// check passed. Hint is the e-mail check's explanation.
struct TUserCheck {
  TError Error = Err_Empty;
  TUserField Field = TUserField::ufNone;
  QString Hint;
  bool Ok() const { return Field == TUserField::ufNone; }
};
TUserCheck CheckUserInput(const TUserEditInput& input);

// What the stored record is built from.
struct TUserRecordInput {
  QString User;
  QString Mail;
  RawUTF8 CompanyValue;  // a JSON array of company ids; empty for none
  TUserType Type = utUser;
  TUserRights Ticked;
  bool DirectoryAccount = false;
  int64_t LastUserRowId = 0;  // the highest row id of the user table (a new directory id)
};
// The record to store: the stored one (or the template of a new user) with
// the editor's fields; a directory account keeps its "ldapid", or gets the
// next free one written also as "ldap". directoryId receives the id in force
// (0 for other accounts).
nlohmann::ordered_json BuildUserRecord(const nlohmann::ordered_json& stored, const TUserRecordInput& input,
                                       int64_t& directoryId);

// The file operation of a password change ("typ" "user"): "nf" the hash of
// the new password, for an existing user "uf" the MD5 and the hash of the old
// one, "cmd" "r" (existing) or "a" (new), "comp" the user's row id (low 32
// bits; -1 for a new user), "lic" the customer. None when the old password is
// empty: the password is then kept.
std::optional<TUPloadFileRecord> PasswordChangeUpload(const RawUTF8& customer, int64_t userId, bool newUser,
                                                      const RawUTF8& oldPassword, const RawUTF8& newPassword);

// The company ids of a stored "firmy" (an array, or a text holding one) as a
// JSON array text; "[]" for none.
RawUTF8 CompanyListText(const nlohmann::ordered_json& firmy);

}  // namespace ulvek
