#pragma once
// Runs the tests the command line selects. When every test that ran was
// skipped (an outside tool missing) and none failed, the program returns 77,
// which CTest reports as skipped rather than passed.

#include <gtest/gtest.h>

namespace ulvek::test {

inline constexpr int kAllSkippedExitCode = 77;

inline int RunTests() {
  const int result = RUN_ALL_TESTS();
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (result == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
    return kAllSkippedExitCode;
  return result;
}

}  // namespace ulvek::test
