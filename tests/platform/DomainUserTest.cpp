// The operating-system user as a domain user.

#include "platform/DomainUser.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ulvek {
namespace {

// A table checks the upper-casing of the domain part, then ReadCurrentDomainUser is run for the
// account of the test process itself. The expected values come from the system or from the
// record's own fields, so the tests hold on any machine.
TEST(DomainUser, UpperCaseDomainPart) {
  struct Case {
    const char* In;
    const char* Out;
  };
  // Only the text before the first backslash changes: a\b\c gives A\b\c. Without a backslash
  // nothing does, not even in jan@corp.
  const Case cases[] = {
      {"corp\\jan", "CORP\\jan"},
      {"Corp.Example\\Jan.Novak", "CORP.EXAMPLE\\Jan.Novak"},
      {"jan", "jan"},
      {"", ""},
      {"\\jan", "\\jan"},
      {"corp\\", "CORP\\"},
      {"a\\b\\c", "A\\b\\c"},
      {"čr\\žluť", "ČR\\žluť"},
      {"jan@corp", "jan@corp"},
  };
  for (const auto& c : cases) EXPECT_EQ(UpperCaseDomainPart(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// Restores an environment variable at the end of a test.
class EnvGuard {
 public:
  // Only the pointer to the name is kept, so it must outlive the guard; a literal does. The value
  // is copied, as setenv may replace it.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~EnvGuard() {
    // A variable that was not set is removed again, not left empty.
    if (had_) setenv(name_, value_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

TEST(DomainUser, WithoutATicketTheLoginNameIsTheUser) {
  // Must stand before setenv, since it saves the value when it is made. It restores it even if an
  // assertion ends the test early.
  EnvGuard guard("KRB5CCNAME");
  // a ticket cache that does not exist: no Kerberos principal
  setenv("KRB5CCNAME", "FILE:/nonexistent/ulvek-test-ccache", 1);
  TDomainUser user;
  // A leftover error, to show that a successful read resets it to 0.
  user.Error = 5;
  ASSERT_TRUE(ReadCurrentDomainUser(user));
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(user.User, QString::fromLocal8Bit(pw->pw_name));
  EXPECT_FALSE(user.Domain.isEmpty());
  EXPECT_EQ(user.Domain, user.Domain.toUpper());
  EXPECT_FALSE(user.Domain.contains('.'));
  EXPECT_EQ(user.UserLoginName, user.Domain + "\\" + user.User);
  EXPECT_TRUE(user.PCLoggedInDomain);
  EXPECT_EQ(user.Error, 0);
  EXPECT_TRUE(user.Emessage.isEmpty());
}

// Runs with the environment as it is, with or without a ticket, so only the form of the name is
// checked.
TEST(DomainUser, LoginNameHasTheDomainInFront) {
  TDomainUser user;
  ASSERT_TRUE(ReadCurrentDomainUser(user));
  EXPECT_FALSE(user.User.isEmpty());
  EXPECT_EQ(user.UserLoginName, user.Domain + "\\" + user.User);
  EXPECT_EQ(UpperCaseDomainPart(user.UserLoginName), user.UserLoginName);
}

}  // namespace
}  // namespace ulvek
