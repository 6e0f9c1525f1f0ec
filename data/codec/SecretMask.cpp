#include "data/codec/SecretMask.h"

#include <algorithm>
#include <mutex>
#include <regex>
#include <vector>

#include "data/codec/Secrets.h"

namespace ulvek {
namespace {

// Names whose values are secret (matched without regard to case).
constexpr const char* kSecretNames =
    "password|passwd|pass|pwd|proxypass|proxyuser|proxypassword|token|accesstoken|access_token|refresh_token|"
    "jwt|accstring|apikey|api_key|key|secret|clientsecret|client_secret|authorization";

struct Patterns {
  // "name": "value" / "name": 123 in plain JSON
  std::regex jsonString{std::string("(\"(?:") + kSecretNames + ")\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"",
                        std::regex::ECMAScript | std::regex::icase};
  std::regex jsonNumber{std::string("(\"(?:") + kSecretNames + ")\"\\s*:\\s*)-?[0-9][0-9.eE+-]*",
                        std::regex::ECMAScript | std::regex::icase};
  // \"name\":\"value\" inside a JSON string
  std::regex escaped{std::string("(\\\\\"(?:") + kSecretNames + ")\\\\\"\\s*:\\s*)\\\\\"(?:[^\"\\\\]|\\\\[^\"])*\\\\\"",
                     std::regex::ECMAScript | std::regex::icase};
  // name=value, name: value in plain text (not after a letter, so "bypass=" stays)
  std::regex pair{std::string("(^|[^A-Za-z0-9_\"])((?:") + kSecretNames + ")\\s*[=:]\\s*)([^\\s&;,\"']+)",
                  std::regex::ECMAScript | std::regex::icase};
  std::regex bearer{"(Bearer\\s+)[A-Za-z0-9._~+/=-]+", std::regex::ECMAScript | std::regex::icase};
};

const Patterns& GetPatterns() {
  static const Patterns p;
  return p;
}

std::mutex gSecretsMutex;
std::vector<std::string> gSecrets;

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) {
    s.replace(pos, what.size(), with);
    pos += with.size();
  }
}

}  // namespace

std::string MaskSecrets(std::string_view text) {
  std::string s(text);
  {
    std::lock_guard g(gSecretsMutex);
    for (const auto& v : gSecrets) ReplaceAll(s, v, MaskedText);
  }
  // The patterns only matter when a hint of a secret is there; most lines have none.
  static const std::regex hint(std::string("(?:") + kSecretNames + "|bearer)", std::regex::icase);
  if (!std::regex_search(s, hint)) return s;
  const Patterns& p = GetPatterns();
  const std::string masked(MaskedText);
  s = std::regex_replace(s, p.jsonString, "$1\"" + masked + "\"");
  s = std::regex_replace(s, p.jsonNumber, "$1\"" + masked + "\"");
  s = std::regex_replace(s, p.escaped, "$1\\\"" + masked + "\\\"");
  s = std::regex_replace(s, p.bearer, "$1" + masked);
  s = std::regex_replace(s, p.pair, "$1$2" + masked);
  return s;
}

void RegisterSecretValue(std::string_view value) {
  if (value.size() < 4) return;
  std::lock_guard g(gSecretsMutex);
  if (std::find(gSecrets.begin(), gSecrets.end(), value) != gSecrets.end()) return;
  gSecrets.emplace_back(value);
  // longer values first, so a secret containing another is hidden whole
  std::sort(gSecrets.begin(), gSecrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

void RegisterProgramSecrets() {
  auto s = CurrentSecrets();
  if (!s) return;
  for (const std::string* v : {&s->SettingsKey, &s->PackageKey, &s->LoginSigningSecret, &s->TransportSigningSecret,
                               &s->PasswordHashSalt, &s->ShaAesKeyText, &s->GuestPassword, &s->DirectoryBindPassword})
    RegisterSecretValue(*v);
}

void ForgetSecretValues() {
  std::lock_guard g(gSecretsMutex);
  gSecrets.clear();
}

}  // namespace ulvek
