// Hazard-class short forms (the reduction rules) and class order.

#include "hazard/ClassShorter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/settings/State.h"
#include "data/store/AllData.h"
#include "platform/SeamOverride.h"
#include "tests/support/HazardRows.h"

namespace ulvek::test {
namespace {

using json = nlohmann::ordered_json;

// The re-synchronisation of INFO, counted; a test may add what it brings.
struct TCountedResync final : IInfoTableResync {
  int count = 0;
  std::function<void()> brings;
  void ResyncInfoTable() override {
    ++count;
    if (brings) brings();
  }
};

class ClassShorterTest : public ::testing::Test {
 protected:
  void SetUp() override { registry.Open(); }
  void TearDown() override { registry.Close(); }
  // Writes the rules as INFO rows with consecutive ids from 1. A null argument leaves its row out
  // altogether, which is not an empty rule set: the loader then meets a missing row.
  void Rules(const json& shortRules, const json& removeRules) {
    OpenTable(*all, ldInfo);
    int64_t id = 1;
    if (!shortRules.is_null()) PutRow(*state, *all, ldInfo, id++, {{"n", "classshort"}, {"data", shortRules}});
    if (!removeRules.is_null()) PutRow(*state, *all, ldInfo, id++, {{"n", "classshortremove"}, {"data", removeRules}});
  }
  TClassReduction Reduce(const TClassIds& classes) {
    TClassReduction r;
    TStaticClassShorter::ReduceHazardClasses(classes, r);
    return r;
  }

