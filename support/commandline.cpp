/*
 * Decides from the arguments alone whether a program runs, shows help or its version, or refuses
 * the command line, then writes that answer. judgeCommandLine walks the arguments once, from left
 * to right, and uses the program's LongOption list to step over the values each option takes.
 * answerCommandLine turns the verdict into text on out or err plus an exit status, or returns
 * nothing so the program goes on to read its command line as before.
 */
#include "support/commandline.h"

#include "platform/host.h"

#ifndef RM_VERSION
#error "RM_VERSION must be defined by the build (the project's version)"
#endif

namespace support {
namespace {

// The switches the kit reads at start-up, written with "/".
constexpr std::string_view kSlashSwitches[] = {"LCD", "CS", "K", "NOIDLE"};

// substr clamps to the text, so a text shorter than the prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A bare "--" has only two characters, so it is not a long option and passes through.
bool isLongOption(std::string_view arg) { return arg.size() > 2 && startsWith(arg, "--"); }

// An argument that can stand as an optional value: no option, switch or launcher argument.
bool canBeValue(std::string_view arg) {
  // A lone "-" is a value and any other dash word is an option or switch. Only the four known
  // slash switches are refused, compared upper-cased, so "/k" is refused but "/data" is a value.
  if (arg == "-") return true;
  if (startsWith(arg, "-")) return false;
  const std::string name = upper(arg);
  if (startsWith(name, "AFGV")) return false;
  if (startsWith(name, "/")) {
    for (std::string_view sw : kSlashSwitches)
      if (std::string_view(name).substr(1) == sw) return false;
  }
  return true;
}

const LongOption* findOption(const ProgramCommandLine& program, std::string_view name) {
  for (const LongOption& o : program.options)
    if (o.name == name) return &o;
  return nullptr;
}

// Flushes as well, so a write that fails only at the flush still counts as a failure.
bool writeAll(std::FILE* to, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), to) == text.size() && std::fflush(to) == 0;
}

}  // namespace

std::string_view projectVersion() { return RM_VERSION; }

CommandLineVerdict judgeCommandLine(const ProgramCommandLine& program, const std::vector<std::string>& args) {
  CommandLineVerdict verdict;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first help, version or fault met while scanning returns at once, so a later problem is
    // never reported.
    if (arg == "--help" || arg == "-h") {
      verdict.request = CommandLineRequest::kHelp;
      return verdict;
    }
    if (arg == "--version") {
      verdict.request = CommandLineRequest::kVersion;
      return verdict;
    }
    if (!isLongOption(arg)) continue;  // "--" and everything else: as always
    const LongOption* option = findOption(program, arg);
    if (option == nullptr) {
      verdict.request = CommandLineRequest::kMisused;
      verdict.problem = "unknown option '" + arg + "'";
      return verdict;
    }
    // Required values are taken whatever they look like: in "--import -h x" with two required
    // values, "-h" is consumed as a value, not a help request. Only a missing argument or a long
    // option stops this.
    for (int v = 0; v < option->required; ++v) {
      if (i + 1 >= args.size() || isLongOption(args[i + 1])) {
        verdict.request = CommandLineRequest::kMisused;
        verdict.problem = "missing argument to '" + arg + "' (" + arg + " " + std::string(option->arguments) + ")";
        return verdict;
      }
      ++i;
    }
    // Optional values are taken greedily, up to option->optional, and stop at the first argument
    // canBeValue rejects.
    for (int v = 0; v < option->optional && i + 1 < args.size() && canBeValue(args[i + 1]); ++v) ++i;
  }
  return verdict;
}

std::string helpText(const ProgramCommandLine& program) {
  std::string text = std::string(program.synopsis) + "\n" + std::string(program.help);
  // seeAlso is appended as it is, with no newline added before it.
  if (program.exitStatuses != 0) text += "\nExit status:\n" + platform::exitcode::helpRows(program.exitStatuses);
  if (!program.seeAlso.empty()) text += std::string(program.seeAlso);
  return text;
}

std::string versionText(const ProgramCommandLine& program) {
  return std::string(program.program) + " (Reelmark) " + std::string(projectVersion()) + "\n";
}

std::string misuseText(const ProgramCommandLine& program, const std::string& problem) {
  const std::string name(program.program);
  return name + ": " + problem + "\n" + std::string(program.synopsis) + "Try '" + name + " --help' for more.\n";
}

std::optional<int> answerCommandLine(const ProgramCommandLine& program, const std::vector<std::string>& args,
                                     std::FILE* out, std::FILE* err) {
  const CommandLineVerdict verdict = judgeCommandLine(program, args);
  switch (verdict.request) {
    case CommandLineRequest::kRun: return std::nullopt;
    case CommandLineRequest::kHelp:
      // Help that cannot be written (a closed or full standard output) is a failure.
      return writeAll(out, helpText(program)) ? platform::exitcode::kOk : platform::exitcode::kTerminal;
    case CommandLineRequest::kVersion:
      return writeAll(out, versionText(program)) ? platform::exitcode::kOk : platform::exitcode::kTerminal;
    case CommandLineRequest::kMisused:
      (void)writeAll(err, misuseText(program, verdict.problem));
      return platform::exitcode::kUsage;
  }
  // Reached only for a request value outside the four enumerators.
  return std::nullopt;
}

}  // namespace support
