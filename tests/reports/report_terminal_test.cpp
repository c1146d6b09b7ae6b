// The real RMK program on a real terminal (a private tmux server): SMALL chosen to DISK
// on the report screen and run, and the report file compared with the golden file; a
// custom layout edited on the layout screen, saved, loaded back and run to DISK.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/common/needs_tool.h"
#include "catalog/movierecord.h"
#include "tests/common/engine_check.h"
#include "tests/common/rmk_harness.h"
#include "tests/common/rmk_pane.h"
#include "tests/platform/tmux_session.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
using rmtest::TmuxSession;

std::string letter(char type, int target) { return std::string(1, rmktest::hotLetter(type, target)); }

// Today in the C locale's short form (month/day/year), as the report title shows it.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m/%d/%Y", &tm);
  return buf;
}

class ReportTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RM_NEEDS_TOOL(TmuxSession::available(), "tmux");
    catalog::startRecordDefinition();
    const std::string text = testkit::readFileBytes(std::string(REPORTS_FIXTURES) + "/movies.txt");
    const mkdemo::ParseResult parsed = mkdemo::parseDemoSource(text, "movies.txt");
    ASSERT_TRUE(parsed.ok());
    ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir.path(), parsed.movies, false).ok);
    tmux_ = std::make_unique<TmuxSession>(80, 25);
    ASSERT_TRUE(tmux_->ready());
  }

  testkit::TempDir dir;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(ReportTerminalTest, SmallToDiskFromTheReportMenuWritesTheGoldenReport) {
  TmuxSession& t = *tmux_;
  const std::string dayBefore = today();
  ASSERT_NO_FATAL_FAILURE(rmtest::startRmkInPane(t, dir.path(), RMK_PROGRAM, RMK_SHIPPED_DATA));

  // Reports, Edit choices: SMALL, DISK named SMALL, F10.
  t.sendKeys({letter('P', 11)});
  ASSERT_TRUE(t.waitForText("Choice ►")) << t.lastCapture();
  t.sendKeys({letter('P', 12)});
  ASSERT_TRUE(t.waitForText("Esc - Abort, F10 - Accept, F1 - Help")) << t.lastCapture();
  t.sendKeys({"Enter", "c"});
  ASSERT_TRUE(t.waitForText("File Name (do not add an extension)")) << t.lastCapture();
  t.sendText("small");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("File Name") == std::string::npos; }))
      << t.lastCapture();
  t.sendKeys({"F10"});
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("Esc - Abort") == std::string::npos; }))
      << t.lastCapture();

  // Run report: the printing box, then the end of the data.
  t.sendKeys({letter('P', 13)});
  ASSERT_TRUE(t.waitForText("End of Data -- Press Space Bar to Return to Report Menu")) << t.lastCapture();
  EXPECT_NE(t.capture().find("*** Printing Report To Device: DSK ***"), std::string::npos);
  EXPECT_NE(t.capture().find("Movies written: 12 of 12"), std::string::npos);
  t.sendKeys({"Space"});
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("End of Data") == std::string::npos; }))
      << t.lastCapture();

  // Back to the movies and quit.
  t.sendKeys({letter('P', 14)});
  ASSERT_TRUE(t.waitForText("Index On - Title")) << t.lastCapture();
  ASSERT_NO_FATAL_FAILURE(rmtest::quitRmkInPane(t));
  const std::string dayAfter = today();

  // The golden report was made on 01/01/1995; the date has the same length every day.
  const std::string written = testkit::readFileBytes(dir.file("SMALL.TXT"));
  std::string golden = testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/disk-small-title-single.txt");
  const size_t at = golden.find("01/01/1995");
  ASSERT_NE(at, std::string::npos);
  std::string other = golden;
  golden.replace(at, 10, dayBefore);
  other.replace(at, 10, dayAfter);
  EXPECT_TRUE(written == golden || written == other) << written;
}