  THazardRegistry registry;
  std::unique_ptr<tState>& state = registry.state;
  std::unique_ptr<TAllData>& all = registry.all;
  std::shared_ptr<TCountedResync> resync = std::make_shared<TCountedResync>();
  // Must be declared after resync, because members are initialised in declaration order and the
  // guard takes that pointer.
  TSeamOverride<IInfoTableResync> resyncGuard{resync};
  const int& resyncs = resync->count;
};

struct ReductionCase {
  const char* name;
  TClassIds classes;
  TClassIds shown, added, setApart, combined;
};

TEST_F(ClassShorterTest, ReductionsFollowTheRulesAndTheFixedCombinations) {
  Rules({{"12", {3}}, {"7", {6, 2}}}, {{"5", {4}}, {"x", {1}}, {"0", {1}}});
  // In the last case 7 drops 6, 8 and 10 give way to a 9 at the end, and 4 stays shown although
  // set apart, leaving 7, 5, 4, 9. If 9 is already there, nothing counts as added and the combined
  // pair holds 0 in its second place.
  const ReductionCase cases[] = {
      {"class 8 with 10 becomes 9", {8, 10}, {9}, {9}, {}, {8, 10}},
      {"class 8 with 9 keeps 9", {8, 9}, {9}, {}, {}, {8, 0}},
      {"class 8 with 11 and 12", {8, 11, 12}, {9}, {9}, {}, {8, 11, 12}},
      {"class 12 drops only the first 3", {12, 3, 3}, {12, 3}, {}, {}, {}},
      {"class 7 drops 6 and 2", {6, 7, 2, 1}, {7, 1}, {}, {}, {}},
      {"no rule applies", {1, 2, 4}, {1, 2, 4}, {}, {}, {}},
      {"class 5 sets 4 apart but shows it", {4, 5}, {4, 5}, {}, {4}, {}},
      {"a rule needs its own class present", {6, 2}, {6, 2}, {}, {}, {}},
      {"shortening and merging together", {7, 6, 8, 10, 5, 4}, {7, 5, 4, 9}, {9}, {4}, {8, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TClassReduction r = Reduce(c.classes);
    EXPECT_EQ(r.Shown, c.shown);
    EXPECT_EQ(r.Added, c.added);
    EXPECT_EQ(r.SetApart, c.setApart);
    EXPECT_EQ(r.Combined, c.combined);
  }
}

TEST_F(ClassShorterTest, RuleMembersThatAreNoPositiveIdAreSkipped) {
  Rules({{"7", {6}}, {"x", {1}}, {"-3", {1}}, {"0", {1}}}, {{"5", {4}}});
  TStaticClassShorter::LoadClassShortTables();
  const TStaticClassRecords rules = TStaticClassShorter::ClassShortTable();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].ClassId, 7);
  EXPECT_EQ(rules[0].Classes, TClassIds({6}));
  // The combinations do not come from the rows above: none of those mentions 11, yet it is found
  // at zero-based index 2.
  EXPECT_EQ(TStaticClassShorter::ClassCombineTable().size(), 4u);
  EXPECT_EQ(TStaticClassShorter::IndexOfClassRecord(TStaticClassShorter::ClassCombineTable(), 11), 2);
  EXPECT_EQ(TStaticClassShorter::IndexOfClassRecord(rules, 8), -1);
}

TEST_F(ClassShorterTest, OneClassOrNoneIsReturnedWithoutLoading) {
  Rules({{"7", {6}}}, {{"5", {4}}});
  for (const TClassIds& classes : {TClassIds{}, TClassIds{7}}) {
    const TClassReduction r = Reduce(classes);
    EXPECT_EQ(r.Shown, classes);
    EXPECT_TRUE(r.Added.empty() && r.SetApart.empty() && r.Combined.empty());
  }
  // The rows were available, so an empty table proves that the early return came before any
  // loading. It also needs the rules of earlier tests to be gone.
  EXPECT_TRUE(TStaticClassShorter::ClassShortTable().empty());
  EXPECT_EQ(resyncs, 0);
}

TEST_F(ClassShorterTest, MissingRuleRowResynchronisesAndIsTriedAgain) {
  OpenTable(*all, ldInfo);
  // Without rules nothing is removed, not even the fixed combination.
  EXPECT_EQ(Reduce({7, 6}).Shown, TClassIds({7, 6}));
  EXPECT_EQ(Reduce({8, 10}).Shown, TClassIds({8, 10}));
  // One re-synchronisation for each of the two calls: a failed load is not remembered, so the next
  // reduction tries again.
  EXPECT_EQ(resyncs, 2);
  // The re-synchronisation brings the rows: the same call loads them.
  resync->brings = [this] { Rules({{"7", {6}}}, {{"5", {4}}}); };
  EXPECT_EQ(Reduce({7, 6}).Shown, TClassIds({7}));
  EXPECT_EQ(resyncs, 3);
  EXPECT_EQ(Reduce({8, 10}).Shown, TClassIds({9}));
  EXPECT_EQ(resyncs, 3);  // loaded once
}

TEST_F(ClassShorterTest, MissingRemoveRowKeepsTheShortRulesOnly) {
  // The null leaves out the classshortremove row. Then 7 still drops 6, but 8 and 10 are not
  // merged, because the combinations need both rows.
  Rules({{"7", {6}}}, nullptr);
  const TClassReduction r = Reduce({7, 6, 8, 10});
  EXPECT_EQ(r.Shown, TClassIds({7, 8, 10}));
  EXPECT_TRUE(r.Combined.empty());
  EXPECT_EQ(resyncs, 1);
}

TEST_F(ClassShorterTest, ShortenGivesTheSameListsUnderItsNames) {
  Rules({{"7", {6}}}, {{"5", {4}}});
  // Kept, Removed and Merged are the lists Shown, SetApart and Combined of the reduction. Removed
  // does not mean gone: 4 is in it and in Kept, whereas 6, dropped by the rule of 7, is in
  // neither.
  const TClassShorterResult r = TStaticClassShorter::Shorten({7, 6, 5, 4, 8, 10});
  EXPECT_EQ(r.Kept, TClassIds({7, 5, 4, 9}));
  EXPECT_EQ(r.Added, TClassIds({9}));
  EXPECT_EQ(r.Removed, TClassIds({4}));
  EXPECT_EQ(r.Merged, TClassIds({8, 10}));
}

class ClassOrderTest : public ClassShorterTest {
 protected:
  void SetUp() override {
    // The base must run first, because it opens the registry whose state and tables the rows are
    // written to.
    ClassShorterTest::SetUp();
    PutHazardRows(*state, *all);
  }
};

TEST_F(ClassOrderTest, SortFollowsTheAbbreviationsAndPutsUnknownIdsLast) {
  // By "cl": Acute Tox. 2 (5), Acute Tox. 3 (4), Aquatic Acute 1 (8), ...,
  // Flam. Liq. 2 (1), Met. Corr. 1 (3), Skin Corr. 1B (7), Skin Irrit. 2 (6).
  TTexts result;
  // The order is that of the abbreviations, not of the numbers, so 5 comes before 4. An id in
  // brackets is matched without them but handed back as it was given.
  TStaticClassIndex::SortClassIds({"6", "99", "1", "[5]", "3", "4"}, result);
  ASSERT_EQ(result.size(), 6u);
  EXPECT_EQ(TTexts(result.begin(), result.begin() + 5), TTexts({"[5]", "4", "1", "3", "6"}));
  EXPECT_EQ(result[5], "99");
  EXPECT_EQ(TStaticClassIndex::CompareClassIds("5", "4"), -1);
  EXPECT_EQ(TStaticClassIndex::CompareClassIds("4", "[4]"), 0);
  EXPECT_EQ(TStaticClassIndex::CompareClassIds("99", "4"), 1);
  EXPECT_EQ(TStaticClassIndex::CompareClassIds("4", "99"), -1);
}

TEST_F(ClassOrderTest, FewerThanTwoIdsNeedNoOrder) {
  TTexts result;
  TStaticClassIndex::SortClassIds({"6"}, result);
  EXPECT_EQ(result, TTexts({"6"}));
  EXPECT_TRUE(TStaticClassIndex::ClassOrder().empty());
}

TEST_F(ClassOrderTest, IndexesPointBackToTheSource) {
  std::vector<int> indexes;
  // Each entry is a position in the source: the order is 5, 1, 6, found at 1, 2 and 0. The vector
  // is reused below without clearing, so the call must replace its content.
  TStaticClassIndex::ClassOrderIndexes({"6", "5", "1"}, indexes);
  EXPECT_EQ(indexes, std::vector<int>({1, 2, 0}));
  TStaticClassIndex::ClassOrderIndexes({"5", "5"}, indexes);
  EXPECT_EQ(indexes, std::vector<int>({0, 1}));
  TStaticClassIndex::ClassOrderIndexes({"5", "5", "5"}, indexes);
  EXPECT_EQ(indexes, std::vector<int>({0, 1, 1}));
}

// The base fixture does not put the hazard rows, so there are no abbreviations to sort by.
TEST_F(ClassShorterTest, WithoutAClassTableTheSourceOrderStays) {
  TTexts result;
  TStaticClassIndex::SortClassIds({"6", "1", "5"}, result);
  EXPECT_EQ(result, TTexts({"6", "1", "5"}));
}

}  // namespace
}  // namespace ulvek::test
