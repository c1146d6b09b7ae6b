// Query files NAME.VS: the 39 lines, reading whatever a file holds, and saving that never
// destroys the file it replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/headless.h"
#include "platform/host.h"
#include "platform/files.h"
#include "reports/queryfile.h"
#include "support/text.h"
#include "tests/common/engine_check.h"

namespace {

namespace qf = reports::queryfile;
using reports::QueryDef;

QueryDef sampleQuery() {
  QueryDef q = reports::blankQuery();
  q.rows[0] = {"TITLE  ", "CT", "WIND", "AND"};
  q.rows[1] = {"YEAR   ", "LT", "1950", "END"};
  q.rows[9] = {"MEMO   ", "CT", "Technicolor", ""};
  for (auto& r : q.rows) r.value.resize(reports::kValueWidth, ' ');
  return q;
}

std::string line(std::string text, size_t width) {
  text.resize(width, ' ');
  return text + "\r\n";
}

TEST(QueryFileTest, ThirtyNineLinesInRowOrderEndingInCrLf) {
  const std::string bytes = qf::encode(sampleQuery());
  std::string expected = line("TITLE", 7) + line("CT", 2) + line("WIND", 45) + line("AND", 3) + line("YEAR", 7) +
                         line("LT", 2) + line("1950", 45) + line("END", 3);
  for (int row = 3; row <= 9; ++row) expected += line("", 7) + line("", 2) + line("", 45) + line("", 3);
  expected += line("MEMO", 7) + line("CT", 2) + line("Technicolor", 45);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.size(), 9u * (7 + 2 + 45 + 3 + 8) + (7 + 2 + 45 + 6));
  EXPECT_EQ(qf::decode(bytes), sampleQuery());
}

TEST(QueryFileTest, LineEndsWithOrWithoutCrReadAlike) {
  const std::string crlf = qf::encode(sampleQuery());
  std::string lf;
  for (const char c : crlf)
    if (c != '\r') lf += c;
  EXPECT_EQ(qf::decode(lf), sampleQuery());
  // Fed a byte at a time, a CR and its LF in different pieces.
  qf::Reader reader;
  for (const char c : crlf) reader.feed(std::string_view(&c, 1));
  EXPECT_TRUE(reader.complete());
  EXPECT_EQ(reader.finish(), sampleQuery());
}

TEST(QueryFileTest, AShortOrLongFileIsReadWithoutHarm) {
  // Three lines and no line end after the last: the rest is blank.
  QueryDef q = qf::decode("CAST\r\nCT\r\nhanks");
  EXPECT_EQ(q.rows[0].fieldName, "CAST   ");
  EXPECT_EQ(q.rows[0].op, "CT");
  EXPECT_EQ(q.rows[0].value, "hanks" + std::string(40, ' '));
  EXPECT_EQ(q.rows[0].connective, "   ");
  EXPECT_EQ(q.rows[1], reports::blankQuery().rows[1]);
  EXPECT_EQ(qf::decode(""), reports::blankQuery());

  // Long lines are cut to their part's limit; a field name keeps 9 characters.
  q = qf::decode("STOPWATCHES\n" + std::string(300, 'E') + "\n" + std::string(100, 'v') + "\nANDOR\n");
  EXPECT_EQ(q.rows[0].fieldName, "STOPWATCH");
  EXPECT_EQ(q.rows[0].op, "EE");
  EXPECT_EQ(q.rows[0].value, std::string(45, 'v'));
  EXPECT_EQ(q.rows[0].connective, "AND");

  // Lines after the 39th are not read; neither is anything after a Ctrl-Z.
  const std::string full = qf::encode(sampleQuery());
  EXPECT_EQ(qf::decode(full + "TITLE\r\nEQ\r\n"), sampleQuery());
  q = qf::decode("YEAR\r\nEQ\r\n19\x1A" "39\r\nAND\r\n");
  EXPECT_EQ(support::trimRight(q.rows[0].value), "19");
  EXPECT_EQ(q.rows[0].connective, "   ");

  // Control characters (a tab, a NUL, a lone CR) read as blanks.
  q = qf::decode(std::string("TI\tLE\nE\0\n\rA\rB\n", 13));
  EXPECT_EQ(q.rows[0].fieldName, "TI LE  ");
  EXPECT_EQ(q.rows[0].op, "E ");
  EXPECT_EQ(q.rows[0].value.substr(0, 4), " A B");
}

