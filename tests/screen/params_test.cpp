/*
 * Tests for the parameter file and for the stored settings block, on a headless host.
 * LoadParameterText reads lines such as AV=31 into field, dialog and video settings. Each bad line
 * is reported in a box on rows 1 to 3 that waits for a key, and a bad line keeps the earlier
 * value. InitDialogModule resets the defaults and then reads AFATTR.SET from the current
 * directory. Further tests cover the data-directory argument and the byte layout of the settings
 * block. They also check how that block is found, saved in place and read back under the config
 * directory.
 */
#include "screen/params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "tests/common/engine_check.h"

namespace screen {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope of a test.
class ScopedEnv {
 public:
  // Stores only the pointer to the name, so the name must outlive the object; the tests pass
  // string literals or strings alive for the whole test. A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) previous_ = old, hadPrevious_ = true;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  // Puts back the value seen at construction, or unsets the variable if it had none.
  ~ScopedEnv() {
    if (hadPrevious_) ::setenv(name_, previous_.c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    InitKeyboard();
    InitDialogModule();
  }
  void TearDown() override {
    platform::runExitProcedures();
    support::resetKeyEntries();
    platform::setCommandLine({});
  }
  std::string row(int r) { return host.console().rowText(r); }
  std::string trimmed(int r) {
    std::string t = row(r);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }

  // Loads text as the parameter file; each report found waiting for its key is noted
  // with its three rows.
  std::vector<std::string> load(const std::string& text, int expectedReports) {
    // Queues one space per expected report, each preceded by a callback that notes the report's
    // three rows while it waits for that key. Any queued key still left afterwards means fewer
    // reports came than expected.
    std::vector<std::string> reports;
    for (int i = 0; i < expectedReports; ++i)
      host.keys().then([&] { reports.push_back(trimmed(1) + "|" + trimmed(2) + "|" + trimmed(3)); }).key(' ');
    LoadParameterText(text, "AFATTR.SET");
    EXPECT_TRUE(host.keys().empty());
    return reports;
  }

  platform::HeadlessHost host;
};

const std::string kHeading = "****** ERROR in Parameter Setup File AFATTR.SET ******";

TEST_F(ParamsTest, AttributesAreReadInAnyCaseWithSpacesAnywhere) {
  // Blank lines, CR LF endings, spaces inside names and values, and lower case are all accepted;
  // "EV= 2 0" gives 20. Nothing after the 0x1A end mark is read.
  EXPECT_TRUE(load("av = 31\r\n\r\n  i V=112\nEV= 2 0\x1A" "garbage after the end mark", 0).empty());
  EXPECT_EQ(fieldSettings().displayAttr, 31);
  EXPECT_EQ(dialogColours().promptFill, 112);
  EXPECT_EQ(fieldSettings().editAttr, 20);
}

TEST_F(ParamsTest, SnowTakesYesOrNo) {
  load("SNOW=YES", 0);
  EXPECT_TRUE(video().snow);
  load("snow = n", 0);
  EXPECT_FALSE(video().snow);
  // An invalid value is reported with its line, and snow keeps the false set by the line before.
  auto reports = load("SNOW=X", 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], kHeading + "|Invalid Parameter : X, In Line :|SNOW=X");
  EXPECT_FALSE(video().snow);
}

TEST_F(ParamsTest, BadAttributesAreReportedAndKeepTheEarlierValue) {
  // 0, a value above 255 and a non-number are each refused. Values are reported in upper case, and
  // each attribute stays at its default.
  auto reports = load("EV=0\nAV=300\nIV=abc\nEV=12345678901234", 4);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], kHeading + "|Invalid Parameter : 0, In Line :|EV=0");
  EXPECT_EQ(reports[1], kHeading + "|Invalid Parameter : 300, In Line :|AV=300");
  EXPECT_EQ(reports[2], kHeading + "|Invalid Parameter : ABC, In Line :|IV=ABC");
  // The value is cut to 10 characters.
  EXPECT_EQ(reports[3], kHeading + "|Invalid Parameter : 1234567890, In Line :|EV=12345678901234");
  EXPECT_EQ(fieldSettings().editAttr, 0x0F);
  EXPECT_EQ(fieldSettings().displayAttr, 0x70);
  EXPECT_EQ(dialogColours().promptFill, 0x07);
  EXPECT_EQ(host.console().attrAt(1, 1), 15);
  // Row 8 is blank once the reports are dismissed, so nothing is left drawn below the three report
  // rows.
  EXPECT_EQ(trimmed(8), "");
}

TEST_F(ParamsTest, UnknownCommandsAreReportedAndALineWithoutEqualsTwice) {
  // A line with no equals sign is reported twice and echoed with its spaces removed. Names must
  // match exactly, so XV and AVX are both unknown.
  auto reports = load("COLOUR 7\nXV=7\nAVX=7\nAV=9", 4);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], kHeading + "|Unknown Command In Line :|COLOUR7");
  EXPECT_EQ(reports[1], kHeading + "|Unknown Command In Line :|COLOUR7");
  EXPECT_EQ(reports[2], kHeading + "|Unknown Command In Line :|XV=7");
  EXPECT_EQ(reports[3], kHeading + "|Unknown Command In Line :|AVX=7");
  EXPECT_EQ(fieldSettings().displayAttr, 9);  // the lines after a bad one still count
}

