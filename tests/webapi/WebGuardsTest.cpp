// The web server under clients that do not play by the rules: bodies beyond
// the limit in every way HTTP can send them, a head that trickles in byte by
// byte, and a hundred connections held open by slow clients while a browser
// of another address asks its page.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/webapi/WebServerFixture.h"

namespace ulvek::test {
namespace {

using Clock = std::chrono::steady_clock;

// A connection of the test's own, from a given loopback address.
class TRawClient {
 public:
  TRawClient(int port, const char* source = "127.0.0.1") {
    sock_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected_ = sock_ >= 0 && bind(sock_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                 connect(sock_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~TRawClient() {
    if (sock_ >= 0) close(sock_);
  }
  bool Connected() const { return connected_; }
  // What the server took; it may close the connection before all is sent.
  void Send(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = send(sock_, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += size_t(n);
    }
  }
  void EndSending() { shutdown(sock_, SHUT_WR); }
  // Waits up to the limit for the server to answer or close: true when it did
  // (what came is added to Received).
  bool WaitForServer(std::chrono::milliseconds limit) {
    pollfd p{sock_, POLLIN, 0};
    if (poll(&p, 1, int(limit.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(sock_, buffer, sizeof buffer, 0);
    if (n > 0) Received.append(buffer, size_t(n));
    else closed_ = true;
    return true;
  }
  // Reads until the server closes the connection (at most the limit).
  std::string ReadToEnd(std::chrono::milliseconds limit) {
    const Clock::time_point until = Clock::now() + limit;
    while (!closed_ && Clock::now() < until)
      WaitForServer(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    return Received;
  }
  bool Closed() const { return closed_; }
  std::string Received;

 private:
  int sock_ = -1;
  bool connected_ = false, closed_ = false;
};

std::string Chunked(const std::vector<std::string>& chunks) {
  std::string out;
  char size[32];
  for (const std::string& c : chunks) {
    snprintf(size, sizeof size, "%zx\r\n", c.size());
    out += size + c + "\r\n";
  }
  return out + "0\r\n\r\n";
}

std::string Deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           uLong(text.size()));
  out.resize(size);
  return out;
}

class WebGuardsTest : public WebServerFixture {};

TEST_F(WebGuardsTest, ABodyBeyondTheLimitIsRefusedHoweverItIsSent) {
  TWebServerOptions o = Options();
  o.PayloadLimit = 1000;
  ASSERT_TRUE(StartServer(o));
  std::atomic<int> ran{0};
  server->RestServer()->AddRoute("status", [&](TRouteContext& c) {
    ++ran;
    c.AnswerJson(kStatusOK);
  });
  const std::string head = "POST /api/status/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  const std::string packed = Deflated(std::string(5000, 'x'));
  struct Case {
    const char* What;
    std::string Request;
    bool EndSending;
    std::string Status;
    int Ran;
  };
  const Case cases[] = {
      {"chunked",
       head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(std::vector<std::string>(5, std::string(900, 'x'))), false,
       "413", 0},
      {"up to the end of the connection", head + "\r\n" + std::string(5000, 'x'), true, "413", 0},
      {"compressed",
       head + "Content-Encoding: deflate\r\nContent-Length: " + std::to_string(packed.size()) + "\r\n\r\n" + packed,
       false, "415", 0},
      {"chunked within the limit", head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked({"small", " body"}), false,
       "200", 1},
  };
  for (const Case& c : cases) {
    ran = 0;
    TRawClient client(port);
    ASSERT_TRUE(client.Connected());
    client.Send(c.Request);
    if (c.EndSending) client.EndSending();
    const std::string answer = client.ReadToEnd(std::chrono::seconds(20)).substr(0, 12);
    EXPECT_EQ(answer, "HTTP/1.1 " + c.Status) << c.What;
    EXPECT_EQ(ran.load(), c.Ran) << c.What;
  }
}

// A byte every 50 ms keeps any per-read timeout from running out; the head's
// own time ends the connection.
TEST_F(WebGuardsTest, AHeadThatTricklesInIsCutOffAtItsTime) {
  TWebServerOptions o = Options();
  o.HeadTime = std::chrono::milliseconds(1000);
  ASSERT_TRUE(StartServer(o));
  TRawClient client(port);
  ASSERT_TRUE(client.Connected());
  const Clock::time_point start = Clock::now();
  client.Send("GET /api/status/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  while (!client.Closed() && Clock::now() - start < std::chrono::seconds(30)) {
    client.Send("a");
    client.WaitForServer(std::chrono::milliseconds(50));
  }
  client.ReadToEnd(std::chrono::seconds(5));
  EXPECT_TRUE(client.Closed());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(WebGuardsTest, ANormalRequestIsAnsweredWithinASecondWhileAHundredSlowClientsWait) {
  ASSERT_TRUE(StartServer());
  std::vector<std::unique_ptr<TRawClient>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<TRawClient>(port));
    ASSERT_TRUE(slow.back()->Connected());
    slow.back()->Send("GET /api/status/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a");
  }
  THttpRequest r;
  r.SourceAddress = "127.0.0.2";
  const Clock::time_point start = Clock::now();
  const THttpAnswer a = Get("/api/status/", r);
  const auto took = Clock::now() - start;
  EXPECT_EQ(a.Status, 200);
  EXPECT_LT(took, std::chrono::seconds(1))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // beyond its share a slow client of that address is let go at once, not
  // after the head's time
  TRawClient more(port);
  ASSERT_TRUE(more.Connected());
  const Clock::time_point sent = Clock::now();
  more.Send("GET /api/status/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a");
  more.ReadToEnd(std::chrono::seconds(20));
  EXPECT_TRUE(more.Closed());
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(5));
}

}  // namespace
}  // namespace ulvek::test
