// The label kinds on the label fixture (tapes of 1, 3, 5 and 9 movies): golden files of
// every kind to disk, to the printer with the LaserJet, the Epson and the Epson codes
// under the LaserJet's name (the bytes the print command receives, through RMK_LPT1
// pointed at a command that writes them to a file), and on the screen as the rendered
// pages; a range of tapes; and the rules that hold across the pages: a label's tape line
// names the tape of its titles, five movies make two regular labels, LaserJet top labels
// come in pairs, the Epson top of a spine sheet, cards of equal height, and the label
// sheet pause that hands each sheet to the printer.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

namespace keys = platform::keys;
namespace kind = reports::kind;

struct KindName {
  char kind;
  const char* name;
};
constexpr KindName kLabelKinds[] = {
    {kind::kLabelsRegular, "regular"},
    {kind::kVhsSpine, "vhs-spine"},
    {kind::kVhsTop, "vhs-top"},
    {kind::kIndexCards, "index-cards"},
};

std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class LabelTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    movies = fixtureMovies("labels.txt");
    openCatalogue(movies);
    for (const mkdemo::DemoMovie& m : movies) {
      tapeOf[trimmed(m.record.get(catalog::MovieField::Title))] = m.record.get(catalog::MovieField::TapeNo);
    }
  }

  // The print command writes what it is sent to lpt1.out; the printer choice in
  // PRINTER.PTR.
  std::string printed(char kindLetter, int choice) {
    copyPrinterConfigs();
    platform::setPrinterPorts(nullptr);
    const std::string out = dir.file("lpt1.out");
    ::setenv("RMK_LPT1", ("cat > '" + out + "'").c_str(), 1);
    testkit::writeFileBytes(dir.file("PRINTER.PTR"), std::to_string(choice) + "\n");
    ::unlink(out.c_str());
    choose(kindLetter, reports::device::kPrinter);
    answer(keys::kEnter);  // "The printer is online and ready - Continue (Y/N)?" Y
    run();
    return testkit::readFileBytes(out);
  }

  // The screens the run shows, one each time it waits for a key (Enter at every page
  // pause, the space bar at the end).
  std::string screens(char kindLetter, const reports::MovieSelection& selection = nullptr) {
    std::vector<std::string> pages;
    auto capture = [&] {
      const std::string screen = host.console().screenText();
      if (pages.empty() || pages.back() != screen) pages.push_back(screen);
    };
    for (int i = 0; i < 12; ++i) host.keys().pause(1).then(capture).key(keys::kEnter);
    host.keys().pause(1).then(capture).key(' ');
    choose(kindLetter, reports::device::kScreen, 'A', 'A', selection ? 'B' : 'A');
    reports::runChosenReport(files, selection);
    EXPECT_NE(pages.back().find(std::string(reports::kEndOfData)), std::string::npos);
    std::string all;
    for (size_t i = 0; i < pages.size(); ++i) all += "---- screen " + std::to_string(i + 1) + " ----\n" + pages[i] + "\n";
    return all;
  }

  // The fixture's title that a printed (possibly cut) title begins.
  std::string titleStartingWith(const std::string& printed) const {
    for (const auto& [title, tape] : tapeOf)
      if (title.rfind(printed, 0) == 0) return title;
    return {};
  }

  std::vector<mkdemo::DemoMovie> movies;
  std::map<std::string, std::string> tapeOf;  // title -> tape
};

TEST_F(LabelTest, EveryKindToDiskToThePrintersAndOnTheScreen) {
  struct PrintRun {
    int choice;
    const char* name;
  };
  constexpr PrintRun kPrinters[] = {{3, "hpii"}, {1, "epson"}, {6, "epson-on-laserjet"}};
  for (const KindName& k : kLabelKinds) {
    SCOPED_TRACE(k.name);
    expectGolden(std::string("labels-disk-") + k.name + ".txt", disk(k.kind));
    for (const PrintRun& p : kPrinters) {
      SCOPED_TRACE(p.name);
      expectGolden(std::string("labels-printer-") + p.name + "-" + k.name + ".prn", printed(k.kind, p.choice));
    }
  }
  // On the screen with the LaserJet chosen: no label sheets there, and the ordinary
  // page pause. Index cards for three movies (one screen each).
  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "3\n");
  for (const KindName& k : kLabelKinds) {
    SCOPED_TRACE(k.name);
    reports::MovieSelection threeCards;
    if (k.kind == kind::kIndexCards) {
      threeCards = [](const catalog::MovieRecord& m) {
        const std::string t = trimmed(m.get(catalog::MovieField::Title));
        return t == "The Third Man" || t == "Swing Time" || t == "Singin' in the Rain";
      };
    }
    const std::string shown = screens(k.kind, threeCards);
    EXPECT_EQ(shown.find(std::string(reports::kLabelSheetPause)), std::string::npos);
    expectGolden(std::string("labels-screen-") + k.name + ".txt", shown);
  }
}

