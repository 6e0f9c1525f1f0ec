/*
 * Keeps the web server's open sessions in memory and slows down or refuses repeated failed logins.
 * Create stores a session under a fresh random token, Find resolves that token on later requests
 * and renews its last use, and TokenOfCookie and CookieOf translate between token and cookie
 * headers. The throttle brackets one login: Begin counts it as refused beforehand, Succeeded or
 * Unanswered takes that back, and a plain refusal needs no further call. Store and throttle each
 * guard their maps with their own non-recursive mutex, so Prune, Forget and Expired take no lock
 * and rely on the caller holding it.
 */
#include "webapi/server/WebSessions.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "data/base/UlvekLog.h"

namespace ulvek {

std::string NewSessionToken() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those already
  // read; an error throws instead of leaving part of the token unfilled.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) throw std::runtime_error("no random bytes for a session");
    got += size_t(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

std::chrono::steady_clock::time_point TWebSessionStore::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TWebSessionStore::SetClock(TClock clock) {
  std::lock_guard g(mutex_);
  clock_ = std::move(clock);
}

// Both limits are inclusive and independent: with the defaults, a session used every ten minutes
// still ends eight hours after Create, and an idle one ends at exactly thirty minutes.
bool TWebSessionStore::Expired(const TWebSession& s, std::chrono::steady_clock::time_point now) const {
  return now - s.Created >= Lifetime || now - s.LastUsed >= IdleTime;
}

std::string TWebSessionStore::Create(TWebSession session) {
  session.Token = NewSessionToken();
  std::lock_guard g(mutex_);
  const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
  session.Created = session.LastUsed = now;
  // Expired sessions go before the size check, so that no live one is pushed out while dead ones
  // fill the store. A MaxSessions of 0 means no bound.
  for (auto it = sessions_.begin(); it != sessions_.end();) it = Expired(it->second, now) ? sessions_.erase(it) : ++it;
  // the store is bounded: the oldest sessions go first
  while (MaxSessions > 0 && sessions_.size() >= MaxSessions) {
    auto oldest = sessions_.begin();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
      if (it->second.Created < oldest->second.Created) oldest = it;
    sessions_.erase(oldest);
  }
  // Copied first, because the next line moves the session into the map.
  const std::string token = session.Token;
  sessions_.emplace(token, std::move(session));
  return token;
}

std::optional<TWebSession> TWebSessionStore::Find(const std::string& token) {
  if (token.empty()) return std::nullopt;
  std::lock_guard g(mutex_);
  auto it = sessions_.find(token);
  if (it == sessions_.end()) return std::nullopt;
  const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
  if (Expired(it->second, now)) {
    sessions_.erase(it);
    return std::nullopt;
  }
  it->second.LastUsed = now;
  // The caller gets a copy, usable after the lock is released; changes to it do not reach the
  // store.
  return it->second;
}

void TWebSessionStore::Remove(const std::string& token) {
  std::lock_guard g(mutex_);
  sessions_.erase(token);
}

void TWebSessionStore::Clear() {
  std::lock_guard g(mutex_);
  sessions_.clear();
}

size_t TWebSessionStore::Count() const {
  std::lock_guard g(mutex_);
  return sessions_.size();
}

// The name is compared together with its "=", so a longer cookie name with the same beginning does
// not match. For "a=1; ulveksession=ab12; b=2" the first round ends at position 3, the second
// starts at 5 and returns "ab12".
std::string TWebSessionStore::TokenOfCookie(const std::string& header) {
  const std::string name = std::string(kSessionCookie) + "=";
  size_t pos = 0;
  while (pos < header.size()) {
    while (pos < header.size() && (header[pos] == ' ' || header[pos] == ';')) ++pos;
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    if (header.compare(pos, name.size(), name) == 0) return header.substr(pos + name.size(), end - pos - name.size());
    pos = end;
  }
  return {};
}

std::string TWebSessionStore::CookieOf(const std::string& token, bool secure) {
  std::string c = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
  if (secure) c += "; Secure";
  return c;
}

std::chrono::steady_clock::time_point TLoginThrottle::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TLoginThrottle::SetClock(TWebSessionStore::TClock clock) {
  std::lock_guard g(mutex_);
  clock_ = std::move(clock);
}

// Dropping an emptied entry also drops its Logged mark, so the next series of refusals is logged
// again.
void TLoginThrottle::Prune(std::map<std::string, TEntry>& entries, const std::string& key, TTime now) {
  auto it = entries.find(key);
  if (it == entries.end()) return;
  std::erase_if(it->second.Failures, [&](const auto& f) { return now - f.first >= Window; });
  if (it->second.Failures.empty()) entries.erase(it);
}

void TLoginThrottle::Forget(std::map<std::string, TEntry>& entries, const std::string& key, uint64_t id) {
  auto it = entries.find(key);
  if (it == entries.end()) return;
  std::erase_if(it->second.Failures, [&](const auto& f) { return f.second == id; });
  if (it->second.Failures.empty()) entries.erase(it);
}

TLoginThrottle::TAttempt TLoginThrottle::Begin(const std::string& account, const std::string& address) {
  std::string key = account;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  std::lock_guard g(mutex_);
  const TTime now = Now();
  Prune(accounts_, key, now);
  Prune(addresses_, address, now);
  auto refuse = [&](TEntry& e, const std::string& what) {
    if (!e.Logged) {
      e.Logged = true;
      TUlvekLog::Family().Add(sllWarning, "web login: " + what);
    }
    return TAttempt{};
  };
  if (auto a = accounts_.find(key); a != accounts_.end() && int(a->second.Failures.size()) >= MaxAccountFailures)
    return refuse(a->second, "the account \"" + account + "\" is refused for a while after " +
                                 std::to_string(MaxAccountFailures) + " refused logins");
  if (auto a = addresses_.find(address); a != addresses_.end()) {
    const int beyond = int(a->second.Failures.size()) - FreeAddressFailures;
    if (beyond >= 0) {
      // At 10 failures beyond is 0 and the pause 1 second, at 11 it is 2, and at 15 the 32 seconds
      // are cut to 30. The bound of 20 keeps the shift in range. A refused attempt is not
      // recorded, so retrying early does not lengthen the wait.
      const auto pause = std::min<std::chrono::steady_clock::duration>(
          std::chrono::seconds(int64_t(1) << std::min(beyond, 20)), LongestPause);
      if (now < a->second.Failures.back().first + pause)
        return refuse(a->second, "logins from " + address + " slowed down after " +
                                     std::to_string(FreeAddressFailures) + " refused ones");
    }
  }
  TAttempt attempt{key, address, next_++};
  for (auto* entries : {&accounts_, &addresses_}) {
    TEntry& e = (*entries)[entries == &accounts_ ? key : address];
    if (e.Failures.empty()) e.Logged = false;
    e.Failures.emplace_back(now, attempt.Id);
  }
  return attempt;
}

void TLoginThrottle::Succeeded(const TAttempt& attempt) {
  if (!attempt) return;
  std::lock_guard g(mutex_);
  accounts_.erase(attempt.Account);
  // Only this attempt's own entry goes, found by its Id; attempts on other accounts from the same
  // address still count.
  Forget(addresses_, attempt.Address, attempt.Id);
}

void TLoginThrottle::Unanswered(const TAttempt& attempt) {
  if (!attempt) return;
  std::lock_guard g(mutex_);
  Forget(accounts_, attempt.Account, attempt.Id);
  Forget(addresses_, attempt.Address, attempt.Id);
}

}  // namespace ulvek
