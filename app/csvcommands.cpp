#include "app/csvcommands.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/catalogue.h"
#include "app/choice.h"
#include "app/commandline.h"
#include "app/lookup.h"
#include "app/mainprogram.h"
#include "app/opening.h"
#include "app/progressbox.h"
#include "catalog/csvtransfer.h"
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

// ---- a file written under a temporary name and put in place at the end ----

class ReplacingFile {
 public:
  ~ReplacingFile() { discard(); }

  int open(const std::string& path) {
    path_ = platform::resolveExisting(path);
    temporary_ = path_ + std::string(kTemporarySuffix);
    return platform::fileSystem().create(temporary_, file_);
  }
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t moved = 0;
      error_ = file_->write(bytes.data(), bytes.size(), moved);
      if (error_ == 0 && moved == 0) error_ = platform::dos::kDiskFull;
      if (error_ != 0) return false;
      bytes.remove_prefix(moved);
    }
    return true;
  }
  // Brings the file to the disk and renames it over the file it replaces.
  int commit() {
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

 private:
  void discard() {
    if (!file_) return;
    file_.reset();
    (void)platform::eraseFile(temporary_);
  }

  std::string path_, temporary_;
  std::unique_ptr<platform::OpenFile> file_;
  int error_ = 0;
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

catalog::ExportOutcome writeCsv(engine::DataFile& data, const catalog::CsvSink& sink,
                                const catalog::TransferProgress& progress) {
  return exportMovies(data, sink, progress);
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
  // Only the data file is read: indexes a crash left stale do not matter here.
  const catalog::FileSetProblem problem = catalog::checkDataFile(cat.directory, names);
  if (problem.kind == Kind::kNew) return fail(exitcode::kCatalogue, shown, "no such catalogue");
  if (problem.kind != Kind::kNone) {
    return fail(exitcode::kCatalogue, joinPath(cat.directory, problem.file), catalog::problemCause(problem));
  }
  engine::DataFile data;
  if (!engine::openDataFile(data, joinPath(cat.directory, names.dataFile), kMovieRecordSize)) {
    const int code = engine::state().ioStatus;
    return fail(exitcode::kCatalogue, shown,
                code == platform::dos::kAccessDenied ? "in use by another program" : "cannot be opened: " + lowerDosText(code));
  }
  struct Release {
    engine::DataFile& data;
    ~Release() { engine::releaseDataFile(data); }
  } release{data};

  const bool toStandardOutput = file.empty() || file == "-";
  ReplacingFile out;
  if (!toStandardOutput) {
    if (const int r = out.open(file); r != 0) return fail(exitcode::kCsvFile, file, "cannot be written: " + lowerDosText(r));
  }
  const bool watched = platform::isTerminal(platform::StandardStream::kError) &&
                       !(toStandardOutput && platform::isTerminal(platform::StandardStream::kOutput));
  ErrorLineProgress progress(watched);
  progress.phase("exporting " + shown);
  bool outputFailed = false;
  const catalog::CsvSink sink = [&](std::string_view bytes) {
    if (toStandardOutput) {
      outputFailed = std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size();
      return !outputFailed;
    }
    return out.write(bytes);
  };
  const catalog::ExportOutcome outcome =
      writeMovies(data, sink, [&progress](catalog::TransferPhase, int64_t done, int64_t total) { progress.show(done, total); });
  progress.clear();
  const std::string target = toStandardOutput ? std::string("standard output") : file;
  if (toStandardOutput) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || outputFailed) {
      return fail(exitcode::kCsvFile, target, "cannot be written");
    }
  } else {
    int r = outcome.written ? 0 : out.error();
    if (r == 0) r = out.commit();
    if (r != 0) return fail(exitcode::kCsvFile, file, "cannot be written: " + lowerDosText(r));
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
  if (c.fileProblem) return "nothing imported: the file cannot be used";
  if (c.goodRows == 0) return "nothing imported: no row can be stored";
  return "nothing imported: " + plural(c.badRows, "row", "rows") + " of " + std::to_string(c.rows) +
         " cannot be stored (" + std::string(kSkipBadOption) + " imports the other " + std::to_string(c.goodRows) + ")";
}

