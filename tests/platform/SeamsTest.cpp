// The seam registry: one slot per interface, the null object until something
// is connected, guards that restore what was there.

#include "platform/Seams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/SeamOverride.h"

namespace ulvek {
namespace {

// A seam interface brings its registry name and a nested fallback class. The fallback is only
// declared inside, because it derives from the interface and so needs the complete type.
class IGreeting {
 public:
  static constexpr const char* kSeamName = "TestGreeting";
  class TNull;
  virtual ~IGreeting() = default;
  virtual int Answer() = 0;
};
class IGreeting::TNull final : public IGreeting {
 public:
  int Answer() override { return 0; }
};

// Naming the fallback TDefault instead of TNull gives a seam that works with nothing connected:
// Get returns an object answering 100 while Connected is still false.
class IClock {
 public:
  static constexpr const char* kSeamName = "TestClock";
  class TDefault;
  virtual ~IClock() = default;
  virtual int Now() = 0;
};
class IClock::TDefault final : public IClock {
 public:
  int Now() override { return 100; }
};

class TFixed final : public IGreeting {
 public:
  explicit TFixed(int answer) : answer_(answer) {}
  int Answer() override { return answer_; }

 private:
  int answer_;
};

class TFixedClock final : public IClock {
 public:
  int Now() override { return 7; }
};

TEST(SeamsTest, NullObjectUntilConnectedThenTheObjectThenNullAgain) {
  EXPECT_FALSE(TSeam<IGreeting>::Connected());
  EXPECT_EQ(TSeam<IGreeting>::Get()->Answer(), 0);
  EXPECT_EQ(TSeam<IGreeting>::Get(), TSeam<IGreeting>::Get()) << "one null object";
  TSeam<IGreeting>::Connect(std::make_shared<TFixed>(42));
  EXPECT_TRUE(TSeam<IGreeting>::Connected());
  EXPECT_EQ(TSeam<IGreeting>::Get()->Answer(), 42);
  // Connecting null empties the slot, after which Get hands out the null object again.
  TSeam<IGreeting>::Connect(nullptr);
  EXPECT_FALSE(TSeam<IGreeting>::Connected());
  EXPECT_EQ(TSeam<IGreeting>::Get()->Answer(), 0);
}

TEST(SeamsTest, ATestSeamsDefaultObjectDoesTheRealWork) {
  EXPECT_EQ(TSeam<IClock>::Get()->Now(), 100);
  EXPECT_FALSE(TSeam<IClock>::Connected());
  {
    TSeamOverride<IClock> fake(std::make_shared<TFixedClock>());
    EXPECT_EQ(TSeam<IClock>::Get()->Now(), 7);
  }
  EXPECT_EQ(TSeam<IClock>::Get()->Now(), 100);
}

TEST(SeamsTest, EverySeamIsKnownByNameFromTheStart) {
  // both are known although this test has not touched them yet
  const auto seams = AllSeams();
  // These checks are fatal because at() below would throw for a missing name. The mapped value
  // tells whether something is connected.
  ASSERT_TRUE(seams.count("TestGreeting"));
  ASSERT_TRUE(seams.count("TestClock"));
  EXPECT_FALSE(seams.at("TestGreeting"));
  TSeamOverride<IGreeting> fake(std::make_shared<TFixed>(1));
  // The list is fetched anew, since the one above was taken before the override.
  EXPECT_TRUE(AllSeams().at("TestGreeting"));
}

TEST(SeamsTest, OverridesNestAndRestoreWhatWasThere) {
  auto outer = std::make_shared<TFixed>(1);
  TSeam<IGreeting>::Connect(outer);
  {
    TSeamOverride<IGreeting> fake(std::make_shared<TFixed>(2));
    EXPECT_EQ(TSeam<IGreeting>::Get()->Answer(), 2);
    {
      // An override may also hold null, which hides the outer fake for the length of the block.
      TSeamOverride<IGreeting> none(nullptr);
      EXPECT_FALSE(TSeam<IGreeting>::Connected());
    }
    EXPECT_EQ(TSeam<IGreeting>::Get()->Answer(), 2);
  }
  EXPECT_EQ(TSeam<IGreeting>::Get(), outer);
  // The first Connect had no guard, so the slot is cleared by hand or later tests would find this
  // object in it.
  TSeam<IGreeting>::Connect(nullptr);
}

// The two changes inside the block have no guards of their own. The snapshot has to bring back
// both kinds of state: a connected object for one seam and an empty slot for the other.
TEST(SeamsTest, ASnapshotRestoresEverySeam) {
  auto kept = std::make_shared<TFixed>(5);
  TSeamOverride<IGreeting> outer(kept);
  {
    TSeamsSnapshot snapshot;
    TSeam<IGreeting>::Connect(std::make_shared<TFixed>(6));
    TSeam<IClock>::Connect(std::make_shared<TFixedClock>());
  }
  EXPECT_EQ(TSeam<IGreeting>::Get(), kept);
  EXPECT_FALSE(TSeam<IClock>::Connected());
}

// An object taken by a caller lives on while another thread replaces it.
TEST(SeamsTest, ACallerKeepsItsObjectWhileAnotherThreadReplacesIt) {
  // Declared before the thread, so it is destroyed after the join and clears away whatever the
  // writer connected last.
  TSeamsSnapshot snapshot;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Every third round connects null, so the reader meets the null object as well as real ones.
    for (int i = 1; !stop.load(); ++i) TSeam<IGreeting>::Connect(i % 3 ? std::make_shared<TFixed>(i) : nullptr);
  });
  long sum = 0;
  for (int i = 0; i < 20000; ++i) {
    // The local pointer keeps the object alive through both calls. Calling Get twice instead could
    // reach two different objects and give two answers.
    const auto greeting = TSeam<IGreeting>::Get();
    const int a = greeting->Answer();
    EXPECT_EQ(greeting->Answer(), a);
    sum += a;
  }
  stop = true;
  writer.join();
  EXPECT_GE(sum, 0);
}

}  // namespace
}  // namespace ulvek
