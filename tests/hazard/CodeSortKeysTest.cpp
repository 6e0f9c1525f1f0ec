// Sort keys of statement codes.

#include "hazard/CodeSortKeys.h"

#include <gtest/gtest.h>

#include <limits>

namespace ulvek::test {
namespace {

TEST(CodeSortKeysTest, KeysOfCodes) {
  const std::pair<const char*, int64_t> cases[] = {
      {"H317", 317},     {"P301", 301},   {"H300/310", 300},        {"H300/H310", 300},
      {"P301/310", 301}, {"H360Fd", 360}, {"H350 [inhalace]", 350}, {"H3[5]", 3},
      {"", 0},           {"text", 0},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(CodeSortKey(code), key) << code;
  EXPECT_EQ(CodeSortKey("EUH066"), 66 - 100000 + std::numeric_limits<int64_t>::max());
  EXPECT_EQ(CodeSortKey("EUH9999999"), std::numeric_limits<int64_t>::max());  // no overflow
}

TEST(CodeSortKeysTest, ComparisonOfCodes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"H300", "H300/310", 0}, {"H300", "H301", -1},  {"EUH066", "H420", 1}, {"EUH031", "EUH066", -1},
      {"P301/310", "P301", 0}, {"P210", "P1000", -1}, {"H225", "H225", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareCodeTexts(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(CompareCodeKeys(c.b, c.a), -c.expected) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace ulvek::test
