// AFFIX walked headless: the purge question answered both ways, the status figures,
// aborting, duplicate movie numbers, a data file of another record size, leaving the
// file dialog, a locked file set, and the failures of the final steps. The main walks
// run both the plain way and the fast way.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "catalog/memochain.h"
#include "engine/coding.h"
#include "engine/engine.h"
#include "platform/keycodes.h"
#include "catalog/replacement.h"
#include "platform/files.h"
#include "platform/host.h"
#include "repair/recovery_screen.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/repair/repair_fixture.h"

namespace repairtest {
namespace {

namespace keys = platform::keys;
using Tone = platform::RecordingSpeaker::Tone;

// The catalogue's record size. File images are cut into slots of this size, and the first slot is
// the status record, which slotsOf skips.
constexpr int kSize = catalog::kMovieRecordSize;

// The records of a data file image, slot 1 on.
struct Slot {
  // Copied out of the record once, so the order checks can compare statuses without reading the
  // record again.
  int32_t status;
  catalog::MovieRecord record;
};
// Starts one record in, so slots[0] is record 1. A trailing partial record is dropped, because a
// slot needs a full kSize bytes: an image of 10 records plus 3 bytes gives 9 slots.
std::vector<Slot> slotsOf(const std::string& bytes) {
  std::vector<Slot> slots;
  for (size_t at = kSize; at + kSize <= bytes.size(); at += kSize) {
    Slot s;
    // Raw bytes straight into the record's buffer; the status and the fields are then read back
    // through the record's own accessors.
    std::memcpy(s.record.data(), bytes.data() + at, kSize);
    s.status = s.record.status();
    slots.push_back(s);
  }
  return slots;
}

// Reads a 32-bit field of the file image at a byte offset with the engine's byte order. The
// record-size test uses it on offset 16 of the status record.
int32_t statusField(const std::string& bytes, int offset) {
  return engine::getInt32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

// A catalogue of 30 movies, every third one with a memo of one to three records, and
// movies 5, 12 and 20 deleted again (memo and all); the record numbers of the movies.
std::map<int, int32_t> makeSmallCatalogue(const std::string& dir) {
  // Movie number to record number. It is filled as movies are added, and the deleted ones are
  // erased, so the caller gets the 27 movies that are left.
  std::map<int, int32_t> slots;
  TestCatalogue cat(dir);
  for (int i = 1; i <= 30; ++i) {
    std::string memo;
    // Memo length cycles through 1 to 3 records with a per-movie fill letter. Movie 3 gets 1+1=2
    // records of 'D', movie 6 gets 3 records of 'G', and movie 9 gets 1 record of 'J'. Movie 12,
    // which is deleted, had a memo too, so memo records go with it.
    if (i % 3 == 0) memo = memoOfRecords(1 + (i / 3) % 3, static_cast<char>('A' + i % 26));
    slots[i] = cat.add(movie(i, "Movie number " + std::to_string(i)), memo);
  }
  for (int gone : {5, 12, 20}) {
    cat.remove(slots[gone]);
    slots.erase(gone);
  }
  return slots;
}

class WalkTest : public RepairTest, public ::testing::WithParamInterface<bool> {
 public:
  // The parameter chooses the fast options (true) or the plain ones (false), so each TEST_P walk
  // runs once each way.
  repair::RepairOptions options() const { return GetParam() ? fastOptions() : plainOptions(); }
};

// Suite names end in "plain" or "fast", so a failure shows which way ran.
INSTANTIATE_TEST_SUITE_P(BothWays, WalkTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "fast" : "plain"; });

TEST_P(WalkTest, WithoutPurgeTheIndexesAreRebuiltWithTheOldRecordNumbers) {
  makeSmallCatalogue(dir.path());
  const std::string before = bytes("MYVIDS.TSC");
  // An index file missing altogether must be made anew by the rebuild, not just repaired.
  std::filesystem::remove(path("MYVIDS.T2"));
  std::string processed;
  std::string fileRow;
  scriptWalk(false, [&] {
    processed = windowRow(1);
    fileRow = windowRow(2);
  });
  ASSERT_EQ(run(options()), 0);

  // The data file keeps its size and every record; its status record is rewritten.
  const std::string after = bytes("MYVIDS.TSC");
  ASSERT_EQ(after.size(), before.size());
  // Without purge, every record from slot 1 on must be byte-identical; only the status record may
  // differ.
  EXPECT_EQ(after.substr(kSize), before.substr(kSize));
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_EQ(check.movies, 27);
  EXPECT_TRUE(temporaryFiles().empty());

  EXPECT_EQ(processed, repair::kProcessingHeader);
  // The Processed column ends at total minus memo records; no status text.
  const int32_t total = static_cast<int32_t>(before.size() / kSize) - 1;
  EXPECT_EQ(fileRow.substr(0, 10), "MYVIDS.TSC");
  // intToText right-aligns in six columns, matching the counter at offset 13 of the file row.
  EXPECT_EQ(fileRow.substr(13, 6), support::intToText(total - check.memoRecords, 6));
  std::string fullBar;
  // One full bar cell is U+2588 in UTF-8, three bytes; the bar is 55 cells wide and starts at
  // offset 23.
  for (int i = 0; i < 55; ++i) fullBar += "\xE2\x96\x88";
  EXPECT_EQ(fileRow.substr(23), fullBar);
}

TEST_P(WalkTest, PurgingCopiesTheMoviesInOrderEachAfterItsMemo) {
  const std::map<int, int32_t> slots = makeSmallCatalogue(dir.path());
  const std::string before = bytes("MYVIDS.TSC");
  const std::vector<Slot> old = slotsOf(before);
  std::string fileRow;
  scriptWalk(true, [&] { fileRow = windowRow(2); });
  ASSERT_EQ(run(options()), 0);

  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
  const std::vector<Slot> now = slotsOf(bytes("MYVIDS.TSC"));

  // The expected order: for every movie of the old file, in slot order, its memo
  // records (in chain order), then the movie.
  engine::engineStartup();
  engine::DataFile data;
  ASSERT_TRUE(engine::openDataFile(data, path("MYVIDS.TSC"), kSize));
  // Index into the new file's slots where the copy of the next old movie's memo, or of the movie
  // itself, is expected.
  size_t at = 0;
  int32_t memoRecords = 0;
  int movies = 0;
  for (const Slot& s : old) {
    // Old memo records are counted for the status figures below; they are never copied on their
    // own.
    if (s.status == catalog::kStatusMemo) ++memoRecords;
    // Deleted slots and memo slots give no copy of their own; only live movies drive the expected
    // order.
    if (s.status != catalog::kStatusInUse) continue;
    ++movies;
    const int32_t oldHead = s.record.memo();
    // Memo records first, linked in order to the movie's new head.
    size_t memoCount = 0;
    while (at + memoCount < now.size() && now[at + memoCount].status == catalog::kStatusMemo) ++memoCount;
    // A run of memo records must be followed by the movie they belong to.
    ASSERT_LT(at + memoCount, now.size());
    const Slot& copy = now[at + memoCount];
    EXPECT_EQ(copy.record.get(catalog::MovieField::Title), s.record.get(catalog::MovieField::Title));
    if (memoCount == 0) {
      EXPECT_EQ(copy.record.memo(), 0);
      EXPECT_EQ(oldHead, 0);
    } else {
      // Record numbers are slot index plus one. With at=0 and two memo records, the movie is
      // record 3, its memo head is record 1, record 1 links to 2, and record 2 links to 0.
      EXPECT_EQ(copy.record.memo(), static_cast<int32_t>(at + 1));
      for (size_t m = 0; m < memoCount; ++m) {
        // Each memo record keeps the number of the next record of its chain in its last four
        // bytes.
        const int32_t link = engine::getInt32(now[at + m].record.data() + kSize - 4);
        EXPECT_EQ(link, m + 1 < memoCount ? static_cast<int32_t>(at + m + 2) : 0);
      }
    }
    at += memoCount + 1;
  }
  // Every slot of the new file was accounted for, so the purge left no deleted record behind.
  EXPECT_EQ(at, now.size());
  EXPECT_EQ(movies, 27);
  for (const auto& [number, oldSlot] : slots) {
    (void)oldSlot;
    if (number % 3 != 0) continue;
    // Every memo text survives (found through the movie's new record).
    bool found = false;
    for (size_t n = 0; n < now.size(); ++n) {
      if (now[n].status != catalog::kStatusInUse) continue;
      if (support::textToInt(now[n].record.get(catalog::MovieField::MovNo)) != number) continue;
      found = true;
      // memoText removes trailing blanks, so the expected text is trimmed the same way.
      EXPECT_EQ(memoText(data, now[n].record.memo()),
                support::trimRight(memoOfRecords(1 + (number / 3) % 3, static_cast<char>('A' + number % 26))));
    }
    EXPECT_TRUE(found) << number;
  }
  engine::closeDataFile(data);

  // The status figures: copied, purged (total - memo records - copied - duplicates).
  const int32_t total = static_cast<int32_t>(old.size());
  EXPECT_EQ(fileRow.substr(13, 6), support::intToText(total - memoRecords, 6));
  // Purged is total minus memo records minus copied minus duplicates: 27 copied and no duplicates
  // here.
  EXPECT_EQ(fileRow.substr(23, 55), repair::statusText(27, total - memoRecords - 27, 0));
  EXPECT_EQ(fileRow.substr(23, 15), "Copied 27,     ");
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_P(WalkTest, F10InTheAbortWindowGoesOn) {
  makeSmallCatalogue(dir.path());
  bool windowShown = false;
  // The 'x' arrives while the passes run and raises the abort window; the callback checks that the
  // window's question is on screen.
  host.keys().key(keys::kEnter).type("N").key('x').then([&] {
    windowShown = host.console().screenText().find(std::string(repair::kAbortQuestion)) != std::string::npos;
  });
  host.keys().ext(keys::kF10);
  // The completion notice's key is given only when the program waits, so the abort checks cannot
  // take it for a second abort request.
  keyWhenWaiting(' ');
  ASSERT_EQ(run(options()), 0);
  EXPECT_TRUE(windowShown);
  const auto& tones = host.speaker().tones();
  // The abort window sounds a 200, 50 tone; its presence shows the window really came up before
  // F10.
  EXPECT_NE(std::find(tones.begin(), tones.end(), Tone{200, 50}), tones.end());
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_P(WalkTest, EscInTheAbortWindowLeavesTheOldFilesAsTheyWere) {
  makeSmallCatalogue(dir.path());
  // A damaged index must come out unchanged too: aborting rebuilds nothing.
  std::filesystem::resize_file(path("MYVIDS.T4"), 1000);  // damaged, and so it stays
  for (bool purge : {false, true}) {
    const auto before = fileSet();
    host.keys().key(keys::kEnter).type(purge ? "Y" : "N").key('x').key(keys::kEsc).pause(10000);
    ASSERT_EQ(run(options()), 0);
    EXPECT_EQ(fileSet(), before) << "purge " << purge;
    EXPECT_TRUE(temporaryFiles().empty());
  }
}

// A refused key is echoed but the question stays; Esc then answers No, which the unchanged data
// file size shows.
TEST_F(RepairTest, ThePurgeQuestionTakesOnlyYOrNAndEscMeansNo) {
  makeSmallCatalogue(dir.path());
  const size_t before = bytes("MYVIDS.TSC").size();
  std::string prompt;
  host.keys().key(keys::kEnter).type("x").then([&] { prompt = host.console().rowText(6); }).key(keys::kEsc);
  keyWhenWaiting(' ');
  ASSERT_EQ(run(plainOptions()), 0);
  EXPECT_NE(prompt.find("Purge Deleted Records : X"), std::string::npos) << prompt;  // refused, still asked
  EXPECT_EQ(bytes("MYVIDS.TSC").size(), before);  // not purged
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
}

// Movies 1 to 5 are deleted, so slots 1 to 5 are skipped without an abort check. The waiting 'x'
// is seen only at the check after movie 6, when the counter still shows 5.
TEST_F(RepairTest, AKeyWhileDeletedRecordsAreSkippedWaitsForTheNextMovie) {
  {
    TestCatalogue cat(dir.path());
    std::vector<int32_t> first;
    for (int i = 1; i <= 12; ++i) {
      const int32_t n = cat.add(movie(i, "Movie " + std::to_string(i)));
      if (i <= 5) first.push_back(n);
    }
    for (int32_t n : first) cat.remove(n);
  }
  std::string counter;
  host.keys().key(keys::kEnter).type("N").key('x').then([&] { counter = windowRow(2).substr(13, 6); });
  host.keys().key(keys::kEsc).pause(10000);
  ASSERT_EQ(run(plainOptions()), 0);
  // The window came up after movie 6 (the counter then still shows the slot before).
  EXPECT_EQ(counter, "     5");
}

// Two movies with movie number 3: the second one's key is refused by index 7.
struct Duplicates {
  // Record numbers of the two movies that both carry movie number 3.
  int32_t first = 0;
  int32_t second = 0;
};
Duplicates makeDuplicates(const std::string& dir) {
  Duplicates d;
  TestCatalogue cat(dir);
  for (int i = 1; i <= 8; ++i) {
    catalog::MovieRecord m = movie(i, "Movie " + std::to_string(i));
    // Distinct casts let the duplicate dialog's two lines be told apart.
    if (i == 3) m.set(catalog::MovieField::Cast, "Cast of the first");
    const int32_t n = cat.add(m, i == 3 ? memoOfRecords(2, 'f') : "");
    if (i == 3) d.first = n;
  }
  catalog::MovieRecord again = movie(3, "Another movie three");
  again.set(catalog::MovieField::Cast, "Cast of the second");
  // Added after movie 8 and with a longer memo; TestCatalogue::add leaves out its key that index 7
  // refuses, so index 7 starts with the first one.
  d.second = cat.add(again, memoOfRecords(3, 's'));
  cat.add(movie(9, "Movie 9"));
  return d;
}

std::vector<testkit::IndexEntry> index7(const std::string& dir) {
  // Index 7 is read with key length 7 and no duplicates allowed. The EXPECT records a bad index,
  // but the entries are returned anyway.
  const testkit::IndexCheck c = testkit::checkIndexFile(dir + "/MYVIDS.T7", 7, false);
  EXPECT_TRUE(c.ok()) << c.report();
  return c.entries;
}

TEST_P(WalkTest, WithoutPurgeADuplicateMovieNumberIsLeftOutOfIndex7) {
  const Duplicates d = makeDuplicates(dir.path());
  std::string window;
  host.keys().key(keys::kEnter).type("N").pause(1).then([&] { window = host.console().screenText(); }).key(' ');
  keyWhenWaiting(' ');
  ASSERT_EQ(run(options()), 0);
  // The key value is shown right-aligned in seven columns.
  EXPECT_NE(window.find("Duplicate key found for index number -  7"), std::string::npos) << window;
  EXPECT_NE(window.find("Key Value -       3"), std::string::npos) << window;
  EXPECT_NE(window.find(std::string(repair::kPressAnyKeyToContinue)), std::string::npos);
  const auto entries = index7(dir.path());
  // Ten movies but nine entries: only the second movie 3 is left out, and the other six indexes
  // below keep all ten.
  EXPECT_EQ(entries.size(), 9u);
  for (const auto& e : entries) EXPECT_NE(e.dataRef, d.second);
  for (int k = 1; k <= 6; ++k) {
    const auto& def = catalog::shippedKeyDefinitions()[static_cast<size_t>(k - 1)];
    const testkit::IndexCheck c = testkit::checkIndexFile(
        path("MYVIDS.T" + std::to_string(k)), def.keyLength, def.duplicates);
    EXPECT_TRUE(c.ok()) << c.report();
    EXPECT_EQ(c.entries.size(), 10u);
  }
}

struct Choice {
  const char* name;
  // Scripted keys for the duplicate dialog, with extended set for keys such as arrows and F10.
  std::vector<std::pair<uint8_t, bool>> keys;  // key, extended
  bool firstStays;
  bool secondStays;
  bool secondIndexed;
  // The count shown in the Deleted part of the status text.
  int deleted;
};

class DuplicateChoiceTest : public RepairTest, public ::testing::WithParamInterface<std::tuple<Choice, bool>> {};

// The arrow starts on the second movie. Enter keeps it and removes the first; Down then Enter
// keeps the first; Esc removes both; F10 keeps both but leaves the second out of index 7.
const Choice kChoices[] = {
    {"Enter", {{keys::kEnter, false}}, false, true, true, 1},
    {"DownEnter", {{keys::kDown, true}, {keys::kEnter, false}}, true, false, false, 1},
    {"Esc", {{keys::kEsc, false}}, false, false, false, 2},
    {"F10", {{keys::kF10, true}}, true, true, false, 0},
};

// Every choice runs plain and fast, named for instance "Enter_plain".
INSTANTIATE_TEST_SUITE_P(Choices, DuplicateChoiceTest,
                         ::testing::Combine(::testing::ValuesIn(kChoices), ::testing::Values(false, true)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) ? "_fast" : "_plain");
                         });

TEST_P(DuplicateChoiceTest, PurgingTheUserDecidesWhichMovieStays) {
  const auto& [choice, fast] = GetParam();
  makeDuplicates(dir.path());
  std::string fileRow;
  host.keys().key(keys::kEnter).type("Y").pause(1);
  for (const auto& [code, extended] : choice.keys) host.keys().key(code, extended);
  host.keys().pause(1).then([&] { fileRow = windowRow(2); }).key(' ');
  ASSERT_EQ(run(fast ? fastOptions() : plainOptions()), 0);

  const std::vector<Slot> now = slotsOf(bytes("MYVIDS.TSC"));
  bool first = false;
  bool second = false;
  int32_t secondSlot = 0;
  for (size_t n = 0; n < now.size(); ++n) {
    if (now[n].status != catalog::kStatusInUse) continue;
    const std::string title = support::trimRight(now[n].record.get(catalog::MovieField::Title));
    if (title == "Movie 3") first = true;
    if (title == "Another movie three") {
      second = true;
      // Record number of the surviving second movie; it stays 0 when the second was removed.
      secondSlot = static_cast<int32_t>(n + 1);
    }
  }
  EXPECT_EQ(first, choice.firstStays);
  EXPECT_EQ(second, choice.secondStays);
  const auto entries = index7(dir.path());
  bool secondIndexed = false;
  for (const auto& e : entries) secondIndexed = secondIndexed || e.dataRef == secondSlot;
  EXPECT_EQ(secondIndexed, choice.secondIndexed);
  // The Deleted part starts 29 characters into the 55-character status text, after the
  // 15-character Copied part and the 14-character Purged part, and is 26 wide.
  EXPECT_EQ(fileRow.substr(23 + 29, 26), support::padText("Deleted " + std::to_string(choice.deleted) + " duplicates.", 26, true));
  // The full check is skipped when the second movie stays without its index-7 key, as after F10,
  // where a movie lacking a key is the expected result.
  if (choice.secondStays == choice.secondIndexed) {
    // Every movie left has its seven keys; removed movies took their memo records along.
    const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
    EXPECT_TRUE(check.ok()) << check.report();
  }
}

TEST_F(RepairTest, TheDuplicateDialogShowsBothMoviesAndPans) {
  makeDuplicates(dir.path());
  // The dialog's window: 78 x 4 at column 2, row 20; its column c is screen column c + 1.
  auto cells = [&](int column, int row, int count) { return host.console().cellsText(column + 1, row + 19, count); };
  std::vector<std::string> shown;
  std::vector<std::string> panned;
  host.keys().key(keys::kEnter).type("Y").pause(1).then([&] {
    for (int r = 1; r <= 4; ++r) shown.push_back(cells(1, r, 78));
  });
  host.keys().ext(keys::kDown).ext(keys::kRight).then([&] {
    for (int r = 1; r <= 4; ++r) panned.push_back(cells(1, r, 78));
  });
  host.keys().ext(keys::kF10);
  keyWhenWaiting(' ');
  ASSERT_EQ(run(plainOptions()), 0);
  ASSERT_EQ(shown.size(), 4u);
  // The field separator as UTF-8: a box-drawing vertical line between blanks.
  const std::string bar = " \xE2\x94\x82 ";
  EXPECT_EQ(shown[0], "   Key Value - \"      3\"" + std::string(78 - 24, ' '));
  // The line under the arrow is the second movie, the one that index 7 does not hold.
  EXPECT_EQ(shown[1].substr(0, 3 + 5 + 18), "-->" + bar + "Cast of the second");
  EXPECT_EQ(shown[2].substr(0, 3 + 5 + 17), "   " + bar + "Cast of the first");
  EXPECT_TRUE(shown[3].starts_with("\xE2\x94\x80\xE2\x94\x98 = Select   Esc = Neither   F10 = Both   ")) << shown[3];
  ASSERT_EQ(panned.size(), 4u);
  // Down moved the choice to the indexed movie; Right showed the fields from CAT on.
  EXPECT_EQ(panned[1].substr(0, 3 + 5 + 5), "   " + bar + "Drama");
  EXPECT_EQ(panned[2].substr(0, 3 + 5 + 5), "-->" + bar + "Drama");
}

TEST_F(RepairTest, ADataFileOfAnotherRecordSizeIsReadWithTheCatalogueSize) {
  makeSmallCatalogue(dir.path());
  std::string data = bytes("MYVIDS.TSC");
  // A wrong record size in the status record at offset 16. AFFIX must ignore it, read with the
  // catalogue's size, and write the right size back.
  engine::putInt32(reinterpret_cast<uint8_t*>(data.data()) + 16, 512);
  testkit::writeFileBytes(path("MYVIDS.TSC"), data);
  scriptWalk(false);
  ASSERT_EQ(run(plainOptions()), 0);
  EXPECT_EQ(statusField(bytes("MYVIDS.TSC"), 16), kSize);
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
}

TEST_F(RepairTest, EscInTheFileDialogChangesNothing) {
  makeSmallCatalogue(dir.path());
  const auto before = fileSet();
  host.keys().key(keys::kEsc);
  EXPECT_EQ(run(plainOptions()), 0);
  EXPECT_EQ(fileSet(), before);
  EXPECT_TRUE(temporaryFiles().empty());
  // Leaving the file dialog must also leave the screen blank.
  EXPECT_EQ(host.console().screenText().find_first_not_of('\n'), std::string::npos);
}

TEST_F(RepairTest, AFileSetInUseIsRefused) {
  makeSmallCatalogue(dir.path());
  const auto before = fileSet();
  engine::DataFile held;
  // An engine handle held open on the data file makes the file set count as in use.
  ASSERT_TRUE(engine::openDataFile(held, path("MYVIDS.TSC"), kSize));
  std::string screen;
  host.keys().key(keys::kEnter).then([&] { screen = host.console().screenText(); }).pause(10000);
  EXPECT_EQ(run(plainOptions()), platform::exitcode::kCatalogue);
  // The held handle and the engine error it left are cleared before the checks touch the files.
  engine::state().pendingError = 0;
  held.handle.reset();
  EXPECT_NE(screen.find(std::string(repair::kCannotOpenFiles)), std::string::npos) << screen;
  EXPECT_NE(screen.find("* MYVIDS.TSC Is In Use By Another Program *"), std::string::npos) << screen;
  EXPECT_EQ(platform::failureLine(), "AFFIX: " + path("MYVIDS.TSC") + ": in use by another program");
  // The refusal ends with an 897, 500 tone.
  EXPECT_EQ(host.speaker().tones().back(), (Tone{897, 500}));
  EXPECT_EQ(fileSet(), before);
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(RepairTest, AMissingDataDirectoryEndsTheProgram) {
  commandDirectory = dir.path() + "/nowhere";
  std::string screen;
  host.keys().then([&] { screen = host.console().screenText(); }).pause(10000);
  EXPECT_EQ(run(plainOptions()), platform::exitcode::kDataDirectory);
  EXPECT_EQ(platform::failureLine(), "AFFIX: " + commandDirectory + ": the data directory does not exist");
  EXPECT_NE(screen.find(std::string(repair::kInvalidPath)), std::string::npos) << screen;
  EXPECT_NE(screen.find("ERROR"), std::string::npos);
}

TEST_F(RepairTest, ATemporaryDataFileThatCannotBeMadeLeavesEverythingAsItWas) {
  makeSmallCatalogue(dir.path());
  const auto before = fileSet();
  // A directory with the temporary data file's name keeps AFFIX from creating that file.
  std::filesystem::create_directory(path("AFFIX.A-_"));
  std::string screen;
  host.keys().key(keys::kEnter).type("Y").pause(1).then([&] { screen = host.console().screenText(); }).key(' ');
  EXPECT_EQ(run(plainOptions()), platform::exitcode::kRepairFailed);
  EXPECT_EQ(platform::failureLine(), "AFFIX: " + path("AFFIX.A-_") + ": cannot be created");
  EXPECT_NE(screen.find("Cannot Create Temporary File AFFIX.A-_"), std::string::npos) << screen;
  EXPECT_EQ(fileSet(), before);
  // The blocking directory is the only AFFIX file left: AFFIX did not remove it, and made no other
  // temporary file.
  EXPECT_EQ(temporaryFiles(), std::vector<std::string>{"AFFIX.A-_"});  // the directory of the test
}

TEST_F(RepairTest, AnOldFileThatARenameCannotReplaceIsFoundBeforeAnyFileIsReplaced) {
  makeSmallCatalogue(dir.path());
  std::filesystem::remove(path("MYVIDS.T3"));
  // A non-empty directory in place of index 3 cannot be replaced by a rename.
  std::filesystem::create_directory(path("MYVIDS.T3"));
  testkit::writeFileBytes(path("MYVIDS.T3/inside"), "x");
  const std::string t1 = bytes("MYVIDS.T1");
  std::string screen;
  host.keys().key(keys::kEnter).type("N").pause(1).then([&] { screen = host.console().screenText(); }).key(' ');
  EXPECT_EQ(run(plainOptions()), platform::exitcode::kRepairFailed);
  EXPECT_NE(screen.find("Cannot Replace MYVIDS.T3 - ACCESS DENIED, Files Not Changed"), std::string::npos) << screen;
  EXPECT_EQ(platform::failureLine(),
            "AFFIX: " + path("MYVIDS.T3") + ": cannot replace it: access denied, files not changed");
  // Index 1 is unchanged, so the check on index 3 came before any rename.
  EXPECT_EQ(bytes("MYVIDS.T1"), t1);
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(RepairTest, ARenameThatFailsAfterTheCommitIsCompletedAtTheNextStart) {
  makeSmallCatalogue(dir.path());
  platform::FaultyFileSystem faulty;
  // One rename fails with access denied after the commit; the test's own note places it after the
  // marker and indexes 1 to 3.
  faulty.failRename(4, 1, platform::dos::kAccessDenied);  // after the marker and indexes 1 to 3
  platform::setFileSystem(&faulty);
  std::string screen;
  host.keys().key(keys::kEnter).type("N").pause(1).then([&] { screen = host.console().screenText(); }).key(' ');
  const int code = run(plainOptions());
  // The real file system is put back before the checks, so the next start below runs on it.
  platform::setFileSystem(nullptr);
  EXPECT_EQ(code, platform::exitcode::kRepairFailed);
  EXPECT_NE(screen.find("Cannot Rename AFFIX.A-D to MYVIDS.T4 - ACCESS DENIED"), std::string::npos) << screen;
  EXPECT_EQ(platform::failureLine(), "AFFIX: " + path("MYVIDS.T4") +
                                         ": cannot be replaced: ACCESS DENIED; the next start of RMK or AFFIX "
                                         "completes the repair");
  // The marker stays behind so that the next start can complete the committed renames.
  EXPECT_TRUE(std::filesystem::exists(path("AFFIX.CMT")));
  // The next start: the renames are completed, the catalogue is whole.
  const catalog::ReplacementRecovery r = catalog::recoverReplacement(dir.path());
  EXPECT_EQ(r.outcome, catalog::ReplacementRecovery::Outcome::kCompleted);
  EXPECT_TRUE(temporaryFiles().empty());
  const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
  EXPECT_TRUE(check.ok()) << check.report();
}

}  // namespace
}  // namespace repairtest
