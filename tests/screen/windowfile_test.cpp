#include "screen/windowfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/host.h"
#include "support/launcher.h"
#include "tests/common/engine_check.h"

#ifndef WINDOWFILE_FIXTURES
#error "WINDOWFILE_FIXTURES must name the folder of the compiled fixtures"
#endif

namespace screen {
namespace {

namespace fs = std::filesystem;
namespace wf = windowfile;

wf::Record window(uint8_t number, int x, int y, int width, int height, uint8_t fill,
                  std::vector<wf::Item> items = {}) {
  wf::Record r;
  r.header.number = number;
  r.header.x = static_cast<int16_t>(x);
  r.header.y = static_cast<int16_t>(y);
  r.header.width = static_cast<uint8_t>(width);
  r.header.height = static_cast<uint8_t>(height);
  r.header.fillAttr = fill;
  r.header.frameAttr = fill;
  r.items = std::move(items);
  return r;
}

// Runs each test in an empty current directory, with the compiled fixtures reachable only
// along the search path (AFPATH).
class WindowFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    ResetStatusPlacements();
    support::LauncherStartup startup;
    startup.afpath = WINDOWFILE_FIXTURES;
    initLauncher(startup);
  }
  void TearDown() override {
    platform::runExitProcedures();
  }

  static size_t openWindows() { return video().windows.size(); }
  std::string text(int column, int row, int count) { return host_.console().cellsText(column, row, count); }
  static std::string cells(const TextWindow* w, int column, int row, int count) {
    return ReadCells(column, row, count, w).first;
  }
  static uint8_t attrAt(const TextWindow* w, int column, int row) { return w->cell(column, row).attr; }

  int load(WindowDef& def, const std::string& name) {
    def.name = name;
    return LoadWindowFile(def);
  }
  int loadBytes(WindowDef& def, const Bytes& bytes, const std::string& name = "TEST.DSW") {
    testkit::writeFileData(dir_ / name, bytes);
    return load(def, name);
  }

  platform::HeadlessHost host_;
  testkit::TempDir scratch_;
  testkit::InDirectory inScratch_{scratch_.path()};
  const fs::path dir_ = fs::current_path();
};

TEST_F(WindowFileTest, LoadsEveryWindowHiddenWithItsItemsWritten) {
  WindowDef def;
  ASSERT_EQ(load(def, "main.afw"), kLoadOk);  // found along the search path, in any case

  EXPECT_EQ(def.name, fs::path(WINDOWFILE_FIXTURES) / "MAIN.AFW");
  EXPECT_EQ(def.lines, 25);  // the header says 1
  EXPECT_EQ(Rows(), 25);
  EXPECT_EQ(def.fillChar, 0xB0);
  EXPECT_EQ(def.fillAttr, 0x1F);
  EXPECT_EQ(video().desktopFillChar, 0xB0);
  EXPECT_EQ(video().desktopFillAttr, 0x1F);
  EXPECT_EQ(def.fileAttr & 0x30, 0x20);

  ASSERT_NE(def.background, nullptr);
  EXPECT_EQ(def.background->width, 80);
  EXPECT_EQ(def.background->height, 25);
  for (int n = 1; n <= kMaxWindowNumber; ++n) EXPECT_EQ(def.window(n) != nullptr, n <= 3) << n;
  EXPECT_EQ(openWindows(), 4u);
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(def.window(n)->visible);
  EXPECT_FALSE(def.background->visible);
  // Nothing shows until the caller shows it.
  EXPECT_EQ(host_.console().screenText(), std::string(24, '\n'));

  const TextWindow* movie = def.window(1);
  EXPECT_EQ(movie->x, 10);
  EXPECT_EQ(movie->y, 5);
  EXPECT_EQ(movie->title, " Movie ");
  EXPECT_EQ(cells(movie, 1, 1, 18), "Title:  Casablanca");
  EXPECT_EQ(attrAt(movie, 1, 1), 0x1F);
  EXPECT_EQ(attrAt(movie, 9, 1), 0x1E);
  EXPECT_EQ(cells(movie, 1, 2, 18), "Year:   1942      ");

  // A window without items is its fill.
  const TextWindow* empty = def.window(3);
  for (const platform::Cell& c : empty->buffer) EXPECT_EQ(c, (platform::Cell{' ', 0x4F}));

  StatusPlacements expected;
  expected.date = {3, 1, 1};
  expected.time = {72, 1, 2};
  expected.lockKeys = {60, 25, 0};
  expected.dataPath = {3, 25, 0};
  EXPECT_EQ(statusPlacements(), expected);

  SetWindowVisible(true, def.window(1));
  EXPECT_EQ(text(9, 4, 20), "┌ Movie ───────────┐");
  EXPECT_EQ(text(9, 5, 20), "│Title:  Casablanca│");

  CloseDefinitionWindows(def);
  EXPECT_EQ(openWindows(), 0u);
  EXPECT_EQ(def.window(1), nullptr);
  EXPECT_EQ(def.background, nullptr);
}

