// The directory's text routines with the examples of the Windows names, and
// the search over OpenLDAP against a private slapd: pages, attribute texts,
// the filter, the properties' rules, StartTLS and plain LDAP on loopback, and
// the failures (refused bind, a directory that is down, a foreign server).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/DirectorySearch.h"
#include "platform/DomainUser.h"
#include "tests/support/PrivateSlapd.h"
#include "tests/support/TestSupport.h"

namespace ulvek {
namespace {

// Text routines are checked first with tables of input and expected text, with no server needed.
// The search tests then start a private slapd for each test, set up a TADSISearch through its
// setters, call Search() and pull rows with GetFirstRow and GetNextRow until an empty one comes.
// Bad settings, refused binds and a stopped server surface as EADSISearchException, while the text
// helpers answer with an empty text, false or nullopt. The server tests run twice, with StartTLS
// and over plain loopback.
TEST(DirectoryTexts, DomainOfADistinguishedName) {
  struct Case {
    const char* Name;
    const char* Fallback;
    bool Full;
    const char* Domain;
  };
  // The short form takes only the first dc part, so DC=alpha,DC=beta gives ALPHA; the full form
  // joins them all with dots as ALPHA.BETA. Keys match in either letter case, the result is upper
  // case, and a name without a dc part gives an empty text.
  const Case cases[] = {
      {"CN=User1,OU=Lab,DC=alpha,DC=beta", "", false, "ALPHA"},
      {"CN=User1,OU=Lab,DC=alpha,DC=beta", "", true, "ALPHA.BETA"},
      {"CN=User1,OU=Lab,DC=alpha,DC=beta", "OTHER", false, "OTHER"},  // the fallback wins when short
      {"CN=User1,OU=Lab,DC=alpha,DC=beta", "OTHER", true, "ALPHA.BETA"},
      {"uid=user01,ou=Lab,ou=Top,dc=alpha,dc=beta", "", true, "ALPHA.BETA"},
      {"cn=dc=tricky,dc=alpha", "", true, "ALPHA"},  // a part holding "cn=" is skipped
      {"CN=User1,OU=Lab", "", true, ""},
      {"", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DomainOfDN(c.Name, c.Fallback, c.Full), QString(c.Domain));
  }
}

TEST(DirectoryTexts, PathOfAnAccount) {
  struct Case {
    const char* Name;
    const char* Path;
  };
  // The account's own first part is dropped, and of several units only the last, topmost one
  // stays: OU=Lab,OU=Top becomes OU=Top, so the search also reaches users of neighbouring units.
  // Containers after the account are kept in front of it. Blanks around parts are trimmed, but the
  // keys keep their letter case.
  const Case cases[] = {
      {"CN=User1,OU=Lab,OU=Top,DC=alpha,DC=beta", "LDAP://OU=Top,DC=alpha,DC=beta"},
      {"CN=User1,CN=Users,DC=alpha,DC=beta", "LDAP://CN=Users,DC=alpha,DC=beta"},
      {"CN=User1,CN=Sub,OU=Lab,OU=Top,DC=alpha,DC=beta", "LDAP://CN=Sub,OU=Top,DC=alpha,DC=beta"},
      {"CN=User1,DC=alpha,DC=beta", "LDAP://DC=alpha,DC=beta"},  // neither units nor containers
      {"uid=me, ou=Lab , ou=Top,dc=alpha,dc=beta", "LDAP://ou=Top,dc=alpha,dc=beta"},
      {"CN=User1", ""},  // only the account itself
      {"CN=User1,OU=Lab", ""},  // no domain to search in
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDomainUser u;
    u.LDAP = c.Name;
    EXPECT_EQ(LdapPathOfUser(u), QString(c.Path));
  }
}

TEST(DirectoryTexts, PartsNamesAndRecords) {
  EXPECT_EQ(TextPart("ALPHA\\novak", '\\', 0), "ALPHA");
  EXPECT_EQ(TextPart("ALPHA\\novak", '\\', 1), "novak");
  // An index past the last part gives an empty text, not an error.
  EXPECT_EQ(TextPart("ALPHA\\novak", '\\', 2), "");
  EXPECT_EQ(TextPart("novak", '\\', 1), "");
  // Empty parts count: "a,,c" has an empty part 1, so c is part 2.
  EXPECT_EQ(TextPart("a,,c", ',', 2), "c");
  EXPECT_EQ(UpperCaseDomainPart("alpha\\Novak"), "ALPHA\\Novak");
  EXPECT_EQ(UpperCaseDomainPart("\\novak"), "\\novak");

  TDomainUser u;
  u.ID = 3;
  u.User = "novak";
  u.Domain = "ALPHA";
  u.UserLoginName = "ALPHA\\novak";
  u.Description = "Laboratoř \"A\"";
  u.FQDN = "ALPHA.BETA";
  u.LDAP = "uid=novak,ou=Lab,dc=alpha,dc=beta";
  u.PCLoggedInDomain = true;
  // Compared as text, so the order of the keys and the absence of blanks matter too. Error and
  // Emessage were not set above and show their defaults, 0 and empty.
  EXPECT_EQ(DomainUserToJSON(u),
            R"({"ID":3,"User":"novak","Domain":"ALPHA","UserLoginName":"ALPHA\\novak","Description":"Laboratoř \"A\"",)"
            R"("FQDN":"ALPHA.BETA","LDAP":"uid=novak,ou=Lab,dc=alpha,dc=beta","Error":0,"Emessage":"",)"
            R"("PCLoggedInDomain":true})");
}

TEST(DirectoryTexts, FiltersPathsAndTheTransportRule) {
  // The class is a term of its own, with * when it is empty. The & group appears only when there
  // is a second filter to join to it.
  EXPECT_EQ(SearchFilterText("", ""), "(objectClass=*)");
  EXPECT_EQ(SearchFilterText("", "objectClass=user"), "(&(objectClass=*)(objectClass=user))");
  EXPECT_EQ(SearchFilterText("person", "uid=a"), "(&(objectClass=person)(uid=a))");
  // Each special character becomes a backslash and its two hex digits, the star \2a for example.
  // Left as it is, a star in a value would act as a wildcard.
  EXPECT_EQ(EscapeFilterValue("a*(b)\\c"), "a\\2a\\28b\\29\\5cc");

  struct Rule {
    const char* Url;
    bool StartTLS;
    bool Allowed;
  };
  // Plain ldap without StartTLS passes only for a loopback host. The host is compared whole, so
  // 127.0.0.1.example.com does not pass for 127.0.0.1. StartTLS does not help a scheme other than
  // LDAP or an empty address.
  const Rule rules[] = {
      {"ldaps://directory.example:636", false, true},
      {"ldap://directory.example", true, true},
      {"ldap://directory.example", false, false},  // plain to another machine
      {"ldap://10.0.0.5:389", false, false},
      {"ldap://127.0.0.1:3890", false, true},
      {"ldap://localhost", false, true},
      {"ldap://[::1]:389", false, true},
      {"ldap://127.0.0.1.example.com", false, false},
      {"http://127.0.0.1", true, false},
      {"", true, false},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.Url);
    std::string why;
    EXPECT_EQ(DirectoryTransportAllowed(r.Url, r.StartTLS, &why), r.Allowed);
    // A reason is given exactly when the transport is refused; why is new for each rule, so no
    // earlier text can stay in it.
    EXPECT_EQ(why.empty(), r.Allowed);
  }