int failOpening(const OpenOutcome& why, const CatalogueArgument& cat) {
  const std::string file = why.file.empty() ? catalogueShown(cat) : joinPath(cat.directory, why.file);
  return fail(exitcode::kCatalogue, file, why.cause.empty() ? std::string("cannot be opened") : why.cause);
}

int importFromCommandLine(const std::string& file, const CatalogueArgument& cat, bool skipBad) {
  CatalogueState& c = catalogue();
  c.dataPath = cat.directory;
  setCatalogueNames(cat.name);
  const CatalogueNames names = recordDefinition().names;
  if (!support::directoryExists(cat.directory)) return fail(exitcode::kCatalogue, cat.directory, "the directory does not exist");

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
  catalog::CsvImport import(file, file);
  auto checkAgainstCatalogue = [&]() -> std::optional<int> {
    const catalog::MovieNumbers taken =
        c.filesReady ? catalog::movieNumbersOf(c.index(kKeyCount)) : catalog::MovieNumbers();
    progress.phase("checking " + file);
    import.check(taken, show);
    progress.clear();
    const catalog::ImportCheck& checked = import.result();
    if (checked.readError != 0) return fail(exitcode::kCsvFile, file, "cannot be read: " + lowerDosText(checked.readError));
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
                "cannot be written: " + lowerDosText(result.error) + "; " + added +
                    ", their indexes are rebuilt when the catalogue is next opened");
  }
  closeCatalogueFilesCleanly();
  if (result.error != 0) {
    return fail(exitcode::kCsvFile, file, "cannot be read: " + lowerDosText(result.error) + "; " + added);
  }
  if (result.changed) return fail(exitcode::kCsvRows, file, "changed while it was imported; " + added);
  const int64_t skipped = import.result().badRows;
  errorLine("RMK: " + file + ": " + added + ", " + plural(skipped, "row", "rows") + " skipped");
  return exitcode::kOk;
}

// ---- the menu commands ----

