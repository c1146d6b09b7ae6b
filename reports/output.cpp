#include "reports/output.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/printer.h"

namespace reports {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;

// The UTF-8 form of every code page 437 byte, built once.
const std::array<std::string, 256>& utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) platform::appendUtf8(t[static_cast<size_t>(b)], platform::cp437ToUnicode(static_cast<uint8_t>(b)));
    return t;
  }();
  return table;
}

// The screen shows the first 80 columns of a line (a wider custom layout is cut, not
// wrapped onto the next rows); a line and its end go out together, so that a line of
// exactly 80 columns takes one row.
class ConsoleOutput : public ReportOutput {
 public:
  int write(std::string_view text, bool lineEnd) override {
    platform::Console& con = *platform::host().console;
    const size_t room = kColumns - std::min(column_, kColumns);
    const std::string_view shown = text.substr(0, std::min(room, text.size()));
    column_ += shown.size();
    if (!lineEnd) {
      con.writeTeletype(shown);
      return 0;
    }
    line_.assign(shown);
    line_ += "\r\n";
    con.writeTeletype(line_);
    column_ = 0;
    return 0;
  }
  int finish() override { return 0; }
  void abandon() override {}

 private:
  static constexpr size_t kColumns = static_cast<size_t>(platform::Console::kColumns);
  size_t column_ = 0;  // columns of the line written so far
  std::string line_;
};

class DiskOutput : public ReportOutput {
 public:
  DiskOutput(std::unique_ptr<platform::OpenFile> file, std::string path) : file_(std::move(file)), path_(std::move(path)) {
    buffer_.reserve(kBufferBytes + 1024);
  }
  ~DiskOutput() override { abandon(); }

  int write(std::string_view text, bool lineEnd) override {
    // The buffer goes out before new text is taken, so a failure takes nothing.
    if (buffer_.size() >= kBufferBytes) {
      if (const int e = flush(); e != 0) return e;
    }
    appendReportUtf8(buffer_, text);
    if (lineEnd) buffer_ += '\n';
    return 0;
  }

  int finish() override {
    if (file_ == nullptr) return 0;
    if (const int e = flush(); e != 0) return e;
    const int e = file_->close();
    if (e == 0) file_.reset();
    return e;
  }

  void abandon() override {
    if (file_ == nullptr) return;
    (void)flush();
    (void)file_->close();
    file_.reset();
  }

  std::string discard() override {
    buffer_.clear();
    if (file_ != nullptr) {
      (void)file_->close();
      file_.reset();
    }
    if (platform::eraseFile(path_) != 0) return {};
    const size_t slash = path_.find_last_of('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
  }

 private:
  int flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
      size_t moved = 0;
      const int e = file_->write(buffer_.data() + done, buffer_.size() - done, moved);
      done += moved;
      if (e != 0 || moved == 0) {
        buffer_.erase(0, done);
        return e != 0 ? e : platform::dos::kDiskFull;
      }
    }
    buffer_.clear();
    return 0;
  }

  std::unique_ptr<platform::OpenFile> file_;
  std::string path_;
  std::string buffer_;
};

class PrinterOutput : public ReportOutput {
 public:
  PrinterOutput(std::string_view port, std::unique_ptr<platform::PrintJob> job) : port_(port), job_(std::move(job)) {}

  int write(std::string_view text, bool lineEnd) override {
    if (job_ == nullptr) return platform::dos::kInvalidHandle;
    if (!lineEnd) return job_->write(text);
    line_.assign(text);
    line_ += "\r\n";
    return job_->write(line_);
  }

  int finish() override {
    if (job_ == nullptr) return 0;
    const int e = job_->submit();
    if (e == 0) job_.reset();
    return e;
  }

  void abandon() override { job_.reset(); }

  int handOver() override {
    if (job_ == nullptr) return platform::dos::kInvalidHandle;
    std::unique_ptr<platform::PrintJob> next;
    // The next job is opened first: a port that cannot take one keeps the whole job.
    if (const int e = platform::printerPorts().open(port_, next); e != 0) return e;
    if (const int e = job_->submit(); e != 0) return e;
    job_ = std::move(next);
    return 0;
  }

 private:
  std::string port_;
  std::unique_ptr<platform::PrintJob> job_;
  std::string line_;
};

}  // namespace

void appendReportUtf8(std::string& out, std::string_view cp437) {
  const auto& table = utf8Table();
  size_t i = 0;
  while (i < cp437.size()) {
    // Printable ASCII is the same in UTF-8: whole runs of it are copied at once.
    size_t run = i;
    while (run < cp437.size() && static_cast<uint8_t>(cp437[run]) >= 0x20 && static_cast<uint8_t>(cp437[run]) < 0x7F) {
      ++run;
    }
    out.append(cp437, i, run - i);
    if (run < cp437.size()) out += table[static_cast<uint8_t>(cp437[run++])];
    i = run;
  }
}

std::unique_ptr<ReportOutput> openConsoleOutput() { return std::make_unique<ConsoleOutput>(); }

int openDiskOutput(const std::string& path, std::unique_ptr<ReportOutput>& output) {
  std::unique_ptr<platform::OpenFile> file;
  const std::string real = platform::resolveExisting(path);
  const int e = platform::fileSystem().create(real, file);
  if (e != 0) return e;
  output = std::make_unique<DiskOutput>(std::move(file), real);
  return 0;
}

int openPrinterOutput(std::string_view port, std::unique_ptr<ReportOutput>& output) {
  std::unique_ptr<platform::PrintJob> job;
  const int e = platform::printerPorts().open(port, job);
  if (e != 0) return e;
  output = std::make_unique<PrinterOutput>(port, std::move(job));
  return 0;
}

}  // namespace reports