  // A path may name a host only if it is the connection's own, compared here without the port. A
  // path with no base after the prefix gives nullopt, as a foreign host does.
  TDirectoryConnection c;
  c.Url = "ldaps://dir.example:636";
  EXPECT_EQ(BaseOfSearchPath("LDAP://OU=Top,DC=alpha,DC=beta", c), "OU=Top,DC=alpha,DC=beta");
  EXPECT_EQ(BaseOfSearchPath("ou=Top,dc=alpha", c), "ou=Top,dc=alpha");
  EXPECT_EQ(BaseOfSearchPath("LDAP://dir.example/OU=Top,DC=alpha", c), "OU=Top,DC=alpha");
  EXPECT_EQ(BaseOfSearchPath("LDAP://evil.example/OU=Top,DC=alpha", c), std::nullopt);
  EXPECT_EQ(BaseOfSearchPath("LDAP://", c), std::nullopt);
}

TEST(DirectorySearchProperties, DefaultsAndIgnoredValues) {
  // An empty connection is enough here, as the properties can be set and read before anything is
  // searched.
  TADSISearch s({});
  EXPECT_EQ(s.ObjectClass(), "*");
  EXPECT_EQ(s.PageSize(), 100);
  EXPECT_EQ(s.MaxRows(), 0);
  EXPECT_EQ(s.SearchScope, scSubtree);
  s.SetObjectClass("");
  EXPECT_EQ(s.ObjectClass(), "*");
  s.SetMaxRows(5);
  // A negative limit is ignored and the 5 stays; it is not turned into 0, the default with which
  // the searches below return all their rows.
  s.SetMaxRows(-1);
  EXPECT_EQ(s.MaxRows(), 5);
  s.SetPageSize(7);
  s.SetPageSize(-3);
  EXPECT_EQ(s.PageSize(), 7);
  // Caught by hand instead of with EXPECT_THROW, because the text is checked as well.
  try {
    s.GetFirstRow();
    ADD_FAILURE() << "a row before the search";
  } catch (const EADSISearchException& e) {
    EXPECT_STREQ(e.what(), "Search has not been executed yet");
  }
}

