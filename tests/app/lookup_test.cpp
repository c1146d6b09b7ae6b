// Browsing in the order of the current index, repositioning, and "Enter Key" with one,
// several and no matching movies, on a real catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lookup.h"
#include "tests/app/catalogue_fixture.h"

namespace apptest {
namespace {

class LookupTest : public CatalogueFixture {
 public:
  // Stores one movie per title and numbers them 1, 2, 3 in list order; the tests read the n-th
  // title as record n, so a list out of alphabetical order makes record order and index order
  // differ.
  void storeTitles(const std::vector<std::string>& titles) {
    int n = 1;
    for (const std::string& t : titles) store(movie(t, n++));
  }
  // The key choose list opens with its first item at column 49, row 14.
  std::string chooseItem(int i) { return host.console().cellsText(49, 13 + i, 18); }
  // The movie list's cursor row (default geometry).
  std::string listCursor(int count) { return host.console().cellsText(20, 16, count); }
};

// ---- browsing ----

TEST_F(LookupTest, BrowsingStopsAtBothEndsWithTheRefusalTone) {
  // Records 1 to 3 are Charlie, Alpha, Bravo, while the title index runs Alpha, Bravo, Charlie, so
  // every step below follows the index and not the record numbers.
  storeTitles({"Charlie", "Alpha", "Bravo"});
  app::firstMovie();
  EXPECT_EQ(title(), "Alpha");
  app::stepMovie(app::BrowseDirection::Previous);
  EXPECT_EQ(refusals(), 1);
  EXPECT_EQ(title(), "Alpha");
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(title(), "Bravo");
  app::lastMovie();
  EXPECT_EQ(title(), "Charlie");
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(refusals(), 2);
  EXPECT_EQ(title(), "Charlie");
  // Charlie was stored first, so the last movie in title order is record 1.
  EXPECT_EQ(app::catalogue().currentRecordNumber, 1);
  app::stepMovie(app::BrowseDirection::Previous);
  EXPECT_EQ(title(), "Bravo");
}

TEST_F(LookupTest, AnEmptyCatalogueRefusesEveryBrowseCommand) {
  app::firstMovie();
  EXPECT_FALSE(app::catalogue().recordShown);
  EXPECT_EQ(app::catalogue().currentRecordNumber, 0);
  app::stepMovie(app::BrowseDirection::Next);
  app::stepMovie(app::BrowseDirection::Previous);
  app::lastMovie();
  app::lookupByKey();
  EXPECT_EQ(refusals(), 4);
}

TEST_F(LookupTest, EqualKeysAreBrowsedInRecordOrder) {
  // Alpha is record 2 and the three Twins are records 1, 3 and 4; equal titles sit in the index in
  // record order, giving Alpha, Twin 1, Twin 3, Twin 4.
  storeTitles({"Twin", "Alpha", "Twin", "Twin"});
  app::gotoRecord(3);
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(app::catalogue().currentRecordNumber, 4);
  app::stepMovie(app::BrowseDirection::Previous);
  app::stepMovie(app::BrowseDirection::Previous);
  EXPECT_EQ(app::catalogue().currentRecordNumber, 1);
  app::stepMovie(app::BrowseDirection::Previous);
  EXPECT_EQ(title(), "Alpha");
}

TEST_F(LookupTest, StepsFollowTheMovieOnTheFormAfterTheIndexLostItsPlace) {
  storeTitles({"Alpha", "Bravo", "Charlie"});
  app::gotoRecord(2);
  // Resetting index 1 drops its position, yet the step from Bravo still reaches Charlie, so the
  // step starts from the movie on the form.
  engine::resetPosition(app::catalogue().index(1));
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(title(), "Charlie");
}

TEST_F(LookupTest, AnEntryWhoseMovieCannotBeReadKeepsThePreviousMovie) {
  checkAtEnd = false;  // the index is damaged on purpose
  storeTitles({"Alpha", "Bravo", "Charlie"});
  // Deleting record 2 leaves Bravo's keys in the index, so Next from Alpha lands on an entry whose
  // record cannot be read and the form keeps Alpha, record 1.
  engine::deleteRecord(app::catalogue().data(), 2);  // Bravo's keys stay behind
  app::firstMovie();
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(title(), "Alpha");
  EXPECT_TRUE(app::catalogue().recordShown);
  EXPECT_EQ(app::catalogue().currentRecordNumber, 1);
}

TEST_F(LookupTest, AMovieMissingFromTheIndexGivesTheMismatchMessageAndTheFirstMovie) {
  checkAtEnd = false;  // the index is damaged on purpose
  storeTitles({"Alpha", "Bravo"});
  // Bravo's key for index 1, removed with record reference 2, leaves Bravo in the data file but
  // absent from the title index.
  std::string key = catalog::buildKey(stored(2), 1);
  int32_t ref = 2;
  ASSERT_TRUE(engine::removeKey(app::catalogue().index(1), ref, key));
  bool reported = false;
  // The check runs while the error message waits for a key, and the space then dismisses it so
  // gotoRecord can go on to the first movie.
  keys().then([&] { reported = onScreen("Index File mismatch, Press any Key") && onScreen("ERROR"); }).key(' ');
  app::gotoRecord(2);
  EXPECT_TRUE(reported);
  EXPECT_EQ(title(), "Alpha");
  EXPECT_EQ(tones().front(), kErrorTone);
}

TEST_F(LookupTest, RepositionFallsBackToTheFirstMovie) {
  storeTitles({"Alpha", "Bravo"});
  app::gotoRecord(2);
  app::repositionCurrentMovie();
  // The key buffer holds Bravo's title in upper case, padded with spaces to 25 characters, and
  // Previous from there reaches Alpha.
  EXPECT_EQ(app::catalogue().keyBuffer, "BRAVO" + std::string(20, ' '));
  app::stepMovie(app::BrowseDirection::Previous);
  EXPECT_EQ(title(), "Alpha");

  // With no current record and nothing shown, repositioning goes to the first movie, record 1.
  app::catalogue().currentRecordNumber = 0;
  app::catalogue().recordShown = false;
  app::repositionCurrentMovie();
  EXPECT_EQ(app::catalogue().currentRecordNumber, 1);
  EXPECT_EQ(title(), "Alpha");
}

// ---- "Enter Key" ----

TEST_F(LookupTest, OneMatchIsShownAtOnceAndTheBrowsingOrderStays) {
  // Records 1 to 3 are Star Wars, Alien, Jaws; in title order Star Wars is last.
  storeTitles({"Star Wars", "Alien", "Jaws"});
  app::firstMovie();
  std::vector<std::string> items;
  bool promptShown = false;
  // The script reads the seven choose-list items, picks the first one, TITLE, with Enter, checks
  // the prompt on row 22, then types the key and accepts it.
  keys()
      .then([&] {
        for (int i = 1; i <= 7; ++i) items.push_back(support::trimRight(chooseItem(i)));
      })
      .key(keys::kEnter)
      .then([&] {
        promptShown = rowWith(" Enter Key : TITLE ") == 22 &&
                        host.console().cellsText(5, 23, 27) == "◄─┘ for All, or ESC-Abort >";
      })
      .type("star")
      .key(keys::kEnter);
  app::lookupByKey();
  EXPECT_EQ(items, (std::vector<std::string>{"TITLE", "STAR LAST NAME", "CO-STAR LAST NAME", "DIRECTOR LAST NAME",
                                             "CATEGORY", "TAPE NUMBER", "MOVIE NUMBER"}));
  EXPECT_TRUE(promptShown);
  EXPECT_EQ(title(), "Star Wars");
  // The typed key is kept in upper case as the search prefix, and with one match the Movie List
  // never opens.
  EXPECT_EQ(app::lookupState().searchPrefix, "STAR");
  EXPECT_FALSE(onScreen("Movie List"));
  app::stepMovie(app::BrowseDirection::Previous);
  EXPECT_EQ(title(), "Jaws");
}

TEST_F(LookupTest, SeveralMatchesOpenTheListAtTheFirstOfThem) {
  // Three titles start with STAR; the space in Star Trek and Star Wars sorts before the G of
  // Stargate, and T before W, so Star Trek, record 4, is the first of them in the index.
  storeTitles({"Star Wars", "Stargate", "Alien", "Star Trek"});
  std::string cursor;
  keys()
      .key(keys::kEnter)
      .type("star")
      .key(keys::kEnter)
      .then([&] { cursor = listCursor(9); })
      .key(keys::kEnter);
  app::lookupByKey();
  EXPECT_EQ(cursor, "Star Trek");
  EXPECT_EQ(title(), "Star Trek");
  EXPECT_EQ(app::catalogue().currentRecordNumber, 4);
}

TEST_F(LookupTest, NoMatchIsReportedAndTheListOpensAtTheNearestEntry) {
  // BRAZIL falls between ALIEN and JAWS, so after the not-found message the list opens on Jaws,
  // the first entry above the typed key.
  storeTitles({"Alien", "Jaws", "Star Wars"});
  app::gotoRecord(3);
  bool reported = false;
  std::string cursor;
  keys()
      .key(keys::kEnter)
      .type("brazil")
      .key(keys::kEnter)
      .then([&] { reported = onScreen(" Exact Match Not Found, Press any Key...brazil"); })
      .key(' ')
      .then([&] { cursor = listCursor(4); })
      .key(keys::kEsc);
  app::lookupByKey();
  EXPECT_TRUE(reported);
  EXPECT_EQ(refusals(), 1);
  EXPECT_EQ(cursor, "Jaws");
  EXPECT_EQ(title(), "Star Wars");  // Esc in the list: the movie shown before

  // ZZZ sorts after every title, so the list opens on the last entry.
  keys().key(keys::kEnter).type("zzz").key(keys::kEnter).key(' ').then([&] { cursor = listCursor(9); }).key(
      keys::kEnter);
  app::lookupByKey();
  EXPECT_EQ(cursor, "Star Wars");  // past every key: the last entry
}

TEST_F(LookupTest, EnterForAllOpensTheListAtTheFirstEntry) {
  storeTitles({"Jaws", "Alien", "Psycho"});
  app::lastMovie();
  std::string cursor;
  // Enter takes TITLE and a second Enter at the empty prompt asks for all movies; Down moves from
  // Alien to Jaws and F10 takes it, replacing Psycho on the form.
  keys()
      .key(keys::kEnter)
      .key(keys::kEnter)
      .then([&] { cursor = listCursor(5); })
      .ext(keys::kDown)
      .ext(keys::kF10);
  app::lookupByKey();
  EXPECT_EQ(cursor, "Alien");
  EXPECT_EQ(title(), "Jaws");
  EXPECT_EQ(app::lookupState().searchPrefix, "");
}

TEST_F(LookupTest, FindingByStarKeepsTheBrowsingOrderAndComesFirstNextTime) {
  store(movie("Big", 1, {{MovieField::StarL, "Hanks"}, {MovieField::StarF, "Tom"}}));
  store(movie("Alien", 2, {{MovieField::StarL, "Weaver"}, {MovieField::StarF, "Sigourney"}}));
  app::firstMovie();
  // Down selects STAR LAST NAME, the second item, so the lookup runs on the star key while
  // currentIndex, the browsing order, stays at title.
  keys().ext(keys::kDown).key(keys::kEnter).type("hanks").key(keys::kEnter);
  app::lookupByKey();
  EXPECT_EQ(title(), "Big");
  EXPECT_EQ(app::lookupState().promptKey, 2);
  EXPECT_EQ(app::catalogue().currentIndex, 1);
  app::stepMovie(app::BrowseDirection::Next);
  EXPECT_EQ(refusals(), 1);  // Big is the last title

  std::string first, last;
  // The next choose list starts with the last used item and TITLE moves down to the seventh place;
  // Esc then leaves the form as it was.
  keys()
      .then([&] {
        first = support::trimRight(chooseItem(1));
        last = support::trimRight(chooseItem(7));
      })
      .key(keys::kEsc);
  app::lookupByKey();
  EXPECT_EQ(first, "STAR LAST NAME");
  EXPECT_EQ(last, "TITLE");
  EXPECT_EQ(title(), "Big");
}

TEST_F(LookupTest, AMovieNumberIsFoundByItsValue) {
  store(movie("Five", 5));
  store(movie("Forty-two", 42));
  store(movie("Four hundred twenty", 420));
  app::firstMovie();
  // 'M' picks MOVIE NUMBER by its letter; the number is right-aligned in seven characters, so 42
  // matches 42 and not 420.
  keys().key('M').type("42").key(keys::kEnter);
  app::lookupByKey();
  EXPECT_EQ(title(), "Forty-two");
  EXPECT_EQ(app::lookupState().searchPrefix, "     42");
}

TEST_F(LookupTest, EscInTheKeyListOrAtThePromptChangesNothing) {
  storeTitles({"Alien", "Jaws"});
  app::lastMovie();
  // Esc at the choose list, then Esc at the prompt after typing, each leave Jaws on the form and
  // no prompt on screen.
  keys().key(keys::kEsc);
  app::lookupByKey();
  keys().key(keys::kEnter).type("alien").key(keys::kEsc);
  app::lookupByKey();
  EXPECT_EQ(title(), "Jaws");
  EXPECT_FALSE(onScreen("Enter Key"));
}

}  // namespace
}  // namespace apptest