TEST_F(ReportTerminalTest, ACustomLayoutEditedSavedLoadedAndRunToDisk) {
  TmuxSession& t = *tmux_;
  const std::string dayBefore = today();
  ASSERT_NO_FATAL_FAILURE(rmtest::startRmkInPane(t, dir.path(), RMK_PROGRAM, RMK_SHIPPED_DATA));

  // Reports, Edit choices: CUSTOM, order MOVIE #, DISK named CUSTOM, F10.
  t.sendKeys({letter('P', 11)});
  ASSERT_TRUE(t.waitForText("Choice ►")) << t.lastCapture();
  t.sendKeys({letter('P', 12)});
  ASSERT_TRUE(t.waitForText("Esc - Abort, F10 - Accept, F1 - Help")) << t.lastCapture();
  t.sendKeys({"h", "Enter", "Enter", "g", "Enter", "Enter", "c"});
  ASSERT_TRUE(t.waitForText("File Name (do not add an extension)")) << t.lastCapture();
  t.sendText("custom");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("File Name") == std::string::npos; }))
      << t.lastCapture();
  t.sendKeys({"F10"});
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("Esc - Abort") == std::string::npos; }))
      << t.lastCapture();

  // Run report: the layout screen. Edit: L-MARGIN 10 N, TITLE (from the list) 30 Y,
  // STAR 24 N, END; F10.
  t.sendKeys({letter('P', 13)});
  ASSERT_TRUE(t.waitForText("Names and their standard widths")) << t.lastCapture();
  t.sendKeys({letter('P', 30)});
  ASSERT_TRUE(t.waitForText("Esc - Abort, F10 - Accept, F1 - Help")) << t.lastCapture();
  t.sendText("L-MARGIN");
  t.sendKeys({"Enter"});
  t.sendText("10");
  t.sendKeys({"Enter", "n", "Enter"});
  ASSERT_TRUE(t.waitForText("Choose")) << t.lastCapture();
  t.sendKeys({"T", "Enter"});
  t.sendText("30");
  t.sendKeys({"Enter", "y"});
  t.sendText("STAR");
  t.sendKeys({"Enter"});
  t.sendText("24");
  t.sendKeys({"Enter", "n"});
  t.sendText("END");
  t.sendKeys({"F10"});
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("Esc - Abort") == std::string::npos; }))
      << t.lastCapture();
  ASSERT_TRUE(t.waitForText("Total width   70")) << t.lastCapture();

  // Save as NARROW; back to the reports; the run command shows a cleared layout.
  t.sendKeys({letter('P', 35)});
  ASSERT_TRUE(t.waitForText("File Name (do not add an extension)")) << t.lastCapture();
  t.sendText("narrow");
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("File Name") == std::string::npos; }))
      << t.lastCapture();
  t.sendKeys({letter('P', 36)});
  ASSERT_TRUE(t.waitForText("Choice ►")) << t.lastCapture();
  t.sendKeys({letter('P', 13)});
  ASSERT_TRUE(t.waitForText("Total width    0")) << t.lastCapture();

  // Load NARROW.FS and run the report.
  t.sendKeys({letter('P', 31)});
  ASSERT_TRUE(t.waitForText("NARROW.FS")) << t.lastCapture();
  t.sendKeys({"Enter"});
  ASSERT_TRUE(t.waitForText("Total width   70")) << t.lastCapture();
  t.sendKeys({letter('P', 33)});
  ASSERT_TRUE(t.waitForText("End of Data -- Press Space Bar to Return to Report Menu")) << t.lastCapture();
  t.sendKeys({"Space"});
  ASSERT_TRUE(t.waitForText("Choice ►")) << t.lastCapture();

  t.sendKeys({letter('P', 14)});
  ASSERT_TRUE(t.waitForText("Index On - Title")) << t.lastCapture();
  ASSERT_NO_FATAL_FAILURE(rmtest::quitRmkInPane(t));
  const std::string dayAfter = today();

  const std::string layoutFile = testkit::readFileBytes(dir.file("NARROW.FS"));
  EXPECT_EQ(layoutFile.substr(0, 36), "L-MARGIN \r\n10\r\nN\r\nTITLE    \r\n30\r\nY\r\n");
  EXPECT_EQ(layoutFile.size(), 12u * 18);
  const std::string written = testkit::readFileBytes(dir.file("CUSTOM.TXT"));
  std::string golden = testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/custom-disk-narrow.txt");
  const size_t at = golden.find("01/01/1995");
  ASSERT_NE(at, std::string::npos);
  std::string other = golden;
  golden.replace(at, 10, dayBefore);
  other.replace(at, 10, dayAfter);
  EXPECT_TRUE(written == golden || written == other) << written;
}

}  // namespace
