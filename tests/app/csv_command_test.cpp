// RMK --export, --export-html and --import on the real program, with standard output and
// standard error apart: the round trip (export, import into an empty catalogue, export again gives
// the same file, and the new catalogue passes the catalogue checker) on the demo
// catalogue and on a generated one of 100,000 movies with memos; the exit status and
// the lines of every way a run ends; and imports killed just before chosen file steps
// (RMK's import code in a child process whose file system observer kills it), after
// which RMK's next opening finds the old movies and a first part of the file's movies,
// each with its keys and memo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/csvcommands.h"
#include "catalog/csv.h"
#include "catalog/csvtransfer.h"
#include "catalog/indexrebuild.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "platform/country.h"
#include "platform/files.h"
#include "platform/host.h"
#include "support/casefold.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/engine_check.h"
#include "tools/mkdemo/demo.h"

namespace {

namespace fs = std::filesystem;
namespace exitcode = platform::exitcode;
using catalog::MovieField;
using catalog::MovieRecord;
using Clock = std::chrono::steady_clock;

// ---- running the program ----

struct Ran {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out, err;
};

// How the program is run besides its arguments: what its standard input gives (none:
// /dev/null), a limit on the size of the files it writes (ulimit -f, in bytes), TMPDIR.
struct RunOptions {
  std::optional<std::string> input;
  std::optional<rlim_t> fileSizeLimit;
  std::string tmpdir;
};

class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& cwd, const RunOptions& options = {}) {
    int out[2], err[2], in[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      const int null = ::open("/dev/null", O_RDONLY);
      dup2(options.input ? in[0] : null, STDIN_FILENO);
      for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1], null}) close(fd);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      signal(SIGPIPE, SIG_DFL);
      if (options.fileSizeLimit) {
        const rlimit lim{*options.fileSizeLimit, *options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
      }
      clearenv();
      setenv("LANG", "C.UTF-8", 1);
      setenv("PATH", "/usr/bin:/bin", 1);
      setenv("HOME", cwd.c_str(), 1);
      if (!options.tmpdir.empty()) setenv("TMPDIR", options.tmpdir.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(RMK_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    close(in[0]);
    out_ = out[0];
    err_ = err[0];
    if (options.input) {
      signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not end the test
      // Fed from a thread of its own: the program may read it while writing its output.
      const int fd = in[1];
      feeder_ = std::thread([fd, text = *options.input] {
        size_t done = 0;
        while (done < text.size()) {
          const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
        ::close(fd);
      });
    } else {
      close(in[1]);
    }
  }
  ~Child() {
    if (feeder_.joinable()) feeder_.join();
  }
  pid_t pid() const { return pid_; }

  // Reads both streams until the program ends (or is killed after the time given).
  Ran finish(std::chrono::milliseconds killAfter = std::chrono::minutes(5)) {
    Ran r;
    const auto deadline = Clock::now() + killAfter;
    bool killed = false;
    while (out_ >= 0 || err_ >= 0) {
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (!killed && left <= 0) {
        kill(pid_, SIGKILL);
        killed = true;
      }
      poll(fds, 2, killed ? 100 : static_cast<int>(std::clamp<long long>(left, 1, 100)));
      for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_ : err_;
        if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? r.out : r.err).append(buffer, static_cast<size_t>(n));
        } else {
          close(fd);
          fd = -1;
        }
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::thread feeder_;
};

Ran rmk(const std::vector<std::string>& args, const std::string& cwd, const RunOptions& options = {}) {
  return Child(args, cwd, options).finish();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The records of a CSV text.
size_t csvRecordCount(const std::string& text) {
  size_t at = 0, count = 0;
  catalog::csv::CsvReader reader([&](char* b, size_t n) -> int64_t {
    const size_t c = std::min(n, text.size() - at);
    std::memcpy(b, text.data() + at, c);
    at += c;
    return static_cast<int64_t>(c);
  });
  while (reader.next()) ++count;
  return count;
}

// The records of a CSV text, each as its fields joined by a separator.
std::vector<std::string> csvRows(const std::string& text) {
  size_t at = 0;
  catalog::csv::CsvReader reader([&](char* b, size_t n) -> int64_t {
    const size_t c = std::min(n, text.size() - at);
    std::memcpy(b, text.data() + at, c);
    at += c;
    return static_cast<int64_t>(c);
  });
  std::vector<std::string> rows;
  while (reader.next()) {
    std::string row;
    for (size_t i = 0; i < reader.fieldCount(); ++i) row += reader.field(i) + '\x1f';
    rows.push_back(row);
  }
  return rows;
}

// ---- a generated catalogue ----

// Movies of every kind of content the catalogue can hold: accented letters and the
// symbols of the code page's control range in the text, commas, quotes and leading
// spaces, values at their full width, the half star, numbers 0, memos from one word to
// all 60 lines with blank lines inside; some titles shared by several movies.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string text(int most) {
    static const char* const kWords[] = {"the", "night", "Caf\x82", "\x9A" "ber", "Na\x8Bve", "Se\xA4or", "a, b",
                                         "\"quoted\"", "Stra\xE1" "e", "\x01\x0A\x0D", "end\x7F", "nbsp\xFF",
                                         "x", "Long-word-with-dashes", "\xAB", "\xC9\xCD\xBB"};
    std::string t = pick(8) == 0 ? " " : "";
    const int words = 1 + pick(6);
    for (int i = 0; i < words; ++i) {
      if (i > 0) t += ' ';
      t += kWords[pick(sizeof kWords / sizeof kWords[0])];
    }
    if (pick(10) == 0) t = std::string(static_cast<size_t>(most), 'W');
    if (t.size() > static_cast<size_t>(most)) t.resize(static_cast<size_t>(most));
    return t;
  }

  std::string memo() {
    std::string buffer = catalog::blankMemoBuffer();
    const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
    const int lines = pick(20) == 0 ? g.lines : 1 + pick(8);
    for (int l = 0; l < lines; ++l) {
      if (pick(6) == 0) continue;  // a blank line
      const std::string line = pick(9) == 0 ? std::string(static_cast<size_t>(g.width), 'M') : text(g.width);
      buffer.replace(static_cast<size_t>(l * g.width), line.size(), line);
    }
    return buffer;
  }

  MovieRecord movie(int number) {
    MovieRecord r;
    catalog::blankRecord(r);
    r.setStatus(catalog::kStatusInUse);
    for (const catalog::FieldLayout& l : catalog::kFieldLayouts) {
      const auto f = static_cast<MovieField>(&l - catalog::kFieldLayouts.data());
      if (l.kind == 'M' || f == MovieField::MovNo) continue;
      if (l.kind == 'N') {
        int most = 1;
        for (int i = 0; i < l.capacity; ++i) most *= 10;
        r.set(f, support::intToText(pick(3) == 0 ? 0 : pick(most), l.capacity));
      } else if (pick(4) != 0) {
        r.set(f, support::padText(text(l.capacity), l.capacity, true));
      }
    }
    // Every movie has a title: a row without one is not imported (the unit tests show
    // it refused).
    if (support::isBlank(r.get(MovieField::Title))) r.set(MovieField::Title, support::padText("Untitled", 40, true));
    if (pick(5) == 0) r.set(MovieField::Title, support::padText(titles_[static_cast<size_t>(pick(titles_.size()))], 40, true));
    r.set(MovieField::MovNo, support::intToText(number, 7));
    return r;
  }

  int pick(size_t n) { return static_cast<int>(rng_() % n); }

 private:
  std::mt19937 rng_;
  std::vector<std::string> titles_ = {"Casablanca", "casablanca", "Z", "\x80" "a ira"};
};

// Makes catalogue NAME in dir with `movies` generated movies, every third with a memo
// (stored before its movie, as the entry form stores it); the indexes are built the
// fast way.
void generateCatalogue(const std::string& dir, const std::string& name, int movies, uint32_t seed) {
  engine::engineStartup();
  catalog::startRecordDefinition();
  catalog::setKeyCaseTable(support::caseTablesFor(platform::countryFromLocale("C.UTF-8")));
  const catalog::CatalogueNames names = catalog::catalogueNamesFor(name);
  Generator gen(seed);
  engine::DataFile data;
  ASSERT_TRUE(engine::createDataFile(data, dir + "/" + names.dataFile, catalog::kMovieRecordSize));
  for (int i = 1; i <= movies; ++i) {
    MovieRecord r = gen.movie(i);
    if (i % 3 == 0) catalog::storeMemo(gen.memo(), r, data, 0);
    int32_t n = 0;
    engine::addRecord(data, n, r.data());
  }
  for (int k = 1; k <= catalog::kKeyCount; ++k) {
    engine::IndexFile index;
    const catalog::KeyDefinition& key = catalog::recordDefinition().keys[static_cast<size_t>(k - 1)];
    ASSERT_TRUE(engine::createIndexFile(index, dir + "/" + names.indexFiles[static_cast<size_t>(k - 1)],
                                        static_cast<uint8_t>(key.keyLength), key.duplicates));
    engine::closeIndexFile(index);
  }
  const catalog::CatalogueRebuild built = catalog::rebuildCatalogueIndexes(data, dir, names, {});
  ASSERT_EQ(built.error, 0);
  ASSERT_EQ(built.found.movies, movies);
  engine::closeDataFile(data);
}

class CsvCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::engineStartup();
    catalog::startRecordDefinition();
    catalog::setKeyCaseTable(support::caseTablesFor(platform::countryFromLocale("C.UTF-8")));
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  const std::string& dir() const { return dir_.path(); }

  void expectSound(const std::string& sub, const std::string& name, int movies) {
    const testkit::CatalogueCheck check = testkit::checkCatalogue(sub, name);
    EXPECT_TRUE(check.ok()) << check.report();
    EXPECT_EQ(check.movies, movies);
  }

  // Export, import into an empty catalogue, export again: the same file.
  void roundTrip(const std::string& catalogue, int movies) {
    const Ran first = rmk({"--export", catalogue, "first.csv"}, dir());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "RMK: " + catalogue + ".TSC: " + std::to_string(movies) + " movies exported to first.csv\n");
    fs::create_directory(path("copy"));
    const Ran imported = rmk({"--import", "first.csv", "copy/COPY"}, dir());
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(imported.err,
              "RMK: first.csv: " + std::to_string(movies) + " movies added to copy/COPY.TSC, 0 rows skipped\n");
    const Ran second = rmk({"--export", "copy/COPY.TSC", "-"}, dir());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "RMK: copy/COPY.TSC: " + std::to_string(movies) + " movies exported to standard output\n");
    const std::string firstCsv = readFile(path("first.csv"));
    EXPECT_TRUE(second.out == firstCsv) << "the second export differs from the first";
    EXPECT_EQ(csvRecordCount(firstCsv), static_cast<size_t>(movies) + 1);
    expectSound(path("copy"), "COPY", movies);
  }

  testkit::TempDir dir_;
};

