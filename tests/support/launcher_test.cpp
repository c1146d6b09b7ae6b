/*
 * Checks the launcher startup. Among the arguments it looks for a shared block named by a launcher
 * argument, which a menu program wrote. If it finds an acceptable one, it converts the strings in
 * place and takes the log-on level from it. If not, it allocates a block of its own with default
 * contents. The tests also cover splitting the program path, building the search path and finding
 * files on it, and the out-of-memory handler. The fixture makes a program end throw ProgramEnded
 * instead of exiting. TearDown runs the exit procedures so the launcher state is released before
 * the next initLauncher.
 */
#include "support/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "platform/headless.h"
#include "platform/shm.h"

namespace support {
namespace {

namespace fs = std::filesystem;
namespace lf = launcher_format;

// A shared memory object standing for the menu program's block, removed at the end.
class MenuProgramBlock {
 public:
  // The object name is the four-letter prefix plus five hex digits of the pid and three of a
  // per-process counter, which makes 12 characters. For example, pid 0x1234 with the first block
  // gives the prefix followed by "01234001". The bytes are zeroed so that every field not written
  // reads as empty.
  explicit MenuProgramBlock(size_t size = lf::kBlockSize) {
    static int counter = 0;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%05X%03X", static_cast<unsigned>(getpid()) & 0xFFFFF,
                  ++counter & 0xFFF);
    arg_ = std::string("AFGV") + suffix;
    name_ = "/" + arg_;
    platform::SharedMemory::remove(name_);
    mapping_ = platform::SharedMemory::create(name_, size);
    if (mapping_) std::memset(mapping_->data(), 0, size);
  }
  // Only the name is removed here. The mapping itself closes with the optional member.
  ~MenuProgramBlock() { platform::SharedMemory::remove(name_); }

  const std::string& arg() const { return arg_; }
  const std::string& name() const { return name_; }
  uint8_t* bytes() { return mapping_->data(); }
  bool ok() const { return mapping_.has_value(); }

  // What the menu program writes: NUL-terminated strings and the marker 'C'.
  void writeAsMenuProgram(uint8_t level) {
    uint8_t* b = bytes();
    std::memcpy(b, "KALDORIX", 9);  // with its 0 byte
    std::memcpy(b + lf::kUserNameOffset, "ALICE", 6);
    std::memcpy(b + lf::kProgramNameOffset, "RMK", 4);
    b[lf::kLogOnLevelOffset] = level;
    // A company text that fills its field with no 0 byte at all.
    std::memset(b + lf::kCompanyOffset, 'C', lf::kCompanySize);
    std::memcpy(b + lf::kFurtherTextOffset, "Hello", 6);
    std::memset(b + lf::kMenuProgramOffset, 0xA5, lf::kMenuProgramSize);
    b[lf::kMarkerOffset] = 'C';
  }