class QueryFileDiskTest : public ::testing::Test {
 public:
  platform::HeadlessHost host;
  testkit::TempDir dir;
};

TEST_F(QueryFileDiskTest, SaveReplacesTheFileAndLoadFindsItInAnyCase) {
  const std::string path = dir.file("WESTERNS.VS");
  testkit::writeFileBytes(path, "old");
  ASSERT_EQ(qf::save(path, sampleQuery()), 0);
  EXPECT_EQ(testkit::readFileBytes(path), qf::encode(sampleQuery()));
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);

  QueryDef loaded = reports::blankQuery();
  ASSERT_EQ(qf::load(dir.file("westerns.vs"), loaded), 0);
  EXPECT_EQ(loaded, sampleQuery());
  // A file that is not there leaves the query as it was.
  EXPECT_EQ(qf::load(dir.file("NONE.VS"), loaded), platform::dos::kFileNotFound);
  EXPECT_EQ(loaded, sampleQuery());
}

TEST_F(QueryFileDiskTest, AFailedSaveLeavesTheOldFile) {
  const std::string path = dir.file("KEEP.VS");
  testkit::writeFileBytes(path, "the old query\r\n");
  platform::FaultyFileSystem faulty;
  platform::setFileSystem(&faulty);
  faulty.fullDisk(0, -1, 10);  // the disk fills up after 10 bytes
  EXPECT_EQ(qf::save(path, sampleQuery()), platform::dos::kDiskFull);
  faulty.reset();
  faulty.failCommit(0, 1, platform::dos::kGeneralFailure);
  EXPECT_EQ(qf::save(path, sampleQuery()), platform::dos::kGeneralFailure);
  faulty.reset();
  faulty.failCreate(0, 1, platform::dos::kAccessDenied);
  EXPECT_EQ(qf::save(path, sampleQuery()), platform::dos::kAccessDenied);
  platform::setFileSystem(nullptr);
  EXPECT_EQ(testkit::readFileBytes(path), "the old query\r\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
  // A directory that does not exist.
  EXPECT_EQ(qf::save(dir.file("none/KEEP.VS"), sampleQuery()), platform::dos::kPathNotFound);
}

// A query file that is a symbolic link: the file it leads to (in another directory) gets
// the new query, and the link stays. What is not a regular file is never replaced.
TEST_F(QueryFileDiskTest, ASaveThroughALinkReplacesTheFileItLeadsTo) {
  testkit::TempDir elsewhere;
  testkit::writeFileBytes(elsewhere.file("REAL.VS"), "the old query\r\n");
  std::filesystem::create_symlink(elsewhere.file("REAL.VS"), dir.file("LINKED.VS"));
  ASSERT_EQ(qf::save(dir.file("LINKED.VS"), sampleQuery()), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINKED.VS")));
  QueryDef loaded = reports::blankQuery();
  ASSERT_EQ(qf::load(elsewhere.file("REAL.VS"), loaded), 0);
  EXPECT_EQ(loaded, sampleQuery());
  // Nothing is left beside the link or the file.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(elsewhere.path())) ++entries;
  EXPECT_EQ(entries, 1);
  // A directory and a pipe under the name are refused and left as they are.
  std::filesystem::create_directory(dir.file("DIR.VS"));
  EXPECT_EQ(qf::save(dir.file("DIR.VS"), sampleQuery()), platform::dos::kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("DIR.VS")));
  ASSERT_EQ(::mkfifo(dir.file("PIPE.VS").c_str(), 0644), 0);
  EXPECT_EQ(qf::save(dir.file("PIPE.VS"), sampleQuery()), platform::dos::kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("PIPE.VS")));
}

}  // namespace
