/*
 * Builds the signed bearer tokens for the central server and cuts the header part out of their
 * text. A caller either keeps a signer from NewBearerSigner and passes it to BearerToken, or calls
 * NewServerJWT, which makes a signer for one token from the login secret. Both ways end in
 * ComputeJWT, which works out the times and has the signer build the token. CustomerClaims
 * prepares the member that carries the customer.
 */
#include "data/codec/ServerToken.h"

#include <charconv>
#include <cmath>

#include "data/codec/Secrets.h"
#include "data/settings/State.h"
#include "data/text/JsonDepth.h"

namespace ulvek {

// A notBefore of 25570.5 becomes 1.5 * 86400 = 129600 seconds; zero or less is passed on as 0. A
// null signer gives an empty string.
std::string ComputeJWT(TJwtS3512* signer, const nlohmann::ordered_json& members, std::string_view issuer,
                       std::string_view subject, std::string_view audience, double notBefore, int lifetimeMinutes,
                       std::string* signature, int64_t serverTime) {
  if (!signer) return {};
  // Zero stands for an unknown server time. Without a plausible one the requested lifetime is
  // replaced, because the expiry below counts from the signer's clock.
  if (serverTime == 0 || serverTime < PlausibleServerTimeFrom) lifetimeMinutes = LongTokenLifetimeMinutes;
  const int64_t now = signer->UnixNow();
  // A date-time is a day count from 1899-12-30; 25569 is 1970-01-01.
  const int64_t nbf = notBefore > 0 ? static_cast<int64_t>(std::llround((notBefore - 25569.0) * 86400.0)) : 0;
  // A lifetime of 120 minutes gives now + 7200; zero or less falls back to the signer's own
  // expiration.
  const int64_t exp = lifetimeMinutes > 0 ? now + int64_t(lifetimeMinutes) * 60 : now + signer->ExpirationSeconds;
  const std::string token =
      signer->TokenOf(signer->PayloadJson(members, issuer, subject, audience, nbf, exp, true), signature);
  const std::string& header = TJwtS3512::HeaderBase64Dot();
  const size_t at = token.find(header);
  // If the header text is not found, the token is returned whole.
  if (at == std::string::npos) return token;
  std::string out = token;
  out.erase(at, header.size());
  return out;
}

// "42" becomes the number 42, while "007", "A1" and an empty id stay texts. A number would lose
// the leading zeros.
nlohmann::ordered_json CustomerClaim(std::string_view customerId) {
  const bool digits = !customerId.empty() && customerId.find_first_not_of("0123456789") == std::string_view::npos &&
                      (customerId[0] != '0' || customerId.size() == 1);
  int64_t v = 0;
  if (digits) {
    // Digits beyond 64 bits, such as 9223372036854775808, fail here and fall through to the text
    // form.
    const auto [end, ec] = std::from_chars(customerId.data(), customerId.data() + customerId.size(), v);
    if (ec == std::errc() && end == customerId.data() + customerId.size()) return v;
  }
  return std::string(customerId);
}

nlohmann::ordered_json CustomerClaims(std::string_view customerId) {
  nlohmann::ordered_json c = nlohmann::ordered_json::object();
  c["lic"] = CustomerClaim(customerId);
  return c;
}

std::unique_ptr<TJwtS3512> NewBearerSigner(std::string_view secret) {
  return std::make_unique<TJwtS3512>(secret, 20000,
                                     TJwtClaims{jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID},
                                     std::vector<std::string>{}, 120 * 60);
}

// Callers must expect an empty string: it comes back for a null signer and for claims that are
// empty or no JSON object.
std::string BearerToken(TJwtS3512* signer, std::string_view claims, std::string_view subject, int64_t serverTime) {
  if (claims.empty() || !signer) return {};
  const auto c = ParseJson<nlohmann::ordered_json>(claims, nullptr, false);
  if (!c.is_object()) return {};
  return ComputeJWT(signer, c, "Ulvek", subject, " ", 0, 120, nullptr, serverTime);
}

std::string NewServerJWT(const nlohmann::ordered_json& members, std::string_view subject, std::string_view issuer) {
  const auto secrets = CurrentSecrets();
  TJwtS3512 signer(secrets->LoginSigningSecret, 20000,
                   {jrcIssuer, jrcSubject, jrcAudience, jrcExpirationTime, jrcJwtID}, {}, 120 * 60);
  // Without an application state the time stays 0, which selects the long lifetime in ComputeJWT.
  const tState* state = AppState();
  const int64_t serverTime = state ? state->GetServerTime() : 0;
  return ComputeJWT(&signer, members, issuer, subject, " ", 0, 120, nullptr, serverTime);
}

}  // namespace ulvek