TEST_F(WindowFileTest, AFileWithoutSectionsLeavesTheStatusPlacements) {
  statusPlacements().date = {5, 6, 1};
  WindowDef def;
  ASSERT_EQ(load(def, "PLAIN.DSW"), kLoadOk);
  EXPECT_EQ(def.background, nullptr);
  ASSERT_NE(def.window(7), nullptr);
  EXPECT_EQ(cells(def.window(7), 1, 1, 5), "seven");
  EXPECT_EQ(statusPlacements().date, (StatusPlacement{5, 6, 1}));
  CloseDefinitionWindows(def);
}

TEST_F(WindowFileTest, TheCurrentDirectoryComesBeforeTheSearchPath) {
  wf::File f;
  f.windows.push_back(window(9, 1, 1, 4, 1, 0x07, {{0, 1, 1, "here"}}));
  testkit::writeFileData(dir_ / "Plain.dsw", wf::encodeFile(f));
  WindowDef def;
  ASSERT_EQ(load(def, "PLAIN.DSW"), kLoadOk);
  EXPECT_EQ(def.name, dir_ / "Plain.dsw");
  EXPECT_NE(def.window(9), nullptr);
  EXPECT_EQ(def.window(7), nullptr);
  CloseDefinitionWindows(def);
}

TEST_F(WindowFileTest, ALaterRecordWithTheSameNumberTakesTheSlot) {
  // Many windows, so that the records run across several fills of the read buffer.
  wf::File f;
  for (int n = 1; n <= 60; ++n) {
    std::string label = "window " + std::to_string(n) + std::string(40, '.');
    f.windows.push_back(window(static_cast<uint8_t>(n), 1, 1, 60, 2, 0x07, {{0, 1, 2, label}}));
  }
  f.windows.push_back(window(5, 3, 4, 10, 1, 0x2F, {{0x2E, 2, 1, "later"}}));
  Bytes bytes = wf::encodeFile(f);
  ASSERT_GT(bytes.size(), 3 * DefinitionFile::kBufferSize);

  WindowDef def;
  ASSERT_EQ(loadBytes(def, bytes), kLoadOk);
  EXPECT_EQ(openWindows(), 60u);  // the earlier window 5 was closed
  for (int n = 1; n <= 60; ++n) {
    ASSERT_NE(def.window(n), nullptr);
    if (n != 5) {
      EXPECT_EQ(cells(def.window(n), 1, 2, 10), "window " + std::to_string(n) + (n < 10 ? ".." : "."));
    }
  }
  EXPECT_EQ(def.window(5)->fillAttr, 0x2F);
  EXPECT_EQ(cells(def.window(5), 1, 1, 10), " later    ");
  EXPECT_EQ(attrAt(def.window(5), 2, 1), 0x2E);
  CloseDefinitionWindows(def);
}

TEST_F(WindowFileTest, AMissingFileIsThree) {
  fs::create_directory(dir_ / "DIR.DSW");  // a directory is no file of that name
  WindowDef def;
  EXPECT_EQ(load(def, "NOWHERE.DSW"), kLoadNotFound);
  EXPECT_EQ(def.name, "NOWHERE.DSW");
  EXPECT_EQ(load(def, "DIR.DSW"), kLoadNotFound);
}

TEST_F(WindowFileTest, AFileThatCannotBeOpenedIsTwo) {
  // Something that is found but is no readable file: a named pipe (opening it for
  // reading would wait for a writer).
  ASSERT_EQ(mkfifo((dir_ / "PIPE.DSW").c_str(), 0644), 0);
  WindowDef def;
  EXPECT_EQ(load(def, "PIPE.DSW"), kLoadCannotOpen);

  if (geteuid() != 0) {  // root reads whatever the permissions say
    testkit::writeFileData(dir_ / "LOCKED.DSW", testkit::readFileData(fs::path(WINDOWFILE_FIXTURES) / "PLAIN.DSW"));
    fs::permissions(dir_ / "LOCKED.DSW", fs::perms::none);
    EXPECT_EQ(load(def, "LOCKED.DSW"), kLoadCannotOpen);
    EXPECT_EQ(def.fileAttr & 0x01, 0x01);
  }
  EXPECT_EQ(openWindows(), 0u);
}

