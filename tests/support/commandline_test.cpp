// The programs' command line: which arguments ask for the help or the version, which
// are refused, and which are left to the program (its data directory, switches,
// launcher argument, its own long options with their values).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/commandline.h"

namespace support {
namespace {

const ProgramCommandLine& catalogueProgram() {
  static const ProgramCommandLine program{
      "RMK",
      "Usage: RMK [DATA_DIRECTORY]\n       RMK --export CATALOGUE [FILE]\n",
      "Help.\n",
      {{"--export", "CATALOGUE [FILE]", 1, 1}, {"--import", "FILE CATALOGUE", 2, 0}, {"--skip-bad", "", 0, 0}},
  };
  return program;
}

TEST(CommandLine, JudgedFromLeftToRight) {
  using R = CommandLineRequest;
  struct Case {
    std::vector<std::string> args;
    R request;
    std::string problem;
  };
  const Case cases[] = {
      {{}, R::kRun, ""},
      {{"/home/ann/films", "/LCD", "-k", "AFGV0012ABCD"}, R::kRun, ""},
      {{"-lcd", "-x", "--"}, R::kRun, ""},  // single-dash switches: read (or ignored) as ever
      {{"--help"}, R::kHelp, ""},
      {{"/tmp", "-h"}, R::kHelp, ""},
      {{"--version", "--help"}, R::kVersion, ""},
      {{"--bogus", "--help"}, R::kMisused, "unknown option '--bogus'"},
      {{"--HELP"}, R::kMisused, "unknown option '--HELP'"},
      {{"--export=X.TSC"}, R::kMisused, "unknown option '--export=X.TSC'"},
      // The program's own options and their values.
      {{"--export", "MYVIDS.TSC"}, R::kRun, ""},
      {{"--export", "MYVIDS.TSC", "-"}, R::kRun, ""},
      {{"--export", "MYVIDS.TSC", "/tmp/out.csv", "/LCD"}, R::kRun, ""},
      {{"--import", "in.csv", "NEW.TSC", "--skip-bad"}, R::kRun, ""},
      {{"--import", "-", "-h"}, R::kRun, ""},  // a required value is taken as it is
      {{"--export", "--help"}, R::kMisused, "missing argument to '--export' (--export CATALOGUE [FILE])"},
      {{"--export"}, R::kMisused, "missing argument to '--export' (--export CATALOGUE [FILE])"},
      {{"--import", "in.csv"}, R::kMisused, "missing argument to '--import' (--import FILE CATALOGUE)"},
      // An optional value is no option: what follows is judged on its own.
      {{"--export", "MYVIDS.TSC", "--version"}, R::kVersion, ""},
      {{"--export", "MYVIDS.TSC", "--bogus"}, R::kMisused, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    const CommandLineVerdict v = judgeCommandLine(catalogueProgram(), c.args);
    EXPECT_EQ(v.request, c.request) << line;
    EXPECT_EQ(v.problem, c.problem) << line;
  }
}

// Help and version on the output, status 0; a misused command line on the error
// output with the usage, status 2; nothing for a command line the program runs with.
TEST(CommandLine, AnswersOnTheRightStreamWithTheRightStatus) {
  struct Answered {
    std::optional<int> code;
    std::string out;
    std::string err;
  };
  auto answer = [](const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answered a;
    a.code = answerCommandLine(catalogueProgram(), args, out, err);
    for (auto [file, text] : {std::pair{out, &a.out}, std::pair{err, &a.err}}) {
      std::rewind(file);
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
      std::fclose(file);
    }
    return a;
  };
  const std::string version = "RMK (Reelmark) " + std::string(projectVersion()) + "\n";

  Answered a = answer({"--help"});
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out, "Usage: RMK [DATA_DIRECTORY]\n       RMK --export CATALOGUE [FILE]\n\nHelp.\n");
  EXPECT_EQ(a.err, "");

  a = answer({"--version"});
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out, version);

  a = answer({"--nope"});
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.err,
            "RMK: unknown option '--nope'\nUsage: RMK [DATA_DIRECTORY]\n       RMK --export CATALOGUE [FILE]\n"
            "Try 'RMK --help' for more.\n");

  a = answer({"/tmp"});
  EXPECT_FALSE(a.code.has_value());
  EXPECT_EQ(a.out + a.err, "");

  // A version that cannot be written is no success.
  if (std::FILE* full = std::fopen("/dev/full", "w")) {
    EXPECT_EQ(answerCommandLine(catalogueProgram(), {"--version"}, full, stderr), 1);
    std::fclose(full);
  }
}

TEST(CommandLine, VersionIsDottedNumbers) {
  const std::string v(projectVersion());
  int dots = 0;
  for (char c : v) {
    if (c == '.') {
      ++dots;
    } else {
      EXPECT_TRUE(c >= '0' && c <= '9') << v;
    }
  }
  EXPECT_EQ(dots, 2) << v;
}

}  // namespace
}  // namespace support
