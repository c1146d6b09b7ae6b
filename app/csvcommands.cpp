#include "app/csvcommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <csignal>
#include <new>
#include <optional>

#include "app/catalogue.h"
#include "app/choice.h"
#include "app/commandline.h"
#include "app/lookup.h"
#include "app/mainprogram.h"
#include "app/opening.h"
#include "app/progressbox.h"
#include "catalog/csvtransfer.h"
#include "catalog/importformat.h"
#include "catalog/htmlpage.h"
#include "catalog/setuprecord.h"
#include "catalog/inusemark.h"
#include "engine/blockio.h"
#include "engine/engine.h"
#include "platform/country.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "platform/wallclock.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/casefold.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace app {

namespace exitcode = platform::exitcode;
namespace keys = platform::keys;
using Kind = catalog::FileSetProblem::Kind;

namespace {

constexpr double kMessageSeconds = 3;
constexpr std::string_view kTemporarySuffix = ".part";

std::string lowerDosText(int code) {
  std::string text(screen::DosErrorText(code));
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string plural(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The cause of a failed file step in a few words, as the command line says it.
std::string causeText(int code) {
  switch (code) {
    case platform::dos::kDiskFull: return "no space left on the device";
    case platform::dos::kReadFault: return "read error";
    case platform::dos::kGeneralFailure: return "input/output error";
    case platform::dos::kTooManyOpenFiles: return "too many open files";
    default: return lowerDosText(code);
  }
}
constexpr std::string_view kSizeLimitCause = "the file-size limit is reached (ulimit -f)";

// Writes bytes to a descriptor: 0, or the DOS error; a full disk (or the file-size
// limit) is DOS 39.
int writeDescriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? platform::dos::kDiskFull : platform::dosErrorFromErrno(errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// A descriptor the program already holds, by the names the system gives it:
// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N; -1 for any other name.
int descriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = 0;
    for (size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || fd > 100000) return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return ::fcntl(fd, F_GETFD) == -1 ? -1 : fd;
  }
  return -1;
}

// ---- where an export writes ----
//
// A regular file (or a new one) is written under a temporary name beside it and renamed
// over it once it is whole and on the disk, so that a failed export leaves an older file
// as it was; a symbolic link is followed and the file it leads to replaced, in its own
// directory. Anything else is never replaced: a descriptor the program holds (/dev/stdout,
// /dev/fd/N, as a shell's >(command) gives), a pipe or a device is written straight; a
// directory is refused.
class ExportTarget {
 public:
  ~ExportTarget() { discard(); }
  ExportTarget() = default;
  ExportTarget(const ExportTarget&) = delete;
  ExportTarget& operator=(const ExportTarget&) = delete;

  // 0, or the DOS error; isDirectory() tells a directory apart.
  int open(const std::string& name) {
    if (const int fd = descriptorNamed(name); fd >= 0) {
      stream_ = fd;
      return 0;
    }
    const platform::WriteTarget t = platform::writeTarget(name);
    using Kind = platform::WriteTarget::Kind;
    switch (t.kind) {
      case Kind::kDirectory: directory_ = true; return platform::dos::kAccessDenied;
      case Kind::kUnreachable: return t.error;
      case Kind::kOther: {
        int fd;
        do {
          fd = ::open(t.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return platform::dosErrorFromErrno(errno);
        stream_ = fd;
        ownsStream_ = true;
        return 0;
      }
      case Kind::kFile:
      case Kind::kNew: break;
    }
    path_ = t.path;
    temporary_ = path_ + std::string(kTemporarySuffix);
    return platform::fileSystem().create(temporary_, file_);
  }
  bool isDirectory() const { return directory_; }
  // Whether the bytes go to a terminal (no progress bar then).
  bool terminal() const { return stream_ >= 0 && ::isatty(stream_) != 0; }

  bool write(std::string_view bytes) {
    if (stream_ >= 0) {
      error_ = writeDescriptor(stream_, bytes);
      if (error_ == platform::dos::kDiskFull) noteSizeLimit(bytes.size());
      written_ += static_cast<int64_t>(bytes.size());
      return error_ == 0;
    }
    while (!bytes.empty()) {
      size_t moved = 0;
      error_ = file_->write(bytes.data(), bytes.size(), moved);
      written_ += static_cast<int64_t>(moved);
      if (error_ == 0 && moved == 0) {
        error_ = platform::dos::kDiskFull;
        noteSizeLimit(bytes.size());
      }
      if (error_ != 0) return false;
      bytes.remove_prefix(moved);
    }
    return true;
  }
  // A file: brought to the disk and renamed over the file it replaces. A stream: closed
  // when the program opened it.
  int commit() {
    if (stream_ >= 0) {
      const int fd = stream_;
      stream_ = -1;
      if (ownsStream_ && ::close(fd) != 0 && errno != EINTR) return platform::dosErrorFromErrno(errno);
      return 0;
    }
    int r = file_->commit();
    if (r == 0) r = file_->close();
    if (r == 0) r = platform::renameFile(temporary_, path_);
    if (r == 0) {
      file_.reset();
      (void)platform::syncDirectory(directoryOf(path_));
    }
    return r;
  }
  int error() const { return error_; }
  // Why the bytes could not be written.
  std::string cause(int code) const { return sizeLimited_ ? std::string(kSizeLimitCause) : causeText(code); }

 private:
  void noteSizeLimit(size_t wanted) {
    const int64_t limit = platform::fileSizeLimit();
    sizeLimited_ = limit >= 0 && written_ + static_cast<int64_t>(wanted) > limit;
  }
  void discard() {
    if (stream_ >= 0 && ownsStream_) ::close(stream_);
    stream_ = -1;
    if (!file_) return;
    file_.reset();
    (void)platform::eraseFile(temporary_);
  }

  std::string path_, temporary_;
  std::unique_ptr<platform::OpenFile> file_;
  int stream_ = -1;
  bool ownsStream_ = false;
  bool directory_ = false;
  int error_ = 0;
  int64_t written_ = 0;
  bool sizeLimited_ = false;
};

// ---- what an import reads ----
//
// The import reads its file twice (check, then store). A regular file is read where it
// is; standard input ("-"), a descriptor the program holds, a pipe or a device is first
// copied into a private temporary file (mode 0600, in TMPDIR or /tmp, removed at the
// end), which both passes then read.
class ImportSource {
 public:
  ~ImportSource() {
    if (!copy_.empty()) ::unlink(copy_.c_str());
  }
  ImportSource() = default;
  ImportSource(const ImportSource&) = delete;
  ImportSource& operator=(const ImportSource&) = delete;

  // 0, or the DOS error of reading the name (copyFailed(): of writing the copy).
  int open(const std::string& name) {
    int fd = name == "-" ? STDIN_FILENO : descriptorNamed(name);
    bool owned = false;
    if (fd < 0) {
      const std::string real = platform::resolveExisting(name);
      const platform::PathInfo info = platform::examinePath(real);
      if (info.directory) {
        directory_ = true;
        return platform::dos::kAccessDenied;
      }
      // A file, or nothing there: read (or refused) where it is.
      if (!info.exists || info.regularFile) {
        path_ = name;
        return 0;
      }
      do {
        fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return platform::dosErrorFromErrno(errno);
      owned = true;
    }
    const int r = copyFrom(fd);
    if (owned) ::close(fd);
    return r;
  }
  // The file both passes read.
  const std::string& path() const { return path_; }
  bool isDirectory() const { return directory_; }
  bool copyFailed() const { return copyFailed_; }
  const std::string& copyDirectory() const { return copyDirectory_; }
  bool sizeLimited() const { return sizeLimited_; }

 private:
  int copyFrom(int in) {
    const char* tmp = std::getenv("TMPDIR");
    copyDirectory_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string pattern = joinPath(copyDirectory_, "rmk-import-XXXXXX");
    const int out = ::mkstemp(pattern.data());
    if (out < 0) {
      copyFailed_ = true;
      return platform::dosErrorFromErrno(errno);
    }
    copy_ = pattern;
    path_ = pattern;
    std::vector<char> buffer(kCopyBlock);
    int64_t copied = 0;
    int r = 0;
    for (;;) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r = platform::dosErrorFromErrno(errno);
        break;
      }
      if (n == 0) break;
      r = writeDescriptor(out, std::string_view(buffer.data(), static_cast<size_t>(n)));
      if (r != 0) {
        copyFailed_ = true;
        const int64_t limit = platform::fileSizeLimit();
        sizeLimited_ = r == platform::dos::kDiskFull && limit >= 0 && copied + n > limit;
        break;
      }
      copied += n;
    }
    if (::close(out) != 0 && r == 0 && errno != EINTR) {
      copyFailed_ = true;
      r = platform::dosErrorFromErrno(errno);
    }
    return r;
  }

  static constexpr size_t kCopyBlock = 64 << 10;
  std::string path_;
  std::string copy_;  // the temporary copy, removed at the end
  std::string copyDirectory_;
  bool directory_ = false;
  bool copyFailed_ = false;
  bool sizeLimited_ = false;
};

// ---- standard error ----

// A progress bar on one line of standard error, redrawn when its percentage changes;
// nothing at all when it is not shown.
class ErrorLineProgress {
 public:
  explicit ErrorLineProgress(bool shown) : shown_(shown) {}
  ~ErrorLineProgress() { clear(); }
  ErrorLineProgress(const ErrorLineProgress&) = delete;
  ErrorLineProgress& operator=(const ErrorLineProgress&) = delete;

  void phase(const std::string& label) {
    label_ = label.size() > kLabelWidth ? label.substr(0, kLabelWidth) : label;
    percent_ = -1;
  }
  void show(int64_t done, int64_t total) {
    if (!shown_) return;
    const int percent = total <= 0 ? 100 : static_cast<int>(std::clamp<int64_t>(done, 0, total) * 100 / total);
    if (percent == percent_) return;
    percent_ = percent;
    const int cells = percent * kBarWidth / 100;
    std::string line = "\rRMK: " + label_ + std::string(kLabelWidth - label_.size(), ' ') + " [" +
                       std::string(static_cast<size_t>(cells), '#') + std::string(static_cast<size_t>(kBarWidth - cells), '.') +
                       "] " + std::to_string(percent) + "%";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
  }
  void clear() {
    if (!drawn_) return;
    std::fputs(("\r" + std::string(kLineWidth, ' ') + "\r").c_str(), stderr);
    std::fflush(stderr);
    drawn_ = false;
    percent_ = -1;
  }

 private:
  static constexpr size_t kLabelWidth = 36;
  static constexpr int kBarWidth = 25;
  static constexpr size_t kLineWidth = 79;
  bool shown_;
  std::string label_;
  int percent_ = -1;
  bool drawn_ = false;
};

void errorLine(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

int fail(int code, const std::string& file, const std::string& cause) {
  errorLine("RMK: " + (file.empty() ? std::string() : file + ": ") + cause);
  return code;
}

// A command line of the CSV modes that the general check let through but that is still
// wrong: said as every misused command line is (app/commandline.h).
int usage(const std::string& why) {
  const std::string text = support::misuseText(rmkCommandLine(), why);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return exitcode::kUsage;
}

// While it lives, opening a catalogue tells what it put right on standard error.
class OpeningOnStandardError {
 public:
  explicit OpeningOnStandardError(ErrorLineProgress& progress) {
    OpeningReport& r = openingReport();
    r.notice = [&progress](const std::string& line) {
      progress.clear();
      errorLine("RMK: " + line);
    };
    r.rebuildBegins = [&progress](const std::string& title) { progress.phase(title); };
    r.rebuildProgress = [&progress](int64_t done, int64_t total) { progress.show(done, total); };
    r.rebuildEnds = [&progress] { progress.clear(); };
  }
  ~OpeningOnStandardError() { resetOpeningReport(); }
  OpeningOnStandardError(const OpeningOnStandardError&) = delete;
  OpeningOnStandardError& operator=(const OpeningOnStandardError&) = delete;
};

// The kit as the command line needs it: no screen, no keyboard; the engine, the
// country's case tables for the keys (the ones RMK's screen uses), the record
// definition and the catalogue state.
void startForCommandLine() {
  platform::setProgramName("RMK");
  platform::clearFailureLine();
  engine::engineStartup(engine::kDefaultPageSlots);
  const platform::CountryInfo country = platform::countryFromLocale();
  support::initCountrySettings(country);
  startRecordDefinition();
  setKeyCaseTable(support::caseTablesFor(country));
  resetCatalogueState();
  buildFieldTable();
}

std::string catalogueShown(const CatalogueArgument& c) {
  return joinPath(c.directory, catalogueNamesFor(c.name).dataFile);
}

// What an export writes from the data file: the CSV file or the web page.
using MovieWriter =
    std::function<catalog::ExportOutcome(engine::DataFile&, const catalog::CsvSink&, const catalog::TransferProgress&)>;

// The CSV file, its cells guarded as asked.
MovieWriter csvWriter(catalog::CellGuard guard) {
  return [guard](engine::DataFile& data, const catalog::CsvSink& sink, const catalog::TransferProgress& progress) {
    return exportMovies(data, sink, progress, guard);
  };
}

// The web page of catalogue `name` with the setup in force (its categories and its
// tape position format), dated `today`.
MovieWriter pageWriter(const std::string& name, const platform::LocalTime& today) {
  catalog::HtmlPageSettings settings;
  settings.catalogueName = name;
  settings.year = today.year;
  settings.month = today.month;
  settings.day = today.day;
  const catalog::SetupState& setup = catalog::setupState();
  settings.positionsAsTimes = setup.flags.timePictures;
  settings.categories = setup.record.categories;
  return [settings](engine::DataFile& data, const catalog::CsvSink& sink, const catalog::TransferProgress& progress) {
    return catalog::exportHtmlPage(data, settings, sink, progress);
  };
}

// ---- --export and --export-html ----

int exportFromCommandLine(const CatalogueArgument& cat, const std::string& file, const MovieWriter& writeMovies) {
  const CatalogueNames names = catalogueNamesFor(cat.name);
  const std::string shown = catalogueShown(cat);
  if (!support::directoryExists(cat.directory)) return fail(exitcode::kCatalogue, cat.directory, "the directory does not exist");
  if (catalog::inUseMarkState(cat.directory, names) == catalog::InUseMarkState::kHeld) {
    return fail(exitcode::kCatalogue, shown, "in use by another program");
  }
  // Only the data file is read: indexes a crash left stale do not matter here, and
  // neither do catalogue files that are links (nothing is replaced).
  const catalog::FileSetProblem problem = catalog::checkDataFile(cat.directory, names);
  if (problem.kind == Kind::kNew) return fail(exitcode::kCatalogue, shown, "no such catalogue");
  if (problem.kind != Kind::kNone && problem.kind != Kind::kLinked) {
    return fail(exitcode::kCatalogue, joinPath(cat.directory, problem.file), catalog::problemCause(problem));
  }
  engine::DataFile data;
  if (!engine::openDataFile(data, joinPath(cat.directory, names.dataFile), kMovieRecordSize)) {
    const int code = engine::state().ioStatus;
    return fail(exitcode::kCatalogue, shown,
                code == platform::dos::kAccessDenied ? "in use by another program" : "cannot be opened: " + causeText(code));
  }
  struct Release {
    engine::DataFile& data;
    ~Release() { engine::releaseDataFile(data); }
  } release{data};

  const bool toStandardOutput = file.empty() || file == "-";
  errno = 0;
  ExportTarget out;
  if (!toStandardOutput) {
    if (const int r = out.open(file); r != 0) {
      return fail(exitcode::kCsvFile, file,
                  out.isDirectory() ? std::string("is a directory: give a file name") : "cannot be written: " + causeText(r));
    }
  }
  const bool watched = platform::isTerminal(platform::StandardStream::kError) &&
                       !(toStandardOutput ? platform::isTerminal(platform::StandardStream::kOutput) : out.terminal());
  ErrorLineProgress progress(watched);
  progress.phase("exporting " + shown);
  int outputErrno = 0;  // standard output: why a write failed
  const catalog::CsvSink sink = [&](std::string_view bytes) {
    if (toStandardOutput) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
      outputErrno = errno != 0 ? errno : EIO;
      return false;
    }
    return out.write(bytes);
  };
  const catalog::ExportOutcome outcome =
      writeMovies(data, sink, [&progress](catalog::TransferPhase, int64_t done, int64_t total) { progress.show(done, total); });
  progress.clear();
  const std::string target = toStandardOutput ? std::string("standard output") : file;
  if (toStandardOutput) {
    if (outputErrno == 0 && std::fflush(stdout) != 0) outputErrno = errno != 0 ? errno : EIO;
    if (outputErrno != 0 || std::ferror(stdout)) {
      return fail(exitcode::kCsvFile, target,
                  "cannot be written: " + (outputErrno == EFBIG ? std::string(kSizeLimitCause)
                                                                : causeText(platform::dosErrorFromErrno(outputErrno))));
    }
  } else {
    int r = outcome.written ? 0 : out.error();
    if (r != 0) return fail(exitcode::kCsvFile, file, "cannot be written: " + out.cause(r));
    r = out.commit();
    if (r != 0) return fail(exitcode::kCsvFile, file, "cannot be written: " + causeText(r));
  }
  errorLine("RMK: " + shown + ": " + plural(outcome.movies, "movie", "movies") + " exported to " + target);
  return exitcode::kOk;
}

// ---- --import ----

// The import's problems and notes, one line each, "FILE:LINE: field: reason".
void writeProblems(const catalog::CsvImport& import) {
  std::string text;
  for (const std::string& line : catalog::reportLines(import.shownName(), import.result())) text += line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

std::string refusedSummary(const catalog::ImportCheck& c) {
  const std::string fitHint = c.fitHelps ? std::string("; ") + std::string(kFitOption) +
                                               " shortens long titles and replaces characters the code page lacks"
                                         : std::string();
  if (c.fileProblem && c.wholeBeforeProblem && c.goodRows > 0) {
    return "nothing imported: the file breaks off (" + std::string(kSkipBadOption) + " imports the " +
           plural(c.goodRows, "movie", "movies") + " before the break)";
  }
  if (c.fileProblem) return "nothing imported: the file cannot be used";
  if (c.goodRows == 0) return "nothing imported: no row can be stored" + fitHint;
  return "nothing imported: " + plural(c.badRows, "row", "rows") + " of " + std::to_string(c.goodRows + c.badRows) +
         " cannot be stored (" + std::string(kSkipBadOption) + " imports the other " + std::to_string(c.goodRows) + ")" +
         fitHint;
}

int failOpening(const OpenOutcome& why, const CatalogueArgument& cat) {
  const std::string file = why.file.empty() ? catalogueShown(cat) : joinPath(cat.directory, why.file);
  return fail(exitcode::kCatalogue, file, why.cause.empty() ? std::string("cannot be opened") : why.cause);
}

// The setup's categories, which genres are matched with: SETUP.DAT in the current
// directory, where RMK reads it, or the shipped ones.
std::array<std::string, catalog::setup_format::kCategoryCount> setupCategories() {
  catalog::SetupRecord setup = catalog::defaultSetup();
  (void)catalog::readSetupFile(catalog::setupFilePath(""), setup);
  return setup.categories;
}

// "(an IMDb export)" after the file's name for another program's file, "" for RMK's CSV.
std::string formatShown(catalog::ImportFormat format) {
  if (format == catalog::ImportFormat::kReelmark) return {};
  return " (" + std::string(catalog::formatTitle(format)) + ")";
}

// ", 3 rows skipped", and for another program's file what they were: "(1 bad, 2 not
// films, ...)".
std::string skippedText(const catalog::ImportCheck& c) {
  std::string text = ", " + plural(c.skipped(), "row", "rows") + " skipped";
  if (c.format == catalog::ImportFormat::kReelmark || c.skipped() == 0) return text;
  std::string parts;
  const auto part = [&parts](int64_t n, const std::string& what) {
    if (n > 0) parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  part(c.badRows, "bad");
  part(c.notFilms, c.notFilms == 1 ? "not a film" : "not films");
  part(c.duplicates, "already in the catalogue");
  return text + " (" + parts + ")";
}

int importFromCommandLine(const std::string& given, const CatalogueArgument& cat, bool skipBad,
                          catalog::ImportFormat format, bool fit) {
  CatalogueState& c = catalogue();
  c.dataPath = cat.directory;
  setCatalogueNames(cat.name);
  const CatalogueNames names = recordDefinition().names;
  if (!support::directoryExists(cat.directory)) return fail(exitcode::kCatalogue, cat.directory, "the directory does not exist");
  // The name the user gave, as messages name the file.
  const std::string file = given == "-" ? std::string("standard input") : given;
  ImportSource source;
  if (const int r = source.open(given); r != 0) {
    if (source.isDirectory()) return fail(exitcode::kCsvFile, file, "is a directory");
    if (source.copyFailed()) {
      return fail(exitcode::kCsvFile, file,
                  "cannot be read: no room for its copy in " + source.copyDirectory() + ": " +
                      (source.sizeLimited() ? std::string(kSizeLimitCause) : causeText(r)));
    }
    return fail(exitcode::kCsvFile, file, "cannot be read: " + causeText(r));
  }

  ErrorLineProgress progress(platform::isTerminal(platform::StandardStream::kError));
  OpeningOnStandardError report(progress);
  const catalog::TransferProgress show = [&progress](catalog::TransferPhase, int64_t done, int64_t total) {
    progress.show(done, total);
  };
  engine::state().flushAfterChange = true;
  engine::state().fatalErrorHook = closeCatalogueFiles;
  struct Close {
    ~Close() {
      engine::state().fatalErrorHook = nullptr;
      closeCatalogueFiles();
    }
  } closeAtEnd;

  // A new catalogue is made only once the file is known to be good.
  const bool isNew = catalog::checkDataFile(cat.directory, names).kind == Kind::kNew &&
                     catalog::inUseMarkState(cat.directory, names) != catalog::InUseMarkState::kHeld;
  catalog::ImportOptions options;
  options.fit = fit;
  options.categories = setupCategories();
  options.format = format;
  if (format == catalog::ImportFormat::kRecognise) {
    // Recognised here once, so that the catalogue's movies are read only for another
    // program's file (a file that cannot be read or recognised is said by the check).
    const catalog::Recognition recognised = catalog::recogniseFormat(source.path());
    if (recognised.readError == 0 && recognised.refusal.empty()) options.format = recognised.format;
  }
  catalog::CsvImport import(source.path(), file, options);
  auto checkAgainstCatalogue = [&]() -> std::optional<int> {
    const catalog::MovieNumbers taken =
        c.filesReady ? catalog::movieNumbersOf(c.index(kKeyCount)) : catalog::MovieNumbers();
    const catalog::KnownMovies known = c.filesReady && options.format != catalog::ImportFormat::kReelmark
                                           ? catalog::knownMoviesOf(c.data())
                                           : catalog::KnownMovies();
    progress.phase("checking " + file);
    import.check(taken, show, &known);
    progress.clear();
    const catalog::ImportCheck& checked = import.result();
    if (checked.readError != 0) return fail(exitcode::kCsvFile, file, "cannot be read: " + causeText(checked.readError));
    writeProblems(import);
    if (!import.storable(skipBad)) return fail(exitcode::kCsvRows, file, refusedSummary(checked));
    return std::nullopt;
  };
  auto open = [&]() -> std::optional<int> {
    const OpenOutcome opened = openCatalogue();
    if (!opened.opened) return failOpening(opened, cat);
    return std::nullopt;
  };

  if (!isNew) {
    if (auto code = open()) return *code;
  }
  if (auto code = checkAgainstCatalogue()) {
    if (c.filesReady) closeCatalogueFilesCleanly();
    return *code;
  }
  if (isNew) {
    if (auto code = open()) return *code;
    // Made by another program meanwhile: checked again against its movies.
    if (engine::liveRecords(c.data()) > 0) {
      if (auto code = checkAgainstCatalogue()) {
        closeCatalogueFilesCleanly();
        return *code;
      }
    }
  }

  progress.phase("adding the movies of " + file);
  const catalog::ImportResult result = import.store(c.files, c.dataPath, names, show);
  progress.clear();
  const std::string shownCatalogue = catalogueShown(cat);
  const std::string added = plural(result.added, "movie", "movies") + " added to " + shownCatalogue;
  if (result.indexesPending) {
    // The movies are in the data file, not yet in the indexes: the in-use mark stays
    // and the next opening rebuilds them.
    closeCatalogueFiles();
    return fail(exitcode::kCatalogue, joinPath(cat.directory, result.file),
                "cannot be written: " + causeText(result.error) + "; " + added +
                    ", their indexes are rebuilt when the catalogue is next opened");
  }
  closeCatalogueFilesCleanly();
  if (result.error != 0) {
    return fail(exitcode::kCsvFile, file, "cannot be read: " + causeText(result.error) + "; " + added);
  }
  if (result.changed) return fail(exitcode::kCsvRows, file, "changed while it was imported; " + added);
  errorLine("RMK: " + file + formatShown(import.result().format) + ": " + added + skippedText(import.result()));
  return exitcode::kOk;
}

// ---- the menu commands ----

// Code page text for the screen from UTF-8 (the file names the user gave, the lines of
// a check): a character the code page lacks is shown by its code point ("<U+0151>").
std::string forScreen(std::string_view utf8) {
  std::string text;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t cp = n == 4 ? (b & 0x07) : n == 3 ? (b & 0x0F) : n == 2 ? (b & 0x1F) : b;
    bool whole = b < 0x80 || (b >= 0xC0 && i + n <= utf8.size());
    for (size_t k = 1; whole && k < n; ++k) {
      const auto c = static_cast<uint8_t>(utf8[i + k]);
      whole = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!whole) {
      text += '?';
      ++i;
      continue;
    }
    if (const std::optional<uint8_t> byte = platform::unicodeToCp437(cp)) {
      text += static_cast<char>(*byte);
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(cp));
      text += code;
    }
    i += n;
  }
  for (char& ch : text)
    if (static_cast<uint8_t>(ch) == 0xFF || static_cast<uint8_t>(ch) < 0x20) ch = ' ';
  return text;
}

// A DOS error as the screen says it.
std::string screenCause(int code) {
  if (code == platform::dos::kDiskFull) return "NO SPACE LEFT ON THE DEVICE";
  return std::string(screen::DosErrorText(code));
}

std::string cut(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

std::string catalogueNameInUse() {
  const std::string& file = recordDefinition().names.dataFile;
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// The name of the file to export to, NAME followed by the extension in the data
// directory; "" after Esc.
std::string askExportFile(std::string_view question, std::string_view extension) {
  for (;;) {
    const screen::PromptResult typed = screen::Prompt(
        'C', question, catalogueNameInUse(), kCsvNamePicture, kCsvNameRefused,
        [](const std::string& t) {
          const std::string name = support::removeBlanks(t);
          return !name.empty() && support::validPlainName(name);
        },
        support::noAction, screen::EditStart::ReplaceOnType);
    if (typed.leftWithEsc()) return {};
    const std::string path = catalogueFilePath(support::removeBlanks(typed.text) + std::string(extension));
    if (!support::fileFound(path)) return path;
    const screen::PromptResult overwrite =
        screen::Prompt('C', kOverwriteQuestion, "N", "U", "", support::acceptYesNo, support::noAction);
    if (overwrite.leftWithEsc()) return {};
    if (!overwrite.text.empty() && overwrite.text[0] == 'Y') return path;
  }
}

// " (3 Not Films, 2 Already In The Catalogue)" after a count of movies, for the rows
// of another program's file that were passed over; "" when there are none.
std::string skippedOnScreen(const catalog::ImportCheck& c) {
  std::string parts;
  if (c.notFilms > 0) parts += plural(c.notFilms, "Not A Film", "Not Films");
  if (c.duplicates > 0) parts += (parts.empty() ? "" : ", ") + std::to_string(c.duplicates) + " Already In The Catalogue";
  return parts.empty() ? std::string() : " (" + parts + ")";
}

// " (IMDb Export)" after a file's name on the screen for another program's file.
std::string formatOnScreen(catalog::ImportFormat format) {
  switch (format) {
    case catalog::ImportFormat::kImdb: return " (IMDb Export)";
    case catalog::ImportFormat::kLetterboxd: return " (Letterboxd Export)";
    case catalog::ImportFormat::kTellico: return " (Tellico Collection)";
    case catalog::ImportFormat::kGcstar: return " (GCstar Collection)";
    case catalog::ImportFormat::kRecognise:
    case catalog::ImportFormat::kReelmark: break;
  }
  return {};
}

// What the user answers after the check.
enum class CheckAnswer { kNothing, kImport, kFit };

// The rows that cannot be imported and the columns skipped, in a list to scroll
// through; kImport when the user asks for the good rows to be imported (only offered
// when there are some), kFit when the rows are to be checked again with long values
// shortened and missing characters replaced (only offered when that would help).
CheckAnswer askAfterCheck(const catalog::CsvImport& import) {
  constexpr int kColumn = 2, kRow = 4, kWidth = 76, kHeight = 17;
  constexpr uint8_t kFill = 0x4F, kFrame = 0x4E, kShadow = 0x08;
  const catalog::ImportCheck& c = import.result();
  std::vector<std::string> lines;
  // A refused character is named by its code point alone: the screen cannot show it.
  for (const std::string& line : catalog::reportLines(import.shownName(), c, false)) lines.push_back(cut(forScreen(line), kWidth));
  const int shownRows = kHeight - 2;
  const std::string importGood = c.badRows > 0 ? "Y - Import The Other " + std::to_string(c.goodRows)
                                               : "Y - Import " + plural(c.goodRows, "Movie", "Movies");
  const std::string fit = c.fitHelps ? "F - Fit Them   " : "";
  const std::string question = c.goodRows > 0 ? importGood + "   " + fit + "N/Esc - Import Nothing   " + "\x18\x19" +
                                                    (c.fitHelps ? "" : " PgUp PgDn")
                                              : fit + "Esc - Close   \x18\x19 PgUp PgDn";
  const std::string title =
      c.badRows > 0 ? " " + plural(c.badRows, "Row", "Rows") + " Cannot Be Imported "
      : c.format == catalog::ImportFormat::kReelmark
          ? " " + plural(static_cast<int64_t>(c.notes.size()), "Column", "Columns") + " Skipped "
          : " " + plural(static_cast<int64_t>(c.notes.size()), "Note", "Notes") + " On " + forScreen(import.shownName()) + " ";
  if (!screen::OpenWindow(0, kColumn, kRow, kWidth, kHeight, kFill, kFrame, kShadow, screen::kSingleFrame,
                          screen::kTitleTopCentre, title)) {
    return CheckAnswer::kNothing;
  }
  screen::TextWindow* w = screen::TopWindow();
  screen::SetWindowVisible(true, w);
  int top = 0;
  const int last = std::max(0, static_cast<int>(lines.size()) - shownRows);
  CheckAnswer answer = CheckAnswer::kNothing;
  for (;;) {
    for (int r = 0; r < shownRows; ++r) {
      const size_t i = static_cast<size_t>(top + r);
      screen::WriteText(support::padText(i < lines.size() ? lines[i] : std::string(), kWidth, true), kFill, 1, r + 1, w);
    }
    screen::WriteText(support::centerText(question, kWidth), kFill, 1, kHeight, w);
    const uint8_t key = screen::UpperChar(support::readKey());
    const bool extended = screen::ExtendedKey();
    if (extended) {
      if (key == keys::kUp) top = std::max(0, top - 1);
      if (key == keys::kDown) top = std::min(last, top + 1);
      if (key == keys::kPgUp) top = std::max(0, top - shownRows);
      if (key == keys::kPgDn) top = std::min(last, top + shownRows);
      if (key == keys::kHome) top = 0;
      if (key == keys::kEnd) top = last;
      continue;
    }
    if (key == keys::kEsc || (c.goodRows > 0 && key == 'N')) break;
    if (c.goodRows > 0 && key == 'Y') {
      answer = CheckAnswer::kImport;
      break;
    }
    if (c.fitHelps && key == 'F') {
      answer = CheckAnswer::kFit;
      break;
    }
  }
  screen::CloseWindow(w);
  return answer;
}

}  // namespace

CatalogueArgument catalogueArgument(std::string_view argument) {
  CatalogueArgument c;
  std::string path(argument);
  // A name ending in "/" names a directory, whether it exists or not.
  const bool slash = !path.empty() && path.back() == '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) {
    c.error = "no catalogue given";
    return c;
  }
  const platform::PathInfo info = platform::examinePath(path);
  if (info.directory || slash) {
    c.error = "is a directory: give the catalogue's name after it (" + path + "/NAME)";
    return c;
  }
  c.directory = directoryOf(path);
  std::string name = nameOf(path);
  if (name.size() > 4) {
    std::string extension = name.substr(name.size() - 4);
    for (char& ch : extension) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    if (extension == ".TSC") name.resize(name.size() - 4);
  }
  if (name.empty() || !catalogueNameValid(name) || name.find(' ') != std::string::npos) {
    c.error = "not a catalogue name: letters, digits, - and _ only, at most 8, with .TSC or without";
    return c;
  }
  for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  c.name = name;
  return c;
}

std::optional<int> runCsvCommandLine(const std::vector<std::string>& args) {
  const auto has = [&](std::string_view option) { return std::find(args.begin(), args.end(), option) != args.end(); };
  const bool exportingPage = has(kExportHtmlOption);
  const bool exporting = has(kExportOption) || exportingPage;
  const bool importing = has(kImportOption);
  const bool skipBad = has(kSkipBadOption);
  const bool spreadsheet = has(kSpreadsheetOption);
  const bool fit = has(kFitOption);
  const bool from = has(kFromOption);
  const auto importOnly = [](std::string_view o) { return usage(std::string(o) + " goes with " + std::string(kImportOption)); };
  if (!exporting && !importing) {
    if (skipBad) return importOnly(kSkipBadOption);
    if (fit) return importOnly(kFitOption);
    if (from) return importOnly(kFromOption);
    if (spreadsheet) return usage(std::string(kSpreadsheetOption) + " goes with " + std::string(kExportOption));
    return std::nullopt;
  }
  if (exportingPage && (importing || has(kExportOption))) {
    return usage("one of " + std::string(kExportOption) + ", " + std::string(kExportHtmlOption) + " and " +
                 std::string(kImportOption) + " at a time");
  }
  if (exporting && importing) return usage("one of " + std::string(kExportOption) + " and " + std::string(kImportOption) + " at a time");
  if (exporting && skipBad) return importOnly(kSkipBadOption);
  if (exporting && fit) return importOnly(kFitOption);
  if (exporting && from) return importOnly(kFromOption);
  if ((importing || exportingPage) && spreadsheet) {
    return usage(std::string(kSpreadsheetOption) + " goes with " + std::string(kExportOption));
  }
  const std::string_view option = exportingPage ? kExportHtmlOption : exporting ? kExportOption : kImportOption;
  std::vector<std::string> operands;
  catalog::ImportFormat format = catalog::ImportFormat::kRecognise;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == option || a == kSkipBadOption || a == kSpreadsheetOption || a == kFitOption) continue;
    if (a == kFromOption) {
      if (i + 1 == args.size()) return usage(std::string(kFromOption) + " takes a FORMAT: " + catalog::formatNames());
      const std::optional<catalog::ImportFormat> named = catalog::formatNamed(args[++i]);
      if (!named) return usage("unknown format '" + args[i] + "' (" + catalog::formatNames() + ")");
      format = *named;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return usage("unknown option '" + a + "' with " + std::string(option));
    operands.push_back(a);
  }
  if (exporting && (operands.empty() || operands.size() > 2)) return usage(std::string(option) + " takes CATALOGUE [FILE]");
  if (importing && operands.size() != 2) return usage(std::string(kImportOption) + " takes FILE CATALOGUE");

  // A file grown past the file-size limit (ulimit -f) is a write that fails, as on a
  // full disk, not a signal that ends the program.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    startForCommandLine();
    const CatalogueArgument cat = catalogueArgument(exporting ? operands[0] : operands[1]);
    if (!cat.error.empty()) return fail(exitcode::kCatalogue, exporting ? operands[0] : operands[1], cat.error);
    const std::string file = exporting && operands.size() > 1 ? operands[1] : std::string();
    if (exportingPage) {
      // The setup of the current directory, as RMK reads it.
      (void)catalog::readSetup("");
      platform::WallClock clock;  // no host: the system's clock
      return exportFromCommandLine(cat, file, pageWriter(cat.name, clock.now()));
    }
    if (exporting) {
      return exportFromCommandLine(
          cat, file, csvWriter(spreadsheet ? catalog::CellGuard::kSpreadsheet : catalog::CellGuard::kAsNeeded));
    }
    return importFromCommandLine(operands[0], cat, skipBad, format, fit);
  } catch (const std::bad_alloc&) {
    // Everything the command held is given back by now (a partial export removed, the
    // catalogue closed with its in-use mark, so that its next opening puts it right).
    return fail(exitcode::kNoMemory, "", "not enough memory");
  }
}

namespace {

// The Options menu's exports: the file's name asked, the file written under a progress
// box and put in place, the outcome said.
void exportCommand(std::string_view question, std::string_view extension, const MovieWriter& writeMovies) {
  backToParentMenu();
  CatalogueState& c = catalogue();
  if (!c.filesReady) return;
  const std::string path = askExportFile(question, extension);
  if (path.empty()) return;
  const std::string shown = forScreen(nameOf(path));
  ExportTarget out;
  if (const int r = out.open(path); r != 0) {
    screen::ReportError(cut("Cannot Write " + shown + " - " + (out.isDirectory() ? "It Is A Directory" : screenCause(r)), 76));
    return;
  }
  catalog::ExportOutcome outcome;
  {
    ProgressBox box("Exporting The Movies To " + shown);
    outcome = writeMovies(c.data(), [&out](std::string_view bytes) { return out.write(bytes); },
                          [&box](catalog::TransferPhase, int64_t done, int64_t total) { box.show(done, total); });
  }
  int r = outcome.written ? 0 : out.error();
  if (r == 0) r = out.commit();
  if (r != 0) {
    screen::ReportError(cut("Cannot Write " + shown + " - " + screenCause(r), 76));
    return;
  }
  screen::MessageBox("", cut(plural(outcome.movies, "Movie", "Movies") + " Exported To " + forScreen(path), 76), kMessageSeconds);
}

}  // namespace

void exportCsvCommand() { exportCommand(kCsvNamePrompt, kCsvExtension, csvWriter(catalog::CellGuard::kAsNeeded)); }

void exportWebPageCommand() {
  exportCommand(kPageNamePrompt, kPageExtension, pageWriter(catalogueNameInUse(), platform::host().clock->now()));
}

void importCsvCommand() {
  backToParentMenu();
  CatalogueState& c = catalogue();
  if (!c.filesReady) return;
  std::string chosen;
  {
    screen::FileDialogState& dialog = screen::fileDialog();
    const std::string directory = dialog.dataDirectory;
    const bool dataFileMode = dialog.dataFileMode;
    dialog.dataFileMode = false;
    std::string mask = c.dataPath.empty() ? std::string() : c.dataPath;
    if (!mask.empty() && mask.back() != '/') mask += '/';
    mask += kImportMasks;
    screen::SelectFile(chosen, mask, 0xB1, 0x0E, 0, 0);
    const bool cancelled = dialog.cancelled;
    // The dialog moves the data directory to the file's: the catalogue's stays.
    dialog.dataDirectory = directory;
    dialog.dataFileMode = dataFileMode;
    if (cancelled) return;
  }
  chosen = support::trimRight(chosen);
  if (chosen.empty()) return;
  const std::string shown = forScreen(nameOf(chosen));
  catalog::ImportOptions options;
  options.categories = catalog::setupState().record.categories;
  const catalog::Recognition recognised = catalog::recogniseFormat(chosen);
  options.format = recognised.readError == 0 && recognised.refusal.empty() ? recognised.format
                                                                             : catalog::ImportFormat::kRecognise;
  const catalog::KnownMovies known =
      options.format != catalog::ImportFormat::kReelmark ? catalog::knownMoviesOf(c.data()) : catalog::KnownMovies();
  std::unique_ptr<catalog::CsvImport> import;
  for (;;) {
    import = std::make_unique<catalog::CsvImport>(chosen, nameOf(chosen), options);
    {
      ProgressBox box("Checking " + shown);
      import->check(catalog::movieNumbersOf(c.index(kKeyCount)),
                    [&box](catalog::TransferPhase, int64_t done, int64_t total) { box.show(done, total); }, &known);
    }
    const catalog::ImportCheck& checked = import->result();
    if (checked.readError != 0) {
      screen::ReportError(cut("Cannot Read " + shown + " - " + screenCause(checked.readError), 76));
      return;
    }
    if (checked.fileProblem && !checked.wholeBeforeProblem) {
      screen::ReportError(cut(forScreen(catalog::problemText(import->shownName(), checked.breakage, false)), 76));
      return;
    }
    if (checked.badRows == 0 && !checked.fileProblem && checked.notes.empty()) break;
    const CheckAnswer answer = askAfterCheck(*import);
    if (answer == CheckAnswer::kFit) {
      options.fit = true;
      continue;
    }
    if (answer == CheckAnswer::kNothing) {
      screen::MessageBox("", cut("Nothing Imported From " + shown, 76), kMessageSeconds);
      return;
    }
    break;
  }
  const catalog::ImportCheck& checked = import->result();
  if (checked.goodRows == 0) {
    screen::MessageBox("", cut("No Movies To Import In " + shown + skippedOnScreen(checked), 76), kMessageSeconds);
    return;
  }

  catalog::ImportResult result;
  {
    ProgressBox box("Adding The Movies Of " + shown);
    result = import->store(c.files, c.dataPath, recordDefinition().names,
                          [&box](catalog::TransferPhase, int64_t done, int64_t total) { box.show(done, total); });
  }
  const std::string added = plural(result.added, "Movie", "Movies") + " Added";
  if (result.indexesPending) {
    // The movies are in the data file but not in the indexes: the catalogue is opened
    // again the way a catalogue left open is, which rebuilds them.
    screen::ReportError(cut(added + " - Cannot Write " + forScreen(result.file) + " - " +
                                std::string(screen::DosErrorText(result.error)),
                            76));
    closeCatalogueFiles();
    const OpenOutcome reopened = openCatalogue();
    if (!reopened.opened) {
      screen::ReportError(cut("Cannot open " + reopened.file + ": " + reopened.cause, 76));
      return;
    }
  } else if (result.error != 0 || result.changed) {
    screen::ReportError(cut(added + " - " + shown + " Changed While It Was Imported", 76));
  } else {
    screen::MessageBox("",
                       cut(added + " From " + shown + formatOnScreen(checked.format) + ", " +
                               plural(checked.skipped(), "Row", "Rows") + " Skipped",
                           76),
                       kMessageSeconds);
  }
  firstMovie();
}

}  // namespace app
