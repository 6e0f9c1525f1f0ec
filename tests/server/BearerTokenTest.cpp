// The customer's identifier in the tokens the program sends: a number for a
// customer number, a text for anything else. The token text is pinned, so
// that a change of the claims, their order or their types shows; and the
// stand-in server sees on the wire what the program meant to send.

#include <gtest/gtest.h>

#include "data/codec/Secrets.h"
#include "data/codec/ServerToken.h"
#include "data/text/Base64Url.h"
#include "server/Login.h"
#include "server/StaticThreads.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

TEST(BearerTokenTest, CustomerNumbersTravelAsNumbers) {
  struct Case {
    const char* Id;
    json Claim;
  };
  const Case cases[] = {
      {"10001", 10001},
      {"0", 0},
      {"9223372036854775807", int64_t(9223372036854775807)},
      {"9223372036854775808", "9223372036854775808"},  // beyond 64 bits: a text
      {"007", "007"},                                  // the number would name customer 7
      {"CUST1", "CUST1"},
      {"10001 ", "10001 "},
      {"-5", "-5"},
      {"1e3", "1e3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    EXPECT_EQ(CustomerClaim(c.Id), c.Claim);
    EXPECT_EQ(CustomerClaims(c.Id).dump(), (json{{"lic", c.Claim}}).dump());
  }
}

TEST(BearerTokenTest, TokenTextIsPinned) {
  auto signer = NewBearerSigner(DefaultSecrets().TransportSigningSecret);
  const int64_t now = 1796632200;  // 2026-12-07 08:30:00 UTC
  signer->UnixNow = [now] { return now; };
  signer->IdGenerator().UnixNow = [now] { return now; };
  struct Case {
    const char* Customer;
    const char* Payload;
    const char* Token;
  };
  const Case cases[] = {
      {"10001",
       R"({"lic":10001,"iss":"Ulvek","sub":"requestupdate","aud":" ","exp":1796639400,)"
       R"("jti":"858184A56769255DDC92FD98"})",
       "eyJsaWMiOjEwMDAxLCJpc3MiOiJVbHZlayIsInN1YiI6InJlcXVlc3R1cGRhdGUiLCJhdWQiOiIgIiwiZXhwIjoxNzk2NjM5"
       "NDAwLCJqdGkiOiI4NTgxODRBNTY3NjkyNTVEREM5MkZEOTgifQ"
       ".RlqMLjEfpl2BDPyOEC5LzOYSXRtqU_du50h_Lx8woLQBSUtWX1991KrzuwZm3LbCqk17OUR5fBe0mvDiQPbz_Q"},
      // the second token of the same second: the id's counter moved on
      {"CUST1",
       R"({"lic":"CUST1","iss":"Ulvek","sub":"requestupdate","aud":" ","exp":1796639400,)"
       R"("jti":"EC06C07E6469255DDC92FD98"})",
       "eyJsaWMiOiJDVVNUMSIsImlzcyI6IlVsdmVrIiwic3ViIjoicmVxdWVzdHVwZGF0ZSIsImF1ZCI6IiAiLCJleHAiOjE3OTY2"
       "Mzk0MDAsImp0aSI6IkVDMDZDMDdFNjQ2OTI1NUREQzkyRkQ5OCJ9"
       ".axUskkoBDf9oSlhPxAftlGsaHQh0YIDbxfsteLa9wpwgeVuJx7-G-g86RU8GoEjRDsOLLXSIXh4ER_v8-CxYkw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Customer);
    const std::string token = BearerToken(signer.get(), CustomerClaims(c.Customer).dump(), "requestupdate", now);
    const size_t dot = token.find('.');
    ASSERT_NE(dot, std::string::npos);
    std::string payload;
    ASSERT_TRUE(Base64UrlDecode(token.substr(0, dot), payload));
    EXPECT_EQ(payload, c.Payload);
    EXPECT_EQ(token, c.Token);
  }
  // no claims or claims that are no object: no token
  EXPECT_EQ(BearerToken(signer.get(), "", "requestupdate", now), "");
  EXPECT_EQ(BearerToken(signer.get(), R"(["lic",10001])", "requestupdate", now), "");
}

TEST(BearerTokenTest, LoginClaimsCarryTheCustomerNumber) {
  EXPECT_EQ(LoginClaims("10001", "spravce", "heslo").dump(),
            R"({"lic":10001,"user":"spravce","md5":"955DB0B81EF1989B4A4DFEAE8061A9A6",)"
            R"("password":"ea8e12571fd7bd3d073dc9b28884337a90c60c5a516b12d7c1dd8219c2599caa"})");
  EXPECT_EQ(LoginClaims("CUST1", "spravce", "heslo")["lic"], "CUST1");
}

class BearerTokenPeerTest : public PeerFixture {};

TEST_F(BearerTokenPeerTest, TheServerReceivesTheClaimAsWritten) {
  for (const char* customer : {"10001", "CUST1"}) {
    SCOPED_TRACE(customer);
    state->SetCustomerId(customer);
    auto t = std::make_shared<THTTPStaticThread>(all.get(), rkTest, 10000, -1);
    ASSERT_EQ(t->SendRequest("test", "test"), rsOk);
    ASSERT_FALSE(peer->Requests().empty());
    EXPECT_EQ(peer->Requests().back().Lic, CustomerClaim(customer));
  }
  EXPECT_TRUE(peer->Requests().front().Lic.is_number_integer());
  EXPECT_TRUE(peer->Requests().back().Lic.is_string());
}

}  // namespace
}  // namespace ulvek::test
