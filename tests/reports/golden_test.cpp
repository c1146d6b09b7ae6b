// The standard reports of the fixture catalogue, compared byte for byte with golden
// files: to disk in two orders and both spacings, to the printer with every printer
// configuration (the bytes the print command receives, through RMK_LPT1 pointed at a
// command that writes them to a file), and on the screen as the rendered pages.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

namespace kind = reports::kind;

struct KindName {
  char kind;
  const char* name;
};
constexpr KindName kListKinds[] = {
    {kind::kSmall, "small"},     {kind::kLarge, "large"},         {kind::kStars, "stars"},
    {kind::kCatalog, "catalog"}, {kind::kCatalogMemo, "catalog-memo"},
};

TEST_F(ReportTest, DiskReportsOfEveryKindInTwoOrdersAndBothSpacings) {
  openCatalogue();
  struct OrderSpacing {
    char order, spacing;
    const char* name;
  };
  constexpr OrderSpacing kRuns[] = {
      {'A', 'A', "title-single"}, {'A', 'B', "title-double"}, {'F', 'A', "tape-single"}, {'F', 'B', "tape-double"}};
  for (const KindName& k : kListKinds) {
    for (const OrderSpacing& r : kRuns) {
      SCOPED_TRACE(std::string(k.name) + " " + r.name);
      expectGolden(std::string("disk-") + k.name + "-" + r.name + ".txt", disk(k.kind, r.order, r.spacing));
    }
  }
}

TEST_F(ReportTest, DiskReportsOfSelectedMovies) {
  openCatalogue();
  const reports::MovieSelection westernsAndAdventures = [](const catalog::MovieRecord& m) {
    const std::string cat = m.get(catalog::MovieField::Cat);
    return cat.rfind("WESTERN", 0) == 0 || cat.rfind("ADVENTURE", 0) == 0;
  };
  expectGolden("disk-small-selected.txt", disk(kind::kSmall, 'A', 'A', westernsAndAdventures, 'B'));
  expectGolden("disk-catalog-memo-selected.txt", disk(kind::kCatalogMemo, 'E', 'A', westernsAndAdventures, 'B'));
}

TEST_F(ReportTest, PrintedReportsWithEveryPrinterConfiguration) {
  openCatalogue();
  copyPrinterConfigs();
  platform::setPrinterPorts(nullptr);  // the real print command
  const std::string out = dir.file("lpt1.out");
  ::setenv("RMK_LPT1", ("cat > '" + out + "'").c_str(), 1);
  struct PrintRun {
    int choice;
    char kind;
    const char* name;
  };
  constexpr PrintRun kRuns[] = {
      {1, kind::kSmall, "epson-small"},         {2, kind::kSmall, "ibmpro-small"},
      {3, kind::kSmall, "hpii-small"},          {4, kind::kSmall, "generic-small"},
      {5, kind::kSmall, "afprint-small"},       {6, kind::kSmall, "epson-on-laserjet-small"},
      {1, kind::kLarge, "epson-large"},         {3, kind::kCatalogMemo, "hpii-catalog-memo"},
      {2, kind::kCatalog, "ibmpro-catalog"},    {4, kind::kStars, "generic-stars"},
      {5, kind::kCatalogMemo, "afprint-catalog-memo"},
  };
  for (const PrintRun& r : kRuns) {
    SCOPED_TRACE(r.name);
    testkit::writeFileBytes(dir.file("PRINTER.PTR"), std::to_string(r.choice) + "\n");
    ::unlink(out.c_str());
    choose(r.kind, reports::device::kPrinter);
    answer(platform::keys::kEnter);  // "The printer is online and ready - Continue (Y/N)?" Y
    run();
    expectGolden(std::string("printer-") + r.name + ".prn", testkit::readFileBytes(out));
  }
}

TEST_F(ReportTest, APrintedReportOfNoSelectedMovieHoldsOnlyThePrintModes) {
  openCatalogue();
  copyPrinterConfigs();
  platform::setPrinterPorts(nullptr);
  const std::string out = dir.file("lpt1.out");
  ::setenv("RMK_LPT1", ("cat > '" + out + "'").c_str(), 1);
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "3\n");
  choose(kind::kSmall, reports::device::kPrinter, 'A', 'A', 'B');
  answer(platform::keys::kEnter);
  run([](const catalog::MovieRecord&) { return false; });
  // The base mode at the start and the end, and the LaserJet's page eject.
  expectGolden("printer-hpii-small-none.prn", testkit::readFileBytes(out));
}

TEST_F(ReportTest, ScreenReportsAsTheirRenderedPages) {
  openCatalogue();
  struct ScreenRun {
    char kind, spacing;
    const char* name;
  };
  // SMALL in double spacing runs over two screens.
  for (const ScreenRun& k : {ScreenRun{kind::kSmall, 'B', "small-double"}, ScreenRun{kind::kStars, 'A', "stars"}}) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> pages;
    auto capture = [&] {
      const std::string screen = host.console().screenText();
      if (pages.empty() || pages.back() != screen) pages.push_back(screen);
    };
    // Enter at every page pause, the space bar at the end (the End of Data prompt passes
    // over the Enter keys left); a screen is kept each time the report waits.
    for (int i = 0; i < 6; ++i) host.keys().pause(1).then(capture).key(platform::keys::kEnter);
    host.keys().pause(1).then(capture).key(' ');
    choose(k.kind, reports::device::kScreen, 'A', k.spacing);
    reports::runChosenReport(files, nullptr);
    ASSERT_GE(pages.size(), 2u);
    std::string all;
    for (size_t i = 0; i < pages.size(); ++i) all += "---- screen " + std::to_string(i + 1) + " ----\n" + pages[i] + "\n";
    expectGolden(std::string("screen-") + k.name + ".txt", all);
    EXPECT_NE(pages.back().find(std::string(reports::kEndOfData)), std::string::npos);
    EXPECT_TRUE(host.keys().empty());
  }
}

}  // namespace
}  // namespace reporttest