 private:
  std::string arg_;
  std::string name_;
  std::optional<platform::SharedMemory> mapping_;
};

class Launcher : public ::testing::Test {
 protected:
  // Program ends now throw ProgramEnded, so tests can catch the exit code instead of the process
  // quitting.
  void SetUp() override { platform::throwOnProgramEnd(); }
  void TearDown() override {
    // Releases the block and other exit-time state so each test starts fresh. It also clears any
    // end step.
    platform::runExitProcedures();
    platform::setEndStep(nullptr);
  }
  static LauncherStartup startup(std::vector<std::string> args = {}) {
    LauncherStartup s;
    s.args = std::move(args);
    s.programPath = "/opt/reelmark/bin/RMK";
    s.dataDirectory = "/usr/share/reelmark";
    return s;
  }
  platform::HeadlessHost host;
};

TEST_F(Launcher, StandAloneBlockHasTheDefaults) {
  // No argument names a shared object, so the launcher builds and owns its own block.
  LauncherStartup s = startup({"/K", "C:\\DATA"});
  s.programPath = "/opt/reelmark/bin/CATALOGUER.BIN";
  initLauncher(s);
  EXPECT_TRUE(blockOwned());
  EXPECT_FALSE(launched());
  EXPECT_EQ(logOnLevel(), 0);

  LauncherBlock b = launcherBlock();
  const uint8_t* raw = b.bytes();
  // The first byte is the signature's length byte. The block size at offset 9 is 539, and its last
  // byte, 538, holds the 'P' marker.
  EXPECT_EQ(raw[0], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 1), 8), "KALDORIX");
  EXPECT_EQ(raw[9], 0x1B);  // 539, little-endian
  EXPECT_EQ(raw[10], 0x02);
  EXPECT_EQ(raw[11], 0);
  EXPECT_EQ(raw[12], 0);
  // The user name is the length byte 8 followed by eight asterisks.
  EXPECT_EQ(raw[13], 8);
  EXPECT_EQ(b.userName(), "********");
  EXPECT_EQ(raw[22], 8);
  // The program name is cut to eight characters of the file name, without the extension.
  EXPECT_EQ(b.programName(), "CATALOGU");
  EXPECT_EQ(raw[31], 0);
  EXPECT_EQ(b.companyText(), "Tarrowin Software Pty. Ltd.");
  // 27 is the length byte of the default company text.
  EXPECT_EQ(raw[32], 27);
  EXPECT_EQ(raw[73], 0);
  EXPECT_EQ(raw[538], 'P');

  const ProgramPath& p = programPath();
  EXPECT_EQ(p.full, "/opt/reelmark/bin/CATALOGUER.BIN");
  EXPECT_EQ(p.directory, "/opt/reelmark/bin/");
  EXPECT_EQ(p.name, "CATALOGUER");
  EXPECT_EQ(p.extension, ".BIN");
}

TEST_F(Launcher, ProgramPathParts) {
  struct Case {
    // splitProgramPath splits at the last '/' and then at the last '.' of the name. A dot in the
    // directory part does not count, and neither does a leading dot. A path with no slash has an
    // empty directory.
    const char* full;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/usr/bin/RMK", "/usr/bin/", "RMK", ""},
      {"/usr/bin/rmk.exe", "/usr/bin/", "rmk", ".exe"},
      {"/a.b/AFFIX", "/a.b/", "AFFIX", ""},
      {"/opt/.hidden", "/opt/", ".hidden", ""},
      {"RMK", "", "RMK", ""},
  };
  for (const Case& c : cases) {
    ProgramPath p = splitProgramPath(c.full);
    EXPECT_EQ(p.directory, c.dir) << c.full;
    EXPECT_EQ(p.name, c.name) << c.full;
    EXPECT_EQ(p.extension, c.ext) << c.full;
  }
}

TEST_F(Launcher, MenuProgramBlockIsConvertedOnceAndSeenConverted) {
  MenuProgramBlock menu;
  ASSERT_TRUE(menu.ok());
  menu.writeAsMenuProgram(7);

  // The launcher argument is picked out even though it comes after another argument.
  initLauncher(startup({"C:\\DATA", menu.arg()}));
  EXPECT_TRUE(launched());
  EXPECT_FALSE(blockOwned());
  EXPECT_EQ(logOnLevel(), 7);

  // The menu program's own mapping sees the converted strings.
  auto second = platform::SharedMemory::open(menu.name(), lf::kBlockSize);
  ASSERT_TRUE(second);
  LauncherBlock seen(second->data());
  EXPECT_EQ(seen.marker(), 'P');
  // The user name's first byte is now its length, 5, instead of its first letter.
  EXPECT_EQ(second->data()[lf::kUserNameOffset], 5);
  EXPECT_EQ(seen.userName(), "ALICE");
  EXPECT_EQ(seen.programName(), "RMK");
  EXPECT_EQ(seen.companyText(), std::string(40, 'C'));
  EXPECT_EQ(seen.furtherText(), "Hello");
  EXPECT_EQ(seen.logOnLevel(), 7);
  // The block size field is written only into a block the program owns, so it stays 0 here.
  EXPECT_EQ(seen.blockSize(), 0u);  // written only into a block of our own
  // The menu program's area, set to 0xA5, must come through the conversion untouched.
  for (size_t i = 0; i < lf::kMenuProgramSize; ++i)
    ASSERT_EQ(second->data()[lf::kMenuProgramOffset + i], 0xA5) << i;

  // The end of the run leaves the block where it is, converted.
  platform::runExitProcedures();
  EXPECT_EQ(seen.userName(), "ALICE");

  // A second program on the same block finds it converted and leaves it alone.
  std::vector<uint8_t> before(second->data(), second->data() + lf::kBlockSize);
  // The marker 'P' shows the block is already converted, so the second run reads it without
  // writing anything.
  initLauncher(startup({menu.arg()}));
  EXPECT_TRUE(launched());
  EXPECT_EQ(logOnLevel(), 7);
  EXPECT_EQ(std::vector<uint8_t>(second->data(), second->data() + lf::kBlockSize), before);
}

