#pragma once
// The bearer tokens of central-server requests: the token computation over a
// S3512 signer, and the login token signed with the program's login secret.
// Tokens travel without their header part: payload "." signature.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/codec/Sha3Token.h"

namespace ulvek {

// Lifetime used when the central server's time is unknown or implausible.
constexpr int LongTokenLifetimeMinutes = 21474;
// Server times before 2021-01-01 are not plausible.
constexpr int64_t PlausibleServerTimeFrom = 1609459200;

// Computes a token: members first, then the claims the signer enables
// (audience "[..." as an array, else a string; notBefore a date-time day
// count, 0 = now; lifetime in minutes, 0 = the signer's default). With a
// server time of 0 or before 2021 the lifetime is the long lifetime. All time
// stamps come from the local clock. Empty without a signer. Throws
// EJwtException for a missing claim or a token over 4096 characters. The
// signature is given back when asked; the header part is removed.
std::string ComputeJWT(TJwtS3512* signer, const nlohmann::ordered_json& members, std::string_view issuer,
                       std::string_view subject, std::string_view audience, double notBefore, int lifetimeMinutes,
                       std::string* signature, int64_t serverTime);

// The customer's identifier as the "lic" claim of a token. The central server
// reads a customer number as a JSON number, so an identifier written as a
// decimal number (digits only, no leading zero, within 64 bits) becomes one:
// "10001" gives 10001. Any other identifier stays a text ("CUST1", and "007",
// whose number would name another customer).
nlohmann::ordered_json CustomerClaim(std::string_view customerId);
// The claim object of the bearer token: {"lic": CustomerClaim(customerId)}.
nlohmann::ordered_json CustomerClaims(std::string_view customerId);

// The signer of the bearer tokens of requests: the transport's secret
// strengthened by 20,000 rounds, the claims iss, sub, aud, exp and jti, no
// audience list, 120 minutes. Costly to make: a thread keeps its own.
std::unique_ptr<TJwtS3512> NewBearerSigner(std::string_view secret);

// The bearer token of a request to the central server: the claim object
// (a JSON object text; empty or not an object: no token), issuer "Ulvek",
// the request's name as subject, a blank audience, 120 minutes, signed by the
// transport's signer; serverTime as for ComputeJWT.
std::string BearerToken(TJwtS3512* signer, std::string_view claims, std::string_view subject, int64_t serverTime);

// The login token: claims iss, sub, aud (a single blank), exp (120 minutes)
// and jti, signed with the login secret strengthened by 20,000 rounds. The
// server time comes from the global state when one exists.
std::string NewServerJWT(const nlohmann::ordered_json& members, std::string_view subject,
                         std::string_view issuer = "Ulvek");

}  // namespace ulvek
