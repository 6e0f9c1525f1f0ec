#include "webapi/server/GuardedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ulvek {
namespace {

using Clock = std::chrono::steady_clock;

// Room for the request line and the headers (the library refuses longer
// lines itself), and for the chunk framing of a body beyond the body's own bytes.
constexpr size_t kHeadBytes = 64u << 10;
constexpr size_t kFramingBytes = 64u << 10;
constexpr auto kWriteTime = std::chrono::seconds(5);
// A waiting connection looks this often whether the server stops.
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// How long a connection may wait for its client's next bytes while its
// address has its share of waiting connections already.
constexpr auto kBeyondShareWait = std::chrono::milliseconds(100);

std::string AddressText(const sockaddr_storage& a, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  port = 0;
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  return text;
}

std::string PeerAddress(int sock, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    port = 0;
    return {};
  }
  return AddressText(a, port);
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

}  // namespace

void WidenListenQueue(std::atomic<socket_t>& listening) {
  const socket_t sock = listening;
  if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

bool TAddressCounter::Enter(const std::string& address) {
  std::lock_guard g(lock_);
  size_t& n = open_[address];
  if (n >= limit_) return false;
  ++n;
  return true;
}

void TAddressCounter::Leave(const std::string& address) {
  std::lock_guard g(lock_);
  auto it = open_.find(address);
  if (it != open_.end() && --it->second == 0) open_.erase(it);
}

size_t TAddressCounter::Open(const std::string& address) const {
  std::lock_guard g(lock_);
  auto it = open_.find(address);
  return it == open_.end() ? 0 : it->second;
}

// A connection as the library's stream: reads are buffered, bounded by the
// deadline and the byte budget of the part of the request being read.
class TGuardedConnection final : public httplib::Stream {
 public:
  // ssl: a TLS connection whose handshake is done; the socket is then non-blocking.
  TGuardedConnection(int sock, const std::atomic<socket_t>& listening, TAddressCounter& waiting,
                     std::string address, SSL* ssl = nullptr)
      : sock_(sock), listening_(listening), waiting_(waiting), address_(std::move(address)), ssl_(ssl) {}

  // Waits for the next request; false when the connection ends or idles too long.
  bool WaitForRequest(std::chrono::seconds idle) {
    return begin_ != end_ || (ssl_ && SSL_pending(ssl_) > 0) || Wait(POLLIN, Clock::now() + idle);
  }
  void BeginHead(Clock::time_point deadline) {
    deadline_ = deadline;
    budget_ = kHeadBytes;
    inBody_ = overBody_ = false;
  }
  void BeginBody(Clock::time_point deadline, size_t budget) {
    deadline_ = std::min(deadline_, deadline);
    budget_ = budget;
    inBody_ = true;
  }
  // The connection cannot carry another request: what is left of this one is unread.
  bool Spoiled() const { return spoiled_; }
  void Spoil() { spoiled_ = true; }
  bool OverBody() const { return overBody_; }

  bool is_readable() const override {
    return begin_ != end_ || (ssl_ && SSL_pending(ssl_) > 0) || Wait(POLLIN, deadline_);
  }
  bool is_writable() const override { return Wait(POLLOUT, Clock::now() + kWriteTime); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (budget_ == 0) {
      spoiled_ = true;
      overBody_ = inBody_;
      return -1;
    }
    if (begin_ == end_) {
      const ssize_t n = Receive();
      if (n <= 0) {
        spoiled_ = true;
        return n < 0 ? -1 : 0;
      }
      begin_ = 0;
      end_ = size_t(n);
    }
    const size_t n = std::min({size, end_ - begin_, budget_});
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    if (begin_ == end_) begin_ = end_ = 0;
    budget_ -= n;
    return ssize_t(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    const Clock::time_point until = Clock::now() + kWriteTime;
    if (!ssl_) return Wait(POLLOUT, until) ? send(sock_, ptr, size, MSG_NOSIGNAL) : -1;
    while (true) {
      const int n = SSL_write(ssl_, ptr, int(std::min<size_t>(size, 1 << 30)));
      if (n > 0) return n;
      if (!WaitFor(SSL_get_error(ssl_, n), until)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = PeerAddress(sock_, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = AddressText(a, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  // One read into the buffer within the deadline: bytes, 0 at the end, -1 on error or time out.
  ssize_t Receive() {
    if (!ssl_) return Wait(POLLIN, deadline_) ? recv(sock_, buffer_, sizeof buffer_, 0) : -1;
    while (true) {
      const int n = SSL_read(ssl_, buffer_, int(sizeof buffer_));
      if (n > 0) return n;
      const int e = SSL_get_error(ssl_, n);
      if (e == SSL_ERROR_ZERO_RETURN) return 0;
      if (!WaitFor(e, deadline_)) return -1;
    }
  }
  // What TLS asked for before it can go on; false for an error or the time out.
  bool WaitFor(int sslError, Clock::time_point deadline) const {
    if (sslError == SSL_ERROR_WANT_READ) return Wait(POLLIN, deadline);
    if (sslError == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, deadline);
    return false;
  }

 public:
  // The TLS handshake within the head's time.
  bool Handshake(Clock::time_point deadline) {
    while (true) {
      const int r = SSL_accept(ssl_);
      if (r == 1) return true;
      if (!WaitFor(SSL_get_error(ssl_, r), deadline)) return false;
    }
  }

 private:
  // Waits for the socket until the deadline; a read also ends when the
  // server stops (what is written goes out still). Only so many connections
  // of one address wait for their client at once: beyond that share a
  // connection gets its client's bytes at once or it ends, so slow clients
  // hold a bounded number of workers while quick ones never notice.
  bool Wait(short events, Clock::time_point deadline) const {
    if (events != POLLIN) return Poll(events, deadline);
    pollfd ready{sock_, POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) return true;
    const bool share = waiting_.Enter(address_);
    const bool got = Poll(POLLIN, share ? deadline : std::min(deadline, Clock::now() + kBeyondShareWait));
    if (share) waiting_.Leave(address_);
    return got;
  }
  bool Poll(short events, Clock::time_point deadline) const {
    while (events != POLLIN || listening_ != INVALID_SOCKET) {
      pollfd p{sock_, events, 0};
      const int left = MillisecondsUntil(deadline);
      const int r = poll(&p, 1, std::min(left, int(kStopCheck.count())));
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
      if (r == 0 && left <= kStopCheck.count()) return false;
    }
    return false;
  }

  int sock_;
  const std::atomic<socket_t>& listening_;
  TAddressCounter& waiting_;
  std::string address_;
  SSL* ssl_;
  Clock::time_point deadline_ = Clock::now();
  size_t budget_ = 0;
  bool spoiled_ = false, inBody_ = false, overBody_ = false;
  char buffer_[4096];
  size_t begin_ = 0, end_ = 0;
};

namespace {
thread_local TGuardedConnection* tCurrent = nullptr;
}

TGuardedServer::TGuardedServer(TRequestGuards guards)
    : guards_(guards), addresses_(std::max<size_t>(guards.WaitingPerAddress, 1)) {}

bool TGuardedServer::CurrentRequestTooLarge() { return tCurrent && tCurrent->OverBody(); }

void TGuardedServer::CloseAfterCurrentRequest() {
  if (tCurrent) tCurrent->Spoil();
}

namespace {

// What a connection is served with: the server's own reading of a request
// (the library's, protected in each server class) and its settings.
struct TConnectionServe {
  const TRequestGuards& Guards;
  TAddressCounter& Addresses;
  const std::atomic<socket_t>& Listening;
  size_t KeepAliveCount;
  std::chrono::seconds KeepAliveTime;
  SSL_CTX* Tls;
  std::function<bool(httplib::Stream&, bool last, bool& closed, const std::function<void(httplib::Request&)>&)> Process;
};

bool ServeConnection(const TConnectionServe& s, socket_t sock) {
  int port = 0;
  bool ret = false;
  SSL* ssl = nullptr;
  const Clock::time_point start = Clock::now();
  if (s.Tls) {
    ssl = SSL_new(s.Tls);
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
    if (ssl) SSL_set_fd(ssl, sock);
  }
  TGuardedConnection connection(sock, s.Listening, s.Addresses, PeerAddress(sock, port), ssl);
  if (!s.Tls || (ssl && connection.Handshake(start + s.Guards.HeadTime))) {
    tCurrent = &connection;
    for (size_t count = std::max<size_t>(s.KeepAliveCount, 1); count > 0; --count) {
      if (!connection.WaitForRequest(s.KeepAliveTime)) break;
      const Clock::time_point begin = Clock::now();
      connection.BeginHead(begin + s.Guards.HeadTime);
      bool closed = false;
      ret = s.Process(connection, count == 1, closed, [&](httplib::Request&) {
        connection.BeginBody(begin + s.Guards.RequestTime, s.Guards.PayloadLimit + kFramingBytes);
      });
      if (!ret || closed || connection.Spoiled()) break;
    }
    tCurrent = nullptr;
    if (ssl) SSL_shutdown(ssl);
  }
  if (ssl) SSL_free(ssl);
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ret;
}

}  // namespace

bool TGuardedServer::process_and_close_socket(socket_t sock) {
  return ServeConnection(
      {guards_, addresses_, svr_sock_, keep_alive_max_count_, std::chrono::seconds(keep_alive_timeout_sec_), nullptr,
       [this](httplib::Stream& stream, bool last, bool& closed, const auto& setup) {
         return process_request(stream, last, closed, setup);
       }},
      sock);
}

TGuardedTlsServer::TGuardedTlsServer(const char* certFile, const char* keyFile, TRequestGuards guards)
    : httplib::SSLServer(certFile, keyFile),
      guards_(guards),
      addresses_(std::max<size_t>(guards.WaitingPerAddress, 1)) {}

bool TGuardedTlsServer::process_and_close_socket(socket_t sock) {
  return ServeConnection({guards_, addresses_, svr_sock_, keep_alive_max_count_,
                          std::chrono::seconds(keep_alive_timeout_sec_), ssl_context(),
                          [this](httplib::Stream& stream, bool last, bool& closed, const auto& setup) {
                            return process_request(stream, last, closed, setup);
                          }},
                         sock);
}

}  // namespace ulvek