TEST_F(LabelTest, WithTheLaserJetChosenLabelsToTheDiskAreAsWithAnyOtherPrinter) {
  copyPrinterConfigs();
  for (const char* choice : {"3\n", "6\n"}) {
    testkit::writeFileBytes(dir.file("PRINTER.PTR"), choice);
    for (const KindName& k : kLabelKinds) {
      SCOPED_TRACE(std::string(k.name) + " " + choice);
      EXPECT_EQ(disk(k.kind), testkit::readFileBytes(std::string(REPORTS_GOLDEN) + "/labels-disk-" + k.name + ".txt"));
    }
  }
}

TEST_F(LabelTest, ARangeOfTapesPrintsOnlyItsTapesAndIgnoresTheQuery) {
  reports::setTapeRange("000002", " 000003");
  const reports::MovieSelection nothing = [](const catalog::MovieRecord&) { return false; };
  const std::string regular = disk(kind::kLabelsRegular, 'A', 'A', nothing, 'B');
  expectGolden("labels-disk-regular-tapes-2-3.txt", regular);
  EXPECT_EQ(regular.find("The Third Man"), std::string::npos);
  EXPECT_EQ(regular.find("Nosferatu"), std::string::npos);
  EXPECT_NE(regular.find("Seven Samurai"), std::string::npos);
  EXPECT_NE(regular.find("Swing Time"), std::string::npos);
  // A blank last tape goes on to the last one.
  reports::setTapeRange("000004", "      ");
  const std::string fromFour = disk(kind::kLabelsRegular, 'A', 'A', nothing, 'B');
  EXPECT_EQ(fromFour.find("Swing Time"), std::string::npos);
  EXPECT_NE(fromFour.find("Modern Times"), std::string::npos);
  // A run for all movies takes every tape again.
  EXPECT_NE(disk(kind::kLabelsRegular).find("The Third Man"), std::string::npos);
  EXPECT_EQ(reports::runState().startTape, "000000");
}

TEST_F(LabelTest, ATapeLineAlwaysNamesTheTapeOfTheTitlesOnItsLabel) {
  // LABELS-REGULAR and VHS TOP, to disk: labels of 6 and 12 lines.
  struct Shape {
    char kind;
    int labelLines;
    int tapeLine;   // 1-based line of the tape line
    int firstTitle;
  };
  for (const Shape& s : {Shape{kind::kLabelsRegular, 6, 1, 2}, Shape{kind::kVhsTop, 12, 2, 6}}) {
    SCOPED_TRACE(s.kind);
    const std::vector<std::string> lines = linesOf(disk(s.kind), "\n");
    ASSERT_EQ(lines.size() % static_cast<size_t>(s.labelLines), 0u);
    std::vector<std::string> labelTapes;
    size_t titles = 0;
    for (size_t at = 0; at < lines.size(); at += static_cast<size_t>(s.labelLines)) {
      std::string tape = trimmed(lines[at + static_cast<size_t>(s.tapeLine - 1)]);
      if (tape.rfind("# ", 0) == 0) tape = tape.substr(2);
      labelTapes.push_back(tape);
      for (size_t n = at + static_cast<size_t>(s.firstTitle - 1); n < at + static_cast<size_t>(s.labelLines); ++n) {
        const std::string title = trimmed(lines[n]);
        if (title.empty()) continue;
        const std::string whole = titleStartingWith(title);
        ASSERT_FALSE(whole.empty()) << title;
        EXPECT_EQ(tapeOf[whole], tape) << title;
        ++titles;
      }
    }
    EXPECT_EQ(titles, movies.size());
    if (s.kind == kind::kLabelsRegular) {
      // Tapes of 1, 3, 5 and 9 movies: five movies make two labels, nine make three.
      EXPECT_EQ(labelTapes, (std::vector<std::string>{"000001", "000002", "000003", "000003", "000004", "000004",
                                                      "000004"}));
    }
  }
}

