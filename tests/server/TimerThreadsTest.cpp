// Timer threads: ticks on the main thread, one-shot timers leaving the
// registry by themselves, progress posts, failing ticks, grid-worker passes.

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>

#include "platform/MainThread.h"
#include "server/ThreadPool.h"
#include "server/TimerThreads.h"

namespace ulvek::test {
namespace {

// Pumps the main thread until pred holds or the time is up.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 3000) {
  // The time is counted in nominal steps of 5 ms, not measured: 3000 gives up to 600 waits, and a
  // slow predicate makes the whole take longer.
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (pred()) return true;
    WaitMs(5);
  }
  // One last look after the final wait, so a condition met during the last 5 ms still counts.
  return pred();
}

TEST(TimerThreadTest, TicksRunOnTheMainThreadFromTheGivenTick) {
  std::atomic<int> calls{0};
  std::atomic<bool> offMain{false};
  auto timer = std::make_shared<TTimerThread>(
      nullptr, false, 2,
      [&] {
        if (!IsMainThread()) offMain = true;
        ++calls;
      },
      10);
  // The ticks need the main thread, which is this one, so it has to pump; a plain sleep would hold
  // the calls back.
  ASSERT_TRUE(PumpUntil([&] { return calls >= 3; }));
  EXPECT_FALSE(offMain);
  // The start tick is 2, so two silent ticks and the three calls waited for make at least 5.
  EXPECT_GE(timer->Ticks(), 5u) << "the first two ticks do not call";
  // rfind with position 0 tests for a prefix; the rest of the name is left open.
  EXPECT_EQ(timer->Name().rfind("TTimerThread", 0), 0u);
  timer->Stop();
  int after = calls;
  WaitMs(60);
  // A tick already on its way when Stop was called may still run during the wait, hence one call
  // of leeway.
  EXPECT_LE(calls, after + 1);
  EXPECT_FALSE(timer->Active());
  timer->Terminate();
  EXPECT_TRUE(timer->Terminated());
}

TEST(TimerThreadTest, OneShotCallsOnceAndLeavesTheRegistry) {
  TThreadPool pool;
  QObject owner;
  std::atomic<int> calls{0};
  auto timer = std::make_shared<TTimerThread>(
      nullptr, true, 0, [&] { ++calls; }, 10);
  pool.RegisterThread(timer, &owner, "timer");
  std::weak_ptr<TTimerThread> weak = timer;
  timer.reset();  // the registry holds the only reference now
  // The timer has to remove its own entry, as nothing here calls a Terminate method. The weak
  // pointer is then waited for separately, because an empty registry does not yet prove that the
  // last reference is gone.
  ASSERT_TRUE(PumpUntil([&] { return pool.Count() == 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(PumpUntil([&] { return weak.expired(); }));
}

TEST(TimerThreadTest, WithoutTickItPostsItsProgressRecord) {
  QObject window;
  std::vector<TThreadProgressInfo> got;
  auto target = TMessageTarget::Attach(&window, [&](const TWindowMessage& m) {
    EXPECT_EQ(m.Msg, WM_INFO_NOTIFICATION);
    // any_cast throws if the message carries another type, so this also checks what kind of record
    // was posted.
    got.push_back(std::any_cast<TThreadProgressInfo>(m.WParam));
    return 0;
  });
  TThreadPool pool;
  // With a null tick function and a target, the timer posts its progress instead of calling back.
  auto timer = std::make_shared<TTimerThread>(target, false, 0, nullptr, 10);
  pool.RegisterThread(timer, &window, "t");
  // the thread ticks from its start: a record posted before the registry
  // took it carries no entry yet, every later one carries its entry
  ASSERT_TRUE(PumpUntil([&] { return got.size() >= 2 && got.back().ThreadIndex >= 0; }));
  EXPECT_EQ(got.back().ThreadIndex, 0);
  EXPECT_EQ(got.back().ThreadId.size(), 36u);
  // The window was given as the owner at registration, so ending the owner's threads must reach
  // this timer.
  pool.TerminateOwner(&window);
  EXPECT_TRUE(timer->Terminated());
  EXPECT_EQ(pool.Count(), 0);
}

TEST(TimerThreadTest, AFailingTickStopsTheTimerForGood) {
  std::atomic<int> calls{0};
  auto timer = std::make_shared<TTimerThread>(
      nullptr, false, 0,
      [&] {
        ++calls;
        throw std::runtime_error("form gone");
      },
      10);
  ASSERT_TRUE(PumpUntil([&] { return timer->Terminated(); }));
  // 50 ms is about five periods of 10 ms; a timer that had survived the exception would have
  // raised calls above 1.
  WaitMs(50);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(timer->Active());
}

class CountingWorker : public TUlvekTimerThread {
 public:
  // The thread is started in this constructor's body, when both counters exist and Pass already
  // resolves to the override below. A start from the base constructor could run a pass too early.
  CountingWorker() : TUlvekTimerThread("vtBackFill1", 5) { Start(); }
  // Terminate is called here, while the counters and the Pass override still exist; by the time of
  // the base destructor they are gone.
  ~CountingWorker() override { Terminate(); }
  std::atomic<int> passes{0};
  std::atomic<bool> sawStop{false};

 protected:
  void Pass() override {
    ++passes;
    // Notes whether a pass ever ran with the stop request set, which is the only way sawStop
    // becomes true.
    if (StopRequest()) sawStop = true;
  }
};

TEST(UlvekTimerThreadTest, PassesRunWhileActiveAndCancelEndsThem) {
  CountingWorker w;
  // Eight periods of 5 ms go by without a pass, since a started worker still waits for SetActive.
  WaitMs(40);
  EXPECT_EQ(w.passes, 0) << "inactive at creation";
  w.SetActive(true);
  ASSERT_TRUE(PumpUntil([&] { return w.passes >= 3; }));
  w.Cancel();
  ASSERT_TRUE(PumpUntil([&] { return !w.Active(); }));
  // The worker may turn inactive only after some pass has seen the request, so Cancel is a signal
  // to the pass and not just a switch.
  EXPECT_TRUE(w.sawStop);
  int after = w.passes;
  WaitMs(40);
  EXPECT_EQ(w.passes, after);
  w.Terminate();
  EXPECT_TRUE(w.Terminated());
}

// A second argument wins over the file. Without one, a file ending in .I6Z gives its folder, while
// the .pdf gives itself.
TEST(ExecuteThreadTest, Targets) {
  EXPECT_EQ(ExecuteTarget("/data/a/dossier.I6Z", ""), QString("/data/a"));
  EXPECT_EQ(ExecuteTarget("/data/a/file.pdf", ""), QString("/data/a/file.pdf"));
  EXPECT_EQ(ExecuteTarget("/data/a/file.pdf", "/data/b"), QString("/data/b"));
  StartExecuteThread("", "");  // nothing to open: returns at once
}

}  // namespace
}  // namespace ulvek::test