TEST_F(CsvCommandTest, RoundTripOnTheDemoCatalogue) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  ASSERT_TRUE(parsed.ok());
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(dir(), parsed.movies, false);
  ASSERT_TRUE(built.ok) << built.error;
  roundTrip("MYVIDS", built.movies);
  // The memo of the first movie of the demo source, as its lines.
  EXPECT_NE(readFile(path("first.csv")).find("\"Bought new in its cardboard sleeve."), std::string::npos);
}

// 100,000 movies; fewer in a sanitizer build, where the programs run about ten times slower.
#ifndef RM_CSV_GENERATED_MOVIES
#define RM_CSV_GENERATED_MOVIES 100000
#endif
// The catalogue the killed imports go into: 10,000 movies, 5,000 in a sanitizer build.
#ifndef RM_CSV_KILLED_BASE
#define RM_CSV_KILLED_BASE 10000
#endif

TEST_F(CsvCommandTest, RoundTripOnAGeneratedCatalogueWithMemos) {
  generateCatalogue(dir(), "BIG", RM_CSV_GENERATED_MOVIES, 7);
  roundTrip("BIG", RM_CSV_GENERATED_MOVIES);
}

// ---- the command line's answers ----

TEST_F(CsvCommandTest, WrongCommandLinesGiveTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;  // the first line
  };
  const std::vector<Case> cases = {
      {{"--export"}, "RMK: missing argument to '--export' (--export CATALOGUE [FILE])"},
      {{"--export", "A", "b.csv", "c"}, "RMK: --export takes CATALOGUE [FILE]"},
      {{"--import", "a.csv"}, "RMK: missing argument to '--import' (--import FILE CATALOGUE)"},
      {{"--import", "a.csv", "B", "C"}, "RMK: --import takes FILE CATALOGUE"},
      {{"--skip-bad"}, "RMK: --skip-bad goes with --import"},
      {{"--export", "A", "--skip-bad"}, "RMK: --skip-bad goes with --import"},
      {{"--export", "A", "--import", "b.csv", "C"}, "RMK: one of --export and --import at a time"},
      {{"--import", "a.csv", "B", "--fast"}, "RMK: unknown option '--fast'"},
      {{"--import", "a.csv", "B", "-x"}, "RMK: unknown option '-x' with --import"},
      {{"--import", "a.csv", "B", "--from", "excel"}, "RMK: unknown format 'excel' (reelmark, imdb, letterboxd, tellico, gcstar)"},
      {{"--import", "a.csv", "B", "--from"}, "RMK: missing argument to '--from' (--from FORMAT)"},
      {{"--export", "A", "--fit"}, "RMK: --fit goes with --import"},
      {{"--from", "imdb"}, "RMK: --from goes with --import"},
  };
  for (const Case& c : cases) {
    const Ran r = rmk(c.args, dir());
    EXPECT_EQ(r.status, exitcode::kUsage) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.problem);
    EXPECT_NE(r.err.find("\nUsage: RMK [DATA_DIRECTORY]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("       RMK --import FILE CATALOGUE [--from FORMAT] [--fit] [--skip-bad]\n"), std::string::npos)
        << r.err;
  }
  // Nothing was made or written.
  EXPECT_TRUE(fs::is_empty(dir()));
}

