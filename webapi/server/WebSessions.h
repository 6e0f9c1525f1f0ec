#pragma once
// The sessions of the local web server and the throttling of logins. A
// session is opened by the login route and named by a cookie of 32 random
// bytes; the server keeps who it is and what it may see, and forgets it after
// its lifetime, its idle time, or the server's stop.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ulvek {

// The name of the session cookie.
inline constexpr const char* kSessionCookie = "ulveksession";

struct TWebSession {
  std::string Token;           // the cookie value (64 hex digits)
  std::string User;
  std::string Rights;          // the right letters: "A", "E", "G"
  std::set<int64_t> Companies; // the companies the user may see; empty: none
  std::string Language;        // the data language of the session's answers; empty: the program's
  std::chrono::steady_clock::time_point Created, LastUsed;
  bool HasRight(char letter) const { return Rights.find(letter) != std::string::npos; }
  bool MaySee(int64_t company) const { return Companies.count(company) > 0; }
};

class TWebSessionStore {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  std::chrono::seconds Lifetime{8 * 3600};
  std::chrono::seconds IdleTime{30 * 60};
  size_t MaxSessions = 1000;

  // Opens a session; its token is filled in and returned.
  std::string Create(TWebSession session);
  // The session of a token, when it is still valid; its last use becomes now.
  std::optional<TWebSession> Find(const std::string& token);
  void Remove(const std::string& token);
  void Clear();
  size_t Count() const;
  // Test seam: the clock the store reads (steady_clock::now when empty).
  void SetClock(TClock clock);

  // The session token named by a Cookie header; empty when there is none.
  static std::string TokenOfCookie(const std::string& cookieHeader);
  // The Set-Cookie value of a session (Secure under TLS).
  static std::string CookieOf(const std::string& token, bool secure);

 private:
  std::chrono::steady_clock::time_point Now() const;
  bool Expired(const TWebSession& s, std::chrono::steady_clock::time_point now) const;
  mutable std::mutex mutex_;
  std::map<std::string, TWebSession> sessions_;
  TClock clock_;
};

// Refused logins per remote address: after MaxFailures within Window, the
// address is refused for the rest of that window without asking the central
// server.
class TLoginThrottle {
 public:
  int MaxFailures = 5;
  std::chrono::seconds Window{5 * 60};
  // False while the address is refused (the first refusal is logged).
  bool Allowed(const std::string& address);
  void Failed(const std::string& address);
  void Succeeded(const std::string& address);
  void SetClock(TWebSessionStore::TClock clock);  // test seam

 private:
  struct TEntry {
    std::vector<std::chrono::steady_clock::time_point> Failures;
    bool Logged = false;
  };
  std::chrono::steady_clock::time_point Now() const;
  std::mutex mutex_;
  std::map<std::string, TEntry> entries_;
  TWebSessionStore::TClock clock_;
};

// 32 random bytes of the system's random source as 64 hex digits.
std::string NewSessionToken();

}  // namespace ulvek
