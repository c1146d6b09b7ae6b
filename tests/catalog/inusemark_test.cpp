// The in-use mark keeping a write over a data-file slot that crosses a page boundary, and
// the next opening making a kept write again after a program was stopped inside it.
#include "catalog/inusemark.h"

#include <functional>
#include <string>

#include "engine/datafile.h"
#include "tests/catalog/catalog_fixture.h"

namespace catalogtest {
namespace {

using catalog::kMovieRecordSize;

constexpr int32_t kCrossing = 12;  // bytes 4,044 to 4,380 of the data file

class InUseMarkTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    names = catalog::catalogueNamesFor("MOVIES");
    engine::DataFile data;
    ASSERT_TRUE(engine::createDataFile(data, path("MOVIES.TSC"), kMovieRecordSize));
    for (int i = 1; i <= 14; ++i) {
      int32_t n = 0;
      engine::addRecord(data, n, movieTitled("Old " + std::to_string(i)).data());
    }
    engine::closeDataFile(data);
  }

  static catalog::MovieRecord movieTitled(const std::string& title) {
    catalog::MovieRecord m = movie({{catalog::MovieField::Title, title}});
    m.setStatus(catalog::kStatusInUse);
    return m;
  }
  static std::string bytesOf(const catalog::MovieRecord& m) {
    return std::string(reinterpret_cast<const char*>(m.data()), kMovieRecordSize);
  }
  std::string slotOnDisk(int32_t n) const {
    return testkit::readFileBytes(path("MOVIES.TSC")).substr(static_cast<size_t>(n) * kMovieRecordSize, kMovieRecordSize);
  }
  // What a program killed inside the write of slot n leaves: the bytes up to the page
  // boundary new, the rest as they were.
  void writeCutAtThePage(int32_t n, const std::string& image) const {
    std::string file = testkit::readFileBytes(path("MOVIES.TSC"));
    const size_t at = static_cast<size_t>(n) * kMovieRecordSize;
    const size_t toBoundary = (at / 4096 + 1) * 4096 - at;
    file.replace(at, toBoundary, image.substr(0, toBoundary));
    testkit::writeFileBytes(path("MOVIES.TSC"), file);
  }

  catalog::CatalogueNames names;
};

TEST_F(InUseMarkTest, AWriteCutAtThePageIsMadeWholeByTheNextOpening) {
  const std::string edited = bytesOf(movieTitled("Edited title that runs on past the page"));
  {
    catalog::InUseMark mark;
    ASSERT_EQ(mark.set(dir.path(), names), 0);
    ASSERT_EQ(mark.keep(kCrossing, reinterpret_cast<const uint8_t*>(edited.data()), edited.size()), 0);
    writeCutAtThePage(kCrossing, edited);
    // While the program holds the mark, nobody else makes its write.
    EXPECT_EQ(catalog::completeKeptWrite(dir.path(), names), 0);
    EXPECT_NE(slotOnDisk(kCrossing), edited);
  }  // the program is gone: the mark stays behind
  ASSERT_EQ(catalog::inUseMarkState(dir.path(), names), catalog::InUseMarkState::kLeftBehind);
  EXPECT_EQ(catalog::completeKeptWrite(dir.path(), names), 0);
  EXPECT_EQ(slotOnDisk(kCrossing), edited);
  EXPECT_EQ(slotOnDisk(kCrossing + 1), bytesOf(movieTitled("Old 13")));

  // Made once: the mark keeps it no longer, so a later change of the slot stays.
  const std::string later = bytesOf(movieTitled("Later"));
  writeCutAtThePage(kCrossing, later);
  EXPECT_EQ(catalog::completeKeptWrite(dir.path(), names), 0);
  EXPECT_EQ(testkit::readFileBytes(path("MOVIES.TSC")).substr(kCrossing * kMovieRecordSize, 10), later.substr(0, 10));
}

// A mark whose kept write is not whole, or not for a slot of this file, changes nothing.
TEST_F(InUseMarkTest, AKeptWriteThatDoesNotCheckChangesNothing) {
  const std::string edited = bytesOf(movieTitled("Edited"));
  struct Case {
    const char* what;
    int32_t slot;
    std::function<void(std::string&)> spoil;
  } cases[] = {
      {"a byte of the image changed", kCrossing, [](std::string& m) { m[4 + 12 + 100] ^= 1; }},
      {"cut short", kCrossing, [](std::string& m) { m.resize(m.size() - 3); }},
      {"no kept write", kCrossing, [](std::string& m) { m.resize(4); }},
      {"a slot past the end", 15, [](std::string&) {}},
  };
  const std::string before = testkit::readFileBytes(path("MOVIES.TSC"));
  for (const Case& c : cases) {
    {
      catalog::InUseMark mark;
      ASSERT_EQ(mark.set(dir.path(), names), 0);
      ASSERT_EQ(mark.keep(c.slot, reinterpret_cast<const uint8_t*>(edited.data()), edited.size()), 0);
    }
    std::string markBytes = testkit::readFileBytes(path("MOVIES.USE"));
    ASSERT_EQ(markBytes.substr(0, 8), std::string("RMK\nSLOT")) << c.what;
    c.spoil(markBytes);
    testkit::writeFileBytes(path("MOVIES.USE"), markBytes);
    EXPECT_EQ(catalog::completeKeptWrite(dir.path(), names), 0) << c.what;
    EXPECT_EQ(testkit::readFileBytes(path("MOVIES.TSC")), before) << c.what;
  }
}

}  // namespace
}  // namespace catalogtest