TEST_F(LabelTest, LaserJetTopLabelsComeInPairsAndTheLastOneAloneBesideABlankLabel) {
  reports::runState().startTape = "000002";
  reports::runState().endTape = "000004";
  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "3\n");
  choose(kind::kVhsTop, reports::device::kPrinter, 'A', 'A', 'B');
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  const std::string& bytes = ports.submitted()[0].bytes;
  expectGolden("labels-printer-hpii-vhs-top-tapes-2-4.prn", bytes);
  // Tape 2 beside tape 3; tape 4 (nine titles) on two labels side by side, the second
  // with its tape line repeated.
  const std::string bold = "\x1b(s3B", plain = "\x1b(s0B";
  const std::string pair1 = std::string(14, ' ') + bold + "               # 000002" + plain + std::string(10, ' ') + bold +
                            "               # 000003" + plain;
  const std::string pair2 = std::string(14, ' ') + bold + "               # 000004" + plain + std::string(10, ' ') + bold +
                            "               # 000004" + plain;
  EXPECT_NE(bytes.find(pair1), std::string::npos);
  EXPECT_NE(bytes.find(pair2), std::string::npos);
  // No "# " without a tape anywhere.
  EXPECT_EQ(bytes.find("#       "), std::string::npos);
  EXPECT_NE(bytes.find("Modern Times"), std::string::npos);

  // Three tapes: the third comes out alone at the end, beside a blank label.
  reports::runState().startTape = "000001";
  reports::runState().endTape = "000003";
  ports = platform::FakePrinterPorts{};
  choose(kind::kVhsTop, reports::device::kPrinter, 'A', 'A', 'B');
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  const std::vector<std::string> lines = linesOf(ports.submitted()[0].bytes, "\r\n");
  std::vector<std::string> tapeLines;
  for (const std::string& l : lines)
    if (l.find("# 0000") != std::string::npos) tapeLines.push_back(l);
  ASSERT_EQ(tapeLines.size(), 2u);
  EXPECT_NE(tapeLines[0].find("# 000001"), std::string::npos);
  EXPECT_NE(tapeLines[0].find("# 000002"), std::string::npos);
  const std::string alone = "# 000003" + plain + std::string(10 + 28, ' ');
  EXPECT_EQ(tapeLines[1].substr(tapeLines[1].size() - alone.size()), alone);
}

TEST_F(LabelTest, SpineSheetsStartWithTheHalfLineOnceOrTheEpsonTopOnEverySheet) {
  catalog::setupState().record.pageLength = "16";
  // Seven spine labels of 4 lines: two sheets of 16 lines.
  const std::string laserJet = printed(kind::kVhsSpine, 3);
  // After the base mode at the start of the run.
  EXPECT_EQ(laserJet.find("\x1b="), std::string("\x1b(10U\x1b(s0p10h12v0s0b3T").size());
  EXPECT_EQ(countOf(laserJet, "\x1b="), 1u);
  const std::string epson = printed(kind::kVhsSpine, 6);
  EXPECT_EQ(countOf(epson, "\x1bJ\x0f"), 2u);
  EXPECT_EQ(countOf(epson, "\x1bJ\x0f\r\n"), 2u);  // and a blank line after it
  EXPECT_EQ(countOf(epson, "\x1b="), 0u);
  // Spine labels stand 4 lines apart: the fourth line after a tape's first line is the
  // next label's first.
  const std::vector<std::string> lines = linesOf(epson, "\r\n");
  std::vector<size_t> labelStarts;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > 19 && lines[i].substr(13, 5) == "00000") labelStarts.push_back(i);
  ASSERT_EQ(labelStarts.size(), 7u);  // tapes of 1, 3, 5 (3 + 2) and 9 (3 + 3 + 3) movies
  EXPECT_EQ(labelStarts[1] - labelStarts[0], 4u);
}

