// The thread registry: indexes and ids, removal by index, owner, name, id
// and object.

#include <gtest/gtest.h>

#include <QObject>

#include "server/StaticThreads.h"
#include "server/ThreadPool.h"
#include "tests/server/PeerFixture.h"

namespace ulvek::test {
namespace {

// Checks how a thread registry numbers, looks up and ends its entries. The fake thread keeps
// whatever index and id the registry writes into it, so a test can compare the fake's view with
// the registry's count and lookup after each removal. The last test registers a real transport
// thread instead and lets the registry go out of scope, to see that the thread is stopped and
// loses its index.
class FakeThread : public IPoolThread {
 public:
  void Terminate() override { terminated = true; }
  bool Terminated() const override { return terminated; }
  void SetRegistryEntry(int i, const std::string& id) override {
    index = i;
    // An empty id keeps the earlier one, so the id can still be read after a call that only
    // changes the index.
    if (!id.empty()) this->id = id;
  }
  int RegistryIndex() const override { return index; }
  std::string RegistryId() const override { return id; }
  bool terminated = false;
  int index = -1;
  std::string id;
};

TEST(ThreadPoolTest, RemovalRenumbersLaterEntries) {
  TThreadPool pool;
  std::vector<std::shared_ptr<FakeThread>> t;
  for (int i = 0; i < 5; ++i) {
    t.push_back(std::make_shared<FakeThread>());
    EXPECT_EQ(pool.RegisterThread(t.back(), nullptr, "n"), i);
    EXPECT_EQ(t.back()->id.size(), 36u);
  }
  // Of the indexes 0 to 4, entry 2 goes: t[3] moves from 3 to 2 and t[4] from 4 to 3.
  pool.TerminateThread(2);
  EXPECT_TRUE(t[2]->terminated);
  EXPECT_EQ(t[3]->index, 2);
  EXPECT_EQ(t[4]->index, 3);
  EXPECT_EQ(pool.GetObjectI(2), t[3]);
  EXPECT_EQ(pool.GetObjectI(-1), nullptr);
  // Count() is 4 here, one past the last index, and gives null just as -1 does.
  EXPECT_EQ(pool.GetObjectI(pool.Count()), nullptr);
  EXPECT_NE(t[0]->id, t[1]->id);
}

TEST(ThreadPoolTest, TerminateByOwnerNameIdAndObject) {
  TThreadPool pool;
  QObject a, b;
  a.setObjectName("formA");
  std::vector<std::shared_ptr<FakeThread>> t;
  auto add = [&](const QObject* owner, const QString& name) {
    t.push_back(std::make_shared<FakeThread>());
    pool.RegisterThread(t.back(), owner, name);
  };
  add(&b, "x");
  add(&a, {});
  add(&a, {});
  add(&a, "manualthread");
  add(&b, "manualthread");
  // Entries 1, 2 and 3 go in one call, so t[4] moves from 4 to 1. Adjacent entries matter because
  // the ones behind a removed entry shift down, and a plain forward walk would skip a neighbour.
  pool.TerminateOwner(&a);  // three consecutive entries
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_TRUE(t[1]->terminated && t[2]->terminated && t[3]->terminated);
  EXPECT_EQ(t[4]->index, 1);
  pool.TerminateId(t[4]->id);
  EXPECT_EQ(pool.Count(), 1);
  pool.TerminateName("x");
  EXPECT_EQ(pool.Count(), 0);
  add(nullptr, "y");
  // Removal by object takes a raw pointer; the vector t still holds a reference, so the fake
  // outlives its entry.
  pool.TerminateProcess(t.back().get());
  EXPECT_EQ(pool.Count(), 0);
}

TEST(ThreadPoolTest, EntryNameIsTheOwnersUnlessGiven) {
  TThreadPool pool;
  QObject a;
  a.setObjectName("formA");
  auto t1 = std::make_shared<FakeThread>();
  auto t2 = std::make_shared<FakeThread>();
  pool.RegisterThread(t1, &a);
  pool.RegisterThread(t2, &a, "manualthread");
  // t1 was registered without a name and is found under its owner's object name. t2 has the same
  // owner but its own name, so it must survive.
  pool.TerminateName("formA");
  EXPECT_TRUE(t1->terminated);
  EXPECT_FALSE(t2->terminated);
}

class ThreadPoolPeerTest : public PeerFixture {};

TEST_F(ThreadPoolPeerTest, DestroyingTheRegistryStopsItsThreads) {
  auto t = std::make_shared<THTTPStaticThread>(all.get(), rkDb, 30000, 20);
  {
    // The inner scope destroys the pool while t is still held outside, so the thread's state can
    // be read afterwards.
    TThreadPool pool;
    pool.RegisterThread(t, nullptr);
    EXPECT_EQ(t->GetProgress().ThreadIndex, 0);
  }
  EXPECT_TRUE(t->Terminated());
  EXPECT_EQ(t->GetProgress().ThreadIndex, -1);
  // a stopped thread refuses further waits instead of hanging
  EXPECT_EQ(t->SendRequest("test", "test"), rsCancel);
}

}  // namespace
}  // namespace ulvek::test
