#pragma once
// Bearer tokens of the central-server requests (SHA3-512 signed JWT with the
// header part removed), issued by the client and checked by the stand-in
// server of the tests.
//
// Temporary: this small signer stands in until the data layer's token
// computation (ComputeJWT) lands; then IssueBearerToken calls it and the
// checker stays for the stand-in server.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ulvek {

constexpr int BearerTokenRounds = 20000;
constexpr int BearerTokenMinutes = 120;
// Lifetime used when the central server's time is unknown or implausible.
constexpr int BearerTokenLongMinutes = 21474;

// The token text: base64url(payload) "." base64url(signature). The payload
// holds the claims object's members, then "iss", "sub", "aud" (a blank),
// "exp" and "jti". serverTime (Unix seconds, 0 = unknown) selects the
// lifetime. Empty when the secret is empty.
std::string IssueBearerToken(std::string_view secret, const nlohmann::ordered_json& claims, std::string_view issuer,
                             std::string_view subject, int64_t serverTime, int rounds = BearerTokenRounds);

// Checks signature and lifetime against the clock now (Unix seconds); on
// success fills payload. False for anything malformed.
bool CheckBearerToken(std::string_view token, std::string_view secret, int64_t now, nlohmann::ordered_json& payload,
                      int rounds = BearerTokenRounds);

std::string Base64UrlEncode(std::string_view data);
bool Base64UrlDecode(std::string_view text, std::string& out);

}  // namespace ulvek
