/*
 * Builds and checks three-part tokens signed with SHA3-512. The constructor settles the key once;
 * after that Compute takes the expiry from the clock, has PayloadJson merge the enabled claims
 * into the caller's members, and has TokenOf encode and sign the text. Verify goes the other way,
 * from cheap checks on the text to the claims, and recomputes the signature last. Claims steers
 * both directions, and the clock in UnixNow and the identifier generator serve both too.
 */
#include "data/codec/Sha3Token.h"

#include <charconv>
#include <chrono>
#include <cstring>

#include "data/codec/Digests.h"
#include "data/text/Base64Url.h"
#include "data/text/JsonDepth.h"

namespace ulvek {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* kSignerName = "TJwtS3512";
// The order the claims are appended in, which is not the numeric order of the enum: exp has value
// 3 but comes after nbf and iat. Changing it changes the payload text and with it the signature.
constexpr TJwtClaim kClaimOrder[] = {jrcIssuer,   jrcSubject,        jrcAudience, jrcNotBefore,
                                     jrcIssuedAt, jrcExpirationTime, jrcJwtID};

int64_t SystemUnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A text that reads as a JSON integer of the 64-bit range becomes a number.
ordered_json FromText(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // Leading zeros are refused, so "007" stays a text, while "0" alone passes. The length limit
  // only drops hopeless cases; from_chars settles the range: 9223372036854775808 has 19 digits and
  // the right shape, but overflows int64_t and stays a text.
  const bool shape = !digits.empty() && digits.size() <= 20 && (digits[0] != '0' || digits.size() == 1) &&
                     digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (shape) {
    int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return v;
  }
  return std::string(text);
}

void SetMember(ordered_json& payload, const char* name, ordered_json value) {
  payload[name] = std::move(value);  // replaces in place, or appends
}

}  // namespace

const char* JwtClaimName(TJwtClaim claim) {
  static const char* names[] = {"iss", "sub", "aud", "exp", "nbf", "iat", "jti"};
  return names[claim];
}

TJwtS3512::TJwtS3512(std::string_view secret, uint32_t rounds, TJwtClaims claims, std::vector<std::string> audiences,
                     int64_t expirationSeconds, uint16_t idIdentifier, std::string_view idObfuscationKey)
    : Claims(claims),
      ExpirationSeconds(expirationSeconds),
      UnixNow(SystemUnixNow),
      audiences_(std::move(audiences)),
      ids_(std::make_unique<TUniqueIdentifierGenerator>(idIdentifier, idObfuscationKey)) {
  if (expirationSeconds > 0) Claims.Bits |= 1u << jrcExpirationTime;
  if (rounds > 1) {
    // U1 = H(secret || salt), Ui = H(secret || Ui-1), key = U1 ^ ... ^ UR.
    const std::string& salt = HeaderBase64Dot();
    Sha3_512Digest u = Sha3_512({secret, salt});
    key_ = u;
    // The first hash is already in key_, so a count of 20,000 does 19,999 more here. Each takes
    // the one before as input, so they must run in order.
    for (uint32_t i = 2; i <= rounds; ++i) {
      u = Sha3_512({secret, std::string_view(reinterpret_cast<const char*>(u.data()), u.size())});
      for (size_t k = 0; k < key_.size(); ++k) key_[k] ^= u[k];
    }
    // A length other than 0 tells Signature to use key_; otherwise it falls back to secret_, which
    // stays empty on this path.
    keyLength_ = key_.size();
  } else {
    secret_.assign(secret);
  }
}

const std::string& TJwtS3512::HeaderBase64Dot() {
  // This text is both compared byte for byte by Verify and used as the salt of strengthened keys,
  // so any change to its spelling voids existing tokens.
  static const std::string header = Base64UrlEncode(R"({"alg":"S3512","typ":"JWT"})") + ".";
  return header;
}

