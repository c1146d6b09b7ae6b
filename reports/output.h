// The three report devices: the screen, a report file on disk and a printer port.
//
// Every device takes code page 437 text, as the report rows are built, and puts it where
// it belongs:
// - the screen ("CON"): teletype output into the console's cells at the cursor, a line
//   end being CR LF (the console wraps and scrolls);
// - a report file ("DSK"): UTF-8 with LF line ends, so that the file reads right in any
//   editor, pager or browser; every byte goes through the code page 437 table, so no
//   control byte ever reaches the file;
// - a printer port ("LPT1" ... "COM3"): the bytes as they are, CR LF line ends, into a
//   print job of the port (platform/printer.h), handed to the port by finish().
//
// write() is the screen::OutputDevice entry that WriteToDevice uses: 0 or a DOS error,
// and a failing write leaves nothing behind, so WriteToDevice may try the same text
// again. Output is buffered; finish() brings everything to the device and closes it (0
// or a DOS error; it may be tried again after a failure); handOver() brings it there
// while the output goes on (a label sheet printed before the next is fed). abandon() ends the output
// without sending any more: what a report file already took stays in it, a print job
// is thrown away. An output destroyed without either is abandoned.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "screen/dialogs.h"

namespace reports {

class ReportOutput : public screen::OutputDevice {
 public:
  ReportOutput() = default;
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  virtual int finish() = 0;
  virtual void abandon() = 0;
  // Ends an output that failed: a report file is removed (it would be incomplete), the
  // others are abandoned. The name of the file removed, "" when none was.
  virtual std::string discard() {
    abandon();
    return {};
  }
  // Brings what was written so far to the device without ending the output: a print
  // job is handed to its port and a new job takes the rest (0 or a DOS error; after a
  // failure it may be tried again). Nothing to do for the screen and a report file.
  virtual int handOver() { return 0; }
};

// The console as a report device.
std::unique_ptr<ReportOutput> openConsoleOutput();
// Creates (or truncates) the report file at path (an existing file's name matched
// case-insensitively). 0 or the DOS error; output is set only on success.
int openDiskOutput(const std::string& path, std::unique_ptr<ReportOutput>& output);
// Starts a print job on a port. 0 or the DOS error.
int openPrinterOutput(std::string_view port, std::unique_ptr<ReportOutput>& output);

// Code page 437 text as UTF-8 appended to out (the report file's form of a line).
void appendReportUtf8(std::string& out, std::string_view cp437);

}  // namespace reports
