// Stepping through an index: a step that stays on the page it stood on reads nothing
// from the file, and no step allocates (the key is handed back into the caller's
// string, which keeps its capacity).
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/index_page.h"
#include "tests/engine/engine_fixture.h"

namespace {
int64_t allocations = 0;
}  // namespace

// Every allocation of this test program is counted. (Kept out of line, so that the
// compiler does not pair an inlined free() with a new expression.)
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace enginetest {
namespace {

using Step = platform::FaultyFileSystem::Step;

class StepsTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    platform::setFileSystem(&faulty);
  }
  platform::FaultyFileSystem faulty;
};

TEST_F(StepsTest, AStepOnTheSamePageDoesNoIoAndNoStepAllocates) {
  engine::IndexFile ix;
  ASSERT_TRUE(engine::createIndexFile(ix, path("W.T1"), 20, true));
  char buf[32];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(buf, sizeof buf, "TITLE %06d ENTRY", (i * 7919) % 3000);
    std::string k = buf;
    ASSERT_TRUE(engine::insertKey(ix, i + 1, k));
  }
  engine::closeIndexFile(ix);
  ASSERT_TRUE(engine::openIndexFile(ix, path("W.T1"), 20, true));

  using StepFn = bool (*)(engine::IndexFile&, int32_t&, std::string&);
  const struct {
    const char* what;
    StepFn step;
  } directions[] = {{"forwards", engine::stepNext}, {"backwards", engine::stepPrevious}};
  for (const auto& d : directions) {
    std::string key;
    key.reserve(engine::page_format::kMaxKeyLength);
    int32_t ref = 0;
    engine::resetPosition(ix);
    int steps = 0, pageChanges = 0, readsOnSamePage = 0;
    int32_t page = 0;
    const int64_t allocatedBefore = allocations;
    for (;;) {
      const int64_t reads = faulty.count(Step::kRead);
      if (!d.step(ix, ref, key)) break;
      ++steps;
      const int32_t now = ix.path[ix.pathDepth].pageNo;
      if (now == page) {
        readsOnSamePage += static_cast<int>(faulty.count(Step::kRead) - reads);
      } else {
        ++pageChanges;
      }
      page = now;
    }
    EXPECT_EQ(allocations - allocatedBefore, 0) << d.what;
    EXPECT_EQ(steps, 3000) << d.what;
    EXPECT_EQ(readsOnSamePage, 0) << d.what;
    EXPECT_GT(pageChanges, 3000 / 36) << d.what;  // the walk did cross pages
  }
  engine::closeIndexFile(ix);
}

}  // namespace
}  // namespace enginetest
