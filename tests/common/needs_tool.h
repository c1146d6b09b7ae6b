// Tests that need an outside tool (tmux, setpriv): where it is missing the test is
// skipped, and shows as skipped in CTest (tests/common/gtest_main.cpp); where the tools
// are required (RM_TEST_TOOLS_REQUIRED set, as `make test` and `make check` set it after
// installing them) a missing tool fails the test instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace testkit {

// The exit status of a test program in which a test was skipped and none failed.
inline constexpr int kSkippedExitCode = 77;

inline bool toolsRequired() {
  const char* v = std::getenv("RM_TEST_TOOLS_REQUIRED");
  return v != nullptr && *v != '\0' && *v != '0';
}

}  // namespace testkit

// In a test body or SetUp(): skips (or fails) the test when `available` is false.
#define RM_NEEDS_TOOL(available, tool)                                                       \
  do {                                                                                       \
    if (!(available)) {                                                                      \
      if (testkit::toolsRequired()) FAIL() << (tool) << " is not installed (tools/install-deps.sh test)"; \
      GTEST_SKIP() << (tool) << " is not installed";                                         \
    }                                                                                        \
  } while (false)