TEST_F(Launcher, BadBlocksAreIgnoredAndALaterOneAccepted) {
  MenuProgramBlock garbage;
  MenuProgramBlock tooSmall(100);
  MenuProgramBlock good;
  ASSERT_TRUE(garbage.ok() && tooSmall.ok() && good.ok());
  // This block's signature has one wrong letter, so it is rejected.
  std::memcpy(garbage.bytes(), "\x08KALDORIS", 9);
  // The signature is right, but at 100 bytes the object is smaller than the block and cannot be
  // opened at full size.
  std::memcpy(tooSmall.bytes(), "\x08KALDORIX", 9);
  LauncherBlock g(good.bytes());
  // The good block is written directly in converted form, with marker 'P', so no conversion is
  // needed.
  g.writeSignature();
  g.setLogOnLevel(3);
  g.setMarker('P');

  // Candidates are tried in order. The bad ones and a name with no object are skipped, and the
  // last one is accepted.
  initLauncher(startup({garbage.arg(), tooSmall.arg(), "AFGV0000MISS", good.arg()}));
  EXPECT_TRUE(launched());
  EXPECT_EQ(logOnLevel(), 3);
  EXPECT_EQ(launcherBlock().bytes()[0], 8);

  // Without an acceptable block the program makes its own.
  platform::runExitProcedures();
  initLauncher(startup({garbage.arg(), tooSmall.arg()}));
  EXPECT_TRUE(blockOwned());
  EXPECT_FALSE(launched());
  EXPECT_EQ(logOnLevel(), 0);
}

TEST_F(Launcher, SignatureForms) {
  uint8_t b[lf::kBlockSize] = {};
  struct Case {
    const char* bytes;
    bool ok;
  } cases[] = {
      {"\x08KALDORIX", true},  {"KALDORIX\0", true}, {"KALDORIXY", true},
      {"\x07KALDORIX", false}, {"KALDORI\0\0", false}, {"kaldorix\0", false},
  };
  for (const Case& c : cases) {
    std::memcpy(b, c.bytes, 9);
    EXPECT_EQ(LauncherBlock(b).hasSignature(), c.ok) << c.bytes;
  }
}

TEST_F(Launcher, ArgumentNamesTheSharedObject) {
  struct Case {
    const char* arg;
    const char* name;  // nullptr: not a launcher argument
  } cases[] = {
      {"AFGV0123ABCD", "/AFGV0123ABCD"}, {"AFGV0123ABCDEF", "/AFGV0123ABCD"},
      {"AFGV12", "/AFGV12"},             {"AFGV", nullptr},
      {"afgv01234567", nullptr},         {"XAFGV0123ABCD", nullptr},
      {"/NOIDLE", nullptr},
  };
  for (const Case& c : cases) {
    auto name = launcherObjectName(c.arg);
    if (c.name) {
      ASSERT_TRUE(name) << c.arg;
      EXPECT_EQ(*name, c.name);
    } else {
      EXPECT_FALSE(name) << c.arg;
    }
  }
}

