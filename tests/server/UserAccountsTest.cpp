// The user editor's rules without its window: the password hash the central
// server computes, the user types, the checks in their order, the stored
// record and the file operation of a password change.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "data/codec/Digests.h"
#include "data/codec/Secrets.h"
#include "server/Login.h"
#include "server/UserAccounts.h"

namespace ulvek {
namespace {

using json = nlohmann::ordered_json;

// Pins the hash to a fixed value, because it has to equal the one the server computes. A change to
// the salt, the rounds or the trimming would lock out users whose passwords are already stored.
TEST(UserAccounts, TheHashIsTheCentralServersWithTheFixedSalt) {
  // Puts the default secrets back first, since the salt is read from shared state that other tests
  // may have changed.
  ResetSecrets();
  // computed apart from the program: PBKDF2-HMAC-SHA256, 20,000 rounds, 32 bytes
  const std::string golden = "e2dc9113576de897d4f4d7a9a265d966f32eef0569fe6b14963e5c0b0d3ee7f5";
  EXPECT_EQ(DefaultSecrets().PasswordHashSalt, "{5C1D9E7A-2F4B-4D83-9A6E-0B7C3F5E2D18}");
  EXPECT_EQ(UserPasswordHash("Heslo-123"), golden);
  EXPECT_EQ(UserPasswordHash("  Heslo-123  "), golden);
  // Tabs and line ends are trimmed as well as spaces, which matters for a pasted password.
  EXPECT_EQ(UserPasswordHash("\tHeslo-123\r\n"), golden);
  EXPECT_NE(UserPasswordHash("Heslo-1234"), golden);
  // the MD5 beside it is of the trimmed text too
  EXPECT_EQ(UserPasswordMD5(" heslo "), "95F1D787A3C6F2A4421917B045B43512");
  // The MD5 is written in upper-case hex and the other hash in lower case. Both are compared as
  // texts, so the case is part of the result.
  EXPECT_EQ(UserPasswordMD5("heslo"), "95F1D787A3C6F2A4421917B045B43512");
}

// Login and user editor must trim alike. If only one did, a password saved with a stray space
// could never be matched again.
TEST(UserAccounts, EveryLoginTrimsThePassword) {
  ResetSecrets();
  const json plain = LoginClaims("10001", "spravce", "Heslo-123");
  const json padded = LoginClaims("10001", "spravce", "  Heslo-123 ");
  EXPECT_EQ(padded["password"], "e2dc9113576de897d4f4d7a9a265d966f32eef0569fe6b14963e5c0b0d3ee7f5");
  EXPECT_EQ(padded["md5"], plain["md5"]);
  // Only the ends are trimmed; a space inside belongs to the password.
  EXPECT_EQ(TrimmedPassword("  a b  "), "a b");
  EXPECT_EQ(TrimmedPassword("   "), "");
  // Letters outside ASCII take several bytes in UTF-8, and none of those bytes may be taken for
  // white space. Only the final space goes.
  EXPECT_EQ(TrimmedPassword("Žluťoučký kůň "), "Žluťoučký kůň");
}

// Bit 7 makes an administrator and bit 6 a user administrator; without either, the account is a
// plain user. The two administrator types are stored as their single bit, so the lower rights
// disappear: 0x0041 is saved as 0x0040.
TEST(UserAccounts, RightsGiveTheTypeAndTheTypeTheStoredRights) {
  struct Case {
    uint16_t Stored;
    TUserType Type;
    uint16_t Saved;  // the rights stored back with the boxes of the stored bits ticked
  };
  const Case cases[] = {
      {0, utUser, 0},
      {1, utUser, 1},
      {5, utUser, 5},
      {0x0040, utUserAdmin, 0x0040},
      {0x0041, utUserAdmin, 0x0040},
      {0x0080, utAdmin, 0x0080},
      {0x00FF, utAdmin, 0x0080},  // bit 7 wins over bit 6
      {0x0700, utUser, 0x0700},   // operations, web download, web edit
      {0xF800, utUser, 0},        // bits without a box are not stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    // The type is derived first and then turned back into rights, as happens when a record is
    // opened and saved unchanged.
    const TUserType type = UserTypeOfRights(TUserRights(c.Stored));
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(RightsOfUserType(type, TUserRights(c.Stored)).Bits, c.Saved);
  }
  // a type changed in the editor: the ticked boxes count for the user type only
  EXPECT_EQ(RightsOfUserType(utUserAdmin, TUserRights{urLogin, uRedit}).Bits, 64);
  // For an administrator the ticked login right is ignored, and only bit 7, 128, is stored.
  EXPECT_EQ(RightsOfUserType(utAdmin, TUserRights{urLogin}).Bits, 128);
}

// The arguments of NeedPassword are the type, whether login is ticked, and whether it is a
// directory account. Both administrator types need a password even without the tick, while a
// directory account needs none, whatever its type.
TEST(UserAccounts, PasswordNeedAndTheLastAdministrator) {
  EXPECT_TRUE(NeedPassword(utUser, true, false));
  EXPECT_FALSE(NeedPassword(utUser, false, false));
  EXPECT_TRUE(NeedPassword(utUserAdmin, false, false));
  EXPECT_TRUE(NeedPassword(utAdmin, false, false));
  EXPECT_FALSE(NeedPassword(utAdmin, true, true));

  struct Case {
    bool NewUser;
    uint16_t Stored;
    int Administrators;
    bool Allowed;
  };
  // Editing is refused only when three things coincide: the user already exists, bit 7 is among
  // the stored rights, and no second administrator is left. 0xFF counts as an administrator
  // because bit 7 is set in it.
  const Case cases[] = {
      {true, 0x80, 1, true},    // a new user is always allowed
      {false, 0x80, 1, false},  // the only administrator
      {false, 0xFF, 1, false},
      {false, 0x80, 2, true},   // a second one exists
      {false, 0x40, 1, true},   // not an administrator
      {false, 0x01, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.NewUser << " " << c.Stored << " " << c.Administrators);
    EXPECT_EQ(IsAllowedEditAdmin(c.NewUser, TUserRights(c.Stored), c.Administrators), c.Allowed);
  }
}

// Starts from one valid input and changes it separately for each case, so the reported field and
// error can be traced to that change. Where several things are wrong at once, the first check in
// order decides.
TEST(UserAccounts, TheChecksRunInTheirOrder) {
  using enum TUserField;
  // a valid new user who may log in
  TUserEditInput valid;
  valid.NewUser = true;
  valid.User = "novak";
  valid.Password = "Heslo-123";
  // The repetition has spaces around it and still counts as equal, since both passwords are
  // compared after trimming.
  valid.NewPassword = " Heslo-123 ";
  valid.Mail = "Novak@Example.cz";
  valid.LoginTicked = true;
  valid.CompanyText = "Firma";
  valid.CompanyValue = "[2000001]";
  // Every case below starts from this input, so the test stops here if it isn't accepted.
  ASSERT_TRUE(CheckUserInput(valid).Ok());

  struct Case {
    const char* Name;
    std::function<void(TUserEditInput&)> Change;
    TError Error;
    TUserField Field;
  };
  const Case cases[] = {
      {"empty name", [](auto& i) { i.User = "  "; }, Err_Empty, ufUser},
      {"empty name before everything else",
       [](auto& i) {
         // Name, password and e-mail are all wrong here, yet only the name is reported.
         i.User = "";
         i.Password = "";
         i.Mail = "bad";
       },
       Err_Empty, ufUser},
      {"restricted editor without companies",
       [](auto& i) {
         i.Restricted = true;
         i.CompanyText = "";
       },
       Err_Empty, ufCompany},
      {"name of another user", [](auto& i) { i.NameOwner = 2000002; }, Err_Unique_Value, ufUser},
      {"no password", [](auto& i) { i.Password = ""; }, Err_Empty, ufPassword},
      {"no repetition", [](auto& i) { i.NewPassword = ""; }, Err_Empty, ufNewPassword},
      {"passwords differ", [](auto& i) { i.NewPassword = "Heslo-124"; }, Err_Value_same, ufNewPassword},
      {"no e-mail", [](auto& i) { i.Mail = " "; }, Err_Empty, ufMail},
      {"invalid e-mail", [](auto& i) { i.Mail = "novak@"; }, Err_invalid_value, ufMail},
      {"user administrator without companies",
       [](auto& i) {
         i.Type = utUserAdmin;
         // An empty list counts as no company, although its text "[]" is not empty.
         i.CompanyValue = "[]";
       },
       Err_Empty, ufCompany},
      {"last administrator demoted",
       [](auto& i) {
         // For an existing user two empty passwords mean that the password stays as it is. They
         // are cleared here so that the password checks have nothing to report.
         i.NewUser = false;
         i.RowId = 2000001;
         i.Password = i.NewPassword = "";
         // This flag blocks a change of type, not every edit: the same input with the type left at
         // utAdmin passes in the second table.
         i.AllowedEditAdmin = false;
         i.Type = utUserAdmin;
       },
       Err_UnableDeleteAdmin, ufUser},
      {"existing user: new password without the old one",
       [](auto& i) {
         // An existing user must fill in both password fields or neither; this case and the next
         // each leave one of them empty.
         i.NewUser = false;
         i.RowId = 2000002;
         i.Password = "";
       },
       Err_Empty, ufPassword},
      {"existing user: old password without a new one",
       [](auto& i) {
         i.NewUser = false;
         i.RowId = 2000002;
         i.NewPassword = "";
       },
       Err_Empty, ufNewPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case works on its own copy, so a change can't leak into the next one.
    TUserEditInput in = valid;
    c.Change(in);
    const TUserCheck r = CheckUserInput(in);
    EXPECT_EQ(r.Field, c.Field);
    EXPECT_EQ(r.Error, c.Error);
    // For an invalid value the hint has to quote the address, so the user sees which text was
    // refused.
    if (c.Error == Err_invalid_value) {
      EXPECT_TRUE(r.Hint.contains("novak@"));
    }
  }

  struct Pass {
    const char* Name;
    std::function<void(TUserEditInput&)> Change;
  };
  // Inputs that look incomplete but are allowed. A name that is already taken is accepted when its
  // owner is the row being edited, which is the case when RowId and NameOwner are equal.
  const Pass passes[] = {
      {"own name", [](auto& i) { i.NewUser = false; i.RowId = i.NameOwner = 2000002; i.Password = i.NewPassword = ""; }},
      {"no login right needs no password or e-mail",
       [](auto& i) {
         // Without the login right a plain user can't sign in, so password and e-mail may both be
         // empty.
         i.LoginTicked = false;
         i.Password = i.NewPassword = i.Mail = "";
       }},
      {"a directory account needs neither",
       [](auto& i) {
         i.DirectoryAccount = true;
         i.Password = i.NewPassword = i.Mail = "";
       }},
      {"existing user keeps the password", [](auto& i) { i.NewUser = false; i.RowId = 5; i.Password = i.NewPassword = ""; }},
      {"the last administrator stays one",
       [](auto& i) {
         i.NewUser = false;
         i.RowId = 2000001;
         i.AllowedEditAdmin = false;
         i.Type = utAdmin;
       }},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.Name);
    TUserEditInput in = valid;
    p.Change(in);
    // The number of the field is printed on failure, because the result alone wouldn't say which
    // check objected.
    EXPECT_TRUE(CheckUserInput(in).Ok()) << static_cast<int>(CheckUserInput(in).Field);
  }
}

// The new record is built on top of the stored one: edited fields are replaced in place, and a
// field the editor doesn't know, such as "note", is carried over. The comparison is of the whole
// text, so the order of the members is checked too.
TEST(UserAccounts, TheRecordKeepsUntouchedFieldsAndStoresTheTypesRights) {
  const json stored = json::parse(R"({"username":"old","mail":"x@y.cz","userlevel":5,"firmy":[1],"note":"kept"})");
  TUserRecordInput in;
  in.User = " novak ";
  in.Mail = " Novak@Example.CZ ";
  in.CompanyValue = "[2000001,2000002]";
  in.Type = utUser;
  // The administrator right is ticked, but the type is a plain user, so it doesn't reach the
  // record and the level is 5.
  in.Ticked = TUserRights{urLogin, urReport, urAdmin};
  // Starts at a value the function never gives here, so the 0 below shows that it was really
  // written for an ordinary account.
  int64_t directoryId = -1;
  json doc = BuildUserRecord(stored, in, directoryId);
  EXPECT_EQ(doc.dump(),
            R"({"username":"novak","mail":"novak@example.cz","userlevel":5,"firmy":[2000001,2000002],"note":"kept"})");
  EXPECT_EQ(directoryId, 0);

  // An administrator isn't tied to companies, so the list is emptied even though the input still
  // names two.
  in.Type = utAdmin;
  doc = BuildUserRecord(stored, in, directoryId);
  EXPECT_EQ(doc["userlevel"], 128);
  EXPECT_EQ(doc["firmy"], json::array());
  in.Type = utUserAdmin;
  // An empty text must be stored as an empty array, so readers of the record find a list in any
  // case.
  in.CompanyValue = "";
  doc = BuildUserRecord(stored, in, directoryId);
  EXPECT_EQ(doc["userlevel"], 64);
  EXPECT_EQ(doc["firmy"], json::array());

  // a new directory account: the domain in upper case, a new id after the last row
  TUserRecordInput dir;
  dir.User = "alpha\\user7";
  dir.DirectoryAccount = true;
  // The new id is the last row id plus one: 3887060 gives 3887061. It is written to both "ldapid"
  // and "ldap" and returned through the last parameter.
  dir.LastUserRowId = 3887060;
  doc = BuildUserRecord(json::object(), dir, directoryId);
  // Only the part before the backslash is put in upper case; the account name keeps its spelling.
  EXPECT_EQ(doc["username"], "ALPHA\\user7");
  EXPECT_EQ(doc["ldapid"], 3887061);
  EXPECT_EQ(doc["ldap"], 3887061);
  EXPECT_EQ(directoryId, 3887061);
  // a stored directory account keeps its id
  doc = BuildUserRecord(json::parse(R"({"ldapid":12})"), dir, directoryId);
  EXPECT_EQ(doc["ldapid"], 12);
  // The second member is written only when an id is newly given, so its absence shows that the
  // stored 12 was reused.
  EXPECT_FALSE(doc.contains("ldap"));
  EXPECT_EQ(directoryId, 12);
  // "firmy" stored as a text is read too
  EXPECT_EQ(CompanyListText(json("[3,4]")), "[3,4]");
  // A missing list reads as "[]", so callers always get the text of a list.
  EXPECT_EQ(CompanyListText(json()), "[]");
}

TEST(UserAccounts, APasswordChangeTravelsAsHashes) {
  ResetSecrets();
  // A password of nothing but spaces is empty after trimming, and then there is no operation to
  // send. The result must be tested before it is dereferenced.
  EXPECT_FALSE(PasswordChangeUpload("10001", 2000002, false, "  ", "new").has_value());

  TFileUpload list;
  list.push_back(*PasswordChangeUpload("10001", 2000002, false, " Heslo-123 ", "Nove-456"));
  json op = json::parse(UploadsToJSON(list))[0];
  EXPECT_EQ(op["typ"], "user");
  // The command is "r" for an existing user and "a" for a new one, chosen by the third argument.
  EXPECT_EQ(op["cmd"], "r");
  EXPECT_EQ(op["lic"], "10001");
  EXPECT_EQ(op["comp"], 2000002);
  EXPECT_EQ(op["nf"], json::array({UserPasswordHash("Nove-456")}));
  // The old password is sent in two forms, the MD5 first and the newer hash second. The array is
  // compared in order, so the positions are fixed.
  EXPECT_EQ(op["uf"], json::array({UserPasswordMD5("Heslo-123"),
                                   "e2dc9113576de897d4f4d7a9a265d966f32eef0569fe6b14963e5c0b0d3ee7f5"}));
  // no password text anywhere
  EXPECT_EQ(op.dump().find("Heslo"), std::string::npos);
  EXPECT_EQ(op.dump().find("Nove"), std::string::npos);

  list.clear();
  // A new user has no row yet and so travels with id -1. There is no old password either, and "uf"
  // is then an empty text instead of an array.
  list.push_back(*PasswordChangeUpload("10001", -1, true, "Heslo-123", "Heslo-123"));
  op = json::parse(UploadsToJSON(list))[0];
  EXPECT_EQ(op["cmd"], "a");
  EXPECT_EQ(op["comp"], -1);
  EXPECT_EQ(op["uf"], "");
  EXPECT_EQ(op["nf"], json::array({"e2dc9113576de897d4f4d7a9a265d966f32eef0569fe6b14963e5c0b0d3ee7f5"}));
  // the low 32 bits of a large row id
  list.clear();
  // The id is cut to 32 bits on its way into the operation: 2^32 + 7 arrives as 7.
  list.push_back(*PasswordChangeUpload("10001", (int64_t(1) << 32) + 7, false, "a", "b"));
  EXPECT_EQ(json::parse(UploadsToJSON(list))[0]["comp"], 7);
}

}  // namespace
}  // namespace ulvek
