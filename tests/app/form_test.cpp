// The entry form: showing a movie, the field walk, list fields, and the record commands
// add, copy, edit and delete with their keys, on a real catalogue.
#include <gtest/gtest.h>

#include <string>

#include "app/entryform.h"
#include "screen/windowfile.h"
#include "tests/app/catalogue_fixture.h"
#include "tests/common/engine_check.h"

namespace apptest {
namespace {

class FormTest : public CatalogueFixture {
 public:
  // The form reads this setup option when a blank list field is left. With "Y", Enter or F10 on a
  // blank rating opens its list. With "N", PgUp opens it instead.
  static void pickList(const std::string& option) { catalog::setupState().record.pickList = option; }
  // Reads from the record held in memory, padding included, so it shows what the form last wrote
  // there rather than what is on disk. For example, movie number 1 reads "      1".
  static std::string field(MovieField f) { return app::catalogue().record.get(f); }
  // Read inside then() callbacks while a command is still running, because the field walk is over
  // once the command returns.
  static int currentField() { return app::formState().currentField; }
  // The seven index files as they lie on disk.
  std::vector<std::string> indexBytes() {
    // Flushing first makes the bytes on disk match the index state in memory, so comparing two
    // snapshots cannot pass while writes are still buffered.
    app::flushCatalogueFiles();
    std::vector<std::string> all;
    // Each index file from MYVIDS.T1 to MYVIDS.T7 is read whole. Equal vectors before and after a
    // command show that the command rewrote no index.
    for (int k = 1; k <= 7; ++k) all.push_back(testkit::readFileBytes(dir.file("MYVIDS.T" + std::to_string(k))));
    return all;
  }
  // Enter pressed n times.
  void enters(int n) {
    // Each Enter moves the walk one field forward, so n counts the fields passed.
    for (int i = 0; i < n; ++i) keys().key(keys::kEnter);
  }
};

// ---- display ----

TEST_F(FormTest, ShowMovieWritesEveryFieldAtItsPlace) {
  // CAST holds 60 characters: 28 'c', the ten digits and 22 'd'. Its first 30 therefore end in
  // "01".
  const int32_t n = store(movie("Casablanca", 42,
                                {{MovieField::Rating, "PG   "},
                                 {MovieField::StarF, "Humphrey"},
                                 {MovieField::StarL, "Bogart"},
                                 {MovieField::Cast, std::string(28, 'c') + "0123456789" + std::string(22, 'd')},
                                 {MovieField::Cat, "DRAMA     "},
                                 {MovieField::TapeNo, "000123"},
                                 {MovieField::Year, "1942"},
                                 {MovieField::Time, "102"},
                                 {MovieField::Note, "A note"}}));
  giveMemo(n, "First memo line");
  show(n);
  // Reading 41 cells also takes the 31 blanks after the title, which shows that the field is
  // padded to its full width.
  EXPECT_EQ(formText(9, 1, 41), "Casablanca" + std::string(31, ' '));
  EXPECT_EQ(formText(58, 1, 5), "PG   ");
  // The movie number is right-aligned in seven places: 42 shows as five spaces followed by "42".
  EXPECT_EQ(formText(67, 1, 7), "     42");
  EXPECT_EQ(formText(9, 3, 8), "Humphrey");
  EXPECT_EQ(formText(23, 3, 6), "Bogart");
  // CAST shows 30 of its 60 characters.
  EXPECT_EQ(formText(9, 5, 31), std::string(28, 'c') + "01 ");
  EXPECT_EQ(formText(9, 7, 10), "DRAMA     ");
  EXPECT_EQ(formText(44, 7, 4), "1942");
  EXPECT_EQ(formText(11, 10, 6), "000123");
  EXPECT_EQ(formText(69, 10, 3), "102");
  EXPECT_EQ(formText(4, 13, 6), "A note");
  // The first memo line is shown on row 14, below the note on row 13.
  EXPECT_EQ(formText(4, 14, 16), "First memo line ");

  // clearMovie blanks the memo line as well as the fields. The 16-cell read of row 14 checks that
  // no memo text survives.
  app::clearMovie();
  EXPECT_EQ(formText(9, 1, 40), std::string(40, ' '));
  EXPECT_EQ(formText(4, 14, 16), std::string(16, ' '));
}

// ---- add ----

TEST_F(FormTest, AddNumbersMoviesAndReusesTheHighestNumberAfterItsDeletion) {
  // With pick lists off, F10 on the still-blank rating stores the movie directly instead of
  // opening the rating list.
  pickList("N");
  // On an empty catalogue the next number is "1". Later it is one past the highest stored number.
  // After movies 1 and 2, deleting movie 2 makes it "2" again rather than "3".
  EXPECT_EQ(app::nextMovieNumber(), "1");
  bool helpLineShown = false;
  // The help line is only on row 25 while the form waits for keys, so it is checked from inside
  // the key script. Row 25 is blank again after the form returns.
  keys()
      .then([&] { helpLineShown = row(25).substr(44) == "Esc - Abort, F10 - Accept, F1 - Help"; })
      .type("Jaws")
      .ext(keys::kF10);
  app::addMovie(app::FormMode::Add);
  EXPECT_TRUE(helpLineShown);
  EXPECT_EQ(support::trimRight(row(25)), "");
  EXPECT_EQ(title(), "Jaws");
  // A movie given only a title gets defaults: the next number right-aligned in seven places, tape
  // "000000" and colour "C ".
  EXPECT_EQ(field(MovieField::MovNo), "      1");
  EXPECT_EQ(field(MovieField::TapeNo), "000000");
  EXPECT_EQ(field(MovieField::Color), "C ");
  EXPECT_EQ(app::catalogue().currentRecordNumber, 1);
  EXPECT_TRUE(app::catalogue().recordShown);

  keys().type("Alien").ext(keys::kF10);
  app::addMovie(app::FormMode::Add);
  EXPECT_EQ(title(), "Alien");
  EXPECT_EQ(field(MovieField::MovNo), "      2");
  EXPECT_EQ(app::nextMovieNumber(), "3");
  expectSound();

  // 'Y' confirms deletion of the movie on the form, Alien, number 2.
  keys().key('Y');
  app::deleteMovie();
  EXPECT_EQ(app::nextMovieNumber(), "2");
  keys().type("Brazil").ext(keys::kF10);
  app::addMovie(app::FormMode::Add);
  EXPECT_EQ(field(MovieField::MovNo), "      2");
  // The number index holds exactly two entries, 1 at record 1 and 2 at record 2. Alien's old key
  // is therefore gone and the reused number is not duplicated.
  EXPECT_EQ(entries(7), (std::vector<IndexEntry>{{"      1", 1}, {"      2", 2}}));
  expectSound();
  // lastCheck holds what the closing catalogue check counted: three adds minus one delete leave
  // two movies.
  EXPECT_EQ(lastCheck.movies, 2);
}

// Esc throws the typed title away, puts Jaws back on the form as the current record, and leaves
// one movie in the catalogue.
TEST_F(FormTest, EscOnAnAddLeavesTheCatalogueAsItWas) {
  pickList("N");
  const int32_t jaws = store(movie("Jaws", 1));
  show(jaws);
  keys().type("Never stored").key(keys::kEsc);
  app::addMovie(app::FormMode::Add);
  EXPECT_EQ(title(), "Jaws");
  EXPECT_EQ(app::catalogue().currentRecordNumber, jaws);
  expectSound();
  EXPECT_EQ(lastCheck.movies, 1);
}

// A copy starts from the shown movie's fields but takes a new number, tape "000000" and colour "C
// ", as a fresh add does. It gets no memo reference, and the original keeps its own memo, so there
// is still one memo record.
TEST_F(FormTest, ACopyGetsANewNumberTapeAndColourButNoMemo) {
  pickList("N");
  const int32_t alien = store(movie("Alien", 1, {{MovieField::TapeNo, "123456"}, {MovieField::Color, "BW"}}));
  giveMemo(alien, "Original memo");
  const int32_t memo = stored(alien).memo();
  show(alien);
  keys().ext(keys::kF10);
  app::addMovie(app::FormMode::Copy);
  const int32_t copy = app::catalogue().currentRecordNumber;
  EXPECT_NE(copy, alien);
  EXPECT_EQ(title(), "Alien");
  EXPECT_EQ(field(MovieField::MovNo), "      2");
  EXPECT_EQ(field(MovieField::TapeNo), "000000");
  EXPECT_EQ(field(MovieField::Color), "C ");
  EXPECT_EQ(stored(copy).memo(), 0);
  EXPECT_EQ(stored(alien).memo(), memo);
  expectSound();
  EXPECT_EQ(lastCheck.movies, 2);
  EXPECT_EQ(lastCheck.memoRecords, 1);
}

// With nothing stored, edit and delete are each refused, which gives two refusals. A copy stores
// nothing, so no live record appears.
TEST_F(FormTest, EmptyCatalogueRefusesEditAndDeleteAndHasNothingToCopy) {
  app::editMovie();
  app::deleteMovie();
  EXPECT_EQ(refusals(), 2);
  app::addMovie(app::FormMode::Copy);
  EXPECT_EQ(engine::liveRecords(app::catalogue().data()), 0);
}

// A new movie whose number is taken: the refusal, then either a corrected number or Esc,
// which removes the new movie and the memo stored for it.
class DuplicateNumberOnAdd : public FormTest {
 public:
  // SetUp only queues keys. Each test adds its final keys, Esc or a corrected number, and then
  // calls addMovie, which runs the whole script.
  void SetUp() override {
    FormTest::SetUp();
    pickList("N");
    jaws = store(movie("Jaws", 1));
    show(jaws);
    // Title, rating, the taken number 1, on to the memo, a memo, back to the title, F10.
    keys().type("Dup").key(keys::kEnter).key(keys::kEnter).type("1").key(keys::kEnter);
    enters(18);
    keys()
        .then([&] { memoReached = currentField() == 22; })
        .type("Some memo")
        .ext(keys::kCtrlPgDn)
        .then([&] { backAtTitle = currentField() == 1; })
        .ext(keys::kF10)
        .then([&] {
          // The error box is checked while it is on screen. The space that follows dismisses it,
          // and the form reopens at the field recorded in reopenedAt.
          boxShown = onScreen("Key Already Exists. Please Re-Edit(MOVIE NUMBER)") && onScreen("ERROR");
        })
        .key(' ')
        .then([&] { reopenedAt = currentField(); });
  }
  // These members are set by the key callbacks during the test's addMovie call and are checked
  // after it returns.
  int32_t jaws = 0;
  bool memoReached = false;
  bool backAtTitle = false;
  bool boxShown = false;
  int reopenedAt = 0;
};

// The memo typed for the new movie was already stored before the refusal. Esc removes it together
// with the movie, so no memo record remains, and the title index keeps only Jaws.
TEST_F(DuplicateNumberOnAdd, EscAfterTheRefusalRemovesTheNewMovieAndItsMemo) {
  keys().key(keys::kEsc);
  app::addMovie(app::FormMode::Add);
  EXPECT_TRUE(memoReached);
  EXPECT_TRUE(backAtTitle);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(reopenedAt, 1);
  // The first tone played is the refusal's error tone.
  EXPECT_EQ(tones().front(), kErrorTone);
  EXPECT_EQ(title(), "Jaws");
  EXPECT_EQ(app::catalogue().currentRecordNumber, jaws);
  EXPECT_EQ(entries(1).size(), 1u);
  expectSound();
  EXPECT_EQ(lastCheck.movies, 1);
  EXPECT_EQ(lastCheck.memoRecords, 0);
}

TEST_F(DuplicateNumberOnAdd, ACorrectedNumberStoresTheMovieWithItsMemo) {
  // After the refusal the walk is back on the title. Two Enters reach the movie number again, and
  // the check below expects it to read 7.
  keys().key(keys::kEnter).key(keys::kEnter).type("7").ext(keys::kF10);
  app::addMovie(app::FormMode::Add);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(title(), "Dup");
  EXPECT_EQ(field(MovieField::MovNo), "      7");
  // The memo typed before the refusal stays attached to the movie that is finally stored.
  EXPECT_NE(stored(app::catalogue().currentRecordNumber).memo(), 0);
  expectSound();
  EXPECT_EQ(lastCheck.movies, 2);
  EXPECT_EQ(lastCheck.memoRecords, 1);
}

// ---- edit ----

// Movie 2 gets a new title and the number of movie 1.
class DuplicateNumberOnEdit : public FormTest {
 public:
  // After F5, the title is expected to read exactly "Zulu". The movie number is then set to 1,
  // which movie 1 already holds.
  void SetUp() override {
    FormTest::SetUp();
    pickList("N");
    jaws = store(movie("Jaws", 1));
    alien = store(movie("Alien", 2));
    show(alien);
    keys()
        .ext(keys::kF5)
        .type("Zulu")
        .key(keys::kEnter)
        .key(keys::kEnter)
        .type("1")
        .ext(keys::kF10)
        .then([&] { boxShown = onScreen("Key Already Exists. Please Re-Edit(MOVIE NUMBER)"); })
        .key(' ')
        .then([&] { reopenedAt = currentField(); });
  }
  int32_t jaws = 0, alien = 0;
  bool boxShown = false;
  int reopenedAt = 0;
};

// Esc after the refusal keeps Alien and its number 2 on disk. Both indexes still map the old keys
// to the old records, and the stored-movie editing flag is cleared.
TEST_F(DuplicateNumberOnEdit, EscKeepsTheStoredMovieAndItsKeys) {
  const auto before = indexBytes();
  keys().key(keys::kEsc);
  app::editMovie();
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(reopenedAt, 1);
  EXPECT_EQ(title(), "Alien");
  EXPECT_EQ(field(MovieField::MovNo), "      2");
  EXPECT_EQ(entries(1), (std::vector<IndexEntry>{{"ALIEN" + std::string(20, ' '), alien},
                                                 {"JAWS" + std::string(21, ' '), jaws}}));
  EXPECT_EQ(entries(7), (std::vector<IndexEntry>{{"      1", jaws}, {"      2", alien}}));
  EXPECT_FALSE(app::memoState().editingStoredMovie);
  expectSound();
}

TEST_F(DuplicateNumberOnEdit, AFreeNumberStoresTheEditAndMovesTheChangedKeys) {
  // Number 3 is free, so the edit is stored. Title keys are upper case and padded to 25
  // characters. Alien's key moves from ALIEN to ZULU in index 1 and from 2 to 3 in index 7.
  keys().key(keys::kEnter).key(keys::kEnter).type("3").ext(keys::kF10);
  app::editMovie();
  EXPECT_EQ(title(), "Zulu");
  EXPECT_EQ(stored(alien).get(MovieField::MovNo), "      3");
  EXPECT_EQ(entries(1), (std::vector<IndexEntry>{{"JAWS" + std::string(21, ' '), jaws},
                                                 {"ZULU" + std::string(21, ' '), alien}}));
  EXPECT_EQ(entries(7), (std::vector<IndexEntry>{{"      1", jaws}, {"      3", alien}}));
  // Browsing by title finds the movie under its new name.
  app::repositionCurrentMovie();
  app::lastMovie();
  EXPECT_EQ(title(), "Zulu");
  expectSound();
}

// Only the note changes, so every index file stays byte-identical. Typing lands in the note
// because its jump flag starts the walk there, and the flag is cleared once the edit ends.
TEST_F(FormTest, EditingOnlyTheNoteTouchesNoIndex) {
  const int32_t n = store(movie("Jaws", 1));
  show(n);
  const auto before = indexBytes();
  app::catalogue().fieldJump[20] = true;  // NOTE, as its shortcut sets it
  keys().type("Bring a bigger boat").ext(keys::kF10);
  app::editMovie();
  EXPECT_EQ(support::trimRight(stored(n).get(MovieField::Note)), "Bring a bigger boat");
  EXPECT_EQ(indexBytes(), before);
  EXPECT_FALSE(app::catalogue().fieldJump[20]);
  expectSound();
}

// Index 2 orders the three movies by their last-star names, putting Baker between Adams and Cole.
// Renaming the title leaves that key alone, so repositioning finds the same record and Next
// reaches Charlie.
TEST_F(FormTest, AnEditKeepsTheMovieOnTheFormWhileBrowsingByStar) {
  pickList("N");
  store(movie("Alpha", 1, {{MovieField::StarL, "Adams"}}));
  const int32_t mid = store(movie("Bravo", 2, {{MovieField::StarL, "Baker"}}));
  store(movie("Charlie", 3, {{MovieField::StarL, "Cole"}}));
  app::catalogue().currentIndex = 2;
  show(mid);
  keys().ext(keys::kF5).type("Yankee").ext(keys::kF10);
  app::editMovie();
  app::repositionCurrentMovie();
  EXPECT_EQ(app::catalogue().currentRecordNumber, mid);
  EXPECT_EQ(title(), "Yankee");
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(title(), "Charlie");
  expectSound();
}

// ---- the memo on the form ----

TEST_F(FormTest, LeavingTheMemoForwardContinuesAtTheTitle) {
  pickList("N");
  const int32_t n = store(movie("Jaws", 1));
  show(n);
  app::catalogue().fieldJump[21] = true;  // the memo
  int afterEnter = 0, afterMemo = 0;
  keys()
      .type("abc")
      .key(keys::kEnter)
      .then([&] { afterEnter = currentField(); })
      .type("def")
      .ext(keys::kCtrlPgDn)
      .then([&] { afterMemo = currentField(); })
      .ext(keys::kF10);
  app::editMovie();
  EXPECT_EQ(afterEnter, 22);  // Enter opens a line inside the memo
  EXPECT_EQ(afterMemo, 1);
  std::string memo;
  catalog::readMemo(app::catalogue().data(), stored(n).memo(), catalog::catalogueMemoGeometry(), memo);
  EXPECT_EQ(memo.substr(0, 3), "abc");
  EXPECT_EQ(memo.substr(68, 3), "def");
  expectSound();
  EXPECT_EQ(lastCheck.memoRecords, 1);
}

// Ctrl+PgUp leaves the memo backward to field 21. The Esc that follows abandons the edit.
TEST_F(FormTest, CtrlPgUpInTheMemoGoesBackToTheNote) {
  const int32_t n = store(movie("Jaws", 1));
  show(n);
  app::catalogue().fieldJump[21] = true;
  int afterMemo = 0;
  keys().ext(keys::kCtrlPgUp).then([&] { afterMemo = currentField(); }).key(keys::kEsc);
  app::editMovie();
  EXPECT_EQ(afterMemo, 21);
}

// Leaving the memo stores a new memo for a movie that had none. Esc takes it back: the stored
// record and the record in memory both show memo 0, and no memo record remains.
TEST_F(FormTest, AnAbandonedEditTakesBackAMemoStoredForAMovieThatHadNone) {
  const int32_t n = store(movie("Jaws", 1));
  show(n);
  app::catalogue().fieldJump[21] = true;
  keys().type("Forget me").ext(keys::kCtrlPgDn).key(keys::kEsc);
  app::editMovie();
  EXPECT_EQ(stored(n).memo(), 0);
  EXPECT_EQ(app::catalogue().record.memo(), 0);
  expectSound();
  EXPECT_EQ(lastCheck.memoRecords, 0);
}

// Esc does not restore the old memo text. The memo keeps what the editor stored when Ctrl+PgDn
// left it, and it is still a single memo record.
TEST_F(FormTest, AnAbandonedEditKeepsAnExistingMemoAsTheEditorStoredIt) {
  const int32_t n = store(movie("Jaws", 1));
  giveMemo(n, "Old text");
  show(n);
  app::catalogue().fieldJump[21] = true;
  keys().ext(keys::kF5).type("New text").ext(keys::kCtrlPgDn).key(keys::kEsc);
  app::editMovie();
  std::string memo;
  catalog::readMemo(app::catalogue().data(), stored(n).memo(), catalog::catalogueMemoGeometry(), memo);
  EXPECT_EQ(memo.substr(0, 8), "New text");
  expectSound();
  EXPECT_EQ(lastCheck.memoRecords, 1);
}

// ---- list fields ----

TEST_F(FormTest, F10WithABlankRatingOpensItsListAndStaysOnTheRating) {
  // With pick lists on, F10 on a blank rating opens the list instead of storing. 'R' picks R and
  // keeps the walk on field 2 with skip mode off. The closing Esc abandons the add, so nothing is
  // stored.
  pickList("Y");
  bool listShown = false;
  int fieldAfter = 0;
  bool skipAfter = true;
  std::string ratingShown;
  keys()
      .type("Jaws")
      .ext(keys::kF10)
      .then([&] { listShown = onScreen("Choose") && onScreen("PG-13") && onScreen("NC-17"); })
      .key('R')
      .then([&] {
        fieldAfter = currentField();
        skipAfter = app::formState().skipMode;
        ratingShown = formText(58, 1, 5);
      })
      .key(keys::kEsc);
  app::addMovie(app::FormMode::Add);
  EXPECT_TRUE(listShown);
  EXPECT_EQ(fieldAfter, 2);
  EXPECT_FALSE(skipAfter);
  EXPECT_EQ(ratingShown, "R    ");
  EXPECT_EQ(engine::liveRecords(app::catalogue().data()), 0);
}

// With pick lists on, PgUp moves on to field 3 and leaves the rating blank.
TEST_F(FormTest, PgUpWithPickListsOnLeavesTheRatingBlankAndMovesOn) {
  pickList("Y");
  int fieldAfter = 0;
  std::string rating;
  keys()
      .key(keys::kEnter)
      .ext(keys::kPgUp)
      .then([&] {
        fieldAfter = currentField();
        rating = field(MovieField::Rating);
      })
      .key(keys::kEsc);
  app::addMovie(app::FormMode::Add);
  EXPECT_EQ(fieldAfter, 3);
  EXPECT_EQ(rating, "     ");
}

// Enter on the blank rating opens its list. Down then Enter picks the second entry, and the walk
// stays on the rating.
TEST_F(FormTest, WithPickListsOnABlankListFieldLeftWithEnterIsChosenFromItsList) {
  pickList("Y");
  int fieldAfter = 0;
  keys()
      .key(keys::kEnter)        // title
      .key(keys::kEnter)        // blank rating: the list opens
      .ext(keys::kDown)
      .key(keys::kEnter)        // PG-13
      .then([&] { fieldAfter = currentField(); })
      .key(keys::kEsc);
  app::addMovie(app::FormMode::Add);
  EXPECT_EQ(fieldAfter, 2);
  EXPECT_EQ(field(MovieField::Rating), "     ");  // the abandoned add shows the blank form again
}

// With pick lists off, PgUp opens the list. Down and Enter pick the second entry, PG-13, as with
// pick lists on. In the category list, 'W' picks WESTERN, padded to ten characters.
TEST_F(FormTest, WithPickListsOffPgUpOpensTheListAndStaysOnTheField) {
  pickList("N");
  int ratingField = 0;
  std::string rating, category;
  keys()
      .key(keys::kEnter)
      .ext(keys::kPgUp)
      .ext(keys::kDown)
      .key(keys::kEnter)
      .then([&] {
        ratingField = currentField();
        rating = field(MovieField::Rating);
      })
      .key(keys::kEnter);
  enters(8);  // MOV_NO .. DIR_L
  keys()
      .ext(keys::kPgUp)
      .key('W')
      .then([&] { category = field(MovieField::Cat); })
      .key(keys::kEsc);
  app::addMovie(app::FormMode::Add);
  EXPECT_EQ(ratingField, 2);
  EXPECT_EQ(rating, "PG-13");
  EXPECT_EQ(category, "WESTERN   ");
}

// ---- help ----

TEST_F(FormTest, TheScreensWaitingWorkRunsWhileTheFormWaitsAndOnlyThen) {
  // whileWaiting runs only while the form is waiting for a key, and the pause gives it time to
  // run. Once addMovie returns, calling the idle hook, if any is set, must not run it again.
  pickList("N");
  int ticks = 0;
  app::formScreen().whileWaiting = [&] { ++ticks; };
  keys().pause(1000).key(keys::kEsc);
  app::addMovie(app::FormMode::Add);
  EXPECT_GT(ticks, 0);
  const int after = ticks;
  if (screen::CurrentIdleHook()) screen::CurrentIdleHook()();
  EXPECT_EQ(ticks, after);
}

// A window built by hand stands as window 1 of a definition given to the form as its help. F1 on
// the title shows it with the Edit Menu. Esc hides it and leaves the walk on field 1, and nothing
// of it remains on screen afterwards.
TEST_F(FormTest, F1ShowsTheFieldsHelpWindowWithTheEditMenu) {
  ASSERT_TRUE(screen::OpenWindow(1, 10, 8, 30, 1, 0x2F, 0x2E, 0, screen::kSingleFrame, 0, ""));
  screen::TextWindow* help = screen::TopWindow();
  screen::WriteText("The title of the movie", 0x2F, 1, 1, help);
  screen::WindowDef def;
  def.windows[1] = help;
  app::formScreen().help = &def;
  bool helpShown = false;
  int fieldAfter = 0;
  keys()
      .ext(keys::kF1)
      .then([&] { helpShown = onScreen("The title of the movie") && onScreen("Edit Menu"); })
      .key(keys::kEsc)
      .then([&] { fieldAfter = currentField(); })
      .key(keys::kEsc);
  pickList("N");
  app::addMovie(app::FormMode::Add);
  EXPECT_TRUE(helpShown);
  EXPECT_EQ(fieldAfter, 1);
  EXPECT_FALSE(onScreen("The title of the movie"));
}

// ---- delete ----

TEST_F(FormTest, DeletingShowsTheNewFirstMovieOrTheOneBefore) {
  // Deleting Alpha, the first movie, shows the new first movie. At the prompt 'x' is ignored and
  // lowercase 'y' confirms.
  const int32_t alpha = store(movie("Alpha", 1));
  store(movie("Bravo", 2));
  const int32_t charlie = store(movie("Charlie", 3));
  giveMemo(charlie, "Gone with the movie");
  show(alpha);

  bool warned = false;
  keys()
      .then([&] { warned = onScreen("Warning !!") && onScreen("Confirm Deletion of This Record [Y/Esc]"); })
      .key('x')
      .key('y');
  app::deleteMovie();
  EXPECT_TRUE(warned);
  EXPECT_EQ(title(), "Bravo");  // the new first movie

  show(charlie);
  // Esc cancels the deletion, so both movies and Charlie's memo stay live.
  keys().key(keys::kEsc);
  app::deleteMovie();
  EXPECT_EQ(title(), "Charlie");
  EXPECT_EQ(engine::liveRecords(app::catalogue().data()), 3);  // two movies and a memo

  // Deleting Charlie, the last movie, shows the one before it and removes its memo. Next is
  // refused because Bravo is now last.
  keys().key('Y');
  app::deleteMovie();
  EXPECT_EQ(title(), "Bravo");  // the one before
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(refusals(), 1);  // Bravo is the last one now
  expectSound();
  EXPECT_EQ(lastCheck.movies, 1);
  EXPECT_EQ(lastCheck.memoRecords, 0);
}

// Deleting the only movie leaves no record shown and a blank title on the form.
TEST_F(FormTest, DeletingTheOnlyMovieLeavesABlankForm) {
  const int32_t n = store(movie("Alone", 1));
  show(n);
  keys().key('Y');
  app::deleteMovie();
  EXPECT_FALSE(app::catalogue().recordShown);
  EXPECT_EQ(formText(9, 1, 5), "     ");
  expectSound();
  EXPECT_EQ(lastCheck.movies, 0);
}

// The check at the end is off because Bravo's key is removed from index 1 by hand.
TEST_F(FormTest, AMovieMissingFromTheCurrentIndexIsNotDeleted) {
  checkAtEnd = false;  // the index is damaged on purpose
  store(movie("Alpha", 1));
  const int32_t bravo = store(movie("Bravo", 2));
  show(bravo);
  // buildKey gives the key that index 1 holds for Bravo. removeKey needs both that key and the
  // record number.
  std::string key = catalog::buildKey(stored(bravo), 1);
  int32_t ref = bravo;
  ASSERT_TRUE(engine::removeKey(app::catalogue().index(1), ref, key));
  bool reported = false;
  // The delete reports the damaged index and a space dismisses the message. Bravo's status still
  // reads 0 and Bravo stays on the form.
  keys().key('Y').then([&] { reported = onScreen("Bad Index File, Cannot Delete Record"); }).key(' ');
  app::deleteMovie();
  EXPECT_TRUE(reported);
  EXPECT_EQ(stored(bravo).status(), 0);
  EXPECT_EQ(title(), "Bravo");
}

// ---- the shipped main screen ----

// The form on window 1 of the shipped main screen file, with its help file.
class ShippedScreenTest : public FormTest {
 public:
  // SetUp closes the fixture's form window and loads the screen file RMK.AFW and the help file
  // RMK.AFH from RM_BIN_DIR. Window 1 of the screen file becomes the visible form, and the help
  // definition is handed to the form.
  void SetUp() override {
    FormTest::SetUp();
    screen::CloseWindow(form);
    formDef.name = RM_BIN_DIR "/RMK.AFW";
    ASSERT_EQ(screen::LoadWindowFile(formDef), screen::kLoadOk);
    helpDef.name = RM_BIN_DIR "/RMK.AFH";
    ASSERT_EQ(screen::LoadWindowFile(helpDef), screen::kLoadOk);
    form = formDef.window(1);
    ASSERT_NE(form, nullptr);
    screen::SetWindowVisible(true, form);
    app::formScreen().form = form;
    app::formScreen().help = &helpDef;
  }
  // Both definitions' windows are closed before the base teardown runs.
  void TearDown() override {
    screen::CloseDefinitionWindows(helpDef);
    screen::CloseDefinitionWindows(formDef);
    FormTest::TearDown();
  }
  // Reads from the form window itself rather than the whole screen, and keeps only the text part
  // of the returned pair.
  std::string cells(int column, int row, int count) { return screen::ReadCells(column, row, count, form).first; }

