#pragma once
// The HTTP server with the guards a server on the network needs: a request's
// head must arrive within a time and its body within another (counted for the
// whole, not per byte), a body as received (chunked, compressed or up to the
// end of the connection alike) is bounded by the payload limit, and only so
// many connections of one client address wait for their client at once;
// beyond that share a connection that would wait ends. Slow or silent clients
// so tie up a bounded number of workers for a bounded time; quick ones, however
// many, never wait long enough to notice.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace ulvek {

struct TRequestGuards {
  std::chrono::milliseconds HeadTime{10000};     // request line and headers
  std::chrono::milliseconds RequestTime{30000};  // the whole request, head and body
  size_t PayloadLimit = 8u << 20;                // the largest request body
  size_t WaitingPerAddress = 16;  // connections of one address waiting for their client at once
};

// The library listens with a queue of 5 connections: a burst of clients would
// wait for the retries of their connection requests. Call after binding.
void WidenListenQueue(std::atomic<socket_t>& listening);

// Counts the connections of each client address that wait for their client.
class TAddressCounter {
 public:
  explicit TAddressCounter(size_t limit) : limit_(limit) {}
  // False when the address has its limit already (nothing counted then).
  bool Enter(const std::string& address);
  void Leave(const std::string& address);
  size_t Open(const std::string& address) const;

 private:
  size_t limit_;
  mutable std::mutex lock_;
  std::map<std::string, size_t> open_;
};

class TGuardedServer : public httplib::Server {
 public:
  explicit TGuardedServer(TRequestGuards guards);
  const TRequestGuards& Guards() const { return guards_; }
  // The request this worker reads went beyond the payload limit.
  static bool CurrentRequestTooLarge();
  // The request is answered without reading its body: the connection ends after it.
  static void CloseAfterCurrentRequest();
  void WidenListenQueue() { ulvek::WidenListenQueue(svr_sock_); }

 private:
  bool process_and_close_socket(socket_t sock) override;
  TRequestGuards guards_;
  TAddressCounter addresses_;
};

// The same over TLS: the handshake, too, must be done within the head's time.
class TGuardedTlsServer : public httplib::SSLServer {
 public:
  TGuardedTlsServer(const char* certFile, const char* keyFile, TRequestGuards guards);
  void WidenListenQueue() { ulvek::WidenListenQueue(svr_sock_); }

 private:
  bool process_and_close_socket(socket_t sock) override;
  TRequestGuards guards_;
  TAddressCounter addresses_;
};

}  // namespace ulvek
