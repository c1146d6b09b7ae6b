// Printer ports: LPT1-LPT3, PRN and COM1-COM3 as print commands.
//
// A port is a command line run by /bin/sh: the value of the environment variable
// RMK_<PORT> (the port name in upper case without blanks, e.g. RMK_LPT1="lp -d office -o
// raw", RMK_PRN), or "lp" when that variable is unset or empty. A port is ready when the
// shell can run the line: /bin/sh reads it without a syntax error and finds the program
// of its first command the way it will when the line is run (the first word as the
// shell splits it, "cat>>file" giving cat, quotes taken out and $NAME replaced, after
// NAME=value assignments, redirections and a leading "exec" or "command"): an
// executable file for a word with a "/", else a built-in or a program on PATH
// (command -v). A line that starts with a compound command ("{ ...; }", "( ... )",
// "if ...") or whose first word only the shell can work out ("$(...)") is ready when it
// reads without a syntax error.
//
// A print job collects the bytes of one report in a spool file of its own (in $TMPDIR,
// else /tmp; unlinked at once, so nothing is left behind) and hands them over when it
// is submitted: the command runs with the spool file on its standard input, its own
// output and errors thrown away, and the job waits for it to end. A command that
// cannot be started or ends with a status other than 0 is a device failure; the job
// keeps its bytes, so submitting again sends the whole job once more. A job that is
// destroyed without being submitted sends nothing.
//
// PrinterPorts is the narrow interface the reports reach the ports through: the
// command side above, or a test's FakePrinterPorts, which keeps the submitted jobs in
// memory and can be made offline or failing. setPrinterPorts installs one (not owned).
//
// Every operation returns 0 or a DOS error number (files.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The DOS error number of a print command that could not run or failed (write fault).
inline constexpr int kPrinterWriteFault = 29;

// The command line of a port: RMK_<PORT> or "lp".
std::string printCommandFor(std::string_view port);
// The environment variable naming a port's command: "RMK_" + the port in upper case
// without blanks.
std::string printCommandVariable(std::string_view port);
// Whether the program of a command line can be found (see above).
bool printCommandFound(std::string_view commandLine);

class PrintJob {
 public:
  virtual ~PrintJob() = default;
  PrintJob() = default;
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Adds bytes to the job. A failing write adds nothing, so the same bytes may be
  // written again.
  virtual int write(std::string_view bytes) = 0;
  // Sends the whole job to the port and waits until the port has taken it.
  virtual int submit() = 0;
};

class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;
  virtual bool ready(std::string_view port) = 0;
  // Starts a job for the port. On failure job stays empty.
  virtual int open(std::string_view port, std::unique_ptr<PrintJob>& job) = 0;
};

// The print commands of the environment (one per process).
PrinterPorts& commandPrinterPorts();
// The ports the reports use: the command ports unless a test installed others.
PrinterPorts& printerPorts();
// Installs ports (not owned; nullptr puts the command ports back).
void setPrinterPorts(PrinterPorts* ports);

// Ports in memory, for tests: every port is ready unless set offline; submitted jobs are
// kept in order. Writes and submits can be made to fail.
class FakePrinterPorts : public PrinterPorts {
 public:
  bool ready(std::string_view port) override;
  int open(std::string_view port, std::unique_ptr<PrintJob>& job) override;

  // A port that is not ready; readyAfter: it becomes ready after that many more
  // readiness tests (-1: never).
  void setOffline(std::string_view port, int readyAfter = -1);
  // After `after` successful writes (over all jobs), `times` writes fail with error.
  void failWrites(int after, int times, int error = kPrinterWriteFault);
  // The next `times` submits fail.
  void failSubmits(int times, int error = kPrinterWriteFault);
  // An open fails with this error (0: opens work).
  void failOpen(int error) { openError_ = error; }

  struct Job {
    std::string port;
    std::string bytes;
  };
  // Jobs submitted successfully, in order.
  const std::vector<Job>& submitted() const { return submitted_; }
  int readinessTests() const { return readinessTests_; }
  int submitAttempts() const { return submitAttempts_; }
  int writeCalls() const { return writeCalls_; }

  // Used by the fake jobs.
  int writeOutcome();
  int submitOutcome();
  void accept(Job job) { submitted_.push_back(std::move(job)); }

 private:
  std::map<std::string, int, std::less<>> offline_;
  int writesBeforeFailure_ = -1;
  int failingWrites_ = 0;
  int writeError_ = 0;
  int failingSubmits_ = 0;
  int submitError_ = 0;
  int openError_ = 0;
  int readinessTests_ = 0;
  int submitAttempts_ = 0;
  int writeCalls_ = 0;
  std::vector<Job> submitted_;
};

}  // namespace platform