TEST_F(CsvCommandTest, FailuresEndWithTheirCodeAndOneLine) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir(), parsed.movies, false).ok);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  writeFile(path("bad.csv"), "TITLE,MOV_NO,YEAR\r\nGood,900,1990\r\nBad,901,19x0\r\nDup,900,1991\r\n");
  const std::vector<Case> cases = {
      {{"--export", "NOPE"}, exitcode::kCatalogue, "RMK: NOPE.TSC: no such catalogue\n"},
      {{"--export", "nowhere/MYVIDS"}, exitcode::kCatalogue, "RMK: nowhere: the directory does not exist\n"},
      {{"--export", "my.vids"}, exitcode::kCatalogue,
       "RMK: my.vids: not a catalogue name: letters, digits, - and _ only, at most 8, with .TSC or without\n"},
      {{"--export", "."}, exitcode::kCatalogue, "RMK: .: is a directory: give the catalogue's name after it (./NAME)\n"},
      // A name ending in / is a directory, whether it exists or not.
      {{"--import", "bad.csv", "sub/"}, exitcode::kCatalogue,
       "RMK: sub/: is a directory: give the catalogue's name after it (sub/NAME)\n"},
      {{"--import", ".", "NEW"}, exitcode::kCsvFile, "RMK: .: is a directory\n"},
      {{"--export", "MYVIDS", "nowhere/out.csv"}, exitcode::kCsvFile, "RMK: nowhere/out.csv: cannot be written: path not found\n"},
      {{"--import", "missing.csv", "NEW"}, exitcode::kCsvFile, "RMK: missing.csv: cannot be read: file not found\n"},
      {{"--import", "bad.csv", "NEW"}, exitcode::kCsvRows,
       "bad.csv:3: YEAR: \"19x0\" is not a whole number\nbad.csv:4: MOV_NO: movie 900 is on line 2 already\n"
       "RMK: bad.csv: nothing imported: 2 rows of 3 cannot be stored (--skip-bad imports the other 1)\n"},
  };
  for (const Case& c : cases) {
    const Ran r = rmk(c.args, dir());
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
  }
  // Nothing was made by the refused import, and an export that failed left no file.
  EXPECT_FALSE(fs::exists(path("NEW.TSC")));
  EXPECT_FALSE(fs::exists(path("SUB.TSC")));
  EXPECT_FALSE(fs::exists(path("sub")));
  for (const auto& e : fs::directory_iterator(dir())) EXPECT_EQ(e.path().string().find(".part"), std::string::npos);

  // --skip-bad imports the good row into a new catalogue; no progress bar on a pipe.
  const Ran skipped = rmk({"--import", "bad.csv", "NEW", "--skip-bad"}, dir());
  EXPECT_EQ(skipped.status, exitcode::kOk);
  EXPECT_EQ(skipped.err,
            "bad.csv:3: YEAR: \"19x0\" is not a whole number\nbad.csv:4: MOV_NO: movie 900 is on line 2 already\n"
            "RMK: bad.csv: 1 movie added to NEW.TSC, 2 rows skipped\n");
  expectSound(dir(), "NEW", 1);
  // The same file again: every row refused, the catalogue unchanged.
  const Ran again = rmk({"--import", "bad.csv", "NEW"}, dir());
  EXPECT_EQ(again.status, exitcode::kCsvRows);
  EXPECT_NE(again.err.find("bad.csv:2: MOV_NO: movie 900 is in the catalogue already\n"), std::string::npos);
  EXPECT_NE(again.err.find("RMK: bad.csv: nothing imported: no row can be stored\n"), std::string::npos);
  expectSound(dir(), "NEW", 1);
}

