// The host: the one place the rest of the system reaches the machine through.
//
// A Host bundles the console, key input, clock and speaker in force. Exactly one is
// installed at a time: the terminal host in the programs' main(), a headless host in
// tests. The installer owns the objects; host() only refers to them.
//
// The host also keeps the command line (each module's start-up scans it for its own
// switches) and the exit chain: procedures registered at start-up that run, last
// registered first, when the program ends through endProgram(). The final step of
// endProgram() is replaceable so that tests can observe a program's end instead of
// losing the test process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/input.h"
#include "platform/speaker.h"

namespace platform {

struct Host {
  Console* console = nullptr;
  KeyInput* input = nullptr;
  Clock* clock = nullptr;
  Speaker* speaker = nullptr;
};

// The installed host. Precondition: a host is installed.
Host& host();
bool hostInstalled();
void installHost(const Host& h);
void uninstallHost();

// The program's arguments, without the program name.
const std::vector<std::string>& commandLine();
void setCommandLine(std::vector<std::string> args);

// The exit status of the programs. 0 only after a normal end: RMK quit by the user, AFFIX
// completed or aborted by the user. Every failure has a code of its own (the README
// lists them); a program ended from outside by signal n exits with 128 + n.
namespace exitcode {
inline constexpr int kOk = 0;
inline constexpr int kTerminal = 1;       // the terminal cannot show the program
inline constexpr int kDataDirectory = 2;  // the data directory given does not exist
inline constexpr int kCatalogue = 3;      // the catalogue cannot be opened or created
inline constexpr int kFatalError = 4;     // a fatal I/O error or a damaged file (AFIOERR.OR)
inline constexpr int kProgramFiles = 5;   // a screen or menu file missing or unreadable
inline constexpr int kRepairFailed = 6;   // AFFIX could not write its new files or put them in place
inline constexpr int kNoMemory = 7;       // not enough memory
inline constexpr int kCsvFile = 8;        // RMK --import / --export / --export-html: the file cannot be read or written
inline constexpr int kCsvRows = 9;        // RMK --import: rows that cannot be stored (nothing imported), or
                                          // a file that is no usable CSV of movies
inline constexpr int kUsage = 2;          // the command line cannot be understood (the number the data
                                          // directory check uses too: both are a wrong command line)
inline constexpr int kSignalBase = 128;   // + the signal that ended the program

// The one table of the exit statuses: each code, what it means, and the programs that
// end with it. Each program's --help lists its rows from here; the README's table and
// the manual pages give the same rows (tests/doc checks them), and the exit-status test
// runs the real programs into every row.
enum Programs : unsigned { kRmk = 1, kAffix = 2, kBoth = 3 };
struct Row {
  int code;  // kSignalBase: 128 + the signal
  std::string_view meaning;
  unsigned programs;
};
inline constexpr Row kTable[] = {
    {kOk, "a normal end (quit, completed or left by the user; --help, --version)", kBoth},
    {kTerminal, "the terminal cannot show the program", kBoth},
    {kUsage, "a wrong command line, or the data directory given does not exist", kBoth},
    {kCatalogue, "the catalogue cannot be used: missing, in use, refused by its permissions, not a catalogue, "
                 "a symbolic link, or not creatable", kBoth},
    {kFatalError, "a fatal I/O error or a damaged file (details in AFIOERR.OR)", kBoth},
    {kProgramFiles, "a screen or menu file missing or unreadable", kRmk},
    {kRepairFailed, "the new files could not be written or put in place (the old files stay)", kAffix},
    {kNoMemory, "not enough memory", kBoth},
    {kCsvFile, "--export, --export-html, --import: the CSV file or the web page cannot be read or written", kRmk},
    {kCsvRows, "--import: rows that cannot be stored (nothing imported), or no usable CSV of movies", kRmk},
    {kSignalBase, "ended from outside by signal n (129 SIGHUP, 130 SIGINT, 143 SIGTERM)", kBoth},
};
// The rows of a program (kRmk, kAffix) as --help lists them: "  0      a normal end ...",
// the signal row as "  128+n  ...", each cut into lines of at most 80 columns.
std::string helpRows(unsigned program);
}  // namespace exitcode

// Whether the program's standard output or standard error is a terminal: the
// command-line modes show a progress bar only where someone watches.
enum class StandardStream { kOutput, kError };
bool isTerminal(StandardStream stream);

// The program's name, which begins its failure line ("RMK").
void setProgramName(std::string name);
const std::string& programName();

// The one line a failing program leaves on standard error once the terminal is handed
// back: "<program>: <file>: <cause>" (without the file part when file is empty). The last
// one set before the end is written; "" when none was set.
void setFailureLine(const std::string& file, const std::string& cause);
const std::string& failureLine();
void clearFailureLine();
// Writes the failure line to standard error once and forgets it; nothing while a
// terminal holds the screen (the terminal host writes it when it hands the terminal
// back, holdScreen(false)).
void writeFailureLine();
void holdScreen(bool held);

// Registers an exit procedure. Procedures run last-registered first.
void atProgramEnd(std::function<void()> procedure);
// Runs and forgets the registered exit procedures (also used by tests between runs).
void runExitProcedures();

// Thrown by the test end step: a program ended with this exit code.
struct ProgramEnded {
  int exitCode = 0;
};

// The last step of endProgram(): by default the process exits with the code.
using EndStep = std::function<void(int exitCode)>;
void setEndStep(EndStep step);
// Installs the end step that throws ProgramEnded (for in-process program tests).
void throwOnProgramEnd();

// Ends the program: runs the exit procedures, then the end step (by default the failure
// line is written, unless a terminal still holds the screen, and the process exits).
// Does not return.
[[noreturn]] void endProgram(int exitCode);

// The shutdown hook: what the program must do before it is ended from outside (the
// terminal closed, a system shutdown), typically closing its open files cleanly.
// The terminal's key input calls shutdownProgram() from the main thread when such a
// request arrives (signal: the signal that asked for it; the terminal's input closing
// counts as SIGHUP); shutdownProgram() runs the hook once, sets the failure line and
// ends the program through endProgram(128 + signal). Setting a hook replaces the
// previous one.
void setShutdownHook(std::function<void()> hook);
[[noreturn]] void shutdownProgram(int signal);

}  // namespace platform
