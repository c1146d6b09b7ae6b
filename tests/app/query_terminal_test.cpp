// The real RMK program on a real terminal (a private tmux server): a query file of the
// data directory loaded through the menus and the search run to its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/common/needs_tool.h"
#include "app/commands.h"
#include "reports/queryfile.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/rmk_harness.h"
#include "tests/common/rmk_pane.h"
#include "tests/platform/tmux_session.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
using rmtest::TmuxSession;

// The hot letter of the menu item that runs a command.
std::string letter(app::Command command) {
  return std::string(1, rmktest::hotLetter('P', static_cast<int>(command)));
}

// Each test gets its own temporary directory holding the demo catalogue and an 80 by 25 tmux
// session; TearDown ends the session, then deletes the directory.
class QueryTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RM_NEEDS_TOOL(TmuxSession::available(), "tmux");
    std::string pattern = (fs::temp_directory_path() / "rmk-query-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place and returns null on failure, so after this
    // line pattern names the directory it created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
    ASSERT_TRUE(parsed.ok());
    movies_ = parsed.movies;
    ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir_, movies_, false).ok);
    tmux_ = std::make_unique<TmuxSession>(80, 25);
    ASSERT_TRUE(tmux_->ready());
  }
  void TearDown() override {
    tmux_.reset();
    std::error_code ec;
    // Errors from the removal land in ec and are ignored; an empty dir_ means SetUp stopped before
    // a directory existed.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  std::string dir_;
  std::vector<mkdemo::DemoMovie> movies_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(QueryTerminalTest, AQueryFileLoadedThroughTheMenusAndTheSearchRunToItsEnd) {
  // The movies before 1945 that are not comedies.
  reports::QueryDef query = reports::blankQuery();
  query.rows[0] = {"YEAR   ", "LT", "1945", "AND"};
  query.rows[1] = {"CAT    ", "NE", "COMEDY", "   "};
  ASSERT_EQ(reports::queryfile::save(dir_ + "/OLDIES.VS", query), 0);
  int matches = 0;
  // The expected count comes from the demo source, using the same test as the query: a year below
  // 1945 and a category that, without trailing blanks, is not COMEDY.
  for (const mkdemo::DemoMovie& m : movies_) {
    if (support::textToInt(m.record.get(catalog::MovieField::Year)) < 1945 &&
        support::trimRight(m.record.get(catalog::MovieField::Cat)) != "COMEDY") {
      ++matches;
    }
  }
  // At least two matches, so the loop below moves from one stop to the next at least once.
  ASSERT_GT(matches, 1);

  ASSERT_NO_FATAL_FAILURE(rmtest::startRmkInPane(*tmux_, dir_, RMK_PROGRAM, RMK_SHIPPED_DATA, "Enter"));

  // Search: the query screen; Load query: the file dialog over the data directory.
  tmux_->sendKeys({letter(app::Command::OpenQueryScreen)});
  ASSERT_TRUE(tmux_->waitForText("Edit conditions")) << tmux_->lastCapture();
  tmux_->sendKeys({letter(app::Command::LoadQuery)});
  ASSERT_TRUE(tmux_->waitForText("OLDIES.VS")) << tmux_->lastCapture();
  tmux_->sendKeys({"Enter"});
  // The loaded query is drawn when capture rows 3 and 4 (screen rows 4 and 5) show YEAR and
  // COMEDY; the size check keeps the indexing in range.
  ASSERT_TRUE(tmux_->waitFor([](const std::string& s) {
    const std::vector<std::string> rows = TmuxSession::lines(s);
    return rows.size() > 4 && rows[3].find("YEAR") != std::string::npos && rows[4].find("COMEDY") != std::string::npos;
  })) << tmux_->lastCapture();

  // Run: a stop at every match, N to go on.
  tmux_->sendKeys({letter(app::Command::RunQuery)});
  // Each stop shows the running count: with 3 matches the loop waits for "Matches = 1", then 2,
  // then 3, sending n after each.
  for (int i = 1; i <= matches; ++i) {
    const std::string stop = "Matches = " + std::to_string(i) + "  N)ext  E)dit  Q)uit";
    ASSERT_TRUE(tmux_->waitForText(stop)) << tmux_->lastCapture();
    tmux_->sendKeys({"n"});
  }
  const std::string final = "Movies Read = " + std::to_string(movies_.size()) +
                            "    Matches = " + std::to_string(matches) + "      PRESS ANY KEY";
  ASSERT_TRUE(tmux_->waitForText(final)) << tmux_->lastCapture();
  const std::vector<std::string> rows = TmuxSession::lines(tmux_->capture());
  ASSERT_GE(rows.size(), 25u);
  // Index 24 is the bottom row of the 25-row pane, where the final counts must appear.
  EXPECT_NE(rows[24].find(final), std::string::npos) << tmux_->lastCapture();
  tmux_->sendKeys({"Space"});
  ASSERT_TRUE(tmux_->waitForText("Index On - Title")) << tmux_->lastCapture();

  ASSERT_NO_FATAL_FAILURE(rmtest::quitRmkInPane(*tmux_));
  // After the search, the catalogue must still be sound and hold every demo movie.
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir_);
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, static_cast<int>(movies_.size()));
}

}  // namespace
