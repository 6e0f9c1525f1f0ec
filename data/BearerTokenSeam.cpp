/*
 * Issues and checks two-part signed tokens. IssueBearerToken builds the JSON payload, encodes it
 * and appends a signature over the encoded text; CheckBearerToken recomputes that signature before
 * it decodes or parses anything. Both go through Signature and SigningKey, so secret and rounds
 * must agree on the two sides. Stretched keys are kept in a mutex-guarded cache shared by all
 * threads.
 */
#include "data/BearerTokenSeam.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <map>
#include <mutex>

#include "data/Digests.h"

namespace ulvek {
namespace {

// Signed together with the payload and used in the key's salt, but left out of the token. Changing
// it invalidates tokens already issued.
constexpr std::string_view kHeader = "eyJhbGciOiJTMzUxMiIsInR5cCI6IkpXVCJ9";  // {"alg":"S3512","typ":"JWT"}
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The stretched key of a secret; the rounds make it costly, so it is kept.
std::string SigningKey(std::string_view secret, int rounds) {
  // With one round or fewer the secret itself is the key, with no stretching or caching.
  if (rounds <= 1) return std::string(secret);
  static std::mutex mutex;
  static std::map<std::pair<std::string, int>, std::string> cache;
  // Held during the computation too, so threads asking for the same key at once derive it only
  // once, while requests for other keys wait.
  std::lock_guard g(mutex);
  auto key = std::make_pair(std::string(secret), rounds);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const std::string salt = std::string(kHeader) + ".";
  Sha3_512Digest u = Sha3_512({secret, salt});
  Sha3_512Digest acc = u;
  // Each round hashes the secret with the previous digest and XORs the result into acc, so no
  // round can be skipped. Round 1 is the salted hash above.
  for (int i = 2; i <= rounds; ++i) {
    u = Sha3_512({secret, std::string_view(reinterpret_cast<const char*>(u.data()), u.size())});
    for (size_t j = 0; j < acc.size(); ++j) acc[j] ^= u[j];
  }
  std::string result(reinterpret_cast<const char*>(acc.data()), acc.size());
  // Keeps the cache bounded: it is emptied when a new key arrives and 17 are already stored.
  if (cache.size() > 16) cache.clear();
  cache.emplace(key, result);
  return result;
}

std::string Signature(std::string_view secret, int rounds, std::string_view payloadB64) {
  const std::string key = SigningKey(secret, rounds);
  const std::string input = std::string(kHeader) + "." + std::string(payloadB64);
  Sha3_512Digest d = Sha3_512({key, input});
  // The 64 digest bytes become 86 characters.
  return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

}  // namespace

std::string Base64UrlEncode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A remainder is written without "=" padding: one byte gives two characters, two bytes give
  // three. The single byte 77 becomes indexes 19 and 16, "TQ".
  if (i + 1 == data.size()) {
    uint32_t v = uint8_t(data[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
  } else if (i + 2 == data.size()) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

bool Base64UrlDecode(std::string_view text, std::string& out) {
  out.clear();
  // Each character carries 6 bits, so a single one left over cannot hold a byte.
  if (text.size() % 4 == 1) return false;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    else return false;
    // Old high bits shift out of the 32-bit accumulator harmlessly, since only the lowest bits are
    // still pending. For "TQ", 19 * 64 + 16 = 1232 holds 12 bits, and 1232 >> 4 gives back 77. If
    // a later character is invalid, out keeps the bytes decoded so far.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

std::string IssueBearerToken(std::string_view secret, const nlohmann::ordered_json& claims, std::string_view issuer,
                             std::string_view subject, int64_t serverTime, int rounds) {
  if (secret.empty()) return {};
  // the server's clock only picks the lifetime: before 2021 (or unknown) it is not trusted
  const int minutes = serverTime < 1609459200 ? BearerTokenLongMinutes : BearerTokenMinutes;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  nlohmann::ordered_json payload = claims.is_object() ? claims : nlohmann::ordered_json::object();
  // Set after the claims are copied, so these names override claims of the same name.
  payload["iss"] = std::string(issuer);
  payload["sub"] = std::string(subject);
  payload["aud"] = " ";
  payload["exp"] = now + int64_t(minutes) * 60;
  std::array<uint8_t, 12> jti{};
  RAND_bytes(jti.data(), static_cast<int>(jti.size()));
  payload["jti"] = HexUpper(jti);
  const std::string body = Base64UrlEncode(payload.dump());
  std::string token = body + "." + Signature(secret, rounds, body);
  // The limit counts the omitted header and its dot, as if the token had all three parts. What
  // passes here also passes the length test in CheckBearerToken.
  if (token.size() + kHeader.size() + 1 > 4096) return {};
  return token;
}

bool CheckBearerToken(std::string_view token, std::string_view secret, int64_t now, nlohmann::ordered_json& payload,
                      int rounds) {
  // Cleared first, so every failure leaves it null.
  payload = nullptr;
  if (secret.empty() || token.size() > 4096) return false;
  const size_t dot = token.find('.');
  // Exactly one dot is accepted; a three-part token with its header is refused.
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) return false;
  const std::string_view body = token.substr(0, dot);
  // The signature covers the encoded text, so the JSON need not be re-serialised identically.
  if (!ConstantTimeEqual(Signature(secret, rounds, body), token.substr(dot + 1))) return false;
  std::string json;
  if (!Base64UrlDecode(body, json)) return false;
  auto parsed = nlohmann::ordered_json::parse(json, nullptr, false);
  if (!parsed.is_object()) return false;
  auto exp = parsed.find("exp");
  // A token is still valid in the second it expires; a missing or non-integer "exp" fails.
  if (exp == parsed.end() || !exp->is_number_integer() || exp->get<int64_t>() < now) return false;
  payload = std::move(parsed);
  return true;
}

}  // namespace ulvek