TEST_F(CsvCommandTest, ACatalogueInUseIsRefusedAndOneLeftOpenIsPutRightFirst) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(dir(), parsed.movies, false);
  ASSERT_TRUE(built.ok);
  writeFile(path("one.csv"), "TITLE\r\nOne more\r\n");
  {
    // A running RMK holds the in-use mark; AFFIX holds the data file.
    for (const char* held : {"MYVIDS.USE", "MYVIDS.TSC"}) {
      const int fd = ::open(path(held).c_str(), O_RDWR | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
      const Ran e = rmk({"--export", "MYVIDS", "-"}, dir());
      const Ran i = rmk({"--import", "one.csv", "MYVIDS"}, dir());
      ::close(fd);
      if (std::string(held) == "MYVIDS.USE") fs::remove(path(held));
      EXPECT_EQ(e.status, exitcode::kCatalogue) << held;
      EXPECT_EQ(e.err, "RMK: MYVIDS.TSC: in use by another program\n") << held;
      EXPECT_EQ(e.out, "") << held;
      EXPECT_EQ(i.status, exitcode::kCatalogue) << held;
      EXPECT_EQ(i.err, "RMK: MYVIDS.TSC: in use by another program\n") << held;
    }
  }
  // A mark left behind by a program that was killed: the export reads the data file as it
  // is; the import first rebuilds the indexes, as RMK's opening does.
  writeFile(path("MYVIDS.USE"), "RMK\n");
  const Ran e = rmk({"--export", "MYVIDS", "-"}, dir());
  EXPECT_EQ(e.status, exitcode::kOk) << e.err;
  EXPECT_TRUE(fs::exists(path("MYVIDS.USE")));
  const Ran i = rmk({"--import", "one.csv", "MYVIDS"}, dir());
  EXPECT_EQ(i.status, exitcode::kOk) << i.err;
  EXPECT_EQ(i.err, "RMK: MYVIDS was not closed: its indexes were rebuilt from " + std::to_string(built.movies) +
                       " movies\nRMK: one.csv: 1 movie added to MYVIDS.TSC, 0 rows skipped\n");
  EXPECT_FALSE(fs::exists(path("MYVIDS.USE")));
  expectSound(dir(), "MYVIDS", built.movies + 1);
}

// ---- where an export writes, what an import reads ----

// A reader of a named pipe on a thread of its own: what it got.
class PipeReader {
 public:
  explicit PipeReader(const std::string& fifo)
      : thread_([this, fifo] {
          std::ifstream in(fifo, std::ios::binary);
          std::stringstream s;
          s << in.rdbuf();
          got_ = s.str();
        }) {}
  std::string got() {
    thread_.join();
    return got_;
  }

 private:
  std::string got_;
  std::thread thread_;
};

TEST_F(CsvCommandTest, AnExportNeverReplacesWhatFileNames) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir(), parsed.movies, false).ok);
  const Ran plain = rmk({"--export", "MYVIDS", "-"}, dir());
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string csv = plain.out;
  auto exported = [&](const std::string& target) { return "RMK: MYVIDS.TSC: 55 movies exported to " + target + "\n"; };

  // A named pipe stays a pipe, and its reader gets the file.
  ASSERT_EQ(mkfifo(path("films.fifo").c_str(), 0644), 0);
  {
    PipeReader reader(path("films.fifo"));
    const Ran r = rmk({"--export", "MYVIDS", "films.fifo"}, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, exported("films.fifo"));
    EXPECT_TRUE(reader.got() == csv);
  }
  EXPECT_TRUE(fs::is_fifo(path("films.fifo")));

  // A symbolic link stays a link; the file it leads to (in another directory) is replaced.
  fs::create_directory(path("elsewhere"));
  writeFile(path("elsewhere/real.csv"), "old");
  fs::create_symlink("elsewhere/real.csv", path("link.csv"));
  EXPECT_EQ(rmk({"--export", "MYVIDS", "link.csv"}, dir()).status, 0);
  EXPECT_TRUE(fs::is_symlink(path("link.csv")));
  EXPECT_TRUE(readFile(path("elsewhere/real.csv")) == csv);
  // A link that leads nowhere yet: the file is made where it leads.
  fs::create_symlink("elsewhere/new.csv", path("dangling.csv"));
  EXPECT_EQ(rmk({"--export", "MYVIDS", "dangling.csv"}, dir()).status, 0);
  EXPECT_TRUE(fs::is_symlink(path("dangling.csv")));
  EXPECT_TRUE(readFile(path("elsewhere/new.csv")) == csv);

  // The program's own descriptors are written straight.
  const Ran toStdout = rmk({"--export", "MYVIDS", "/dev/stdout"}, dir());
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_TRUE(toStdout.out == csv);
  EXPECT_EQ(toStdout.err, exported("/dev/stdout"));

  // A device node (made here when the test may make one) stays a device.
  if (geteuid() == 0 && mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(rmk({"--export", "MYVIDS", "null"}, dir()).status, 0);
    struct stat st {};
    ASSERT_EQ(stat(path("null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  // A directory is refused, and said to be one.
  fs::create_directory(path("out"));
  const Ran toDirectory = rmk({"--export", "MYVIDS", "out"}, dir());
  EXPECT_EQ(toDirectory.status, exitcode::kCsvFile);
  EXPECT_EQ(toDirectory.err, "RMK: out: is a directory: give a file name\n");
  EXPECT_TRUE(fs::is_directory(path("out")));
  for (const auto& e : fs::recursive_directory_iterator(dir()))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(CsvCommandTest, AnImportReadsStandardInputAndPipes) {
  const std::string csv = "TITLE,MOV_NO\r\nAlien,1\r\nBad,x\r\nCaf\x65\xCC\x81,3\r\n";
  fs::create_directory(path("tmp"));
  const RunOptions fed{csv, std::nullopt, path("tmp")};
  const Ran dash = rmk({"--import", "-", "ONE", "--skip-bad"}, dir(), fed);
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.err,
            "standard input:3: MOV_NO: \"x\" is not a whole number\n"
            "RMK: standard input: 2 movies added to ONE.TSC, 1 row skipped\n");
  const Ran devStdin = rmk({"--import", "/dev/stdin", "TWO", "--skip-bad"}, dir(), fed);
  EXPECT_EQ(devStdin.status, 0) << devStdin.err;
  EXPECT_EQ(devStdin.err.substr(devStdin.err.find("RMK:")), "RMK: /dev/stdin: 2 movies added to TWO.TSC, 1 row skipped\n");
  // A named pipe, written by another program.
  ASSERT_EQ(mkfifo(path("in.fifo").c_str(), 0644), 0);
  std::thread writer([&] {
    std::ofstream out(path("in.fifo"), std::ios::binary);
    out << csv;
  });
  const Ran fifo = rmk({"--import", "in.fifo", "THREE", "--skip-bad"}, dir());
  writer.join();
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(fifo.err.substr(fifo.err.find("RMK:")), "RMK: in.fifo: 2 movies added to THREE.TSC, 1 row skipped\n");
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    expectSound(dir(), name, 2);
    const Ran out = rmk({"--export", name, "-"}, dir());
    EXPECT_NE(out.out.find("Caf\xC3\xA9,"), std::string::npos) << name;  // composed
  }
  // The private copies are gone.
  EXPECT_TRUE(fs::is_empty(path("tmp")));
}

TEST_F(CsvCommandTest, TheFileSizeLimitIsAFailedWriteSaidAsSuch) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir(), parsed.movies, false).ok);
  const Ran all = rmk({"--export", "MYVIDS", "all.csv"}, dir());
  ASSERT_EQ(all.status, 0);
  const rlim_t limit = 4096;  // the export is larger
  // The export: status 8, one line, no partial file; an older file stays.
  writeFile(path("old.csv"), "older");
  const Ran limited = rmk({"--export", "MYVIDS", "old.csv"}, dir(), {std::nullopt, limit, ""});
  EXPECT_EQ(limited.status, exitcode::kCsvFile);
  EXPECT_EQ(limited.err, "RMK: old.csv: cannot be written: the file-size limit is reached (ulimit -f)\n");
  EXPECT_EQ(readFile(path("old.csv")), "older");
  EXPECT_FALSE(fs::exists(path("old.csv.part")));
  // The copy of a pipe.
  fs::create_directory(path("tmp"));
  const Ran piped = rmk({"--import", "-", "NEW"}, dir(), {readFile(path("all.csv")), limit, path("tmp")});
  EXPECT_EQ(piped.status, exitcode::kCsvFile);
  EXPECT_EQ(piped.err, "RMK: standard input: cannot be read: no room for its copy in " + path("tmp") +
                           ": the file-size limit is reached (ulimit -f)\n");
  EXPECT_TRUE(fs::is_empty(path("tmp")));
  EXPECT_FALSE(fs::exists(path("NEW.TSC")));
  // The catalogue's own files: the engine's fatal error, one line without a terminal.
  const Ran fatal = rmk({"--import", "all.csv", "NEW"}, dir(), {std::nullopt, 20000, ""});
  EXPECT_EQ(fatal.status, exitcode::kFatalError);
  EXPECT_EQ(fatal.err.rfind("RMK: NEW.TSC: fatal error 101, Disk write error (see AFIOERR.OR)\n", 0), 0u) << fatal.err;
  EXPECT_EQ(std::count(fatal.err.begin(), fatal.err.end(), '\n'), 1) << fatal.err;
  EXPECT_EQ(fatal.err.find("Press Any Key"), std::string::npos);
}

