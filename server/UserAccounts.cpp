/*
 * Judges what a user editor holds and turns it into a stored JSON record and, for a password
 * change, an upload record. It opens no window and reads no table: names already taken,
 * administrator counts and the last row id come in as parameters. CheckUserInput stops at the
 * first failure; BuildUserRecord and PasswordChangeUpload do not repeat its checks, so call it
 * before them. Type and rights convert both ways through UserTypeOfRights and RightsOfUserType.
 */
#include "server/UserAccounts.h"

#include <algorithm>

#include "data/codec/Digests.h"
#include "data/codec/Secrets.h"
#include "data/text/JsonArrays.h"
#include "data/text/JsonDepth.h"
#include "data/text/Validators.h"
#include "server/Login.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

uint16_t BoxBits() {
  // One bit per right that has a box, at the position of its ordinal. This mask keeps urAdmin and
  // urAdmUsers out of an ordinary user's record.
  uint16_t bits = 0;
  for (TUserRight r : kRightBoxes) bits |= static_cast<uint16_t>(1u << r);
  return bits;
}

bool Blank(const QString& text) { return text.trimmed().isEmpty(); }

TUserCheck Fail(TError error, TUserField field, const QString& hint = {}) { return TUserCheck{error, field, hint}; }

}  // namespace

TUserType UserTypeOfRights(TUserRights rights) {
  if (rights.Has(urAdmin)) return utAdmin;
  if (rights.Has(urAdmUsers)) return utUserAdmin;
  return utUser;
}

TUserRights RightsOfUserType(TUserType type, TUserRights ticked) {
  switch (type) {
    case utAdmin: return TUserRights{urAdmin};
    case utUserAdmin: return TUserRights{urAdmUsers};
    case utUser: break;
  }
  return TUserRights(static_cast<uint16_t>(ticked.Bits & BoxBits()));
}

bool NeedPassword(TUserType type, bool loginTicked, bool directoryAccount) {
  return (type != utUser || loginTicked) && !directoryAccount;
}

bool IsAllowedEditAdmin(bool newUser, TUserRights storedRights, int administrators) {
  if (newUser) return true;
  // Just a count of exactly 1 holds a stored administrator to his type; 0 lets him change it too.
  return !storedRights.Has(urAdmin) || administrators != 1;
}