// --- against the private directory ---

class DirectorySearchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The parameter is true for StartTLS. Each test has a server of its own, so one may stop it
    // without harm to the others. If the start fails, the fatal assertion keeps the test body from
    // running.
    slapd = std::make_unique<test::TPrivateSlapd>(test::FixtureDir() + "/ldap", GetParam());
    ASSERT_TRUE(slapd->Start()) << slapd->Error();
  }
  // Call it after Search(); before that GetFirstRow throws. It starts from the first row each time
  // and copies the rows.
  std::vector<QStringList> All(TADSISearch& s) {
    std::vector<QStringList> rows;
    for (auto r = s.GetFirstRow(); r; r = s.GetNextRow()) rows.push_back(*r);
    return rows;
  }
  std::unique_ptr<test::TPrivateSlapd> slapd;
};

TEST_P(DirectorySearchTest, ListsEveryPageWithTheAttributeTexts) {
  TADSISearch s(slapd->Connection());
  s.SetBasePath("LDAP://dc=alpha,dc=beta");
  s.SetObjectClass("");
  s.SetFilter("objectClass=inetOrgPerson");
  s.SetAttributes("uid,description,mail");
  // Four full pages make 28 rows and the fifth holds the last 3, so a lost page or a dropped
  // partial one would change the count.
  s.SetPageSize(7);  // 31 accounts in five pages
  s.Search();
  const auto rows = All(s);
  ASSERT_EQ(rows.size(), 31u);
  const QStringList* second = nullptr;
  for (const QStringList& r : rows)
    if (r.contains("uid=user02")) second = &r;
  // Stops here if the account is missing, before the pointer is used. It points into rows, which
  // must stay unchanged until the end.
  ASSERT_TRUE(second);
  // two values: numbered; one value: plain; the entry's name last
  EXPECT_TRUE(second->contains("mail[0]=user02@alpha.example")) << second->join('|').toStdString();
  EXPECT_TRUE(second->contains("mail[1]=user02.alt@alpha.example"));
  EXPECT_TRUE(second->contains(QStringLiteral("description=Laboratoř, Svoboda")));
  EXPECT_TRUE(second->contains("distinguishedName=uid=user02,ou=Lab,ou=Top,dc=alpha,dc=beta"));
  // the same rows again from the first
  EXPECT_EQ(s.GetFirstRow(), rows.front());
}

TEST_P(DirectorySearchTest, AnEmptyObjectClassSearchesEveryClassAndMaxRowsLimits) {
  TADSISearch s(slapd->Connection());
  s.SetBasePath("LDAP://ou=Top,dc=alpha,dc=beta");
  s.SetObjectClass("");
  s.Search();
  // units, containers, users and the group under Top
  const auto all = All(s);
  // 32 entries in all. A subtree search includes its base, ou=Top, as well.
  EXPECT_EQ(all.size(), 1u + 1u + 1u + 25u + 2u + 1u + 1u);
  bool group = false;
  for (const QStringList& r : all) group = group || r.contains("cn=labgroup");
  EXPECT_TRUE(group);

  s.SetMaxRows(4);
  s.SetMaxRows(-2);  // kept at 4
  // With pages of 3 the limit of 4 falls inside the second page, so rows must be counted across
  // pages: 3 and then 1.
  s.SetPageSize(3);
  s.Search();
  EXPECT_EQ(All(s).size(), 4u);

  s.SetMaxRows(0);
  // One level leaves out the base itself and everything deeper than its direct children, so ou=Lab
  // is the only unit found.
  s.SearchScope = scOneLevel;
  s.SetObjectClass("organizationalUnit");
  s.Search();
  const auto units = All(s);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_TRUE(units[0].contains("ou=Lab"));
  // object classes: several values
  EXPECT_TRUE(units[0].contains("objectClass=organizationalUnit") || units[0].contains("objectClass[0]=organizationalUnit"))
      << units[0].join('|').toStdString();
}