TEST_F(WindowFileTest, TooManyOpenFilesIsFour) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  WindowDef def;
  def.name = "PLAIN.DSW";
  std::vector<int> held;
  held.reserve(64);
  // Nothing but the load while no descriptor is left (the sanitizers need one for their
  // own checks of member calls).
  for (int fd; (fd = dup(0)) >= 0;) held.push_back(fd);
  int result = LoadWindowFile(def);
  for (int fd : held) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(result, kLoadTooManyFiles);
}

// The file is opened and read through the platform's file system, so its faults reach
// the loader: a refused open, too many open files, and a file that stops delivering.
TEST_F(WindowFileTest, FaultsOfTheFileSystemReachTheLoader) {
  using Step = platform::FaultyFileSystem::Step;
  platform::FaultyFileSystem faulty;
  platform::setFileSystem(&faulty);
  struct Uninstall {
    ~Uninstall() { platform::setFileSystem(nullptr); }
  } uninstall;
  faulty.onlyPaths("MAIN.AFW");
  WindowDef def;
  faulty.failOpen(0, 1, platform::dos::kAccessDenied);
  EXPECT_EQ(load(def, "MAIN.AFW"), kLoadCannotOpen);
  faulty.failOpen(faulty.count(Step::kOpen), 1, platform::dos::kTooManyOpenFiles);
  EXPECT_EQ(load(def, "MAIN.AFW"), kLoadTooManyFiles);
  faulty.shortRead(faulty.count(Step::kRead), 1, 100);  // 100 bytes of the file, then its end
  EXPECT_EQ(load(def, "MAIN.AFW"), kLoadReadError);
  EXPECT_EQ(faulty.failures(Step::kRead), 1);
  EXPECT_EQ(openWindows(), 0u);
  faulty.reset();
  EXPECT_EQ(load(def, "MAIN.AFW"), kLoadOk);
  EXPECT_NE(def.window(1), nullptr);
  CloseDefinitionWindows(def);
  WindowDef plain;
  faulty.onlyPaths("MAIN.AFW");
  faulty.failOpen(0, -1, platform::dos::kAccessDenied);
  EXPECT_EQ(load(plain, "PLAIN.DSW"), kLoadOk);  // other files are not affected
  CloseDefinitionWindows(plain);
}

TEST_F(WindowFileTest, AWindowOfBadSizeIsEightAndClosesEverythingLoaded) {
  wf::File f;
  f.header.background = window(0, 1, 1, 80, 25, 0x1F);
  f.windows.push_back(window(1, 1, 1, 10, 2, 0x07));
  f.windows.push_back(window(2, 1, 1, 10, 30, 0x07));  // taller than the screen
  f.windows.push_back(window(3, 1, 1, 10, 2, 0x07));
  WindowDef def;
  EXPECT_EQ(loadBytes(def, wf::encodeFile(f)), kLoadWindowFailed);
  EXPECT_EQ(openWindows(), 0u);
  EXPECT_EQ(def.window(1), nullptr);
  EXPECT_EQ(def.background, nullptr);

  f.windows[1] = window(2, 1, 1, 0, 2, 0x07);  // no width at all
  EXPECT_EQ(loadBytes(def, wf::encodeFile(f)), kLoadWindowFailed);
  EXPECT_EQ(openWindows(), 0u);
}

