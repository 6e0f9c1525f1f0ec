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

// Refused logins, counted per account and per client address apart. An
// account refused MaxAccountFailures times within Window is refused without
// asking the central server until the oldest of them ages out. An address
// is never shut out (one office behind a proxy shares it): beyond
// FreeAddressFailures refusals within Window its next attempt must wait,
// twice as long for each further refusal, at most LongestPause. An attempt
// is checked and counted as refused in one step, so attempts sent at once
// cannot pass together; only its own success takes it back.
class TLoginThrottle {
 public:
  int MaxAccountFailures = 5;
  int FreeAddressFailures = 10;
  std::chrono::seconds Window{5 * 60};
  std::chrono::seconds LongestPause{30};

  struct TAttempt {
    std::string Account, Address;
    uint64_t Id = 0;  // 0: refused without asking
    explicit operator bool() const { return Id != 0; }
  };
  // The attempt, counted as refused; an empty one when it may not be made now
  // (the first refusal of an account or address in a row is logged).
  TAttempt Begin(const std::string& account, const std::string& address);
  // The central server accepted it: the account's refusals end, the address's stay.
  void Succeeded(const TAttempt& attempt);
  // No one answered it: it does not count.
  void Unanswered(const TAttempt& attempt);
  void SetClock(TWebSessionStore::TClock clock);  // test seam

 private:
  using TTime = std::chrono::steady_clock::time_point;
  struct TEntry {
    std::vector<std::pair<TTime, uint64_t>> Failures;  // oldest first
    bool Logged = false;
  };
  std::chrono::steady_clock::time_point Now() const;
  void Prune(std::map<std::string, TEntry>& entries, const std::string& key, TTime now);
  static void Forget(std::map<std::string, TEntry>& entries, const std::string& key, uint64_t id);
  std::mutex mutex_;
  std::map<std::string, TEntry> accounts_, addresses_;
  uint64_t next_ = 1;
  TWebSessionStore::TClock clock_;
};

// 32 random bytes of the system's random source as 64 hex digits.
std::string NewSessionToken();

}  // namespace ulvek