TEST_F(ParamsTest, StartUpReadsTheFileFromTheCurrentDirectory) {
  testkit::TempDir dir;
  // The file is written in lower case but still found as AFATTR.SET.
  testkit::writeFileBytes(dir.file("afattr.set"), "AV=23\nIV=45\n");
  testkit::InDirectory in(dir.path());
  // Set to a non-default value to show that the defaults are put back before the file is read.
  fieldSettings().editAttr = 99;
  SetScreenSaveDelay(0);
  InitDialogModule();
  EXPECT_EQ(fieldSettings().displayAttr, 23);
  EXPECT_EQ(dialogColours().promptFill, 45);
  EXPECT_EQ(fieldSettings().editAttr, 0x0F);  // defaults first
  // InitDialogModule also sets the screen-saver delay to 150, installs an idle hook and makes the
  // current directory the data directory.
  EXPECT_EQ(ScreenSaveDelay(), 150);
  EXPECT_TRUE(CurrentIdleHook());
  EXPECT_EQ(fileDialog().dataDirectory, fs::current_path().string());

  // No file: every default stays.
  fs::remove(dir.file("afattr.set"));
  InitDialogModule();
  EXPECT_EQ(fieldSettings().displayAttr, 0x70);
}

// The file is read through the platform's file system: a file that cannot be read whole
// changes nothing (a part of it is not taken either).
TEST_F(ParamsTest, AFileTheFileSystemFailsToReadChangesNothing) {
  testkit::TempDir dir;
  testkit::writeFileBytes(dir.file("afattr.set"), "AV=23\nIV=45\n");
  testkit::InDirectory in(dir.path());
  platform::FaultyFileSystem faulty;
  platform::setFileSystem(&faulty);
  // Restores the default file system when the test ends, even if an assertion stops the test
  // early.
  struct Uninstall {
    ~Uninstall() { platform::setFileSystem(nullptr); }
  } uninstall;
  faulty.onlyPaths("AFATTR.SET");
  // Only the first read of the file is cut short, so that attempt fails as a whole.
  faulty.shortRead(0, 1, 6);  // "AV=23\n" and no more
  InitDialogModule();
  EXPECT_EQ(faulty.failures(platform::FaultyFileSystem::Step::kRead), 1);
  EXPECT_EQ(fieldSettings().displayAttr, 0x70);
  EXPECT_EQ(dialogColours().promptFill, 0x07);
  // The next open is refused once with access denied, which changes nothing; the call after that
  // reads the file in full.
  faulty.failOpen(faulty.count(platform::FaultyFileSystem::Step::kOpen), 1, platform::dos::kAccessDenied);
  InitDialogModule();
  EXPECT_EQ(fieldSettings().displayAttr, 0x70);
  InitDialogModule();  // read whole this time
  EXPECT_EQ(fieldSettings().displayAttr, 23);
  EXPECT_EQ(dialogColours().promptFill, 45);
}

