// The file layer's read-only side: opening data files for reading, listing directories,
// whole-file reads through the installed file system (and its faults), making
// directories.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/engine_check.h"

namespace {

using platform::DirectoryEntry;
using Kind = platform::DirectoryEntry::Kind;
using Step = platform::FaultyFileSystem::Step;

// While it lives, fs is the installed file system.
class Installed {
 public:
  // Installing in the constructor and clearing to null in the destructor ties the replacement to
  // one scope, so it is removed even when an ASSERT leaves the test early; copying is deleted so
  // that no second object clears it too soon.
  explicit Installed(platform::FileSystem& fs) { platform::setFileSystem(&fs); }
  ~Installed() { platform::setFileSystem(nullptr); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

TEST(FilesForReading, OpenReadsAFileLockedByAnotherOpenAndRefusesWrites) {
  testkit::TempDir d;
  testkit::writeFileBytes(d.file("RMK.AFW"), "window bytes");
  // The catalogue side holds its exclusive lock; a reader is not kept out by it.
  std::unique_ptr<platform::OpenFile> locked;
  // The first handle comes from open, the side that takes the exclusive lock; it stays open for
  // the rest of the test, so the reader below opens while that lock is held.
  ASSERT_EQ(platform::posixFileSystem().open(d.file("RMK.AFW"), locked), 0);

  std::unique_ptr<platform::OpenFile> file;
  // The name is written in lower case while the file on disk is upper case, so the lookup must
  // ignore case.
  ASSERT_EQ(platform::posixFileSystem().openForReading(d.file("rmk.afw"), file), 0);  // any case
  int64_t size = 0;
  EXPECT_EQ(file->size(size), 0);
  EXPECT_EQ(size, 12);
  char buffer[16] = {};
  size_t moved = 0;
  // Seeking to 7 skips "window " (six letters and a space), so the read returns the last five
  // bytes even though the buffer has room for 16.
  ASSERT_EQ(file->seek(7), 0);
  EXPECT_EQ(file->read(buffer, sizeof buffer, moved), 0);
  EXPECT_EQ(std::string(buffer, moved), "bytes");
  // A handle opened for reading refuses the write as access denied and sets the moved count to
  // zero, not leaving it at the earlier 5.
  EXPECT_EQ(file->write("x", 1, moved), platform::dos::kAccessDenied);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(file->close(), 0);
  // Reading the file back shows the refused write changed nothing on disk.
  EXPECT_EQ(testkit::readFileBytes(d.file("RMK.AFW")), "window bytes");
}

TEST(FilesForReading, OnlyRegularFilesOpen) {
  testkit::TempDir d;
  ASSERT_EQ(::mkdir(d.file("DIR").c_str(), 0777), 0);
  ASSERT_EQ(::mkfifo(d.file("PIPE").c_str(), 0666), 0);  // opening it would wait for a writer
  struct Case {
    std::string name;
    int error;
  };
  // A directory and a pipe are both refused as access denied. A missing file in an existing
  // directory is file-not-found, and a missing parent directory is path-not-found.
  for (const Case& c : {Case{"DIR", platform::dos::kAccessDenied}, Case{"PIPE", platform::dos::kAccessDenied},
                        Case{"MISSING.DSW", platform::dos::kFileNotFound},
                        Case{"NODIR/MISSING.DSW", platform::dos::kPathNotFound}}) {
    std::unique_ptr<platform::OpenFile> file;
    EXPECT_EQ(platform::posixFileSystem().openForReading(d.file(c.name), file), c.error) << c.name;
    // On every failure the out-parameter must stay null, so a caller never gets a half-opened
    // handle.
    EXPECT_EQ(file, nullptr) << c.name;
  }
}

TEST(FilesForReading, DirectoryListingTellsKindsAndWriteProtection) {
  testkit::TempDir d;
  testkit::writeFileBytes(d.file("MOVIES.TSC"), "x");
  testkit::writeFileBytes(d.file("LOCKED.TSC"), "x");
  // Mode 0444 removes every write bit, which the listing must report as readOnly.
  ASSERT_EQ(::chmod(d.file("LOCKED.TSC").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(d.file("Sub").c_str(), 0777), 0);
  // The link to a directory must list as a directory, so the listing follows links; the dangling
  // link has no target and lists as kOther.
  ASSERT_EQ(::symlink("Sub", d.file("LinkToSub").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", d.file("Dangling").c_str()), 0);

  // The vector starts with a stale entry, to check that listDirectory replaces the contents rather
  // than appending to them.
  std::vector<DirectoryEntry> entries{DirectoryEntry{"left over", Kind::kFile, false}};
  // The path is given with a trailing slash, which must be accepted.
  ASSERT_EQ(platform::posixFileSystem().listDirectory(d.path() + "/", entries), 0);
  std::map<std::string, std::pair<Kind, bool>> seen;
  // Collecting into a map makes the comparison independent of the order in which the directory
  // yields its entries.
  for (const DirectoryEntry& e : entries) seen[e.name] = {e.kind, e.readOnly};
  const std::map<std::string, std::pair<Kind, bool>> expected = {
      {"MOVIES.TSC", {Kind::kFile, false}},     {"LOCKED.TSC", {Kind::kFile, true}},
      {"Sub", {Kind::kDirectory, false}},       {"LinkToSub", {Kind::kDirectory, false}},
      {"Dangling", {Kind::kOther, false}},
  };
  EXPECT_EQ(seen, expected);  // "." and ".." left out, nothing left over

  // A failed listing also empties the vector, so the five entries from the previous call must not
  // survive.
  EXPECT_EQ(platform::posixFileSystem().listDirectory(d.file("Gone"), entries), platform::dos::kPathNotFound);
  EXPECT_TRUE(entries.empty());
}

TEST(FilesForReading, WholeFileReadsGoThroughTheInstalledFileSystem) {
  testkit::TempDir d;
  const std::string text(10000, 'p');
  testkit::writeFileBytes(d.file("AFATTR.SET"), text);
  testkit::writeFileBytes(d.file("EMPTY.SET"), "");
  // Starting with leftover text checks that the output is replaced, not appended to, on both the
  // full file and the empty one.
  std::string bytes = "left over";
  EXPECT_EQ(platform::readWholeFile(d.file("afattr.set"), bytes), 0);
  EXPECT_EQ(bytes, text);
  EXPECT_EQ(platform::readWholeFile(d.file("EMPTY.SET"), bytes), 0);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(platform::readWholeFile(d.file("NONE.SET"), bytes), platform::dos::kFileNotFound);

  // Everything above read through the default file system; from here on the faulty one is
  // installed, and readWholeFile must go through it.
  platform::FaultyFileSystem faulty;
  Installed installed(faulty);
  // Faults apply only to paths matching "AFATTR", which is why the EMPTY.SET read below is
  // unaffected.
  faulty.onlyPaths("AFATTR");
  faulty.shortRead(0, 1, 100);  // the file stops delivering part-way: a read fault
  EXPECT_EQ(platform::readWholeFile(d.file("AFATTR.SET"), bytes), platform::dos::kReadFault);
  // A failed read leaves the output empty rather than holding the bytes delivered before the
  // fault.
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(faulty.failures(Step::kRead), 1);
  // The first argument is the number of opens made so far, which ties this fault to the next open.
  faulty.failOpen(faulty.count(Step::kOpen), 1, platform::dos::kTooManyOpenFiles);
  EXPECT_EQ(platform::readWholeFile(d.file("AFATTR.SET"), bytes), platform::dos::kTooManyOpenFiles);
  EXPECT_EQ(platform::readWholeFile(d.file("EMPTY.SET"), bytes), 0);  // not affected
  // Both faults have fired, so this third AFATTR read succeeds and returns the whole text.
  EXPECT_EQ(platform::readWholeFile(d.file("AFATTR.SET"), bytes), 0);  // the faults are spent
  EXPECT_EQ(bytes, text);

  faulty.failList(0, 1, platform::dos::kAccessDenied);
  faulty.onlyPaths("");
  std::vector<DirectoryEntry> entries;
  // listDirectory is called on the faulty object itself: the first call fails with the injected
  // error and the second goes through.
  EXPECT_EQ(faulty.listDirectory(d.path(), entries), platform::dos::kAccessDenied);
  EXPECT_EQ(faulty.listDirectory(d.path(), entries), 0);
  // The two entries are AFATTR.SET and EMPTY.SET, the only files this test wrote.
  EXPECT_EQ(entries.size(), 2u);
  // The failed call is counted as well, so two calls give a count of 2.
  EXPECT_EQ(faulty.count(Step::kList), 2);
}

TEST(FilesForReading, PathsAndDirectories) {
  testkit::TempDir d;
  testkit::writeFileBytes(d.file("FILE"), "x");
  // Both the trailing-slash form and the repeated call must succeed; nested directories that
  // already exist are not an error.
  EXPECT_EQ(platform::makeDirectories(d.file("a/b/c/")), 0);
  EXPECT_EQ(platform::makeDirectories(d.file("a/b/c")), 0);  // there already
  EXPECT_TRUE(platform::examinePath(d.file("a/b/c")).directory);
  // A regular file on the path, or at the path itself, makes makeDirectories return a nonzero
  // code.
  EXPECT_NE(platform::makeDirectories(d.file("FILE/sub")), 0);  // a file in the way
  EXPECT_NE(platform::makeDirectories(d.file("FILE")), 0);

  const platform::PathInfo file = platform::examinePath(d.file("FILE"));
  EXPECT_TRUE(file.exists && file.regularFile && !file.directory && !file.readOnly);
  EXPECT_FALSE(platform::examinePath(d.file("NONE")).exists);
  EXPECT_FALSE(platform::examinePath("").exists);

  // The working directory is saved and restored, so later tests in the same process start where
  // they expect.
  const std::string before = platform::currentDirectory();
  ASSERT_EQ(::chdir(d.file("a/b").c_str()), 0);
  char real[4096];
  // currentDirectory is compared with the realpath of the directory, not with the path as written,
  // so symlinks in the temporary path are resolved on both sides.
  ASSERT_NE(::realpath(d.file("a/b").c_str(), real), nullptr);
  EXPECT_EQ(platform::currentDirectory(), real);
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

}  // namespace
