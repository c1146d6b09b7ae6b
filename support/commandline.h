// The programs' command line as a Linux user expects it: --help (or -h) and --version
// answered at once, before the terminal is touched (so they work with or without one),
// and an unknown --option refused with the usage on standard error and status 2.
//
// Everything else keeps its old meaning and is left to the modules that read the
// command line at start-up (platform::commandLine()): the data directory, the switches
// /LCD /CS /K /NOIDLE (also written with "-", in any case; unknown single-dash switches
// are ignored as they always were) and the launcher argument AFGV.... A program names its
// own long options (RMK's --export, --import and --skip-bad) with the values that
// follow each, so that they are known here and passed on untouched.
//
// The arguments are looked at from left to right; the first --help, --version or fault
// decides. A required value is the next argument whatever it looks like, unless it is
// missing or a long option ("--..."); an optional value is taken when the next argument
// is no option, switch or launcher argument ("-" counts as a value: standard input or
// output).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The version of the programs ("1.2.3"): the project's version, set in one place (the
// project() line of the top CMakeLists.txt).
std::string_view projectVersion();

// A long option of a program and the values that follow it.
struct LongOption {
  std::string_view name;       // "--import"
  std::string_view arguments;  // how the values are written in the usage: "FILE CATALOGUE"
  int required = 0;            // values that must follow
  int optional = 0;            // values that may follow
};

// What a program says about its command line.
struct ProgramCommandLine {
  std::string_view program;   // "RMK"
  std::string_view synopsis;  // the "Usage:" lines, each ending in a newline
  std::string_view help;      // the rest of --help: arguments, options, environment, files
  std::vector<LongOption> options;  // besides -h, --help and --version
  // The exit statuses --help lists after the help (platform::exitcode::kTable's rows of
  // these programs; 0: none), and the line that ends it ("See RMK(1) ...").
  unsigned exitStatuses = 0;
  std::string_view seeAlso;
};

enum class CommandLineRequest { kRun, kHelp, kVersion, kMisused };

struct CommandLineVerdict {
  CommandLineRequest request = CommandLineRequest::kRun;
  std::string problem;  // kMisused: what is wrong, as "unknown option '--bogus'"
};

CommandLineVerdict judgeCommandLine(const ProgramCommandLine& program, const std::vector<std::string>& args);

// --help: the synopsis, a blank line, the help, the exit statuses and the see-also line.
std::string helpText(const ProgramCommandLine& program);
// --version: "RMK (Reelmark) 1.2.3" and a newline.
std::string versionText(const ProgramCommandLine& program);
// A misused command line: "RMK: <problem>", the synopsis and where to read more.
std::string misuseText(const ProgramCommandLine& program, const std::string& problem);

// Answers --help and --version (on out, status 0) and a misused command line (on err,
// status platform::exitcode::kUsage). Nothing for a command line the program runs with.
std::optional<int> answerCommandLine(const ProgramCommandLine& program, const std::vector<std::string>& args,
                                     std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace support