TEST_F(WindowFileTest, ACutShortOrCorruptFileIsOneHundredAndLeavesNoWindow) {
  const Bytes whole = testkit::readFileData(fs::path(WINDOWFILE_FIXTURES) / "MAIN.AFW");
  ASSERT_GT(whole.size(), 200u);
  // Inside the file header, the background record, its items flag, the placements, a
  // window header, an item text, and the very last byte.
  for (size_t keep : {size_t{2}, size_t{30}, size_t{64}, size_t{70}, size_t{90}, size_t{140},
                      whole.size() - 1}) {
    WindowDef def;
    EXPECT_EQ(loadBytes(def, Bytes(whole.begin(), whole.begin() + static_cast<long>(keep))),
              kLoadReadError)
        << "cut after " << keep << " bytes";
    EXPECT_EQ(openWindows(), 0u) << keep;
  }
  // A window numbered 0 has no slot; a title longer than its field.
  wf::File f;
  f.windows.push_back(window(0, 1, 1, 5, 1, 0x07));
  WindowDef def;
  EXPECT_EQ(loadBytes(def, wf::encodeFile(f)), kLoadReadError);
  Bytes bytes = wf::encodeFile({{}, {window(1, 1, 1, 5, 1, 0x07)}});
  bytes[wf::kFileHeaderSize + wf::kTitleOffset] = 41;
  EXPECT_EQ(loadBytes(def, bytes), kLoadReadError);
  EXPECT_EQ(openWindows(), 0u);
}

TEST_F(WindowFileTest, AFileNeedingMoreLinesSwitchesTheScreen) {
  host_.console().setTallRows(50);
  WindowDef def;
  ASSERT_EQ(load(def, "TALL.DSW"), kLoadOk);
  EXPECT_EQ(Rows(), 50);
  EXPECT_EQ(def.lines, 43);
  ASSERT_NE(def.window(1), nullptr);
  EXPECT_EQ(def.window(1)->y, 30);
  CloseDefinitionWindows(def);
}

TEST_F(WindowFileTest, AScreenThatCannotShowTheLinesIsTenAfterTheMessage) {
  host_.console().setTallRows(25);
  host_.console().setCursorPosition(-3, -7);  // left off the screen by some window
  const int64_t before = host_.clock().monotonicMs();
  statusPlacements().date = {1, 1, 0};
  WindowDef def;
  EXPECT_EQ(load(def, "TALL.DSW"), kLoadTooFewLines);
  EXPECT_EQ(Rows(), 25);
  EXPECT_GE(host_.clock().monotonicMs() - before, 4000);
  EXPECT_EQ(host_.console().rowText(2).substr(0, 62),
            "Unsupported Video Mode, Not Enough Lines Available.  Needs :43");
  EXPECT_EQ(openWindows(), 0u);
  EXPECT_EQ(def.window(1), nullptr);
}

TEST_F(WindowFileTest, BufferedReadsDeliverTheFileInOrderAcrossRefills) {
  Bytes bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  testkit::writeFileData(dir_ / "DATA.BIN", bytes);
  DefinitionFile file;
  ASSERT_EQ(file.open((dir_ / "DATA.BIN").string()), 0);
  EXPECT_EQ(file.size(), 5000u);

  uint8_t got[3000];
  EXPECT_EQ(BufferedRead(file, got, 3), 3u);  // unbuffered
  EXPECT_EQ(BufferedPosition(file), 3u);
  file.setBuffering(true);
  EXPECT_EQ(BufferedRead(file, got, 10), 10u);
  EXPECT_EQ(BufferedPosition(file), 13u);
  EXPECT_EQ(Bytes(got, got + 10), Bytes(bytes.begin() + 3, bytes.begin() + 13));
  EXPECT_EQ(BufferedRead(file, got, 3000), 3000u);  // across the end of the first fill
  EXPECT_EQ(Bytes(got, got + 3000), Bytes(bytes.begin() + 13, bytes.begin() + 3013));
  EXPECT_EQ(BufferedPosition(file), 3013u);
  EXPECT_FALSE(BufferedEof(file));

  // Off again: the next byte comes from where the caller stands, not from the read-ahead.
  file.setBuffering(false);
  EXPECT_EQ(BufferedRead(file, got, 1), 1u);
  EXPECT_EQ(got[0], bytes[3013]);
  file.setBuffering(true);
  EXPECT_EQ(BufferedRead(file, got, 3000), 1986u);  // only what is left
  EXPECT_EQ(Bytes(got, got + 1986), Bytes(bytes.begin() + 3014, bytes.end()));
  EXPECT_TRUE(BufferedEof(file));
  EXPECT_EQ(BufferedPosition(file), 5000u);
  EXPECT_FALSE(file.failed());

  ASSERT_EQ(file.seek(4998), 0);
  EXPECT_FALSE(BufferedEof(file));
  EXPECT_EQ(BufferedRead(file, got, 5), 2u);
  EXPECT_TRUE(BufferedEof(file));
}

}  // namespace
}  // namespace screen
