// Many browsers at once: 32 clients on loopback, each a bounded number of
// requests of every kind, within an overall time limit; every answer is
// checked and the server still answers afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/webapi/WebServerFixture.h"

namespace ulvek::test {
namespace {

// Runs 32 threads against one server, each sending six rounds of six requests, and counts the
// answers that differ from what that client must get. The sessions are created before the threads
// start, which then only read the cookies. The threads share two atomic counters and a list of
// first failures with one slot per client; the expectations on them are evaluated after all
// threads have joined.
class WebLoadTest : public WebServerFixture {};

TEST_F(WebLoadTest, ThirtyTwoClientsAtOnceGetTheirOwnAnswers) {
  ASSERT_TRUE(StartServer());
  // a session route that answers who is calling, in which language
  server->RestServer()->AddRoute("refresh", [](TRouteContext& c) {
    c.AnswerJson("{\"user\":\"" + c.Session->User + "\",\"lang\":\"" + c.Language + "\"}");
  });
  constexpr int kClients = 32, kRounds = 6;
  std::vector<std::string> cookies;
  for (int i = 0; i < kClients; ++i) {
    TWebSession s;
    s.User = "user" + std::to_string(i);
    s.Rights = "G";
    s.Language = i % 2 ? "EN" : "CZ";  // Czech and English requests side by side
    cookies.push_back("Cookie: ulveksession=" + server->RestServer()->Sessions().Create(s));
  }
  std::atomic<int> failures{0}, answers{0};
  // Sized before the threads start and never resized, so each thread can write its own slot
  // without a lock.
  std::vector<std::string> firstFailure(kClients);
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      auto check = [&](bool ok, const std::string& what) {
        ++answers;
        if (ok) return;
        ++failures;
        if (firstFailure[i].empty()) firstFailure[i] = what;
      };
      THttpRequest session;
      session.Headers = {cookies[i]};
      THttpRequest raw;
      raw.RawPath = true;
      // Must match the text of the refresh route byte for byte; client 7, for example, expects
      // {"user":"user7","lang":"EN"}, so an answer meant for another session counts as a failure.
      const std::string own =
          "{\"user\":\"user" + std::to_string(i) + "\",\"lang\":\"" + (i % 2 ? "EN" : "CZ") + "\"}";
      for (int round = 0; round < kRounds; ++round) {
        THttpAnswer a = Get("/api/status/");
        check(a.Status == 200 && a.Body == R"({"status":200,"msg":"OK"})", "status " + std::to_string(a.Status));
        a = Get("/api/fonts/a/b.woff");
        check(a.Status == 200 && a.Body == "wOFF font bytes", "static " + std::to_string(a.Status));
        a = Get("/api/refresh/", session);
        check(a.Status == 200 && a.Body == own, "session " + std::to_string(a.Status) + " " + a.Body);
        a = Get("/api/refresh/");
        check(a.Status == 401, "no session " + std::to_string(a.Status));
        a = Get("/nothing/here.html");
        check(a.Status == 404, "unknown " + std::to_string(a.Status));
        // %2e is an encoded dot, so the path climbs three levels from a folder two levels deep.
        // The body is checked as well as the status.
        a = Get("/api/fonts/%2e%2e/%2e%2e/%2e%2e/secret.txt", raw);
        check(a.Status == 404 && a.Body.find("secret") == std::string::npos, "traversal " + std::to_string(a.Status));
      }
    });
  for (auto& t : clients) t.join();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // 32 clients, 6 rounds and 6 checks make 1152; a smaller count would show that some checks never
  // ran, which zero failures alone would hide.
  EXPECT_EQ(answers.load(), kClients * kRounds * 6);
  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < kClients; ++i) EXPECT_TRUE(firstFailure[i].empty()) << "client " << i << ": " << firstFailure[i];
  EXPECT_LT(seconds, 60.0);
  // and it still answers
  EXPECT_EQ(Get("/api/status/").Status, 200);
}

}  // namespace
}  // namespace ulvek::test