TEST_F(LabelTest, EveryIndexCardIsOnePageHoweverItsCastAndNoteWrap) {
  for (const bool onPrinter : {true, false}) {
    SCOPED_TRACE(onPrinter ? "printer" : "disk");
    const std::string out = onPrinter ? printed(kind::kIndexCards, 1) : disk(kind::kIndexCards);
    std::vector<std::string> lines = linesOf(out, onPrinter ? "\r\n" : "\n");
    if (onPrinter) {
      // The Epson base mode before the first line and after the last.
      ASSERT_FALSE(lines.empty());
      lines.front() = lines.front().substr(std::string("\x1bP\x12\x1b" "F").size());
      lines.pop_back();
    }
    ASSERT_EQ(lines.size(), 18 * movies.size());
    for (size_t card = 0; card < movies.size(); ++card) {
      const std::string titleLine = lines[card * 18 + 1];
      EXPECT_EQ(titleLine.substr(0, 2), "  ") << card;
      EXPECT_FALSE(titleStartingWith(trimmed(titleLine.substr(0, 44))).empty()) << titleLine;
    }
  }
  // Swing Time: a cast of 48 and a note of 68 wrap; Singin' in the Rain: a cast of 45 does not.
  const std::vector<std::string> lines = linesOf(disk(kind::kIndexCards), "\n");
  const auto cardOf = [&](const std::string& title) {
    for (size_t at = 0; at + 18 <= lines.size(); at += 18)
      if (trimmed(lines[at + 1].substr(0, 44)) == title) return std::vector<std::string>(lines.begin() + at, lines.begin() + at + 18);
    return std::vector<std::string>{};
  };
  const std::vector<std::string> swing = cardOf("Swing Time");
  ASSERT_EQ(swing.size(), 18u);
  EXPECT_EQ(trimmed(swing[5]), "Victor Moore, Helen Broderick, Eric Blore,");
  EXPECT_EQ(trimmed(swing[6]), "Betty");
  const std::vector<std::string> singin = cardOf("Singin' in the Rain");
  ASSERT_EQ(singin.size(), 18u);
  EXPECT_EQ(trimmed(singin[5]), "Donald O'Connor, Jean Hagen, Millard Mitchell");
  EXPECT_EQ(trimmed(singin[6]), "");
  EXPECT_NE(trimmed(singin[7]), "");  // the director's line right after the blank line
}

TEST_F(LabelTest, TheLabelPauseHandsEverySheetToThePrinterBeforeAskingForTheNext) {
  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "3\n");
  catalog::setupState().record.pageLength = "16";
  choose(kind::kVhsSpine, reports::device::kPrinter);
  answer(keys::kEnter);
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  const std::string whole = ports.submitted()[0].bytes;

  ports = platform::FakePrinterPorts{};
  catalog::setupState().record.labelPause = "Y";
  std::vector<size_t> jobsAtPause;
  std::vector<std::string> prompts;
  host.keys().pause(1).key(keys::kEnter);  // ready
  for (int sheet = 0; sheet < 2; ++sheet) {
    host.keys().pause(1).then([&] {
      jobsAtPause.push_back(ports.submitted().size());
      prompts.push_back(host.console().rowText(25));
    }).key(keys::kEnter);
  }
  host.keys().pause(1).key(' ');
  choose(kind::kVhsSpine, reports::device::kPrinter);
  reports::runChosenReport(files, nullptr);
  EXPECT_EQ(jobsAtPause, (std::vector<size_t>{1, 2}));
  for (const std::string& p : prompts) EXPECT_NE(p.find(std::string(reports::kLabelSheetPause)), std::string::npos);
  std::string joined;
  for (const auto& job : ports.submitted()) joined += job.bytes;
  EXPECT_EQ(ports.submitted().size(), 3u);  // two sheets, then the base mode and the eject
  EXPECT_EQ(joined, whole);
  EXPECT_TRUE(host.keys().empty());
}

// A page length in the setup too short for a sheet is replaced by 66 on LaserJet label
// sheets as for the list reports, and the user is told the same way.
TEST_F(LabelTest, ASheetPageLengthTheSetupCannotUseIsReplacedBy66AndTheUserIsTold) {
  copyPrinterConfigs();
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "3\n");
  for (const char kindLetter : {kind::kVhsSpine, kind::kVhsTop, kind::kIndexCards, kind::kSmall}) {
    for (const char* pageLength : {"10", "20"}) {
      SCOPED_TRACE(std::string(1, kindLetter) + " " + pageLength);
      catalog::setupState().record.pageLength = pageLength;
      ports = platform::FakePrinterPorts{};
      bool told = false;
      host.keys().pause(1).key(keys::kEnter);  // ready
      // Looked at once the run waits (the notice, or the end of the data).
      host.keys().pause(1).then([&] {
        told = host.console().screenText().find(std::string(reports::kPageLengthReplaced)) != std::string::npos;
      });
      host.keys().pause(5000).pause(1).key(' ');  // the notice closes by itself
      choose(kindLetter, reports::device::kPrinter);
      reports::runChosenReport(files, nullptr);
      EXPECT_TRUE(host.keys().empty());
      EXPECT_EQ(told, std::string(pageLength) == "10");
      ASSERT_EQ(ports.submitted().size(), 1u);
      const std::string& bytes = ports.submitted()[0].bytes;
      if (kindLetter == kind::kSmall) continue;
      // The sheets are 66 lines long, or 20: the whole job is a number of them.
      const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
      EXPECT_EQ(lines % (std::string(pageLength) == "10" ? 66 : 20), 0u) << lines;
    }
  }
}

}  // namespace
}  // namespace reporttest
