// A test program whose one test needs a tool that is never there: run by
// skip_probe_test.sh to show how a missing tool ends a test program.
#include <gtest/gtest.h>

#include "tests/common/needs_tool.h"

TEST(SkipProbe, NeedsAToolThatIsMissing) {
  RM_NEEDS_TOOL(false, "a tool that is never installed");
  ADD_FAILURE() << "ran without its tool";
}

TEST(SkipProbe, RunsWithoutATool) { SUCCEED(); }