// A disk that fills up under the export: said as a full disk, no partial file left.
TEST_F(CsvCommandTest, AFullDiskIsSaidAsSuch) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir(), parsed.movies, false).ok);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = ::open(path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    if (chdir(dir().c_str()) != 0) _exit(126);
    static platform::FaultyFileSystem faulty;
    faulty.onlyPaths(".part");
    faulty.fullDisk(0);
    platform::setFileSystem(&faulty);
    _exit(app::runCsvCommandLine({"--export", "MYVIDS", "out.csv"}).value_or(99));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), exitcode::kCsvFile);
  EXPECT_EQ(readFile(path("err.txt")), "RMK: out.csv: cannot be written: no space left on the device\n");
  EXPECT_FALSE(fs::exists(path("out.csv")));
  EXPECT_FALSE(fs::exists(path("out.csv.part")));
}

TEST_F(CsvCommandTest, ASpreadsheetExportGuardsFormulasAndComesBackTheSame) {
  writeFile(path("in.csv"), "TITLE,NOTE\r\n=HYPERLINK(\"x\"),@sum\r\n-Ology,'=kept\r\nPlain,+1\r\n");
  ASSERT_EQ(rmk({"--import", "in.csv", "SHEET"}, dir()).status, 0);
  const Ran guarded = rmk({"--export", "SHEET", "-", "--spreadsheet"}, dir());
  ASSERT_EQ(guarded.status, 0) << guarded.err;
  const std::vector<std::string> rows = csvRows(guarded.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].substr(0, rows[1].find('\x1f')), "'-Ology");
  EXPECT_NE(rows[1].find("\x1f'=kept\x1f"), std::string::npos) << rows[1];  // stored as =kept
  EXPECT_EQ(rows[2].substr(0, rows[2].find('\x1f')), "'=HYPERLINK(\"x\")");
  EXPECT_NE(rows[2].find("\x1f'@sum\x1f"), std::string::npos) << rows[2];
  EXPECT_NE(rows[3].find("\x1f'+1\x1f"), std::string::npos) << rows[3];
  // Read back, and exported the plain way: the same as the catalogue it came from.
  writeFile(path("guarded.csv"), guarded.out);
  ASSERT_EQ(rmk({"--import", "guarded.csv", "BACK"}, dir()).status, 0);
  EXPECT_TRUE(rmk({"--export", "BACK", "-"}, dir()).out == rmk({"--export", "SHEET", "-"}, dir()).out);
  // The option goes with --export only.
  const Ran wrong = rmk({"--import", "in.csv", "X", "--spreadsheet"}, dir());
  EXPECT_EQ(wrong.status, exitcode::kUsage);
  EXPECT_EQ(wrong.err.substr(0, wrong.err.find('\n')), "RMK: --spreadsheet goes with --export");
}

