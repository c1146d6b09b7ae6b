// SETUP.DAT: defaults, the bytes of the record, reading, writing and the derived flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "catalog/setuprecord.h"
#include "platform/files.h"
#include "tests/catalog/catalog_fixture.h"

namespace catalogtest {
namespace {

// Fixture for the SETUP.DAT tests; dir and path() come from CatalogTest.
class SetupRecordTest : public CatalogTest {};

// Builds one length-prefixed field as the record stores it: a length byte, the text, then NUL
// padding up to capacity + 1 bytes. For example, lp("LPT1", 4) gives "\x04LPT1" (5 bytes) and
// lp("N", 1) gives "\x01N" (2 bytes).
std::string lp(const std::string& text, int capacity) {
  std::string s(1, static_cast<char>(text.size()));
  s += text;
  s.resize(static_cast<size_t>(capacity + 1), '\0');
  return s;
}

TEST_F(SetupRecordTest, MissingFileGivesTheDefaults) {
  // Puts a non-default value in memory first, so the "N" checked below can only come from the
  // defaults that readSetup installs.
  catalog::setupState().record.capitalisation = "Y";
  EXPECT_FALSE(catalog::readSetup(dir.path()));
  const catalog::SetupRecord& r = catalog::setupState().record;
  EXPECT_EQ(r.capitalisation, "N");
  EXPECT_EQ(r.tapeFormat, "N");
  EXPECT_EQ(r.pickList, "Y");
  EXPECT_EQ(r.printerPort, "LPT1");
  EXPECT_EQ(r.pageLength, "66");
  EXPECT_EQ(r.labelPause, "N");
  EXPECT_EQ(r.categories[0], "ACTION    ");
  EXPECT_EQ(r.categories[5], "SCI-FI    ");
  EXPECT_EQ(r.categories[19], "VARIETY   ");
  EXPECT_FALSE(catalog::setupState().flags.timePictures);
  EXPECT_FALSE(catalog::setupState().flags.capitalisation);
  EXPECT_FALSE(catalog::setupState().flags.labelPause);
  // With tape format "N", timePictures is off and the Start field keeps the "6X" picture;
  // WrittenRecordReadsBack shows the "##:##:##" picture once it is on.
  EXPECT_EQ(catalog::recordDefinition().fields[catalog::MovieField::Start].picture, "6X");
  // readFileBytes gives an empty string for a file it cannot open, so a size of zero shows that
  // readSetup created no file.
  EXPECT_FALSE(testkit::readFileBytes(path("SETUP.DAT")).size());  // not created by reading
}

TEST_F(SetupRecordTest, DefaultRecordByteForByte) {
  uint8_t bytes[236];
  catalog::encodeSetup(catalog::defaultSetup(), bytes);
  // The six option fields take 2+2+2+5+3+2 = 16 bytes, and the twenty categories take 11 bytes
  // each (220), which makes 236.
  std::string expected = lp("N", 1) + lp("N", 1) + lp("Y", 1) + lp("LPT1", 4) + lp("66", 2) + lp("N", 1);
  for (const char* cat : {"ACTION", "ADVENTURE", "COMEDY", "DRAMA", "MYSTERY", "SCI-FI", "SUSPENSE", "CHILDREN",
                          "WESTERN", "HORROR", "EDUCATION", "ADULT", "TV", "MUSICAL", "FANTASY", "FAMILY", "WAR",
                          "CLASSICS", "RELIGIOUS", "VARIETY"}) {
    std::string c = cat;
    // Categories are stored space-padded to 10 characters, and the padding counts toward the
    // length byte.
    c.resize(10, ' ');
    expected += lp(c, 10);
  }
  ASSERT_EQ(expected.size(), 236u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 236), expected);
  // Decoding the encoded defaults must give the same record back, so encode and decode agree on
  // the layout.
  EXPECT_EQ(catalog::decodeSetup(bytes), catalog::defaultSetup());
  // categoryList joins the categories with '|' and keeps each one's padding.
  EXPECT_EQ(catalog::categoryList(catalog::defaultSetup()).substr(0, 22), "ACTION    |ADVENTURE |");
}

TEST_F(SetupRecordTest, WrittenRecordReadsBack) {
  catalog::SetupRecord& r = catalog::setupState().record;
  r.capitalisation = "Y";
  r.tapeFormat = "T";
  r.printerPort = "lpt2";
  r.pageLength = "72";
  r.categories[2] = "COMEDIES  ";
  // The record is copied before writing so the comparison after reading does not rely on the live
  // state.
  const catalog::SetupRecord written = r;
  ASSERT_TRUE(catalog::writeSetupFile(path("SETUP.DAT"), r));
  EXPECT_EQ(testkit::readFileBytes(path("SETUP.DAT")).size(), 236u);

  catalog::startSetupOptions();
  EXPECT_TRUE(catalog::readSetup(dir.path()));
  EXPECT_EQ(catalog::setupState().record, written);
  EXPECT_TRUE(catalog::setupState().flags.timePictures);
  EXPECT_TRUE(catalog::setupState().flags.capitalisation);
  // Capitalisation "Y" turns the Title picture into "40S", and tape "T" turns the Start picture
  // into "##:##:##".
  EXPECT_EQ(catalog::recordDefinition().fields[catalog::MovieField::Title].picture, "40S");
  EXPECT_EQ(catalog::recordDefinition().fields[catalog::MovieField::Start].picture, "##:##:##");
}

TEST_F(SetupRecordTest, ShortOrDamagedFiles) {
  // Too short: the defaults.
  testkit::writeFileBytes(path("SETUP.DAT"), std::string(100, '\x01'));
  // A file of 100 bytes is shorter than the 236-byte record, so the whole file is rejected and the
  // defaults are used.
  EXPECT_FALSE(catalog::readSetup(dir.path()));
  EXPECT_EQ(catalog::setupState().record, catalog::defaultSetup());

  // Length bytes beyond their fields are cut to the capacity.
  std::string bytes(236, 'Z');
  // Every length byte is 'Z' (90), which is more than any field's capacity, so each field is cut
  // to its capacity: printerPort to 4 characters and each category to 10.
  testkit::writeFileBytes(path("setup.dat"), bytes);  // found whatever its case
  std::remove(path("SETUP.DAT").c_str());
  EXPECT_TRUE(catalog::readSetup(dir.path()));
  EXPECT_EQ(catalog::setupState().record.printerPort, "ZZZZ");
  EXPECT_EQ(catalog::setupState().record.categories[19], "ZZZZZZZZZZ");
}

// The file is read through the platform's file system: a fault there reaches the reader,
// which then gives the defaults and leaves the file as it was.
TEST_F(SetupRecordTest, FailingReadGivesTheDefaults) {
  catalog::SetupRecord stored = catalog::defaultSetup();
  stored.capitalisation = "Y";
  stored.printerPort = "COM1";
  ASSERT_TRUE(catalog::writeSetupFile(path("SETUP.DAT"), stored));
  const std::string bytes = testkit::readFileBytes(path("SETUP.DAT"));

  using Step = platform::FaultyFileSystem::Step;
  platform::FaultyFileSystem faulty;
  // The faulty file system stays installed until uninstall's destructor restores the default, and
  // that runs even when an ASSERT leaves the test early.
  platform::setFileSystem(&faulty);
  struct Uninstall {
    ~Uninstall() { platform::setFileSystem(nullptr); }
  } uninstall;
  struct Case {
    const char* what;
    std::function<void()> arm;
  };
  const Case cases[] = {
      {"open refused", [&] { faulty.failOpen(0, 1, platform::dos::kAccessDenied); }},
      {"read stops part-way", [&] { faulty.shortRead(0, 1, 100); }},
      {"read delivers nothing", [&] { faulty.shortRead(0, 1); }},
  };
  for (const Case& c : cases) {
    faulty.reset();
    // Faults are limited to SETUP.DAT, so other file access goes through untouched.
    faulty.onlyPaths("SETUP.DAT");
    c.arm();
    // The stored values are put back before each read, so the defaults checked below must come
    // from the failed read itself.
    catalog::setupState().record = stored;
    EXPECT_FALSE(catalog::readSetup(dir.path())) << c.what;
    EXPECT_EQ(catalog::setupState().record, catalog::defaultSetup()) << c.what;
    // Exactly one open or read failure must be counted, so the armed fault was hit and no other
    // step failed.
    EXPECT_EQ(faulty.failures(Step::kOpen) + faulty.failures(Step::kRead), 1) << c.what;
  }
  faulty.reset();
  // Once the faults are cleared, the same file reads back as stored, which shows the failed
  // attempts did not change it.
  EXPECT_TRUE(catalog::readSetup(dir.path()));  // the same file, read without a fault
  EXPECT_EQ(catalog::setupState().record, stored);
  EXPECT_EQ(testkit::readFileBytes(path("SETUP.DAT")), bytes);
}

TEST_F(SetupRecordTest, DerivedFlags) {
  struct Case {
    const char* caps;
    const char* tape;
    const char* pause;
    bool capsOn, timeOn, pauseOn;
  };
  // From these cases, capitalisation is on only for exactly "Y", while time pictures and label
  // pause are on for anything but exactly "N", so lowercase and empty values count as on.
  const Case cases[] = {
      {"Y", "N", "N", true, false, false},
      {"y", "T", "Y", false, true, true},  // exact comparisons
      {"N", "n", "n", false, true, true},
      {"", "", "", false, true, true},
  };
  for (const Case& c : cases) {
    catalog::SetupRecord r;
    r.capitalisation = c.caps;
    r.tapeFormat = c.tape;
    r.labelPause = c.pause;
    const catalog::SetupFlags f = catalog::deriveSetupFlags(r);
    EXPECT_EQ(f.capitalisation, c.capsOn) << c.caps;
    EXPECT_EQ(f.timePictures, c.timeOn) << c.tape;
    EXPECT_EQ(f.labelPause, c.pauseOn) << c.pause;
  }
}

TEST_F(SetupRecordTest, UnwritableFileIsReported) {
  catalog::SetupRecord r;
  // A path inside a directory that does not exist cannot be created, so writeSetupFile reports
  // false.
  EXPECT_FALSE(catalog::writeSetupFile(path("no-such-dir/SETUP.DAT"), r));
}

}  // namespace
// SETUP.DAT as a symbolic link: written through it, into the file it leads to.
TEST_F(SetupRecordTest, ALinkedSetupFileIsWrittenThroughItsLink) {
  testkit::TempDir elsewhere;
  catalog::SetupRecord r = catalog::defaultSetup();
  ASSERT_TRUE(catalog::writeSetupFile(elsewhere.file("SETUP.DAT"), r));
  std::filesystem::create_symlink(elsewhere.file("SETUP.DAT"), path("SETUP.DAT"));
  r.pageLength = "60";
  // Writing to the link must not replace it with a regular file; the new page length has to land
  // in the target under elsewhere.
  ASSERT_TRUE(catalog::writeSetupFile(path("SETUP.DAT"), r));
  EXPECT_TRUE(std::filesystem::is_symlink(path("SETUP.DAT")));
  catalog::SetupRecord read;
  ASSERT_TRUE(catalog::readSetupFile(elsewhere.file("SETUP.DAT"), read));
  EXPECT_EQ(read.pageLength, "60");
}

}  // namespace catalogtest