std::string TJwtS3512::Signature(std::string_view signingInput) const {
  const std::string_view key =
      keyLength_ ? std::string_view(reinterpret_cast<const char*>(key_.data()), keyLength_) : std::string_view(secret_);
  const Sha3_512Digest d = Sha3_512({key, signingInput});
  return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

std::string TJwtS3512::PayloadJson(const ordered_json& members, std::string_view issuer, std::string_view subject,
                                   std::string_view audience, int64_t notBefore, int64_t expiresAt,
                                   bool audienceAsString) {
  ordered_json payload = members.is_object() ? members : ordered_json::object();
  const int64_t now = UnixNow();
  auto missing = [](TJwtClaim c) {
    return EJwtException(std::string(kSignerName) + ".PayloadJSON: missing " + JwtClaimName(c));
  };
  for (TJwtClaim c : kClaimOrder) {
    if (!Claims.Has(c)) continue;
    switch (c) {
      case jrcIssuer:
        if (issuer.empty()) throw missing(c);
        SetMember(payload, "iss", FromText(issuer));
        break;
      case jrcSubject:
        if (subject.empty()) throw missing(c);
        SetMember(payload, "sub", FromText(subject));
        break;
      case jrcAudience:
        if (audience.empty()) throw missing(c);
        if (audience[0] == '[') {
          // Text that does not parse as a JSON array counts as a missing claim and not as a plain
          // string.
          auto list = ParseJson<ordered_json>(audience, nullptr, false);
          if (!list.is_array()) throw missing(c);
          SetMember(payload, "aud", std::move(list));
        } else {
          SetMember(payload, "aud", audienceAsString ? ordered_json(std::string(audience)) : FromText(audience));
        }
        break;
      case jrcNotBefore: SetMember(payload, "nbf", notBefore > 0 ? notBefore : now); break;
      case jrcIssuedAt: SetMember(payload, "iat", now); break;
      case jrcExpirationTime: SetMember(payload, "exp", expiresAt); break;
      case jrcJwtID:
        if (NoJtiGeneration) {
          if (!payload.contains("jti")) throw missing(c);
        } else {
          SetMember(payload, "jti", ids_->ToObfuscated(ids_->ComputeNew()));
        }
        break;
    }
  }
  // Compact output on one line. Invalid UTF-8 in a member becomes the replacement character, where
  // the default handler would throw.
  return payload.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string TJwtS3512::TokenOf(std::string_view payloadJson, std::string* signature) const {
  std::string token = HeaderBase64Dot() + Base64UrlEncode(payloadJson);
  const std::string sig = Signature(token);
  token += '.';
  token += sig;
  // Checked before the signature is given back, so a throw leaves the caller's string untouched.
  if (token.size() > JwtMaxTokenLength)
    throw EJwtException(std::string(kSignerName) + ".Compute oversize: len=" + std::to_string(token.size()));
  if (signature) *signature = sig;
  return token;
}

std::string TJwtS3512::Compute(const ordered_json& members, std::string_view issuer, std::string_view subject,
                               std::string_view audience, int64_t notBefore, int expirationMinutes) {
  // Widened before the multiplication so a large minute count cannot overflow int. 120 minutes
  // give 7200 seconds; 0 or less takes the default.
  const int64_t lifetime = expirationMinutes > 0 ? int64_t(expirationMinutes) * 60 : ExpirationSeconds;
  return TokenOf(PayloadJson(members, issuer, subject, audience, notBefore, UnixNow() + lifetime));
}

TJwtResult TJwtS3512::Verify(std::string_view token, TJwtContent* content) const {
  // Emptied first, so content holds something only when the result is Valid.
  if (content) *content = {};
  if (token.empty()) return TJwtResult::NoToken;
  if (token.size() > JwtMaxTokenLength) return TJwtResult::TooLong;
  const std::string& header = HeaderBase64Dot();
  if (token.substr(0, header.size()) != header) return TJwtResult::InvalidAlgorithm;
  const std::string_view rest = token.substr(header.size());
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > JwtMaxPayloadPart) return TJwtResult::WrongFormat;
  const std::string_view payloadPart = rest.substr(0, dot);
  const std::string_view signaturePart = rest.substr(dot + 1);
  std::string payloadText;
  if (!Base64UrlDecode(payloadPart, payloadText)) return TJwtResult::WrongFormat;
  ordered_json payload = ParseJson<ordered_json>(payloadText, nullptr, false);
  if (!payload.is_object()) return TJwtResult::InvalidPayload;

  for (TJwtClaim c : kClaimOrder) {
    const bool present = payload.contains(JwtClaimName(c));
    if (present && !Claims.Has(c) && !AllowExtraClaims) return TJwtResult::UnexpectedClaim;
    if (!present && Claims.Has(c)) return TJwtResult::MissingClaim;
  }
  if (Claims.Has(jrcAudience) && !audiences_.empty()) {
    // Present for certain, because the loop above has returned MissingClaim otherwise; operator[]
    // would insert a null for an absent name.
    const auto& aud = payload["aud"];
    bool known = false;
    auto check = [&](const ordered_json& v) {
      // A number is compared through its JSON text, so an aud of 10001 matches the accepted value
      // "10001".
      for (const auto& a : audiences_)
        if (v.is_string() ? v.get<std::string>() == a : v.dump() == a) known = true;
    };
    if (aud.is_array())
      for (const auto& v : aud) check(v);
    else check(aud);
    if (!known) return TJwtResult::UnknownAudience;
  }
  uint64_t id = 0;
  if (Claims.Has(jrcJwtID)) {
    const auto& jti = payload["jti"];
    if (!jti.is_string() || !ids_->FromObfuscated(jti.get<std::string>(), id)) return TJwtResult::InvalidID;
  }
  const int64_t now = UnixNow();
  auto timeOf = [&](const char* name, int64_t& v) {
    const auto& j = payload[name];
    if (!j.is_number_integer()) return false;
    v = j.get<int64_t>();
    return true;
  };
  int64_t t = 0;
  // A token still passes during the second named by exp, as only t < now fails. A time that is not
  // an integer counts as expired.
  if (Claims.Has(jrcExpirationTime) && (!timeOf("exp", t) || t < now)) return TJwtResult::Expired;
  if (Claims.Has(jrcNotBefore) && (!timeOf("nbf", t) || t > now)) return TJwtResult::NotBeforeFailed;
  // An issue time up to 60 seconds ahead is accepted, which absorbs small clock differences
  // between machines; nbf gets no such margin.
  if (Claims.Has(jrcIssuedAt) && (!timeOf("iat", t) || t > now + 60)) return TJwtResult::InvalidIssuedAt;

  std::string given;
  if (!Base64UrlDecode(signaturePart, given) || given.size() != 64) return TJwtResult::InvalidSignature;
  std::string expected;
  // dot counts from the end of the header, so this cuts the received text just before the second
  // dot, the same input TokenOf signs.
  Base64UrlDecode(Signature(token.substr(0, header.size() + dot)), expected);
  if (!ConstantTimeEqual(given, expected)) return TJwtResult::InvalidSignature;
  if (content) {
    content->Payload = std::move(payload);
    content->Id = id;
  }
  return TJwtResult::Valid;
}

}  // namespace ulvek