TEST_F(CsvCommandTest, ACatalogueWhoseFilesAreLinksIsRefusedForImportButExported) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  ASSERT_TRUE(mkdemo::buildDemoCatalogue(dir(), parsed.movies, false).ok);
  fs::create_directory(path("store"));
  fs::rename(path("MYVIDS.T1"), path("store/MYVIDS.T1"));
  fs::create_symlink("store/MYVIDS.T1", path("MYVIDS.T1"));
  const std::string t1 = readFile(path("store/MYVIDS.T1"));
  writeFile(path("one.csv"), "TITLE\r\nOne more\r\n");
  const Ran refused = rmk({"--import", "one.csv", "MYVIDS"}, dir());
  EXPECT_EQ(refused.status, exitcode::kCatalogue);
  EXPECT_EQ(refused.err,
            "RMK: MYVIDS.T1: a symbolic link\n");
  EXPECT_TRUE(fs::is_symlink(path("MYVIDS.T1")));
  EXPECT_EQ(readFile(path("store/MYVIDS.T1")), t1);
  const Ran exported = rmk({"--export", "MYVIDS", "-"}, dir());
  EXPECT_EQ(exported.status, 0) << exported.err;
}

// ---- interrupted imports ----

using Step = platform::FaultyFileSystem::Step;
// Steps seen by kind and file name (the path's last part).
using StepCounts = std::map<std::pair<Step, std::string>, int64_t>;

std::string lastPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where an import dies: just before the first, the middle or the last step of a kind on
// a file, counted over an import of the same file run to its end.
enum class At { kFirst, kMiddle, kLast };
// What the catalogue then holds of the file's movies.
enum class Found { kNone, kSome, kAll };
struct KillPoint {
  Step step;
  std::string file;
  At at;
  Found found;
};

std::string describe(const KillPoint& p) {
  static const char* const kSteps[] = {"create", "open",  "seek",   "read",  "write",   "commit",
                                       "close",  "list",  "rename", "erase", "syncdir", "?"};
  static const char* const kAts[] = {"first", "middle", "last"};
  return std::string(kAts[static_cast<int>(p.at)]) + " " + kSteps[static_cast<int>(p.step)] + " of " + p.file;
}

// RMK's import of ../import.csv into catalogue CAT of `sub`, run by RMK's own code
// (app::runCsvCommandLine) in a child process whose files go through a FaultyFileSystem.
// Its observer counts the steps and, when `killAt` is given, the process kills itself
// with SIGKILL just before step number killAt of that kind on that file (whichever thread
// takes it). The exit status comes back (128 + 9 when killed); the counts of a run to its
// end come back in `counts`.
int importInChild(const std::string& sub, const KillPoint* point, int64_t killAt, StepCounts* counts) {
  const std::string countsFile = sub + "/../steps.txt";
  fs::remove(countsFile);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(sub.c_str()) != 0) _exit(126);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LC_COLLATE");
    static platform::FaultyFileSystem faulty;
    static std::mutex mutex;
    static StepCounts seen;
    faulty.watchSteps([point, killAt](Step step, const std::string& path) {
      const std::lock_guard<std::mutex> lock(mutex);
      const std::string name = lastPart(path);
      const int64_t n = ++seen[{step, name}];
      if (point != nullptr && step == point->step && name == point->file && n == killAt) kill(getpid(), SIGKILL);
    });
    platform::setFileSystem(&faulty);
    const std::optional<int> code = app::runCsvCommandLine({"--import", "../import.csv", "CAT"});
    platform::setFileSystem(nullptr);
    std::ofstream out(countsFile);
    for (const auto& [key, n] : seen) out << static_cast<int>(key.first) << ' ' << key.second << ' ' << n << '\n';
    out.close();
    _exit(code.value_or(99));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (counts != nullptr) {
    std::ifstream in(countsFile);
    int step = 0;
    std::string name;
    int64_t n = 0;
    while (in >> step >> name >> n) (*counts)[{static_cast<Step>(step), name}] = n;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void copyCatalogue(const std::string& from, const std::string& to) {
  fs::create_directory(to);
  if (from.empty()) return;
  for (const char* e : {".TSC", ".T1", ".T2", ".T3", ".T4", ".T5", ".T6", ".T7"})
    fs::copy_file(from + e, to + "/CAT" + e);
}

// Imports `csv` into a copy of catalogue `base` (a new catalogue when empty) once to its
// end, then once killed at each point. After each kill RMK opens the catalogue as it
// does after a crash (an import of a header only: the in-use mark left behind makes it
// rebuild the indexes) and exports it: the movies are those of base and a first part of
// the file's rows, each whole; the checker finds nothing wrong but, at most, the memo
// records of the one movie being written when the program died, which no movie owns.
void killedImports(const std::string& dir, const std::string& csv, const std::string& base,
                   const std::vector<std::string>& baseRows, const std::vector<KillPoint>& points) {
  writeFile(dir + "/import.csv", csv);
  writeFile(dir + "/header.csv", catalog::csvHeader() + "\r\n");
  const std::vector<std::string> fileRows = csvRows(csv);  // the header first
  const size_t fileMovies = fileRows.size() - 1;

  StepCounts counts;
  copyCatalogue(base, dir + "/whole");
  ASSERT_EQ(importInChild(dir + "/whole", nullptr, 0, &counts), 0);
  fs::remove_all(dir + "/whole");
  std::string seen;
  for (const auto& [key, n] : counts) seen += " " + std::to_string(static_cast<int>(key.first)) + ":" + key.second + "=" + std::to_string(n);

  for (const KillPoint& point : points) {
    SCOPED_TRACE("killed before the " + describe(point));
    const auto it = counts.find({point.step, point.file});
    ASSERT_NE(it, counts.end()) << "the import takes no such step; it took" << seen;
    const int64_t n = point.at == At::kFirst ? 1 : point.at == At::kLast ? it->second : (it->second + 1) / 2;
    const std::string sub = dir + "/killed";
    copyCatalogue(base, sub);
    ASSERT_EQ(importInChild(sub, &point, n, nullptr), 128 + SIGKILL);

    const Ran reopened = rmk({"--import", "../header.csv", "CAT"}, sub);
    ASSERT_EQ(reopened.status, 0) << reopened.err;
    EXPECT_FALSE(fs::exists(sub + "/CAT.USE"));
    const Ran exported = rmk({"--export", "CAT", "-"}, sub);
    ASSERT_EQ(exported.status, 0) << exported.err;

    const testkit::CatalogueCheck check = testkit::checkCatalogue(sub, "CAT");
    int unowned = 0;
    for (const std::string& p : check.problems) {
      if (p.find("belongs to no movie") != std::string::npos) {
        ++unowned;
      } else {
        ADD_FAILURE() << p;
      }
    }
    EXPECT_LT(unowned, catalog::catalogueMemoGeometry().records);

    std::vector<std::string> found = csvRows(exported.out);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), fileRows.front());  // the header
    std::multiset<std::string> rest(found.begin() + 1, found.end());
    for (const std::string& row : baseRows) {
      const auto at = rest.find(row);
      ASSERT_NE(at, rest.end()) << "a movie of the catalogue is missing";
      rest.erase(at);
    }
    // What is left is the file's first rows, whole.
    size_t k = 0;
    while (k < fileMovies && rest.count(fileRows[k + 1]) != 0) ++k;
    EXPECT_EQ(rest.size(), k) << "movies that are not the file's first rows";
    switch (point.found) {
      case Found::kNone: EXPECT_EQ(k, 0u); break;
      case Found::kSome: EXPECT_GT(k, 0u); EXPECT_LT(k, fileMovies); break;
      case Found::kAll: EXPECT_EQ(k, fileMovies); break;
    }
    fs::remove_all(sub);
  }
}

