// Printer configurations and output devices: the configuration files, PRINTER.PTR and
// the printer choices, the codes for each device, the readiness questions, the print
// command of a port, and device failures during and after a run.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reports/printer_format.h"
#include "tests/reports/report_fixture.h"

namespace reporttest {
namespace {

namespace keys = platform::keys;
namespace pf = reports::printerfile;
using reports::printerState;

std::string configBytes(const std::vector<pf::Record>& records) {
  const std::vector<uint8_t> bytes = pf::encodeFile(records);
  return std::string(bytes.begin(), bytes.end());
}

// ---- configuration files ----

TEST_F(ReportTest, AConfigurationIsReadInFileOrderTrimmedAndTheFirstEntryOfALetterCounts) {
  std::string bytes = configBytes({{"B", "\x1b" "F", "\x1b" "E"}, {"N", "", "\x1b@"}, {"B", "second", "second"}});
  // A field that ends in blanks is trimmed on loading (the encoder would refuse it).
  bytes[2 + 1 + 2] = ' ';
  bytes[2] = 3;
  bytes += "trailing";  // bytes after the last whole record are ignored
  testkit::writeFileBytes(dir.file("EPSON.CFG"), bytes);
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "1\r\n");
  printerState().deviceName = "LPT1";
  reports::loadPrinterConfig();
  ASSERT_EQ(printerState().config.size(), 3u);
  EXPECT_EQ(printerState().configName, "EPSON.CFG");
  EXPECT_EQ(reports::printerCodes('B', true), "\x1b" "E");
  EXPECT_EQ(reports::printerCodes('B', false), "\x1b" "F");
  EXPECT_EQ(reports::printerCodes('N', true), "\x1b@");
  EXPECT_EQ(reports::printerCodes('Z', true), "");
  EXPECT_EQ(reports::printerCodesOf("BN", true), "\x1b" "E\x1b@");
}

TEST_F(ReportTest, ADamagedRecordEndsTheConfiguration) {
  std::string bytes = configBytes({{"N", "", "n"}, {"B", "off", "on"}, {"C", "", "c"}});
  bytes[pf::kRecordSize + pf::kOnOffset] = 51;  // the second record's on sequence is too long
  EXPECT_EQ(reports::parsePrinterConfig(bytes).size(), 1u);
}

TEST_F(ReportTest, EveryShippedConfigurationDefinesNormalCompressedAndEmphasis) {
  for (const char* name : {"EPSON.CFG", "IBMPRO.CFG", "HPII.CFG", "GENERIC.CFG", "AFPRINT.DEF"}) {
    const std::vector<reports::PrinterCode> codes =
        reports::parsePrinterConfig(testkit::readFileBytes(std::string(RM_BIN_DIR) + "/" + name));
    for (char letter : {'N', 'C', 'B'}) {
      const auto it = std::find_if(codes.begin(), codes.end(), [&](const auto& c) { return c.letter == letter; });
      ASSERT_NE(it, codes.end()) << name << " " << letter;
      EXPECT_FALSE(it->on.empty()) << name << " " << letter;
    }
  }
}

TEST_F(ReportTest, ThePrinterChoicesSetNameEjectAndTheEpsonOnLaserJetFlag) {
  copyPrinterConfigs();
  printerState().deviceName = "LPT1";
  const std::string epsonBold = "\x1b" "E";
  struct Case {
    char digit;
    const char* name;
    bool eject, epsonOnLaserJet;
    std::string bold;
  };
  const Case cases[] = {
      {'1', "EPSON.CFG", false, false, epsonBold},   {'2', "IBMPRO.CFG", false, false, epsonBold},
      {'3', "HPII.CFG", true, false, "\x1b(s3B"},    {'4', "GENERIC.CFG", false, false, epsonBold},
      {'5', "AFPRINT.DEF", false, false, "\x1b" "E\x1bG"}, {'6', "HPII.CFG", false, true, epsonBold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digit);
    printerState().epsonOnLaserJet = false;
    testkit::writeFileBytes(dir.file("PRINTER.PTR"), std::string(1, c.digit) + "\n");
    reports::loadPrinterConfig();
    EXPECT_EQ(printerState().configName, c.name);
    EXPECT_EQ(printerState().ejectAfterRun, c.eject);
    EXPECT_EQ(printerState().epsonOnLaserJet, c.epsonOnLaserJet);
    EXPECT_EQ(reports::printerCodes('B', true), c.bold);
  }
  // Any other first character leaves the name as it was; no file at all as well, and
  // then no codes are sent.
  testkit::writeFileBytes(dir.file("PRINTER.PTR"), "9\n");
  reports::loadPrinterConfig();
  EXPECT_EQ(printerState().configName, "HPII.CFG");
  ::unlink(dir.file("PRINTER.PTR").c_str());
  ::unlink(dir.file("EPSON.CFG").c_str());
  ::unlink(dir.file("HPII.CFG").c_str());
  reports::loadPrinterConfig();
  EXPECT_EQ(printerState().configName, "HPII.CFG");
  EXPECT_TRUE(printerState().config.empty());
  EXPECT_FALSE(printerState().ejectAfterRun);
}

TEST_F(ReportTest, TheScreenAndTheDiskNeverGetAControlSequence) {
  printerState().config = {{'B', "off", "on"}, {'N', "n-off", "n-on"}};
  printerState().baseMode = "base";
  for (const char* device : {"CON", "DSK"}) {
    printerState().deviceName = device;
    EXPECT_EQ(reports::printerCodes('B', true), "") << device;
    EXPECT_EQ(reports::printerCodes('N', false), "") << device;
  }
  printerState().deviceName = "PRN ";
  EXPECT_TRUE(reports::deviceIsPort());
  EXPECT_EQ(reports::printerCodes('B', true), "on");
  // Turning N or C off sends the base mode of the run.
  EXPECT_EQ(reports::printerCodes('N', false), "base");
  EXPECT_EQ(reports::printerCodes('C', false), "base");
}

TEST_F(ReportTest, SelectingAPrinterSavesTheChoiceOrSaysNothingWhenTheFileCannotBeMade) {
  bool shown = false;
  host.keys()
      .then([&] { shown = host.console().screenText().find("Printer Selected and Saved To Disk") != std::string::npos; })
      .pause(5000);  // the box closes by itself
  reports::selectPrinter(4);
  EXPECT_TRUE(shown);
  EXPECT_EQ(testkit::readFileBytes(dir.file("PRINTER.PTR")), "4\n");
  ::unlink(dir.file("PRINTER.PTR").c_str());
  ASSERT_EQ(::mkdir(dir.file("PRINTER.PTR").c_str(), 0755), 0);
  host.keys().then([&] { shown = false; });
  reports::selectPrinter(2);  // no message box: nothing waits, so the action never runs
  EXPECT_TRUE(shown);
}

// ---- readiness ----

struct ReadinessCase {
  const char* name;
  std::vector<std::pair<uint8_t, bool>> keys;  // typed answers (key, extended)
  int offlineTests;                            // readiness tests that fail before the port is ready
  bool expected;
  int tests;                                   // readiness tests made
};

TEST_F(ReportTest, TheReadinessQuestionsOnAPrinterPort) {
  const ReadinessCase cases[] = {
      {"online, Enter", {{keys::kEnter, false}}, 0, true, 1},
      {"online, N", {{'N', false}}, 0, false, 1},
      {"online, Esc", {{keys::kEsc, false}}, 0, false, 1},
      {"offline, Abort", {{'A', false}}, -1, false, 1},
      {"offline, Esc", {{keys::kEsc, false}}, -1, false, 1},
      {"offline, Ignore", {{'I', false}}, -1, true, 1},
      // Retry tests the port again: still offline, then ready and asked to go on.
      {"offline, Retry twice, online", {{keys::kEnter, false}, {keys::kEnter, false}, {keys::kEnter, false}}, 2, true, 3},
  };
  for (const ReadinessCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakePrinterPorts p;
    platform::setPrinterPorts(&p);
    if (c.offlineTests != 0) p.setOffline("LPT1", c.offlineTests);
    printerState().deviceName = "LPT1";
    const size_t tonesBefore = host.speaker().tones().size();
    for (const auto& [k, ext] : c.keys) answer(k, ext);
    EXPECT_EQ(reports::checkOutputReady(), c.expected);
    EXPECT_EQ(p.readinessTests(), c.tests);
    EXPECT_TRUE(host.keys().empty());
    // The offline question sounds the error beep every time it is asked.
    const size_t offlineQuestions = c.offlineTests < 0 ? 1u : static_cast<size_t>(c.offlineTests);
    EXPECT_EQ(host.speaker().tones().size() - tonesBefore, offlineQuestions);
  }
}

TEST_F(ReportTest, TheScreenAndTheDiskAreNotAskedAbout) {
  for (const char* device : {"CON", "DSK"}) {
    printerState().deviceName = device;
    EXPECT_TRUE(reports::checkOutputReady());
    EXPECT_EQ(ports.readinessTests(), 0);
  }
}

TEST_F(ReportTest, TheOfflineQuestionShowsItsTextAndDefaultsToRetry) {
  ports.setOffline("LPT1", 1);
  printerState().deviceName = "LPT1";
  std::string screen;
  host.keys().pause(1).then([&] { screen = host.console().screenText(); });
  answer(keys::kEnter);                    // R: test again
  answer('Y');                             // online now: Y
  EXPECT_TRUE(reports::checkOutputReady());
  EXPECT_NE(screen.find("Printer is Offline, Out Of Paper, or Disconnected:  Retry/Abort"), std::string::npos);
}

// ---- the print command ----

TEST(PrintCommandTest, APortIsReadyWhenTheShellCanRunItsLine) {
  ::setenv("RMK_TEST_BIN", "/bin", 1);
  struct Case {
    const char* line;
    bool ready;
  };
  const Case cases[] = {
      {"cat > /tmp/x", true},
      {"cat>>/tmp/x", true},  // the shell splits the word at the operator
      {"LANG=C exec cat", true},
      {"/bin/sh -c 'cat > x'", true},
      {"'cat' -u", true},
      {"\"$RMK_TEST_BIN/cat\" -u", true},
      {"2>/dev/null cat", true},
      {"< /dev/null cat", true},
      {": nothing to print", true},  // a built-in
      {"{ cat; } > /tmp/x", true},
      {"cat | cat > /tmp/x", true},
      {"$(echo cat)", true},  // only the shell works it out: its syntax is read
      {"/no/such/printer/program", false},
      {"no-such-printer-program-here -d office", false},
      {"no-such-printer-program-here>>/tmp/x", false},
      {"\"$RMK_TEST_BIN/no-such-program\"", false},
      {"cat >", false},  // a syntax error
      {"cat 'unclosed", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::printCommandFound(c.line), c.ready) << c.line;
  ::unsetenv("RMK_TEST_BIN");
  EXPECT_EQ(platform::printCommandVariable("PRN "), "RMK_PRN");
  EXPECT_EQ(platform::printCommandVariable("lpt2"), "RMK_LPT2");
  ::setenv("RMK_COM2", "lp -d office -o raw", 1);
  EXPECT_EQ(platform::printCommandFor("COM2"), "lp -d office -o raw");
  ::setenv("RMK_COM2", "", 1);
  EXPECT_EQ(platform::printCommandFor("COM2"), "lp");
  ::unsetenv("RMK_COM2");
}

TEST(PrintCommandTest, AJobGoesToTheCommandWholeAndAFailedCommandCanBeRunAgain) {
  testkit::TempDir d;
  const std::string out = d.file("out"), marker = d.file("marker");
  // Fails the first time (and leaves a marker), takes the job the second time.
  ::setenv("RMK_LPT3",
           ("if [ -e '" + marker + "' ]; then cat > '" + out + "'; else touch '" + marker + "'; exit 3; fi").c_str(), 1);
  std::unique_ptr<platform::PrintJob> job;
  ASSERT_EQ(platform::commandPrinterPorts().open("LPT3", job), 0);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(job->write(line), 0);
    expected += line;
  }
  EXPECT_EQ(job->submit(), platform::kPrinterWriteFault);
  EXPECT_FALSE(testkit::readFileBytes(out).size() > 0);
  EXPECT_EQ(job->submit(), 0);
  EXPECT_EQ(testkit::readFileBytes(out), expected);
  // A job that is never submitted never runs its command.
  ::setenv("RMK_LPT3", ("touch '" + d.file("ran") + "'").c_str(), 1);
  ASSERT_EQ(platform::commandPrinterPorts().open("LPT3", job), 0);
  ASSERT_EQ(job->write("x"), 0);
  job.reset();
  EXPECT_FALSE(testkit::readFileBytes(d.file("ran")).size() > 0 || ::access(d.file("ran").c_str(), F_OK) == 0);
  ::unsetenv("RMK_LPT3");
}

// A port whose command writes to a file with no blank before ">>": the readiness check
// reads the line as the print will run it, finds it ready, and the report lands.
TEST_F(ReportTest, APortCommandIsCheckedAsThePrintRunsIt) {
  openCatalogue();
  platform::setPrinterPorts(nullptr);
  const std::string out = dir.file("lpt1.out");
  ::setenv("RMK_LPT1", ("cat>>'" + out + "'").c_str(), 1);
  choose(reports::kind::kSmall, reports::device::kPrinter);
  std::string question;
  host.keys().pause(1).then([&] { question = host.console().screenText(); });
  answer(keys::kEnter);
  run();
  EXPECT_NE(question.find("The printer is online and ready - Continue (Y/N)?"), std::string::npos) << question;
  EXPECT_NE(testkit::readFileBytes(out).find("Reelmark Small Report"), std::string::npos);
}

// ---- failures during and after a run ----

TEST_F(ReportTest, AFailingPortAsksAbortOrRetryAndAbortEndsTheRunWithoutSendingTheJob) {
  openCatalogue();
  choose(reports::kind::kSmall, reports::device::kPrinter);
  ports.failWrites(10, -1);
  std::string screen;
  answer(keys::kEnter);  // online: Y
  host.keys().pause(1).then([&] { screen = host.console().screenText(); }).key('A');
  reports::runChosenReport(files, nullptr);
  EXPECT_NE(screen.find("OutPut Device Failure. [Abort/Retry]"), std::string::npos);
  EXPECT_EQ(reports::reportStatus(), platform::kPrinterWriteFault);
  EXPECT_TRUE(ports.submitted().empty());
  // 10 good writes, then 25 tries of the failing one, and nothing after Abort.
  EXPECT_EQ(ports.writeCalls(), 10 + 25);
  EXPECT_TRUE(host.keys().empty());  // no End of Data prompt
}

// A report file the disk cannot hold: after Abort no incomplete file is left behind
// looking like a report, and the user is told why.
TEST_F(ReportTest, AReportFileTheDiskCannotHoldIsRemovedAndSaid) {
  openCatalogue();
  choose(reports::kind::kSmall, reports::device::kDisk);
  reports::reportOptions().reportFileName = "OUT.TXT";
  platform::FaultyFileSystem faulty;
  faulty.onlyPaths("OUT.TXT");
  faulty.fullDisk(0);
  platform::setFileSystem(&faulty);
  std::string failure, told;
  answer(' ');  // End of Data; the file is written as the run ends
  host.keys().pause(1).then([&] { failure = host.console().screenText(); }).key('A');
  host.keys().pause(1).then([&] { told = host.console().screenText(); }).key(' ');
  reports::runChosenReport(files, nullptr);
  platform::setFileSystem(nullptr);
  EXPECT_NE(failure.find("OutPut Device Failure. [Abort/Retry]"), std::string::npos) << failure;
  EXPECT_NE(told.find("OUT.TXT Is Incomplete And Was Removed - The Disk Is Full"), std::string::npos) << told;
  EXPECT_NE(::access(dir.file("OUT.TXT").c_str(), F_OK), 0);
  EXPECT_TRUE(host.keys().empty());
}

TEST_F(ReportTest, RetryAfterAPortFailureGoesOnWithTheSameLine) {
  openCatalogue();
  choose(reports::kind::kSmall, reports::device::kPrinter);
  std::string whole;
  {
    platform::FakePrinterPorts good;
    platform::setPrinterPorts(&good);
    answer(keys::kEnter);
    run();
    ASSERT_EQ(good.submitted().size(), 1u);
    whole = good.submitted()[0].bytes;
  }
  platform::setPrinterPorts(&ports);
  ports.failWrites(10, 30);
  answer(keys::kEnter);
  answer('R');
  run();
  ASSERT_EQ(ports.submitted().size(), 1u);
  EXPECT_EQ(ports.submitted()[0].bytes, whole);
}

TEST_F(ReportTest, APrintCommandThatFailsAtTheEndCanBeRetriedOrAbandoned) {
  openCatalogue();
  choose(reports::kind::kStars, reports::device::kPrinter);
  ports.failSubmits(2);
  answer(keys::kEnter);  // online: Y
  answer(' ');           // End of Data
  answer('R');           // the job fails: again
  answer('R');           // fails again: again
  reports::runChosenReport(files, nullptr);
  EXPECT_EQ(ports.submitAttempts(), 3);
  ASSERT_EQ(ports.submitted().size(), 1u);
  EXPECT_EQ(reports::reportStatus(), 0);

  ports.failSubmits(-1);
  answer(keys::kEnter);
  answer(' ');
  answer('A');
  reports::runChosenReport(files, nullptr);
  EXPECT_EQ(ports.submitted().size(), 1u);
  EXPECT_EQ(reports::reportStatus(), platform::kPrinterWriteFault);
  EXPECT_TRUE(host.keys().empty());
}

}  // namespace
}  // namespace reporttest