  screen::WindowDef formDef;
  screen::WindowDef helpDef;
};

// The shipped form puts fields at the same places as the test form and keeps its labels. F1 on the
// title shows the title's help. After Esc and Enter move to the rating, F1 shows the rating's help
// and the title's help is gone.
TEST_F(ShippedScreenTest, TheMovieFillsTheFormsPlacesAndF1ShowsEachFieldsHelp) {
  const int32_t n = store(movie("The Third Man", 7,
                                {{MovieField::Rating, "NR   "},
                                 {MovieField::StarL, "Cotten      "},
                                 {MovieField::Critics, "****"},
                                 {MovieField::Note, "Vienna"}}));
  giveMemo(n, "Zither music");
  show(n);
  EXPECT_EQ(cells(9, 1, 13), "The Third Man");
  EXPECT_EQ(cells(58, 1, 5), "NR   ");
  EXPECT_EQ(cells(67, 1, 7), "      7");
  EXPECT_EQ(cells(23, 3, 6), "Cotten");
  EXPECT_EQ(cells(59, 7, 4), "****");
  EXPECT_EQ(cells(4, 13, 6), "Vienna");
  EXPECT_EQ(cells(4, 14, 12), "Zither music");
  EXPECT_EQ(cells(3, 1, 5), "Title");  // the labels stay

  bool titleHelp = false, ratingHelp = false;
  keys()
      .ext(keys::kF1)
      .then([&] { titleHelp = onScreen(" Title ") && onScreen("The movie's title"); })
      .key(keys::kEsc)
      .key(keys::kEnter)
      .ext(keys::kF1)
      .then([&] { ratingHelp = onScreen("The audience rating") && !onScreen("The movie's title"); })
      .key(keys::kEsc)
      .key(keys::kEsc);
  app::editMovie();
  EXPECT_TRUE(titleHelp);
  EXPECT_TRUE(ratingHelp);
  EXPECT_EQ(title(), "The Third Man");
}

}  // namespace
}  // namespace apptest