// The rows of an export as the file's own text, split in two by movie number.
struct SplitExport {
  std::string header, low, high;        // the file's text: the header, rows <= limit, rows above
  std::vector<std::string> lowRows;     // csvRows() of the rows <= limit
};
SplitExport splitByNumber(const std::string& text, int limit) {
  SplitExport out;
  const std::vector<std::string> rows = csvRows(text);
  out.header = text.substr(0, text.find("\r\n") + 2);
  size_t at = out.header.size();
  for (size_t i = 1; i < rows.size(); ++i) {
    // The record's text: up to the record end outside quotes.
    size_t end = at;
    bool quoted = false;
    for (; end < text.size(); ++end) {
      if (text[end] == '"') quoted = !quoted;
      if (!quoted && text.compare(end, 2, "\r\n") == 0) break;
    }
    const std::string record = text.substr(at, end + 2 - at);
    at = end + 2;
    const std::string& row = rows[i];
    const size_t f1 = row.find('\x1f'), f2 = row.find('\x1f', f1 + 1), f3 = row.find('\x1f', f2 + 1);
    if (std::stoi(row.substr(f2 + 1, f3 - f2 - 1)) <= limit) {
      out.low += record;
      out.lowRows.push_back(row);
    } else {
      out.high += record;
    }
  }
  return out;
}

TEST_F(CsvCommandTest, KilledImportsLeaveTheOldMoviesAndWholeNewOnes) {
  // A catalogue of `base` movies, and files of the next base / 10 movies (added key by
  // key, as RMK's add stores a movie) and of the next base * 2 / 5 (the records appended
  // while the seven indexes are built anew, then put in place): 10,000, 1,000 and 4,000,
  // or in a sanitizer build 5,000, 500 and 2,000.
  const int base = RM_CSV_KILLED_BASE, few = base / 10, many = base * 2 / 5;
  generateCatalogue(dir(), "GEN", base + many, 13);
  const Ran all = rmk({"--export", "GEN", "-"}, dir());
  ASSERT_EQ(all.status, 0) << all.err;
  const SplitExport split = splitByNumber(all.out, base);
  writeFile(path("base.csv"), split.header + split.low);
  const Ran made = rmk({"--import", "base.csv", "BASE"}, dir());
  ASSERT_EQ(made.status, 0) << made.err;
  const SplitExport fewRows = splitByNumber(split.header + split.high, base + few);
  const std::string basePath = path("BASE");

  {
    SCOPED_TRACE("movies added key by key");
    ASSERT_EQ(catalog::importWayFor(few, base), catalog::ImportWay::kKeyByKey);
    killedImports(dir(), fewRows.header + fewRows.low, basePath, split.lowRows,
                  {{Step::kWrite, "CAT.TSC", At::kFirst, Found::kNone},
                   {Step::kWrite, "CAT.TSC", At::kMiddle, Found::kSome},
                   // Index pages leave the page cache now and then: movies ahead of keys.
                   {Step::kWrite, "CAT.T4", At::kMiddle, Found::kSome},
                   {Step::kErase, "CAT.USE", At::kFirst, Found::kAll}});
  }
  {
    SCOPED_TRACE("movies appended, the indexes built anew");
    ASSERT_EQ(catalog::importWayFor(many, base), catalog::ImportWay::kBuildIndexes);
    // The new index files are written as AFFIX.A-A .. AFFIX.A-G once every record is in,
    // then put in place under the commit record AFFIX.CMT (written as AFFIX.CM~).
    killedImports(dir(), split.header + split.high, basePath, split.lowRows,
                  {{Step::kWrite, "CAT.TSC", At::kFirst, Found::kNone},
                   {Step::kWrite, "CAT.TSC", At::kMiddle, Found::kSome},
                   {Step::kWrite, "CAT.TSC", At::kLast, Found::kAll},
                   {Step::kWrite, "AFFIX.A-C", At::kMiddle, Found::kAll},
                   {Step::kRename, "AFFIX.CM~", At::kFirst, Found::kAll},
                   {Step::kRename, "AFFIX.A-D", At::kFirst, Found::kAll},
                   {Step::kErase, "CAT.USE", At::kFirst, Found::kAll}});
  }
  {
    SCOPED_TRACE("movies into a new catalogue");
    killedImports(dir(), split.header + split.high, "", {},
                  {{Step::kCreate, "CAT.TSC", At::kFirst, Found::kNone},
                   {Step::kWrite, "CAT.TSC", At::kMiddle, Found::kSome}});
  }
}

}  // namespace

