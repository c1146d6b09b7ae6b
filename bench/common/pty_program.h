// Whole programs run the way a user runs them, for the benchmarks that time a whole
// process: a program of ours on a pseudo-terminal of its own (driven with keys, its
// output read and searched for screen texts), and a plain child process such as a
// peer's command-line program. Both report the child's wall time from start to end and
// its CPU time (user + system of the process and all its threads, from wait4).
//
// A PtyProgram gives its program an 80 x 25 terminal with TERM=xterm-256color and
// LANG=C.UTF-8. Everything the program writes is read (so that it never blocks on a full
// terminal) and kept; waitForText() searches what came after the last text found.
// Preconditions: start() once, before anything else; the other calls only after a
// successful start().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/measure.h"

namespace benchkit {

// How a child is started: its argument vector (argv[0] the program's path), variables
// added to (or, with an empty value, removed from) its environment, its working folder
// ("" for this one's) and, when not negative, the one CPU it is confined to.
struct ChildLaunch {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;
  std::string directory;
  int cpu = -1;
};

class PtyProgram {
 public:
  PtyProgram() = default;
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Starts the program; false (with a message on stderr) when it cannot.
  bool start(const ChildLaunch& launch);
  pid_t pid() const { return pid_; }

  // Reads the program's output until `text` appears in what came after the previous
  // text found, or timeoutMs pass, or the program closes the terminal. True when found.
  bool waitForText(const std::string& text, int timeoutMs);
  // Reads the program's output for ms milliseconds (or until the terminal closes);
  // returns the bytes read.
  size_t drain(int ms);
  // Sends bytes as typed keys, as fast as the terminal takes them; the program's output
  // is read meanwhile, so that a long run of keys typed ahead never leaves both sides
  // waiting on each other.
  void send(const std::string& keys);

  // Waits up to timeoutMs for the program to end, reading its output meanwhile; kills it
  // when it does not. The figure runs from start() to the program's end. False when the
  // program had to be killed or ended with a status other than exit code 0.
  bool finish(int timeoutMs, Figure& figure);

  // The last bytes of the output (for failure messages).
  std::string tail(size_t bytes = 2000) const;
  bool closed() const { return closed_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool closed_ = false;
  std::string output_;
  size_t searchFrom_ = 0;
  std::chrono::steady_clock::time_point started_;
};

// Runs a child to its end (its standard input and output are /dev/null, its errors come
// to ours); false when it could not start or did not end with exit code 0.
bool runProcess(const ChildLaunch& launch, Figure& figure);
// runProcess, and the end of the benchmark (with a line on stderr) when the child fails.
Figure runProcessOrExit(const ChildLaunch& launch);

// One CPU this process may run on: the first or the last of its affinity set (0 when the
// set cannot be read), for the one-CPU measurements.
enum class CpuEnd { kFirst, kLast };
int allowedCpu(CpuEnd end);

}  // namespace benchkit