TEST_F(Launcher, NoMemoryForTheBlockEndsTheProgram) {
  LauncherStartup s = startup();
  // The reserve hook stands for the allocation of the block's memory. Returning null makes
  // initLauncher end the program.
  s.reserve = [](size_t) -> void* { return nullptr; };
  try {
    initLauncher(s);
    FAIL() << "the program should have ended";
  } catch (const platform::ProgramEnded& e) {
    EXPECT_EQ(e.exitCode, platform::exitcode::kNoMemory);
  }
  // Before ending, the message is written on the console's first row.
  EXPECT_EQ(host.console().screenText().substr(0, 61),
            "Unable To Locate/Allocate The Requested Global Variable Space");
}

TEST_F(Launcher, SearchPathOrder) {
  LauncherStartup s = startup();
  // Empty entries in the lists are dropped, and a trailing slash is kept as written. The afpath
  // entries come first, then the path entries, then the program directory and the data directory.
  s.afpath = "/a:/b/";
  s.path = ":/c::/d:";
  initLauncher(s);
  EXPECT_EQ(searchPath(), (std::vector<std::string>{"/a", "/b/", "/c", "/d", "/opt/reelmark/bin/",
                                                    "/usr/share/reelmark"}));
}

class SearchPathFiles : public Launcher {
 protected:
  void SetUp() override {
    Launcher::SetUp();
    // The pid keeps the tree apart from other runs. The working directory moves into "cwd" so the
    // current directory can be searched.
    root = fs::temp_directory_path() / ("rm_search_" + std::to_string(getpid()));
    for (const char* d : {"afpath", "path", "prog", "data", "cwd"}) fs::create_directories(root / d);
    previous = fs::current_path();
    fs::current_path(root / "cwd");
  }
  void TearDown() override {
    // The working directory is restored before the tree is removed, so that removing it does not
    // take away the directory in use.
    fs::current_path(previous);
    fs::remove_all(root);
    Launcher::TearDown();
  }
  void file(const std::string& dir, const std::string& name) {
    // Each file's content is its directory name, though the tests compare only paths.
    std::ofstream(root / dir / name) << dir;
  }
  std::string at(const std::string& dir, const std::string& name) {
    return (root / dir / name).string();
  }
  LauncherStartup paths(bool withAfpath) {
    LauncherStartup s = startup();
    // An empty last part gives the directory path with a trailing separator.
    if (withAfpath) s.afpath = at("afpath", "");
    s.path = at("path", "");
    s.programPath = at("prog", "RMK");
    s.dataDirectory = at("data", "");
    return s;
  }
  fs::path root;
  fs::path previous;
};

TEST_F(SearchPathFiles, FileOnlyBesideTheProgramIsFoundWithoutAfpath) {
  file("prog", "AFPMENU.MEN");
  initLauncher(paths(false));
  EXPECT_EQ(findOnSearchPath("AFPMENU.MEN"), at("prog", "AFPMENU.MEN"));
  // A name that is missing or empty gives an empty string.
  EXPECT_EQ(findOnSearchPath("NOSUCH.MEN"), "");
  EXPECT_EQ(findOnSearchPath(""), "");
}

TEST_F(SearchPathFiles, NamesMatchWhateverTheirCase) {
  file("data", "Rmk.Afw");
  initLauncher(paths(true));
  // The match ignores case, but the result keeps the name as it is on disk.
  EXPECT_EQ(findOnSearchPath("RMK.AFW"), at("data", "Rmk.Afw"));
}