// The unsigned cast matters: UTF-8 bytes from 0x80 up could otherwise compare as negative and be
// cut off. A text of blanks ends with begin == end and gives an empty string.
RawUTF8 TrimmedPassword(const RawUTF8& password) {
  // blanks and control characters, as the central server trims them
  size_t begin = 0, end = password.size();
  while (begin < end && static_cast<unsigned char>(password[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(password[end - 1]) <= ' ') --end;
  return password.substr(begin, end - begin);
}

std::string UserPasswordHash(const RawUTF8& password) {
  return PasswordHash(TrimmedPassword(password), CurrentSecrets()->PasswordHashSalt);
}

std::string UserPasswordMD5(const RawUTF8& password) {
  const RawUTF8 text = TrimmedPassword(password);
  return TextMD5(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

TUserCheck CheckUserInput(const TUserEditInput& in) {
  using enum TUserField;
  if (Blank(in.User)) return Fail(Err_Empty, ufUser);
  if (in.Restricted && Blank(in.CompanyText)) return Fail(Err_Empty, ufCompany);
  // a new user (row -1) never owns a stored name
  if (in.NameOwner > 0 && in.NameOwner != in.RowId) return Fail(Err_Unique_Value, ufUser);
  const bool oldBlank = Blank(in.Password), newBlank = Blank(in.NewPassword);
  const bool needPassword = NeedPassword(in.Type, in.LoginTicked, in.DirectoryAccount);
  // An existing user may leave both password fields blank. One filled without the other is refused
  // and the blank one is named; the two are not compared, as they hold the old and the new
  // password.
  if (!in.NewUser) {
    if (oldBlank && !newBlank) return Fail(Err_Empty, ufPassword);
    if (!oldBlank && newBlank) return Fail(Err_Empty, ufNewPassword);
  } else if (needPassword) {
    if (oldBlank) return Fail(Err_Empty, ufPassword);
    if (newBlank) return Fail(Err_Empty, ufNewPassword);
    // Compared trimmed, so surrounding blanks do not count as a difference.
    if (in.Password.trimmed() != in.NewPassword.trimmed()) return Fail(Err_Value_same, ufNewPassword);
  }
  if (needPassword) {
    const QString mail = in.Mail.trimmed();
    if (mail.isEmpty()) return Fail(Err_Empty, ufMail);
    QString hint;
    if (!CheckEmailList(mail, hint)) return Fail(Err_invalid_value, ufMail, hint);
  }
  if (in.Type == utUserAdmin && IsJSONEmpty(in.CompanyValue)) return Fail(Err_Empty, ufCompany);
  // When the administrator type may not be given up, utAdmin is the one type accepted.
  if (!in.AllowedEditAdmin && in.Type != utAdmin) return Fail(Err_UnableDeleteAdmin, ufUser);
  // Error still holds Err_Empty here; success shows in Field being ufNone, which Ok() tests.
  return {};
}

// Elements that are not integers are dropped: [3,"x",7] gives "[3,7]".
RawUTF8 CompanyListText(const json& firmy) {
  json list = firmy;
  if (firmy.is_string()) list = ParseJson<json>(firmy.get<std::string>(), nullptr, false);
  json ids = json::array();
  if (list.is_array())
    for (const json& v : list)
      if (v.is_number_integer()) ids.push_back(v);
  return ids.dump();
}

json BuildUserRecord(const json& stored, const TUserRecordInput& in, int64_t& directoryId) {
  // Starting from the stored object keeps the fields the editor does not know.
  json doc = stored.is_object() ? stored : json::object();
  const QString name = in.User.trimmed();
  doc["username"] = (in.DirectoryAccount ? UpperCaseDomainPart(name) : name).toStdString();
  doc["mail"] = in.Mail.trimmed().toLower().toStdString();
  // stored as an array of ids, as the login reads it
  json companies = ParseJson<json>(in.CompanyValue.empty() ? RawUTF8("[]") : in.CompanyValue, nullptr, false);
  // An administrator is stored with an empty company list, whatever was chosen.
  if (!companies.is_array() || in.Type == utAdmin) companies = json::array();
  doc["firmy"] = ParseJson<json>(CompanyListText(companies));
  doc["userlevel"] = RightsOfUserType(in.Type, in.Ticked).Bits;
  directoryId = 0;
  if (in.DirectoryAccount) {
    const auto it = doc.find("ldapid");
    directoryId = it != doc.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
    if (directoryId <= 0) {
      // With no positive "ldapid" the id is one above the highest row: 41 gives 42, and a negative
      // value counts as 0 and gives 1.
      directoryId = std::max<int64_t>(in.LastUserRowId, 0) + 1;
      doc["ldap"] = directoryId;
    }
    doc["ldapid"] = directoryId;
  }
  return doc;
}

std::optional<TUPloadFileRecord> PasswordChangeUpload(const RawUTF8& customer, int64_t userId, bool newUser,
                                                      const RawUTF8& oldPassword, const RawUTF8& newPassword) {
  // For a new user this parameter is the password itself, so a blank one means no upload there
  // too.
  if (TrimmedPassword(oldPassword).empty()) return std::nullopt;
  TFileUpload uploads;
  // The record is copied out, because uploads ends with this call.
  TUPloadFileRecord r = uploads[AddUploadFile(uploads, ldUser)];
  r.Lic = customer;
  // Row id 4294967301 (2^32 + 5) travels as 5.
  r.Company = newUser ? -1 : static_cast<int32_t>(static_cast<uint32_t>(userId & 0xFFFFFFFF));
  r.Command = newUser ? ucAdd : ucRename;
  r.NewFileName = json::array({UserPasswordHash(newPassword)}).dump();
  if (!newUser) r.FileName = json::array({UserPasswordMD5(oldPassword), UserPasswordHash(oldPassword)}).dump();
  r.Pending = false;
  return r;
}

}  // namespace ulvek
