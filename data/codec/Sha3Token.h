#pragma once
// Signed tokens with the "S3512" algorithm: base64url(header) "."
// base64url(payload) "." base64url(SHA3-512(key || signing input)), where the
// key is the secret text itself, or, with a round count above 1, the XOR of
// a SHA3-512 chain over the secret and the header text. The header is always
// {"alg":"S3512","typ":"JWT"}; the payload is the caller's members followed
// by the enabled registered claims in the order iss, sub, aud, nbf, iat,
// exp, jti.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/numbers/UniqueIdentifier.h"

namespace ulvek {

class EJwtException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TJwtClaim : uint8_t {
  jrcIssuer = 0,
  jrcSubject = 1,
  jrcAudience = 2,
  jrcExpirationTime = 3,
  jrcNotBefore = 4,
  jrcIssuedAt = 5,
  jrcJwtID = 6,
};

struct TJwtClaims {
  uint8_t Bits = 0;
  constexpr TJwtClaims() = default;
  constexpr TJwtClaims(std::initializer_list<TJwtClaim> claims) {
    for (auto c : claims) Bits |= static_cast<uint8_t>(1u << c);
  }
  constexpr bool Has(TJwtClaim c) const { return (Bits >> c) & 1u; }
};

// The claim's member name ("iss", "sub", ...).
const char* JwtClaimName(TJwtClaim claim);

enum class TJwtResult {
  Valid,
  NoToken,
  TooLong,
  InvalidAlgorithm,
  WrongFormat,
  InvalidPayload,
  UnexpectedClaim,
  MissingClaim,
  UnknownAudience,
  Expired,
  NotBeforeFailed,
  InvalidIssuedAt,
  InvalidID,
  InvalidSignature,
};

// What a verified token holds.
struct TJwtContent {
  nlohmann::ordered_json Payload;  // the whole payload object
  uint64_t Id = 0;                 // the decoded "jti" when the claim is enabled
};

constexpr size_t JwtMaxTokenLength = 4096;
constexpr size_t JwtMaxPayloadPart = 2700;  // base64url characters of the payload

class TJwtS3512 {
 public:
  // rounds <= 1: the secret is the key. audiences: accepted "aud" values
  // (empty: any). expirationSeconds: default lifetime (> 0 enables "exp").
  TJwtS3512(std::string_view secret, uint32_t rounds, TJwtClaims claims, std::vector<std::string> audiences = {},
            int64_t expirationSeconds = 0, uint16_t idIdentifier = 0, std::string_view idObfuscationKey = {});

  TJwtClaims Claims;
  int64_t ExpirationSeconds;
  bool NoJtiGeneration = false;      // the caller supplies "jti" among its members
  bool AllowExtraClaims = false;     // registered claims that are not enabled are accepted
  std::function<int64_t()> UnixNow;  // the clock (tests replace it)

  // "eyJhbGciOiJTMzUxMiIsInR5cCI6IkpXVCJ9." : the encoded header and its dot.
  static const std::string& HeaderBase64Dot();

  const std::array<uint8_t, 64>& Key() const { return key_; }
  TUniqueIdentifierGenerator& IdGenerator() { return *ids_; }
  const TUniqueIdentifierGenerator& IdGenerator() const { return *ids_; }

  // The payload text: the members (an object), then each enabled claim;
  // a member of a claim's name is replaced in place. issuer, subject and
  // audience become numbers when they read as 64-bit integers (audience: a
  // JSON array when it begins with "["; as a plain string when
  // audienceAsString). notBefore 0 means now. Throws EJwtException
  // "<signer>.PayloadJSON: missing <claim>" for an enabled claim without value.
  std::string PayloadJson(const nlohmann::ordered_json& members, std::string_view issuer, std::string_view subject,
                          std::string_view audience, int64_t notBefore, int64_t expiresAt,
                          bool audienceAsString = false);
  // The whole token of a payload text; throws EJwtException
  // "<signer>.Compute oversize: len=<n>" past 4096 characters.
  std::string TokenOf(std::string_view payloadJson, std::string* signature = nullptr) const;
  // PayloadJson + TokenOf with exp = now + minutes (or the default lifetime).
  std::string Compute(const nlohmann::ordered_json& members, std::string_view issuer = {},
                      std::string_view subject = {}, std::string_view audience = {}, int64_t notBefore = 0,
                      int expirationMinutes = 0);

  // base64url of SHA3-512(key || signing input).
  std::string Signature(std::string_view signingInput) const;

  // Checks a whole token. Refuses tokens over 4096 characters before reading them.
  TJwtResult Verify(std::string_view token, TJwtContent* content = nullptr) const;

 private:
  std::array<uint8_t, 64> key_{};
  size_t keyLength_ = 0;
  std::string secret_;  // used as the key when there is no strengthening
  std::vector<std::string> audiences_;
  std::unique_ptr<TUniqueIdentifierGenerator> ids_;
};

}  // namespace ulvek
