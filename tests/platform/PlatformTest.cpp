/*
 * Exercises the platform layer on a live Qt application: rounding, message targets bound to a
 * QObject, work handed to the main thread, waits that keep events flowing, and child processes. In
 * the threaded tests a worker posts, sends or synchronizes while the test thread runs the event
 * loop, through processEvents or a pumping wait. A worker that waits for the main thread may be
 * joined only after that pumping, or both threads would wait for each other. Service mode and the
 * environment variable outlast the call that sets them, so the tests that change them put them
 * back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "platform/Rounding.h"

using namespace ulvek;

// Only an exact tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, but 2.5001 gives 3. A
// finite value beyond the range saturates, so 1e300 gives INT64_MAX, while NaN and infinity give
// 0.
TEST(Rounding, HalvesToEven) {
  const std::pair<double, int64_t> cases[] = {
      {0.5, 0},    {1.5, 2},    {2.5, 2},   {3.5, 4}, {-0.5, 0},          {-1.5, -2}, {-2.5, -2},
      {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7.0, 7}, {1e300, INT64_MAX}, {NAN, 0},   {INFINITY, 0},
  };
  for (auto [in, out] : cases) EXPECT_EQ(RoundHalfEven(in), out) << in;
}

namespace {
// The handler must name exactly this type in its any_cast, as another type would throw
// std::bad_any_cast.
struct Progress {
  int position;
};
}  // namespace

TEST(Messages, PostedFromAThreadCarryTheirRecord) {
  QObject receiver;
  std::vector<std::pair<int, int>> got;
  auto target = TMessageTarget::Attach(&receiver, [&](const TWindowMessage& m) {
    EXPECT_TRUE(QThread::currentThread() == receiver.thread());
    got.emplace_back(m.Msg, std::any_cast<Progress>(m.WParam).position);
    return 0;
  });
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(target->Post(1024 + i, Progress{i * 10}, 7));
  });
  // Joining before the loop runs is possible because Post does not wait for the handler. It also
  // makes the next check exact: all five messages are queued and none can have been handled.
  worker.join();
  EXPECT_TRUE(got.empty()) << "posted messages wait for the event loop";
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 5u);
  // Messages arrive in the order posted: i = 3 sent number 1024 + 3 with position 3 * 10.
  EXPECT_EQ(got[3], std::make_pair(1027, 30));
}

TEST(Messages, ADestroyedReceiverGetsNothing) {
  int handled = 0;
  TMessageTargetPtr target;
  {
    auto* receiver = new QObject;
    target = TMessageTarget::Attach(receiver, [&](const TWindowMessage&) { return ++handled; });
    EXPECT_TRUE(target->Post(1026));  // pending when the receiver goes
    delete receiver;
  }
  // The target outlives its receiver and only reports the loss: Post refuses, and Send returns 0
  // at once instead of blocking.
  EXPECT_FALSE(target->Alive());
  EXPECT_FALSE(target->Post(1026));
  EXPECT_EQ(target->Send(1031), 0);
  // Running the loop shows that the message accepted before the delete went away with the
  // receiver.
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(PostMessageTo(nullptr, 1024));
}

TEST(Messages, SendWaitsForTheHandler) {
  QObject receiver;
  auto target = TMessageTarget::Attach(&receiver, [&](const TWindowMessage& m) { return m.LParam * 2; });
  EXPECT_EQ(target->Send(1031, {}, 21), 42);  // same thread: direct
  std::atomic<int64_t> result{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Send blocks this thread until the handler has run on the receiver's thread. The result is
    // stored before done is set, so the main thread cannot leave its loop too early.
    result = target->Send(1031, {}, 50);
    done = true;
  });
  // Nothing sets this event, so each wait simply pumps for up to 10 ms. Joining the worker without
  // pumping would deadlock, since its Send needs this thread.
  TWaitEvent never;
  while (!done) WaitFor(never, 10);  // pumps the main thread's messages
  worker.join();
  EXPECT_EQ(result.load(), 100);

  // a sender blocked on a receiver that dies is released
  auto* dying = new QObject;
  auto t2 = TMessageTarget::Attach(dying, [](const TWindowMessage&) { return int64_t{5}; });
  std::thread sender([&] { result = t2->Send(1031, {}, 1); });
  while (QCoreApplication::instance() && !t2->Alive()) {
  }
  // The pause gives the sender time to get into Send. This thread does not pump meanwhile, so the
  // handler cannot answer with 5, and the delete has to release the sender with 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  delete dying;
  sender.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(MainThread, SynchronizeRunsOnTheMainThread) {
  EXPECT_TRUE(IsMainThread());
  std::atomic<bool> ranOnMain{false}, done{false};
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    Synchronize([&] { ranOnMain = IsMainThread(); });
    // An exception thrown by the callable on the main thread comes out of Synchronize in the
    // calling thread.
    EXPECT_THROW(Synchronize([] { throw std::runtime_error("x"); }), std::runtime_error);
    done = true;
  });
  TWaitEvent never;
  while (!done) WaitFor(never, 5);
  worker.join();
  EXPECT_TRUE(ranOnMain);
  bool direct = false;
  // Called on the main thread itself, Synchronize runs the callable before it returns, with no
  // event loop needed.
  Synchronize([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(MainThread, WaitForKeepsMessagesFlowing) {
  QObject receiver;
  int handled = 0;
  auto target = TMessageTarget::Attach(&receiver, [&](const TWindowMessage&) { return ++handled; });
  TWaitEvent ev;
  std::thread worker([&] {
    target->Post(1024);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ev.Set();
  });
  EXPECT_TRUE(WaitFor(ev, 5000));
  worker.join();
  EXPECT_EQ(handled, 1) << "the message posted during the wait was handled";
  // A successful wait leaves the event set, so a timeout of 0 works as a plain query until Reset
  // is called.
  EXPECT_TRUE(WaitFor(ev, 0)) << "already set";
  ev.Reset();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitFor(ev, 50));
  // The bound is 5 ms below the timeout to allow for timer granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

  // off the main thread the wait blocks without pumping
  std::atomic<bool> off{false};
  std::thread other([&] { off = WaitFor(ev, 20); });
  other.join();
  EXPECT_FALSE(off);

  // nested waits from a handler unwind in order
  int depthSeen = 0;
  auto nest = TMessageTarget::Attach(&receiver, [&](const TWindowMessage&) {
    // The depth is read before the handler starts its own wait, so it counts just the outer
    // WaitMs(50) that is delivering this message.
    depthSeen = PumpingWaitDepth();
    WaitMs(10);
    return 0;
  });
  nest->Post(1025);
  WaitMs(50);
  EXPECT_EQ(depthSeen, 1);
  EXPECT_EQ(PumpingWaitDepth(), 0);

  SetServiceMode(true);
  handled = 0;
  target->Post(1024);
  WaitMs(20);
  EXPECT_EQ(handled, 0) << "service mode does not pump";
  SetServiceMode(false);
  // The message was held back, not dropped: it is handled as soon as the loop runs again.
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 1);

  int polls = 0;
  start = std::chrono::steady_clock::now();
  // The predicate is polled during the wait and ends it by returning true, here at the third poll,
  // long before the 5000 ms are over.
  WaitMs(5000, [&] { return ++polls == 3; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(ChildProcess, OutputLinesExitCodesAndEnvironment) {
  qputenv("ULVEK_CHILD_TEST", "inherited");
  // A line loses its \n or \r\n, and a last line without either is still delivered. Entries in Env
  // replace inherited variables of the same name. A child ended by a signal reports -1.
  const struct {
    const char* Script;
    std::vector<std::pair<std::string, std::string>> Env;
    std::vector<std::string> Lines;  // then the output has ended
    int ExitCode;
  } cases[] = {
      {"printf 'a\\nb\\r\\nlast'; exit 7", {}, {"a", "b", "last"}, 7},
      {"env | grep ^ULVEK_CHILD_TEST=", {}, {"ULVEK_CHILD_TEST=inherited"}, 0},
      {"env | grep ^ULVEK_CHILD_TEST=", {{"ULVEK_CHILD_TEST", "given"}}, {"ULVEK_CHILD_TEST=given"}, 0},
      {"read x; echo \"[$x]\"", {}, {"[]"}, 0},  // standard input is empty
      {"kill -9 $$", {}, {}, -1},
  };
  for (const auto& c : cases) {
    TChildProcess p;
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", c.Script}, c.Env)) << c.Script;
    for (const auto& line : c.Lines) EXPECT_EQ(p.ReadLine(10000), line) << c.Script;
    EXPECT_EQ(p.ReadRest(10000), "") << c.Script;
    EXPECT_TRUE(p.WaitFinished(0)) << c.Script;
    EXPECT_EQ(p.ExitCode(), c.ExitCode) << c.Script;
  }
  qunsetenv("ULVEK_CHILD_TEST");

  TChildProcess missing;
  EXPECT_FALSE(missing.Start("/nonexistent/program"));
  EXPECT_FALSE(missing.WaitFinished(0));

  // a child that runs on is stopped by Kill and by the end of its owner
  TChildProcess sleeper;
  ASSERT_TRUE(sleeper.Start("/bin/sleep", {"30"}));
  // A timeout also yields an empty string, so the result alone does not tell a silent child from
  // an empty line.
  EXPECT_EQ(sleeper.ReadLine(100), "");
  EXPECT_FALSE(sleeper.WaitFinished(100));
  const auto start = std::chrono::steady_clock::now();
  sleeper.Kill();
  // A timeout of 0 is enough because Kill returns only once the child has ended.
  EXPECT_TRUE(sleeper.WaitFinished(0));
  EXPECT_EQ(sleeper.ExitCode(), -1);
  pid_t pid;
  {
    TChildProcess owned;
    ASSERT_TRUE(owned.Start("/bin/sleep", {"30"}));
    pid = owned.Pid();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Signal 0 sends nothing and only asks whether the process exists. A child that ended but was
  // not waited for would still be found, so a failure here shows that the destructor collected it.
  EXPECT_NE(::kill(pid, 0), 0) << "ended and collected";
}