TEST_F(ParamsTest, DataDirectoryArgumentRules) {
  testkit::TempDir dir;
  fs::create_directory(dir.file("Movies"));
  testkit::InDirectory in(dir.path());
  const std::string start = "/unchanged";
  struct Case {
    std::vector<std::string> args;
    bool exists;
    std::string directory;
  };
  // Options starting with '/' or '-' and arguments shaped like the two AFGV examples leave the
  // directory unchanged, as does an "x" given after an option. A name is matched in any case, a
  // trailing slash and ".." are resolved, and a missing directory is still taken but gives false.
  // A lone "/" is taken as the root directory.
  const Case cases[] = {
      {{}, true, start},
      {{"/LCD"}, true, start},
      {{"/noidle", "x"}, true, start},
      {{"-k"}, true, start},
      {{"AFGV12AB34CD"}, true, start},
      {{"xafgv0000"}, true, start},
      {{"Movies"}, true, dir.file("Movies")},
      {{"movies/"}, true, dir.file("Movies")},  // found in any case
      {{dir.file("Movies/../Movies")}, true, dir.file("Movies")},
      {{"Nowhere"}, false, dir.file("Nowhere")},
      {{"/"}, true, "/"},
  };
  for (const Case& c : cases) {
    fileDialog().dataDirectory = start;
    platform::setCommandLine(c.args);
    EXPECT_EQ(DataDirectoryFromCommandLine(), c.exists) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(fileDialog().dataDirectory, c.directory) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST_F(ParamsTest, SettingsBlockLayout) {
  const auto bytes = EncodeSettingsBlock(SettingsBlock{7, 300});
  // Twelve bytes: two leading bytes, the marker text, the first field as one byte, and 300 as the
  // little-endian pair 0x2C, 0x01.
  const std::string expected("\x08\x94" "AFPSKL_" "\x07\x2C\x01", 12);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  // Found by its marker among other bytes; a marker without its length byte or cut
  // short is not a block.
  EXPECT_EQ(FindSettingsBlock("junk" + expected + "more"), (SettingsBlock{7, 300}));
  // Without its first byte, or cut to 11 bytes, the block is not found.
  EXPECT_EQ(FindSettingsBlock(expected.substr(1)), std::nullopt);
  EXPECT_EQ(FindSettingsBlock(expected.substr(0, 11)), std::nullopt);
  // A stray byte and a marker without its first byte come before a whole block; the search passes
  // over them and finds the whole block.
  EXPECT_EQ(FindSettingsBlock("\x07" + expected.substr(1) + expected), (SettingsBlock{7, 300}));
}

TEST_F(ParamsTest, ChangedDelaySurvivesARestart) {
  testkit::TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  // With XDG_CONFIG_HOME set, the file is the upper-case name plus ".SET" in a reelmark folder
  // under it.
  EXPECT_EQ(SettingsFilePath("RMK"), dir.file("reelmark/RMK.SET"));
  EXPECT_EQ(ReadSettingsBlock("RMK"), (SettingsBlock{0, 150}));  // nothing stored yet

  SetScreenSaveDelay(150);
  // The typed 300 and Enter answer the delay prompt that AskScreenSaveDelay shows.
  host.keys().type("300").key(platform::keys::kEnter);
  AskScreenSaveDelay();
  SettingsBlock block = ReadSettingsBlock("RMK");
  block.saverDelay = static_cast<uint16_t>(ScreenSaveDelay());
  ASSERT_TRUE(SaveSettingsInProgram(block, "RMK"));
  EXPECT_EQ(testkit::readFileBytes(dir.file("reelmark/RMK.SET")),
            std::string("\x08\x94" "AFPSKL_" "\x00\x2C\x01", 12));

  // The next run.
  platform::runExitProcedures();
  InitVideo();
  InitKeyboard();
  InitDialogModule();
  // A restart puts back the default 150; the stored delay applies only once the caller reads the
  // block and sets it.
  EXPECT_EQ(ScreenSaveDelay(), 150);
  SetScreenSaveDelay(ReadSettingsBlock("RMK").saverDelay);
  EXPECT_EQ(ScreenSaveDelay(), 300);
}

TEST_F(ParamsTest, SettingsAreWrittenOverTheBlockInPlace) {
  testkit::TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  fs::create_directory(dir.file("reelmark"));
  const auto old = EncodeSettingsBlock(SettingsBlock{1, 60});
  const std::string before = "HEAD" + std::string(old.begin(), old.end()) + "TAIL";
  testkit::writeFileBytes(dir.file("reelmark/AFFIX.SET"), before);
  // Only the block's bytes change; HEAD and TAIL stay in place around it.
  ASSERT_TRUE(SaveSettingsInProgram(SettingsBlock{0, 600}, "AFFIX"));
  const auto now = EncodeSettingsBlock(SettingsBlock{0, 600});
  EXPECT_EQ(testkit::readFileBytes(dir.file("reelmark/AFFIX.SET")),
            "HEAD" + std::string(now.begin(), now.end()) + "TAIL");

  // A block with a delay the setup dialog refuses is not taken.
  testkit::writeFileBytes(dir.file("reelmark/AFFIX.SET"),
                          std::string("\x08\x94" "AFPSKL_" "\x00\x03\x00", 12));
  // A block holding a delay of 3 is ignored, and the defaults come back.
  EXPECT_EQ(ReadSettingsBlock("AFFIX"), (SettingsBlock{0, 150}));
  // A file without a block gets a fresh one.
  testkit::writeFileBytes(dir.file("reelmark/AFFIX.SET"), "nothing here");
  ASSERT_TRUE(SaveSettingsInProgram(SettingsBlock{0, 45}, "AFFIX"));
  EXPECT_EQ(ReadSettingsBlock("AFFIX"), (SettingsBlock{0, 45}));
}

TEST_F(ParamsTest, UnwritableSettingsPlaceIsReportedNotFatal) {
  testkit::TempDir dir;
  // XDG_CONFIG_HOME names a regular file, so no folder can be made there; saving reports false and
  // reading gives the defaults.
  testkit::writeFileBytes(dir.file("plainfile"), "x");
  ScopedEnv config("XDG_CONFIG_HOME", dir.file("plainfile").c_str());
  EXPECT_FALSE(SaveSettingsInProgram(SettingsBlock{0, 300}, "RMK"));
  EXPECT_EQ(ReadSettingsBlock("RMK"), (SettingsBlock{0, 150}));

  // Without XDG_CONFIG_HOME (or with a relative one) the place is under HOME.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
  ScopedEnv home("HOME", dir.path().c_str());
  EXPECT_EQ(SettingsFilePath("RMK"), dir.file(".config/reelmark/RMK.SET"));
  ScopedEnv noHome("HOME", nullptr);
  // With neither a usable XDG_CONFIG_HOME nor HOME there is no path, and saving fails without
  // throwing.
  EXPECT_EQ(SettingsFilePath("RMK"), "");
  EXPECT_FALSE(SaveSettingsInProgram(SettingsBlock{0, 300}, "RMK"));
}

}  // namespace
}  // namespace screen