TEST_P(DirectorySearchTest, FailuresCarryTheirTexts) {
  // A changed copy; the later cases take the good connection from slapd again.
  TDirectoryConnection wrong = slapd->Connection();
  wrong.BindPassword = "not-the-password";
  TADSISearch refused(wrong);
  refused.SetBasePath("LDAP://dc=alpha,dc=beta");
  try {
    refused.Search();
    ADD_FAILURE() << "a refused bind searched";
  } catch (const EADSISearchException& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Could not bind to object LDAP://dc=alpha,dc=beta (31)")) << e.what();
  }
  // After a failed search there are still no rows to read.
  EXPECT_THROW(refused.GetFirstRow(), EADSISearchException);

  TDirectoryConnection anonymous = slapd->Connection();
  // In LDAP a bind without name and password is anonymous. The search must fail then and not
  // quietly run without an account.
  anonymous.BindName.clear();
  anonymous.BindPassword.clear();
  TADSISearch none(anonymous);
  none.SetBasePath("dc=alpha,dc=beta");
  EXPECT_THROW(none.Search(), EADSISearchException);

  TADSISearch foreign(slapd->Connection());
  foreign.SetBasePath("LDAP://elsewhere.example/dc=alpha,dc=beta");
  EXPECT_THROW(foreign.Search(), EADSISearchException);

  TADSISearch badFilter(slapd->Connection());
  badFilter.SetBasePath("dc=alpha,dc=beta");
  // The brackets do not balance. The text differs from that of a refused bind, so the two failures
  // can be told apart; only its start is compared, as the result code follows.
  badFilter.SetFilter("uid=(((");
  try {
    badFilter.Search();
    ADD_FAILURE() << "a malformed filter searched";
  } catch (const EADSISearchException& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Search in ADSI failed (result code ")) << e.what();
  }

  // the password proof of a directory login
  std::string why;
  // DirectoryBind takes the account's full name and password, and reports failure by false and a
  // reason instead of an exception.
  EXPECT_TRUE(DirectoryBind(slapd->Connection(), "uid=" + slapd->SessionUser() + ",ou=Lab,ou=Top,dc=alpha,dc=beta",
                            test::TPrivateSlapd::kSessionPassword, &why))
      << why;
  EXPECT_FALSE(DirectoryBind(slapd->Connection(), "uid=user01,ou=Lab,ou=Top,dc=alpha,dc=beta", "guess", &why));

  // a directory that is down
  const TDirectoryConnection down = slapd->Connection();
  // Kept last, because all cases above need the running server.
  slapd->Stop();
  TADSISearch gone(down);
  gone.SetBasePath("dc=alpha,dc=beta");
  EXPECT_THROW(gone.Search(), EADSISearchException);
}

// The names end up in the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Transports, DirectorySearchTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "StartTLS" : "PlainLoopback"; });

TEST(DirectorySearchTls, AnUntrustedCertificateIsRefused) {
  // Started here and not by the fixture, as a certificate matters only with StartTLS.
  test::TPrivateSlapd slapd(test::FixtureDir() + "/ldap", true);
  ASSERT_TRUE(slapd.Start()) << slapd.Error();
  TDirectoryConnection c = slapd.Connection();
  c.CACertFile.clear();  // the system's authorities do not know the test's certificate
  TADSISearch s(c);
  s.SetBasePath("dc=alpha,dc=beta");
  EXPECT_THROW(s.Search(), EADSISearchException);
}

}  // namespace
}  // namespace ulvek
