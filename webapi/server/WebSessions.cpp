#include "webapi/server/WebSessions.h"

#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

#include "data/base/UlvekLog.h"

namespace ulvek {

std::string NewSessionToken() {
  unsigned char bytes[32];
  size_t got = 0;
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

bool TWebSessionStore::Expired(const TWebSession& s, std::chrono::steady_clock::time_point now) const {
  return now - s.Created >= Lifetime || now - s.LastUsed >= IdleTime;
}

std::string TWebSessionStore::Create(TWebSession session) {
  session.Token = NewSessionToken();
  std::lock_guard g(mutex_);
  const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
  session.Created = session.LastUsed = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) it = Expired(it->second, now) ? sessions_.erase(it) : ++it;
  // the store is bounded: the oldest sessions go first
  while (MaxSessions > 0 && sessions_.size() >= MaxSessions) {
    auto oldest = sessions_.begin();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
      if (it->second.Created < oldest->second.Created) oldest = it;
    sessions_.erase(oldest);
  }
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

bool TLoginThrottle::Allowed(const std::string& address) {
  std::lock_guard g(mutex_);
  auto it = entries_.find(address);
  if (it == entries_.end()) return true;
  const auto now = Now();
  auto& f = it->second.Failures;
  std::erase_if(f, [&](auto t) { return now - t >= Window; });
  if (int(f.size()) < MaxFailures) {
    if (f.empty()) entries_.erase(it);
    return true;
  }
  if (!it->second.Logged) {
    it->second.Logged = true;
    TUlvekLog& log = TUlvekLog::Family();
    log.Add(sllWarning, "web login refused for a while after " + std::to_string(MaxFailures) +
                            " refused logins from " + address);
  }
  return false;
}

void TLoginThrottle::Failed(const std::string& address) {
  std::lock_guard g(mutex_);
  auto& e = entries_[address];
  const auto now = Now();
  std::erase_if(e.Failures, [&](auto t) { return now - t >= Window; });
  if (e.Failures.empty()) e.Logged = false;
  e.Failures.push_back(now);
}

void TLoginThrottle::Succeeded(const std::string& address) {
  std::lock_guard g(mutex_);
  entries_.erase(address);
}

}  // namespace ulvek