namespace {

// Another program's files on the real command line: the format said in the last line,
// what --fit and --skip-bad change, the exit statuses, a second import adding nothing.
TEST_F(CsvCommandTest, OtherProgramsFilesAreRecognisedAndSaidInTheLastLine) {
  const std::string imdb = std::string(RM_IMPORT_FIXTURES) + "/imdb_ratings.csv";
  fs::copy_file(imdb, path("ratings.csv"));
  Ran r = rmk({"--import", "ratings.csv", "FILMS"}, dir());
  EXPECT_EQ(r.status, exitcode::kCsvRows) << r.err;
  EXPECT_NE(r.err.find("RMK: ratings.csv: nothing imported: 2 rows of 4 cannot be stored (--skip-bad imports the "
                       "other 2); --fit shortens long titles and replaces characters the code page lacks\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(path("FILMS.TSC")));
  r = rmk({"--import", "ratings.csv", "FILMS", "--fit"}, dir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\nRMK: ratings.csv (an IMDb export): 4 movies added to FILMS.TSC, 3 rows skipped (3 not films)\n"),
            std::string::npos)
      << r.err;
  r = rmk({"--import", "ratings.csv", "FILMS", "--fit"}, dir());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "RMK: ratings.csv (an IMDb export): 0 movies added to FILMS.TSC, 7 rows skipped (3 not films, 4 "
                   "already in the catalogue)\n");
  expectSound(dir(), "FILMS", 4);
  // Said to be of another kind: read as that kind.
  r = rmk({"--import", "ratings.csv", "FILMS", "--from", "tellico"}, dir());
  EXPECT_EQ(r.status, exitcode::kCsvRows);
  EXPECT_NE(r.err.find("ratings.csv:1:1: not a Tellico collection: malformed XML: syntax error\n"), std::string::npos)
      << r.err;
  // A GCstar file on standard input, and the shelf's own CSV as before.
  r = rmk({"--import", "-", "FILMS"}, dir(), {.input = readFile(std::string(RM_IMPORT_FIXTURES) + "/gcstar.gcs")});
  EXPECT_EQ(r.status, exitcode::kCsvRows) << r.err;
  EXPECT_NE(r.err.find("standard input:6: STAR_F: \"\xC5\x8D\" (U+014D) cannot be stored"), std::string::npos) << r.err;
  r = rmk({"--import", "-", "FILMS", "--skip-bad"}, dir(), {.input = "TITLE,YEAR\r\nSolaris,1972\r\n"});
  EXPECT_EQ(r.err, "RMK: standard input: 1 movie added to FILMS.TSC, 0 rows skipped\n");
  expectSound(dir(), "FILMS", 5);
}

}  // namespace
// ---- RMK --export-html ----

// The web page goes the way of the CSV export: the same catalogue rules, the same file
// written under FILE.part and renamed, the same lines and exit status; the setup's tape
// position format from SETUP.DAT of the current directory.
TEST_F(CsvCommandTest, TheWebPageIsWrittenAsTheCsvExportIsAndRefusedAlike) {
  mkdemo::ParseResult parsed = mkdemo::parseDemoSource(mkdemo::demoSourceText(), "movies.txt");
  const mkdemo::BuildResult built = mkdemo::buildDemoCatalogue(dir(), parsed.movies, false);
  ASSERT_TRUE(built.ok);
  const std::string movies = std::to_string(built.movies) + " movies";

  const Ran toFile = rmk({"--export-html", "MYVIDS", "page.html"}, dir());
  EXPECT_EQ(toFile.status, exitcode::kOk) << toFile.err;
  EXPECT_EQ(toFile.err, "RMK: MYVIDS.TSC: " + movies + " exported to page.html\n");
  EXPECT_EQ(toFile.out, "");
  const std::string page = readFile(path("page.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
  EXPECT_NE(page.find("<td>000000<td>000826<td>"), std::string::npos);  // positions as stored
  EXPECT_FALSE(fs::exists(path("page.html.part")));

  // Positions as times under the setup's time format; the page to standard output.
  catalog::SetupRecord setup = catalog::defaultSetup();
  setup.tapeFormat = "T";
  ASSERT_TRUE(catalog::writeSetupFile(path("SETUP.DAT"), setup));
  const Ran toOut = rmk({"--export-html", "MYVIDS.TSC", "-"}, dir());
  EXPECT_EQ(toOut.status, exitcode::kOk) << toOut.err;
  EXPECT_EQ(toOut.err, "RMK: MYVIDS.TSC: " + movies + " exported to standard output\n");
  EXPECT_NE(toOut.out.find("<td>00:00:00<td>00:08:26<td>"), std::string::npos);
  EXPECT_EQ(toOut.out.substr(toOut.out.size() - 8), "</html>\n");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // its first line
  };
  const std::vector<Case> cases = {
      {{"--export-html"}, exitcode::kUsage, "RMK: missing argument to '--export-html' (--export-html CATALOGUE [FILE])"},
      {{"--export-html", "A", "b.html", "c"}, exitcode::kUsage, "RMK: --export-html takes CATALOGUE [FILE]"},
      {{"--export-html", "A", "--export", "B"}, exitcode::kUsage,
       "RMK: one of --export, --export-html and --import at a time"},
      {{"--export-html", "A", "--skip-bad"}, exitcode::kUsage, "RMK: --skip-bad goes with --import"},
      {{"--export-html", "NOPE"}, exitcode::kCatalogue, "RMK: NOPE.TSC: no such catalogue"},
      {{"--export-html", "MYVIDS", "nowhere/page.html"}, exitcode::kCsvFile,
       "RMK: nowhere/page.html: cannot be written: path not found"},
  };
  for (const Case& c : cases) {
    const Ran r = rmk(c.args, dir());
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
  }
  // A catalogue a running RMK holds is refused; an older page stays as it was.
  const int fd = ::open(path("MYVIDS.USE").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const Ran held = rmk({"--export-html", "MYVIDS", "page.html"}, dir());
  ::close(fd);
  EXPECT_EQ(held.status, exitcode::kCatalogue);
  EXPECT_EQ(held.err, "RMK: MYVIDS.TSC: in use by another program\n");
  EXPECT_TRUE(readFile(path("page.html")) == page);
}
