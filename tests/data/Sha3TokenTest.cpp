/*
 * Checks the token code from the bottom up against fixed results: digests and Base64Url, then the
 * id generator, then signing, verifying and the server tokens that leave out the header. Signer
 * and generator read the time through separate UnixNow functions, which a test can replace so that
 * results holding a time compare exactly. An id holds the Unix second from bit 31 up, the
 * generator's identifier in bits 15 to 30 and a count in the low 15 bits.
 */
#include "data/codec/Sha3Token.h"

#include <gtest/gtest.h>

#include <map>

#include "data/codec/Digests.h"
#include "data/codec/Secrets.h"
#include "data/codec/ServerToken.h"
#include "data/numbers/UniqueIdentifier.h"
#include "data/text/Base64Url.h"
#include "tests/data/VectorFiles.h"

namespace ulvek {
namespace {

using ordered_json = nlohmann::ordered_json;

std::map<std::string, std::string> JwtVector() {
  std::map<std::string, std::string> v;
  for (const auto& line : test::VectorLines("jwt/jwt-s3512.txt")) {
    const size_t eq = line.find('=');
    // Only the first '=' splits, so a value may itself hold '='. Names starting with "idgen." are
    // left out, and a repeated name keeps its last value.
    if (eq != std::string::npos && line.rfind("idgen.", 0) != 0) v[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return v;
}

TEST(Sha3Token, DigestsOfReference) {
  EXPECT_EQ(HexLower(Sha3_512({""})).substr(0, 16), "a69f73cca23a9ac5");
  // The pieces are hashed as one run of bytes, so "a" and "bc" must give the digest of "abc".
  EXPECT_EQ(HexLower(Sha3_512({"a", "bc"})),
            "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4cf4"
            "08d5a56592f8274eec53f0");
  EXPECT_EQ(HexUpper(Md5({"abc"})), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Sha3Token, Base64UrlRoundTrip) {
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe\x00\x01"}) {
    std::string back;
    ASSERT_TRUE(Base64UrlDecode(Base64UrlEncode(s), back));
    EXPECT_EQ(back, s);
  }
  // FB FF splits into 111110, 111111 and, filled up with zeros, 111100: 62, 63 and 60, written
  // '-', '_' and '8' without padding.
  EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8");
  std::string out;
  // Refused are '=' inside the text, a length of 4n+1, whose last character cannot fill a byte,
  // and the '+' and '/' of the standard alphabet.
  EXPECT_FALSE(Base64UrlDecode("ab=c", out));
  EXPECT_FALSE(Base64UrlDecode("abcde", out));
  EXPECT_FALSE(Base64UrlDecode("ab+/", out));
}

TEST(Sha3Token, IdentifierObfuscationVectors) {
  // The id in the first row is 1700000000 << 31 | 7 << 15 | 1: second, identifier and count.
  struct Case {
    uint16_t identifier;
    const char* key;
    uint32_t checkKey;
    uint64_t id;
    const char* text;
  } cases[] = {
      {7, "obfuscation-key", 0xa701ef15, 0x32a9f88000038001ull, "F57927E12C00E79216EB8F04"},
      {7, "obfuscation-key", 0xa701ef15, 0x33ba42c00003b039ull, "F0707AB41430E79256519C05"},
      {0, "", 0x02200ebe, 0x32a9f88000000001ull, "9F3C47AB6769255D185DDF9F"},
      {3, "demo", 0x95783110, 0x2FAF080000018005ull, "99F2F586C8B86A9800419748"},
  };
  for (const auto& c : cases) {
    TUniqueIdentifierGenerator g(c.identifier, c.key);
    EXPECT_EQ(g.CheckKey(), c.checkKey) << c.key;
    EXPECT_EQ(g.ToObfuscated(c.id), c.text);
    uint64_t back = 0;
    EXPECT_TRUE(g.FromObfuscated(std::string(c.text) + ".suffix", back));
    EXPECT_EQ(back, c.id);
    std::string bad = c.text;
    // The replacement differs from the old character in either case, so the text is surely no
    // longer the valid one.
    bad[3] = bad[3] == '0' ? '1' : '0';
    EXPECT_FALSE(g.FromObfuscated(bad, back));
    EXPECT_FALSE(g.FromObfuscated("XYZ", back));
  }
  // An identifier from before the epoch is refused even with a correct check value.
  TUniqueIdentifierGenerator g(1, "");
  uint64_t back;
  EXPECT_FALSE(g.FromObfuscated(g.ToObfuscated((uint64_t(1000) << 31) | 1 << 15 | 1), back));
}

TEST(Sha3Token, GeneratorCountsWithinASecond) {
  TUniqueIdentifierGenerator g(7, "k");
  int64_t now = 1797186835;
  g.UnixNow = [&] { return now; };
  const uint64_t a = g.ComputeNew(), b = g.ComputeNew();
  EXPECT_EQ(a, uint64_t(now) << 31 | 7u << 15 | 1u);
  EXPECT_EQ(b, a + 1);
  // Counts 1 and 2 are used already, so these 32767 calls go past the largest 15-bit count and the
  // generator runs one second ahead of the clock.
  for (int i = 0; i < 0x7FFF; ++i) g.ComputeNew();
  const uint64_t wrapped = g.ComputeNew();
  EXPECT_EQ(wrapped >> 31, uint64_t(now) + 1);  // the counter overflowed into the next second
  // One step only brings the clock level with the second already in use; the other puts it ahead,
  // so the count starts again at 1.
  ++now;
  ++now;
  EXPECT_EQ(g.ComputeNew() & 0x7FFF, 1u);
}

TEST(Sha3Token, ReferenceTokenIsReproduced) {
  auto v = JwtVector();
  TJwtS3512 signer(v["secret"], 0, {jrcIssuer, jrcSubject, jrcIssuedAt, jrcJwtID}, {}, 60 * 60, 7, "obfuscation-key");
  uint64_t id = 0;
  ASSERT_TRUE(signer.IdGenerator().FromObfuscated("A7A8139A2C00E7121F61A903", id));
  const int64_t when = int64_t(id >> 31);
  EXPECT_EQ(when, 1797186835);
  // One clock feeds the claims, the other the id, so both need the second taken from the reference
  // id. Compute must also be the generator's first use: a count other than 1 would change the
  // token.
  signer.UnixNow = [&] { return when; };
  signer.IdGenerator().UnixNow = [&] { return when; };
  const ordered_json members = {{"name", "John Doe"}, {"admin", true}, {"n", 42}};
  const std::string token = signer.Compute(members, "https://issuer.example", "user-42");
  EXPECT_EQ(token, v["token"]);
  EXPECT_EQ(signer.Signature(v["signing-input"]), v["signature.b64url"]);

  TJwtContent content;
  EXPECT_EQ(signer.Verify(token, &content), TJwtResult::Valid);
  EXPECT_EQ(content.Payload.dump(), v["payload.json"]);
  EXPECT_EQ(content.Id, id);
}

TEST(Sha3Token, StrengthenedSecret) {
  auto v = JwtVector();
  // With 1000 rounds the signing key is derived from the secret. No id is issued here, so the
  // generator's clock needs no replacement.
  TJwtS3512 signer(v["pbkdf2.secret"], 1000, {jrcIssuer, jrcSubject, jrcIssuedAt, jrcJwtID}, {}, 3600, 7,
                   "obfuscation-key");
  EXPECT_EQ(HexLower(signer.Key()), v["pbkdf2.derivedkey.hex"]);
  signer.UnixNow = [] { return int64_t(1797186835); };
  EXPECT_EQ(signer.Verify(v["pbkdf2.token"]), TJwtResult::Valid);

  TJwtS3512 ten("k3y", 10, {jrcIssuer, jrcSubject});
  EXPECT_EQ(HexLower(ten.Key()),
            "7c5abd4e37989f87283d1ba3858bf8b1052834ed40a01ccaed67d6aee06498559191b6a4c6c730b62f4963b86ced74409d032f801b"
            "8196762853ff8d3647640b");
}

TEST(Sha3Token, FormatNoteExample) {
  TJwtS3512 signer("k3y", 0, {jrcIssuer, jrcSubject});
  const ordered_json members = {{"role", "admin"}, {"level", 3}};
  const std::string token = signer.Compute(members, "https://a.example", "42");
  EXPECT_EQ(token,
            "eyJhbGciOiJTMzUxMiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYWRtaW4iLCJsZXZlbCI6MywiaXNzIjoiaHR0cHM6Ly9hLmV4YW1wbG"
            "UiLCJzdWIiOjQyfQ.EIh6C9HgFml6BTlG4lG-daQuhccCRToqwOfISlu55PB-4IG56OjvUM8_jlVkUqFpv8ayQta0PeSEhMpT0SPC2w");
  TJwtS3512 ten("k3y", 10, {jrcIssuer, jrcSubject});
  const std::string strengthened = ten.Compute(members, "https://a.example", "42");
  EXPECT_EQ(strengthened.substr(strengthened.rfind('.') + 1),
            "5hW3opY4RbqUZGpfvHqb_d9rFNKi0RSQ587Khujb70bizRTSeNNV55e5JnTECDA_FFkkUu4Dd9qh4x1dJXWtCQ");
  // A member named like a claim is replaced where it stands.
  const ordered_json withSub = {{"sub", "x"}, {"a", 1}};
  std::string text;
  const std::string replaced = ten.Compute(withSub, "i", "s");
  // The header takes 36 characters and its dot one, so the payload starts at 37.
  ASSERT_TRUE(Base64UrlDecode(replaced.substr(37, replaced.rfind('.') - 37), text));
  // sub keeps its first place with the new value, while iss, which no member named, is added at
  // the end.
  EXPECT_EQ(text, R"({"sub":"s","a":1,"iss":"i"})");
}

TEST(Sha3Token, VerifierRefusals) {
  // The lifetime of 600 seconds brings in an exp claim although the list does not name it, so the
  // payloads written by hand below carry one.
  TJwtS3512 signer("secret", 0, {jrcIssuer, jrcAudience, jrcJwtID, jrcIssuedAt}, {"app"}, 600, 1, "key");
  int64_t now = 1800000000;
  signer.UnixNow = [&] { return now; };
  signer.IdGenerator().UnixNow = [&] { return now; };
  const std::string token = signer.Compute({{"x", 1}}, "me", {}, "app");
  ASSERT_EQ(signer.Verify(token), TJwtResult::Valid);

  std::string tampered = token;
  // A 64-byte signature takes 86 characters, 516 bits for 512, so the last character has four
  // unused bits. The third from the end has none, and changing it surely changes the signature.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(signer.Verify(tampered), TJwtResult::InvalidSignature);
  EXPECT_EQ(signer.Verify(""), TJwtResult::NoToken);
  // Some inputs are wrong in several ways, so the results also fix the order of the checks: length
  // before header, and the form of the payload before the signature "x".
  EXPECT_EQ(signer.Verify(std::string(10u << 20, 'e')), TJwtResult::TooLong);
  EXPECT_EQ(signer.Verify("eyJhbGciOiJIUzI1NiJ9.e30.x"), TJwtResult::InvalidAlgorithm);
  EXPECT_EQ(signer.Verify(TJwtS3512::HeaderBase64Dot() + "e30"), TJwtResult::WrongFormat);
  EXPECT_EQ(signer.Verify(TJwtS3512::HeaderBase64Dot() + Base64UrlEncode("[1]") + ".x"), TJwtResult::InvalidPayload);
  EXPECT_EQ(signer.Verify(signer.Compute({}, "me", {}, "other")), TJwtResult::UnknownAudience);
  // TokenOf signs a payload given as text, which allows claims that Compute does not write here.
  // This one lacks jti; in the next, the unlisted sub is reported ahead of the past exp and the
  // unreadable jti.
  EXPECT_EQ(signer.Verify(signer.TokenOf(R"({"iss":"me","aud":"app","iat":1,"exp":1900000000})")),
            TJwtResult::MissingClaim);
  EXPECT_EQ(signer.Verify(signer.TokenOf(R"({"iss":"me","sub":"s","aud":"app","iat":1,"exp":1,"jti":"x"})")),
            TJwtResult::UnexpectedClaim);
  EXPECT_EQ(signer.Verify(signer.TokenOf(R"({"iss":"me","aud":"app","iat":1,"exp":1900000000,"jti":"00"})")),
            TJwtResult::InvalidID);
  // 601 seconds exceed the lifetime of 600. Going back 1000 then puts the clock at 1799999601, 399
  // seconds before the token was issued.
  now += 601;
  EXPECT_EQ(signer.Verify(token), TJwtResult::Expired);
  now -= 1000;
  EXPECT_EQ(signer.Verify(token), TJwtResult::InvalidIssuedAt);
}

TEST(Sha3Token, ComputeErrors) {
  TJwtS3512 signer("s", 0, {jrcIssuer, jrcSubject});
  try {
    signer.Compute({}, "me", "");
    FAIL() << "no exception";
  } catch (const EJwtException& e) {
    EXPECT_STREQ(e.what(), "TJwtS3512.PayloadJSON: missing sub");
  }
  try {
    signer.Compute({{"big", std::string(4000, 'x')}}, "me", "you");
    FAIL() << "no exception";
  } catch (const EJwtException& e) {
    // Only the start is compared, as the length that follows depends on the encoded token.
    EXPECT_EQ(std::string(e.what()).rfind("TJwtS3512.Compute oversize: len=", 0), 0u) << e.what();
  }
}

TEST(ServerToken, LifetimeDependsOnServerTime) {
  TJwtS3512 signer("s", 0, {jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID}, {}, 7200);
  const int64_t now = 1800000000;
  signer.UnixNow = [&] { return now; };
  // Gives the lifetime in seconds that a server time leads to. With the header left out, a single
  // dot parts payload and signature.
  auto expOf = [&](int64_t serverTime) {
    const std::string t = ComputeJWT(&signer, {{"a", 1}}, "Ulvek", "login", " ", 0, 120, nullptr, serverTime);
    EXPECT_EQ(std::count(t.begin(), t.end(), '.'), 1) << t;
    EXPECT_EQ(t.find(TJwtS3512::HeaderBase64Dot()), std::string::npos);
    std::string payload;
    Base64UrlDecode(t.substr(0, t.find('.')), payload);
    const auto j = ordered_json::parse(payload);
    EXPECT_EQ(j["aud"], " ");
    return j["exp"].get<int64_t>() - now;
  };
  // The server time only selects the lifetime, while exp counts from the signer's clock. Counted
  // from 1720000000 it would lie before now and the difference would be negative.
  EXPECT_EQ(expOf(0), int64_t(LongTokenLifetimeMinutes) * 60);
  EXPECT_EQ(expOf(1500000000), int64_t(LongTokenLifetimeMinutes) * 60);  // 2017: implausible
  EXPECT_EQ(expOf(1720000000), 7200);  // 2024, far from the local clock: still 120 minutes
  EXPECT_EQ(ComputeJWT(nullptr, {}, "i", "s", " ", 0, 120, nullptr, 0), "");
  std::string sig;
  const std::string t = ComputeJWT(&signer, {}, "Ulvek", "login", " ", 0, 120, &sig, 0);
  EXPECT_EQ(t.substr(t.find('.') + 1), sig);
  EXPECT_THROW(ComputeJWT(&signer, {}, "Ulvek", "", " ", 0, 120, nullptr, 0), EJwtException);
}

TEST(ServerToken, NotBeforeFromDateTime) {
  TJwtS3512 signer("s", 0, {jrcNotBefore});
  signer.UnixNow = [] { return int64_t(1800000000); };
  // The date counts days from 1899-12-30, where 25569 is 1970-01-01, so 25569.5 is noon of that
  // day: 0.5 * 86400 = 43200. The empty texts pass because only nbf is listed.
  const std::string t = ComputeJWT(&signer, {}, "", "", "", 25569.5, 0, nullptr, 0);
  std::string payload;
  Base64UrlDecode(t.substr(0, t.find('.')), payload);
  EXPECT_EQ(ordered_json::parse(payload)["nbf"], 43200);
}

TEST(ServerToken, LoginTokenVerifiesWithTheLoginSecret) {
  const std::string token = NewServerJWT({{"md5", "X"}}, "login");
  // Rounds and claim list must equal those NewServerJWT signs with, and the header has to be put
  // back in front, or Verify refuses the token.
  TJwtS3512 verifier(CurrentSecrets()->LoginSigningSecret, 20000,
                     {jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID});
  TJwtContent content;
  ASSERT_EQ(verifier.Verify(TJwtS3512::HeaderBase64Dot() + token, &content), TJwtResult::Valid);
  // The first 48 characters end with aud; exp and jti come after it and differ from run to run.
  EXPECT_EQ(content.Payload.dump().substr(0, 48), R"({"md5":"X","iss":"Ulvek","sub":"login","aud":" ")");
}

}  // namespace
}  // namespace ulvek
