// The main() of every GoogleTest program of the project: a program in which a test was
// skipped (and none failed) ends with kSkippedExitCode, which CTest shows as a skipped
// test (SKIP_RETURN_CODE, cmake/Reelmark.cmake) instead of a pass.
#include <gtest/gtest.h>

#include "tests/common/needs_tool.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (failed != 0) return failed;
  if (testing::UnitTest::GetInstance()->skipped_test_count() > 0) return testkit::kSkippedExitCode;
  return 0;
}