// Code page text for the screen from UTF-8 (the file names the user gave).
std::string forScreen(std::string_view utf8) {
  std::string text = platform::utf8ToCp437(utf8);
  for (char& ch : text)
    if (static_cast<uint8_t>(ch) == 0xFF || static_cast<uint8_t>(ch) < 0x20) ch = ' ';
  return text;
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

// The rows that cannot be imported and the columns skipped, in a list to scroll
// through; true when the user asks for the good rows to be imported (only offered when
// there are some).
bool askAfterCheck(const catalog::CsvImport& import) {
  constexpr int kColumn = 2, kRow = 4, kWidth = 76, kHeight = 17;
  constexpr uint8_t kFill = 0x4F, kFrame = 0x4E, kShadow = 0x08;
  const catalog::ImportCheck& c = import.result();
  std::vector<std::string> lines;
  for (const std::string& line : catalog::reportLines(import.shownName(), c)) lines.push_back(cut(forScreen(line), kWidth));
  const int shownRows = kHeight - 2;
  const std::string importGood = c.badRows > 0 ? "Y - Import The Other " + std::to_string(c.goodRows)
                                               : "Y - Import " + plural(c.goodRows, "Movie", "Movies");
  const std::string question = c.goodRows > 0 ? importGood + "   N/Esc - Import Nothing   " + "\x18\x19 PgUp PgDn"
                                              : "Esc - Close   \x18\x19 PgUp PgDn";
  const std::string title = c.badRows > 0
                                ? " " + plural(c.badRows, "Row", "Rows") + " Cannot Be Imported "
                                : " " + plural(static_cast<int64_t>(c.notes.size()), "Column", "Columns") + " Skipped ";
  if (!screen::OpenWindow(0, kColumn, kRow, kWidth, kHeight, kFill, kFrame, kShadow, screen::kSingleFrame,
                          screen::kTitleTopCentre, title)) {
    return false;
  }
  screen::TextWindow* w = screen::TopWindow();
  screen::SetWindowVisible(true, w);
  int top = 0;
  const int last = std::max(0, static_cast<int>(lines.size()) - shownRows);
  bool answer = false;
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
      answer = true;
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
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) {
    c.error = "no catalogue given";
    return c;
  }
  const platform::PathInfo info = platform::examinePath(path);
  if (info.directory) {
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
  if (!exporting && !importing) {
    if (skipBad) return usage(std::string(kSkipBadOption) + " goes with " + std::string(kImportOption));
    return std::nullopt;
  }
  if (exportingPage && (importing || has(kExportOption))) {
    return usage("one of " + std::string(kExportOption) + ", " + std::string(kExportHtmlOption) + " and " +
                 std::string(kImportOption) + " at a time");
  }
  if (exporting && importing) return usage("one of " + std::string(kExportOption) + " and " + std::string(kImportOption) + " at a time");
  if (exporting && skipBad) return usage(std::string(kSkipBadOption) + " goes with " + std::string(kImportOption));
  const std::string_view option = exportingPage ? kExportHtmlOption : exporting ? kExportOption : kImportOption;
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    if (a == option || a == kSkipBadOption) continue;
    if (a.size() > 1 && a[0] == '-') return usage("unknown option '" + a + "' with " + std::string(option));
    operands.push_back(a);
  }
  if (exporting && (operands.empty() || operands.size() > 2)) return usage(std::string(option) + " takes CATALOGUE [FILE]");
  if (importing && operands.size() != 2) return usage(std::string(kImportOption) + " takes FILE CATALOGUE");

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
  if (exporting) return exportFromCommandLine(cat, file, writeCsv);
  return importFromCommandLine(operands[0], cat, skipBad);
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
  ReplacingFile out;
  if (const int r = out.open(path); r != 0) {
    screen::ReportError(cut("Cannot Write " + shown + " - " + std::string(screen::DosErrorText(r)), 76));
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
    screen::ReportError(cut("Cannot Write " + shown + " - " + std::string(screen::DosErrorText(r)), 76));
    return;
  }
  screen::MessageBox("", cut(plural(outcome.movies, "Movie", "Movies") + " Exported To " + forScreen(path), 76), kMessageSeconds);
}

}  // namespace

void exportCsvCommand() { exportCommand(kCsvNamePrompt, kCsvExtension, writeCsv); }

void exportWebPageCommand() { exportCommand(kPageNamePrompt, kPageExtension, pageWriter(catalogueNameInUse(), platform::host().clock->now())); }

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
    mask += "*" + std::string(kCsvExtension);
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
  catalog::CsvImport import(chosen, nameOf(chosen));
  {
    ProgressBox box("Checking " + shown);
    import.check(catalog::movieNumbersOf(c.index(kKeyCount)),
                 [&box](catalog::TransferPhase, int64_t done, int64_t total) { box.show(done, total); });
  }
  const catalog::ImportCheck& checked = import.result();
  if (checked.readError != 0) {
    screen::ReportError(cut("Cannot Read " + shown + " - " + std::string(screen::DosErrorText(checked.readError)), 76));
    return;
  }
  if (checked.fileProblem) {
    screen::ReportError(cut(forScreen(catalog::problemText(import.shownName(), checked.problems.front())), 76));
    return;
  }
  if ((checked.badRows > 0 || !checked.notes.empty()) && !askAfterCheck(import)) return;
  if (checked.goodRows == 0) {
    screen::MessageBox("", cut("No Movies To Import In " + shown, 76), kMessageSeconds);
    return;
  }

  catalog::ImportResult result;
  {
    ProgressBox box("Adding The Movies Of " + shown);
    result = import.store(c.files, c.dataPath, recordDefinition().names,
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
    screen::MessageBox("", cut(added + " From " + shown + ", " + plural(checked.badRows, "Row", "Rows") + " Skipped", 76),
                       kMessageSeconds);
  }
  firstMovie();
}

}  // namespace app