TEST_F(SearchPathFiles, CurrentDirectoryFirstThenTheListInOrder) {
  for (const char* d : {"afpath", "path", "prog", "data"}) file(d, "SETUP.DSW");
  initLauncher(paths(true));
  // With a copy in every listed directory, afpath wins, because it comes first.
  EXPECT_EQ(findOnSearchPath("SETUP.DSW"), at("afpath", "SETUP.DSW"));
  file("cwd", "SETUP.DSW");
  // A copy in the current directory beats every entry of the list.
  EXPECT_EQ(findOnSearchPath("SETUP.DSW"), at("cwd", "SETUP.DSW"));
  fs::remove(root / "cwd" / "SETUP.DSW");
  fs::remove(root / "afpath" / "SETUP.DSW");
  EXPECT_EQ(findOnSearchPath("SETUP.DSW"), at("path", "SETUP.DSW"));
  fs::remove(root / "path" / "SETUP.DSW");
  EXPECT_EQ(findOnSearchPath("SETUP.DSW"), at("prog", "SETUP.DSW"));
  fs::remove(root / "prog" / "SETUP.DSW");
  EXPECT_EQ(findOnSearchPath("SETUP.DSW"), at("data", "SETUP.DSW"));
  // A directory of that name is not a file.
  fs::create_directories(root / "cwd" / "SETUP.DSW");
  EXPECT_EQ(findOnSearchPath("SETUP.DSW"), at("data", "SETUP.DSW"));
  // An absolute name is taken as it is.
  EXPECT_EQ(findOnSearchPath(at("data", "setup.dsw")), at("data", "SETUP.DSW"));
  EXPECT_EQ(findOnSearchPath(at("prog", "SETUP.DSW")), "");
}

TEST_F(Launcher, HeapFailureShowsTheBoxWaitsForAKeyAndEnds) {
  initLauncher(startup());
  // initLauncher installs a new handler, and the test calls it directly in place of a failed
  // allocation.
  std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);

  auto& con = host.console();
  // Column 5 is filled with colored marks so the check can show the handler clears the screen
  // before drawing the box.
  for (int r = 1; r <= 25; ++r) con.at(5, r) = platform::Cell{'#', 0x1E};
  std::vector<std::string> rows;
  std::vector<std::vector<uint8_t>> attrs;
  // The snapshot is taken when the handler reads the key, which shows the screen as it was while
  // the box waited.
  host.keys().then([&] {
    for (int r = 1; r <= 25; ++r) {
      rows.push_back(con.rowText(r));
      std::vector<uint8_t> a;
      for (int c = 1; c <= 80; ++c) a.push_back(con.attrAt(c, r));
      attrs.push_back(a);
    }
  });
  host.keys().key(' ');
  try {
    handler();
    FAIL() << "the program should have ended";
  } catch (const platform::ProgramEnded& e) {
    EXPECT_EQ(e.exitCode, platform::exitcode::kNoMemory);
  }
  ASSERT_EQ(rows.size(), 25u);
  const std::string blank(80, ' ');
  const std::string left(17, ' ');
  const std::string right(16, ' ');
  std::string line;
  // The box runs from column 18 to column 64: 17 blanks, a corner, 45 lines, a corner and 16
  // blanks make 80 characters.
  for (int i = 0; i < 45; ++i) line += "─";
  for (int r = 1; r <= 25; ++r) {
    SCOPED_TRACE(r);
    if (r == 10)
      EXPECT_EQ(rows[r - 1], left + "┌" + line + "┐" + right);
    else if (r == 11)
      EXPECT_EQ(rows[r - 1], left + "│ NOT ENOUGH MEMORY Press Any Key to Continue │" + right);
    else if (r == 12)
      EXPECT_EQ(rows[r - 1], left + "└" + line + "┘" + right);
    else
      EXPECT_EQ(rows[r - 1], blank);
    for (int c = 1; c <= 80; ++c) {
      bool inBox = r >= 10 && r <= 12 && c >= 18 && c <= 64;
      ASSERT_EQ(attrs[r - 1][c - 1], inBox ? 0x70 : 0x07) << c;
    }
  }
  EXPECT_TRUE(host.keys().empty());
  // Afterwards the screen is cleared.
  EXPECT_EQ(con.screenText(), std::string(24, '\n'));
  EXPECT_EQ(con.textAttribute(), 0x07);
}

}  // namespace
}  // namespace support
