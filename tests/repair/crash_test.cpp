// A crash test of the catalogue program's record commands. A child process starts the
// kit and the catalogue modules as RMK starts them, opens the catalogue, puts the entry
// form of the shipped main screen up and then carries out RMK's own commands with
// scripted keys: "Enter Key" on the movie number to find a movie, then add, copy, edit
// (title, star, note and memo, sometimes abandoned with Esc) and delete, every one of
// them through the command table. The child is killed with SIGKILL at a random moment:
// inside an engine step, while the memo editor stores a memo, or while the form waits
// for the next key.
//
// In the first test AFFIX then rebuilds the catalogue (purging in most rounds, not
// purging in some); in the second RMK is simply started again, and finds the in-use mark
// the killed program left (catalog/inusemark.h) and rebuilds the indexes itself. The test
// checks what the user finds afterwards:
// - every movie whose command had returned is there once, with its values and its memo;
// - the movie of the command that was cut short shows its old or its new values, never
//   some fields old and others new; its memo is the old or the new one as far as the
//   memo editor (which stores the memo when it is left, before the record) got;
// - the catalogue checker passes: engine files, the seven keys of every movie against
//   its record, whole memo chains;
// - RMK's own browsing finds every movie in each of the seven orders, going to a movie
//   positions each order on it, and "Enter Key" finds each one by its movie number.
//
// The child reports on a pipe, one line per event, fields separated by tabs:
//   R                              ready: the commands start
//   a n abandon title star note memo   an add or copy of movie n begins (abandon: Esc)
//   A n / X n                      the add returned with the movie stored / abandoned
//   e n abandon memo title star note memo   an edit begins with the values typed
//   m n / M n                      the memo editor begins / has finished storing the memo
//   E n                            the edit returned
//   d n / D n                      a delete begins / returned
//   F text                         the child found the program misbehaving and stopped
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue.h"
#include "app/entryform.h"
#include "app/lookup.h"
#include "app/mainprogram.h"
#include "catalog/memochain.h"
#include "catalog/inusemark.h"
#include "app/movielist.h"
#include "app/opening.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/keyboard.h"
#include "screen/menus.h"
#include "screen/params.h"
#include "screen/video.h"
#include "screen/windowfile.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/repair/repair_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define RM_CRASH_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RM_CRASH_TEST_UNDER_ASAN 1
#endif
#endif

namespace repairtest {
namespace {

namespace keys = platform::keys;
using catalog::MovieField;

#ifdef RM_CRASH_TEST_UNDER_ASAN
constexpr int kRounds = 120;
#else
constexpr int kRounds = 300;
#endif
constexpr int kSeededMovies = 40;
constexpr int kLastFormField = 21;  // NOTE; the memo follows
constexpr int kTitleField = 1;
constexpr int kStarField = 5;       // STAR_L
constexpr int kNoteField = 21;

// ---- the values the test follows ----

struct MovieValues {
  std::string title;  // trailing blanks removed, as are those of the fields below
  std::string star;   // STAR_L
  std::string note;
  std::string memo;   // the memo text
  bool sameFields(const MovieValues& o) const { return title == o.title && star == o.star && note == o.note; }
  bool operator==(const MovieValues&) const = default;
};

std::string describe(const MovieValues& v) {
  std::string memo = v.memo.substr(0, 30);
  return "{\"" + v.title + "\", \"" + v.star + "\", \"" + v.note + "\", memo of " + std::to_string(v.memo.size()) +
         " \"" + memo + (v.memo.size() > 30 ? "...\"}" : "\"}");
}

MovieValues valuesOf(const catalog::MovieRecord& r, engine::DataFile& data) {
  MovieValues v;
  v.title = support::trimRight(r.get(MovieField::Title));
  v.star = support::trimRight(r.get(MovieField::StarL));
  v.note = support::trimRight(r.get(MovieField::Note));
  std::string buffer;
  catalog::readMemo(data, r.memo(), catalog::catalogueMemoGeometry(), buffer);
  v.memo = support::trimRight(buffer);
  return v;
}

int movieNumberOf(const catalog::MovieRecord& r) { return support::textToInt(r.get(MovieField::MovNo)); }

// The memo text that typing these lines, one on each memo line, leaves.
std::string memoOfLines(const std::vector<std::string>& lines) {
  const size_t width = static_cast<size_t>(catalog::catalogueMemoGeometry().width);
  std::string text;
  for (std::string line : lines) {
    line.resize(width, ' ');
    text += line;
  }
  return support::trimRight(text);
}

int memoLinesUsed(const std::string& memo) {
  const int width = catalog::catalogueMemoGeometry().width;
  return (static_cast<int>(memo.size()) + width - 1) / width;
}

std::string joinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) {
    if (!line.empty()) line += '\t';
    line += f;
  }
  return line + '\n';
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

MovieValues valuesFrom(const std::vector<std::string>& f, size_t at) {
  if (f.size() < at + 4) return {};
  return {f[at], f[at + 1], f[at + 2], f[at + 3]};
}

// ---- the child: RMK's commands until it is killed ----

constexpr const char* kWords[] = {"night",  "river",  "garden", "empire",   "shadow", "journey", "silver",
                                  "harbour", "winter", "island", "stranger", "mirror", "thunder", "valley",
                                  "secret", "summer", "letter", "castle",   "desert", "orchid"};
constexpr const char* kStars[] = {"Bogart", "Hepburn", "Grant",  "Davis", "Stewart", "Bergman",
                                  "Gable",  "Kelly",   "Peck",   "Loren", "Newman",  "Monroe"};

class CatalogueChild {
 public:
  CatalogueChild(std::string dir, int out, unsigned seed) : dir_(std::move(dir)), out_(out), rng_(seed) {}

  [[noreturn]] void run() {
    try {
      start();
      say({"R"});
      for (;;) oneCommand();
    } catch (const platform::ScriptExhausted&) {
      fail("the program waits for a key the script does not hold");
    } catch (const platform::ProgramEnded& e) {
      fail("the program ended with code " + std::to_string(e.exitCode));
    } catch (const std::exception& e) {
      fail(std::string("exception: ") + e.what());
    }
  }

 private:
  struct Known {
    int32_t slot = 0;
    MovieValues values;
  };

  // The kit and the catalogue modules as RMK starts them, the catalogue opened with the
  // fatal-error hook installed, the form of the shipped main screen shown.
  void start() {
    if (chdir(dir_.c_str()) != 0) fail("cannot enter the data directory");  // SETUP.DAT lies there
    platform::setCommandLine({});
    platform::throwOnProgramEnd();
    engine::engineStartup(engine::kDefaultPageSlots);
    engine::state().errorLogDirectory = dir_;
    screen::InitKeyboard();
    screen::InitVideo();
    screen::InitDialogModule();
    screen::InitMenus();
    app::startMovieList();
    catalog::startRecordDefinition();
    app::resetCatalogueState();
    catalog::startSetupOptions();
    app::startEntryForm();
    app::startLookup();
    app::startMainProgram();
    engine::state().flushAfterChange = true;
    app::installCatalogueListHooks();

    app::catalogue().dataPath = dir_;
    // As RMK opens it: the in-use mark is made, and stays behind when the child is killed.
    if (!app::openCatalogue().opened) fail("the catalogue did not open");
    engine::state().fatalErrorHook = app::closeCatalogueFiles;

    app::MainState& m = app::mainState();
    if (app::loadScreenFile(m.mainScreen, RM_BIN_DIR "/RMK.AFW") != screen::kLoadOk ||
        app::loadScreenFile(m.mainHelp, RM_BIN_DIR "/RMK.AFH") != screen::kLoadOk) {
      fail("the main screen files did not load");
    }
    screen::TextWindow* form = m.mainScreen.window(1);
    if (form == nullptr) fail("the main screen has no form window");
    if (m.mainScreen.background != nullptr) screen::SetWindowVisible(true, m.mainScreen.background);
    screen::SetWindowVisible(true, form);
    app::formScreen().form = form;
    app::formScreen().help = &m.mainHelp;
    app::resetCatalogueView();
    if (catalog::setupState().record.pickList != "N") fail("SETUP.DAT was not read");
    app::lookupState().promptKey = catalog::kKeyCount;  // the last lookup was by movie number
    app::showMovie();

    app::CatalogueState& c = app::catalogue();
    for (int32_t n = 1; n < engine::recordSlots(c.data()); ++n) {
      catalog::MovieRecord r;
      if (!app::readStoredMovie(n, r)) continue;
      movies_[movieNumberOf(r)] = Known{n, valuesOf(r, c.data())};
    }
  }

  void oneCommand() {
    const size_t live = movies_.size();
    const unsigned roll = rng_() % 100;
    if (live < 12 || roll < 30) {
      add(false);
    } else if (roll < 35) {
      add(true);
    } else if (roll < 45) {
      copy();
    } else if (roll < (live > 90 ? 55 : 75)) {
      edit();
    } else {
      remove();
    }
  }

  // Command 7: a new movie with a title, a star, a note and often a memo; or one that is
  // typed and then abandoned with Esc.
  void add(bool abandon) {
    app::CatalogueState& c = app::catalogue();
    const int number = support::textToInt(app::nextMovieNumber());
    MovieValues v{title(number), star(), note(), ""};
    std::vector<std::string> lines;
    if (rng_() % 3 != 0) lines = memoLines(false);
    v.memo = memoOfLines(lines);
    say({"a", std::to_string(number), abandon ? "1" : "0", v.title, v.star, v.note, v.memo});
    typeFields({{kTitleField, v.title}, {kStarField, v.star}, {kNoteField, v.note}});
    finishForm(number, lines, 0, !lines.empty(), abandon);
    const int32_t liveBefore = engine::liveRecords(c.data());
    app::runCommand(app::Command::AddMovie);
    expectScriptUsed();
    if (abandon) {
      if (engine::liveRecords(c.data()) != liveBefore) fail("an abandoned add changed the live records");
      say({"X", std::to_string(number)});
      return;
    }
    const int32_t slot = c.currentRecordNumber;
    expectStored(slot, number, v);
    movies_[number] = Known{slot, v};
    say({"A", std::to_string(number)});
  }

  // Command 8: a copy of a movie found by its number, sometimes retitled, sometimes
  // with a memo of its own.
  void copy() {
    app::CatalogueState& c = app::catalogue();
    const auto original = pick();
    find(original->first, original->second.slot);
    const int number = support::textToInt(app::nextMovieNumber());
    MovieValues v = original->second.values;
    v.memo.clear();
    std::map<int, std::string> fields;
    if (rng_() % 2 == 0) fields[kTitleField] = v.title = title(number);
    std::vector<std::string> lines;
    if (rng_() % 2 == 0) lines = memoLines(false);
    v.memo = memoOfLines(lines);
    say({"a", std::to_string(number), "0", v.title, v.star, v.note, v.memo});
    typeFields(fields);
    finishForm(number, lines, 0, !lines.empty(), false);
    app::runCommand(app::Command::CopyMovie);
    expectScriptUsed();
    const int32_t slot = c.currentRecordNumber;
    expectStored(slot, number, v);
    movies_[number] = Known{slot, v};
    say({"A", std::to_string(number)});
  }

  // Command 6: some of title, star and note retyped and often the memo rewritten; one
  // edit in ten is abandoned with Esc at the end.
  void edit() {
    const auto it = pick();
    const int number = it->first;
    Known& movie = it->second;
    find(number, movie.slot);
    const bool abandon = rng_() % 10 == 0;
    MovieValues typed = movie.values;
    std::map<int, std::string> fields;
    if (rng_() % 3 != 0) fields[kTitleField] = typed.title = title(number);
    if (rng_() % 2 == 0) fields[kStarField] = typed.star = star();
    if (rng_() % 2 == 0) fields[kNoteField] = typed.note = note();
    const bool memoChanged = rng_() % 2 == 0;
    std::vector<std::string> lines;
    if (memoChanged) {
      lines = memoLines(true);
      typed.memo = memoOfLines(lines);
    }
    say({"e", std::to_string(number), abandon ? "1" : "0", memoChanged ? "1" : "0", typed.title, typed.star,
         typed.note, typed.memo});
    typeFields(fields);
    finishForm(number, lines, memoLinesUsed(movie.values.memo), memoChanged, abandon);
    app::runCommand(app::Command::EditMovie);
    expectScriptUsed();
    MovieValues stored = typed;
    if (abandon) {
      // The fields stay; a memo the memo editor stored stays, unless the movie had none.
      stored = movie.values;
      if (memoChanged && !movie.values.memo.empty()) stored.memo = typed.memo;
    }
    expectStored(movie.slot, number, stored);
    movie.values = stored;
    say({"E", std::to_string(number)});
  }

  // Command 9, confirmed with Y.
  void remove() {
    const auto it = pick();
    const int number = it->first;
    const int32_t slot = it->second.slot;
    find(number, slot);
    say({"d", std::to_string(number)});
    keys().key('Y');
    app::runCommand(app::Command::DeleteMovie);
    expectScriptUsed();
    catalog::MovieRecord r;
    if (app::readStoredMovie(slot, r)) fail("movie " + std::to_string(number) + " is still stored after its delete");
    movies_.erase(it);
    say({"D", std::to_string(number)});
  }

  // Command 3, "Enter Key", on the movie number: the movie becomes the current one.
  void find(int number, int32_t slot) {
    keys().key(keys::kEnter).type(std::to_string(number)).key(keys::kEnter);
    app::runCommand(app::Command::FindByKey);
    expectScriptUsed();
    const app::CatalogueState& c = app::catalogue();
    if (!c.recordShown || c.currentRecordNumber != slot) {
      fail("Enter Key on movie " + std::to_string(number) + " shows record " +
           std::to_string(c.currentRecordNumber) + ", not " + std::to_string(slot));
    }
  }

  // ---- the key scripts ----

  platform::ScriptedInput& keys() { return host_.keys(); }

  // From TITLE to NOTE with Enter; the fields given are cleared with F5 and typed.
  void typeFields(const std::map<int, std::string>& typed) {
    for (int f = 1; f <= kLastFormField; ++f) {
      dwell();
      if (const auto it = typed.find(f); it != typed.end()) keys().ext(keys::kF5).type(it->second);
      if (f < kLastFormField) keys().key(keys::kEnter);
    }
  }

  // From NOTE: the memo when it is to be written (every line it had or gets cleared
  // with F5 first; Ctrl+PgDn stores it and goes on at TITLE), then F10 or Esc.
  void finishForm(int number, const std::vector<std::string>& lines, int oldLines, bool writeMemo, bool abandon) {
    if (writeMemo) {
      keys().key(keys::kEnter).ext(keys::kCtrlHome);
      const int count = std::max(static_cast<int>(lines.size()), oldLines);
      for (int i = 0; i < count; ++i) {
        dwell();
        keys().ext(keys::kHome).ext(keys::kF5);
        if (i < static_cast<int>(lines.size())) keys().type(lines[static_cast<size_t>(i)]);
        keys().ext(keys::kDown);
      }
      keys().then([this, number] { say({"m", std::to_string(number)}); });
      keys().ext(keys::kCtrlPgDn);
      keys().then([this, number] { say({"M", std::to_string(number)}); });
    }
    dwell();
    if (abandon) {
      keys().key(keys::kEsc);
    } else {
      keys().ext(keys::kF10);
    }
  }

  // Now and then the user takes a moment: the program waits for a key.
  void dwell() {
    if (rng_() % 8 != 0) return;
    const auto us = static_cast<useconds_t>(200 + rng_() % 3000);
    keys().then([us] { usleep(us); });
  }

  void expectScriptUsed() {
    if (!keys().empty()) fail(std::to_string(keys().pending()) + " scripted keys were left unread");
  }

  void expectStored(int32_t slot, int number, const MovieValues& v) {
    catalog::MovieRecord r;
    if (!app::readStoredMovie(slot, r)) fail("movie " + std::to_string(number) + " is not stored");
    if (movieNumberOf(r) != number) fail("record " + std::to_string(slot) + " holds movie " + r.get(MovieField::MovNo));
    const MovieValues got = valuesOf(r, app::catalogue().data());
    if (!(got == v))
      fail("movie " + std::to_string(number) + " is stored as " + describe(got) + ", not " + describe(v));
  }

  // ---- values ----

  std::string word() { return kWords[rng_() % std::size(kWords)]; }
  std::string title(int number) {
    std::string w = word();
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w + " " + word() + " " + std::to_string(number);
  }
  std::string star() { return kStars[rng_() % std::size(kStars)]; }
  std::string note() { return "Seen " + std::to_string(1 + rng_() % 9) + " times, " + word() + " " + word(); }
  std::vector<std::string> memoLines(bool mayBeEmpty) {
    const unsigned roll = rng_() % 10;
    int count;
    if (mayBeEmpty && roll == 0) {
      count = 0;
    } else if (roll < 6) {
      count = 1 + static_cast<int>(rng_() % 4);
    } else if (roll < 9) {
      count = 5 + static_cast<int>(rng_() % 10);
    } else {
      count = 15 + static_cast<int>(rng_() % 11);
    }
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
      std::string line = std::to_string(i + 1) + ".";
      const size_t length = 20 + rng_() % 40;
      while (line.size() < length) line += " " + word();
      lines.push_back(line);
    }
    return lines;
  }

  std::map<int, Known>::iterator pick() {
    auto it = movies_.begin();
    std::advance(it, static_cast<long>(rng_() % movies_.size()));
    return it;
  }

  // ---- reports ----

  void say(const std::vector<std::string>& fields) {
    const std::string line = joinFields(fields);
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = write(out_, line.data() + done, line.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
    }
  }

  [[noreturn]] void fail(std::string what) {
    what += "\n" + host_.console().screenText();
    std::replace(what.begin(), what.end(), '\n', '|');
    std::replace(what.begin(), what.end(), '\t', ' ');
    say({"F", what});
    _exit(3);
  }

  std::string dir_;
  int out_;
  std::mt19937 rng_;
  platform::HeadlessHost host_;
  std::map<int, Known> movies_;
};

// ---- the parent: runs the child, repairs, checks ----

// The command that was running when the child was killed.
struct CutCommand {
  char kind = 0;  // 'a' add or copy, 'e' edit, 'd' delete
  int number = 0;
  bool abandon = false;
  bool memoChanged = false;
  int memoMark = 0;    // 1 once the memo store began, 2 once it had returned
  MovieValues before;  // edit, delete
  MovieValues typed;   // add, edit
};

// Where the kills landed, for the summary.
struct KillCounts {
  int betweenCommands = 0, inAdd = 0, inEdit = 0, inMemoStore = 0, inDelete = 0;
  int adds = 0, abandoned = 0, edits = 0, deletes = 0;
};

// A kill aimed at a command: afterUs after the child reports the occurrence-th line of
// kind `what` (a delete or a memo store beginning, say).
struct KillTrigger {
  char what = 'd';
  int occurrence = 1;
  int afterUs = 0;
};

struct ChildRun {
  std::vector<std::vector<std::string>> lines;
  int status = 0;
};

class CrashTest : public RepairTest {
 public:
  void SetUp() override {
    RepairTest::SetUp();
    // The user has switched the pick lists off (list fields take what is typed).
    catalog::SetupRecord setup = catalog::defaultSetup();
    setup.pickList = "N";
    ASSERT_TRUE(catalog::writeSetupFile(path(std::string(catalog::kSetupFileName)), setup));
  }
  void TearDown() override {
    app::closeCatalogueFiles();
    app::resetCatalogueState();
    screen::CloseAllWindows();
    RepairTest::TearDown();
  }

  // Forks the child and kills it: `runUs` after it is ready, or, with a trigger, that
  // long after the trigger's line (and at the latest `runUs` after it is ready).
  // Collects what the child said.
  ChildRun runChild(unsigned seed, int runUs, std::optional<KillTrigger> trigger) {
    ChildRun result;
    int fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return result;
    }
    const pid_t child = fork();
    if (child < 0) {
      ADD_FAILURE() << "fork";
      return result;
    }
    if (child == 0) {
      close(fds[0]);
      CatalogueChild(dir.path(), fds[1], seed).run();
    }
    close(fds[1]);
    std::string said;
    using Clock = std::chrono::steady_clock;
    // Reads what arrives within us microseconds; false at the end of the pipe.
    auto readFor = [&](int64_t us) {
      pollfd p{fds[0], POLLIN, 0};
      const timespec wait{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
      if (ppoll(&p, 1, &wait, nullptr) <= 0) return true;
      char buffer[65536];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) return false;
      said.append(buffer, static_cast<size_t>(got));
      return true;
    };
    const auto startLimit = Clock::now() + std::chrono::seconds(20);
    bool open = true;
    while (open && said.rfind("R\n", 0) != 0 && Clock::now() < startLimit) open = readFor(10000);
    auto killAt = Clock::now() + std::chrono::microseconds(runUs);
    size_t scanned = 0;
    int seen = 0;
    bool triggered = false;
    while (open) {
      if (trigger && !triggered) {
        for (size_t end; (end = said.find('\n', scanned)) != std::string::npos; scanned = end + 1) {
          if (said[scanned] == trigger->what && said[scanned + 1] == '\t' && ++seen == trigger->occurrence) {
            killAt = std::min(killAt, Clock::now() + std::chrono::microseconds(trigger->afterUs));
            triggered = true;
            break;
          }
        }
      }
      const int64_t left = std::chrono::duration_cast<std::chrono::microseconds>(killAt - Clock::now()).count();
      if (left <= 0) break;
      open = readFor(left);
    }
    kill(child, SIGKILL);
    waitpid(child, &result.status, 0);
    char buffer[65536];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    size_t from = 0;
    for (size_t end; (end = said.find('\n', from)) != std::string::npos; from = end + 1)
      result.lines.push_back(splitFields(said.substr(from, end - from)));
    return result;
  }

  // Follows the child's report: finished commands go into the model, the last one
  // begun and not finished is the cut command.
  void follow(const ChildRun& run, int round) {
    for (const auto& f : run.lines) {
      const char what = f[0].empty() ? ' ' : f[0][0];
      const int number = f.size() > 1 ? support::textToInt(f[1]) : 0;
      const bool known = model.count(number) != 0;
      const bool running = cut && cut->number == number;
      if ((what == 'e' || what == 'd') && !known) {
        ADD_FAILURE() << "round " << round << ": the child works on movie " << number << ", which is not there";
        return;
      }
      if (std::string_view("AXmMED").find(what) != std::string_view::npos && !running) {
        ADD_FAILURE() << "round " << round << ": \"" << what << "\" for movie " << number << " out of turn";
        return;
      }
      switch (what) {
        case 'a':
          cut = CutCommand{'a', number, f.size() > 2 && f[2] == "1", false, 0, {}, valuesFrom(f, 3)};
          break;
        case 'A':
          model[number] = cut->typed;
          cut.reset();
          ++counts.adds;
          break;
        case 'X':
          cut.reset();
          ++counts.abandoned;
          break;
        case 'e':
          cut = CutCommand{'e', number, f.size() > 2 && f[2] == "1", f.size() > 3 && f[3] == "1", 0, model[number],
                           valuesFrom(f, 4)};
          break;
        case 'm': cut->memoMark = 1; break;
        case 'M': cut->memoMark = 2; break;
        case 'E':
          model[number] = editResult(*cut);
          cut.reset();
          ++counts.edits;
          break;
        case 'd':
          cut = CutCommand{'d', number, false, false, 0, model[number], {}};
          break;
        case 'D':
          model.erase(number);
          cut.reset();
          ++counts.deletes;
          break;
        case 'F': ADD_FAILURE() << "round " << round << ": the child stopped: " << (f.size() > 1 ? f[1] : ""); break;
        default: break;
      }
    }
    if (!cut) {
      ++counts.betweenCommands;
    } else if (cut->memoMark == 1) {
      ++counts.inMemoStore;
    } else if (cut->kind == 'a') {
      ++counts.inAdd;
    } else if (cut->kind == 'd') {
      ++counts.inDelete;
    } else {
      ++counts.inEdit;
    }
  }

  static MovieValues editResult(const CutCommand& e) {
    if (!e.abandon) return e.typed;
    MovieValues kept = e.before;
    if (e.memoChanged && !e.before.memo.empty()) kept.memo = e.typed.memo;
    return kept;
  }

  // The kit and the catalogue modules started afresh (AFFIX ran in between) and the
  // repaired catalogue opened as RMK opens it.
  void openCatalogue() {
    platform::throwOnProgramEnd();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    screen::InitKeyboard();
    screen::InitVideo();
    screen::InitDialogModule();
    app::startMovieList();
    catalog::startRecordDefinition();
    app::resetCatalogueState();
    catalog::startSetupOptions();
    app::startEntryForm();
    app::startLookup();
    app::installCatalogueListHooks();
    app::catalogue().dataPath = dir.path();
    app::openCatalogueFiles();
    ASSERT_TRUE(app::catalogue().filesReady);
  }

  // RMK started again on the catalogue the killed child left, as it opens a catalogue
  // (app/opening.h); the one-line notice of the rebuild it made ("" when it made none).
  std::string restartCatalogue() {
    platform::throwOnProgramEnd();
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    screen::InitKeyboard();
    screen::InitVideo();
    screen::InitDialogModule();
    app::startMovieList();
    catalog::startRecordDefinition();
    app::resetCatalogueState();
    catalog::startSetupOptions();
    app::startEntryForm();
    app::startLookup();
    app::installCatalogueListHooks();
    app::catalogue().dataPath = dir.path();
    std::string notice;
    host.keys().then([&] { notice = host.console().screenText(); }).pause(4000);
    const app::OpenOutcome opened = app::openCatalogue();
    host.keys().flush();
    EXPECT_TRUE(opened.opened) << opened.file << ": " << opened.cause;
    const size_t at = notice.find(" was not closed: its indexes were rebuilt");
    if (at == std::string::npos) return {};
    const size_t from = notice.rfind('\n', at) + 1;
    return support::trimRight(notice.substr(from, notice.find('\n', at) - from));
  }

  struct Stored {
    int32_t slot = 0;
    MovieValues values;
  };

  // The live movies by movie number (a number stored twice shows up twice).
  static std::multimap<int, Stored> storedMovies() {
    std::multimap<int, Stored> movies;
    engine::DataFile& data = app::catalogue().data();
    for (int32_t n = 1; n < engine::recordSlots(data); ++n) {
      catalog::MovieRecord r;
      if (app::readStoredMovie(n, r)) movies.emplace(movieNumberOf(r), Stored{n, valuesOf(r, data)});
    }
    return movies;
  }

  // The movies against the model and the cut command; then the model takes in how the
  // cut command ended.
  void expectMovies(const std::multimap<int, Stored>& movies, int round) {
    for (auto it = movies.begin(); it != movies.end(); it = movies.upper_bound(it->first)) {
      EXPECT_EQ(movies.count(it->first), 1u) << "round " << round << ": movie " << it->first << " is stored "
                                             << movies.count(it->first) << " times";
      if (!model.count(it->first) && !(cut && cut->kind == 'a' && cut->number == it->first))
        ADD_FAILURE() << "round " << round << ": movie " << it->first << " should not be there";
    }
    for (const auto& [number, values] : model) {
      if (cut && cut->number == number) continue;
      const auto found = movies.find(number);
      if (found == movies.end()) {
        ADD_FAILURE() << "round " << round << ": movie " << number << " was lost";
        continue;
      }
      EXPECT_TRUE(found->second.values == values) << "round " << round << ": movie " << number << " is "
                                                  << describe(found->second.values) << ", not " << describe(values);
    }
    if (!cut) return;

    const CutCommand& c = *cut;
    const auto found = movies.find(c.number);
    const std::string where = "round " + std::to_string(round) + ": movie " + std::to_string(c.number) + " ";
    if (found == movies.end()) {
      EXPECT_NE(c.kind, 'e') << where << "was lost while it was edited";
      model.erase(c.number);
      return;
    }
    const MovieValues& got = found->second.values;
    if (c.kind == 'a') {
      // The memo is stored before the movie: a movie that is there has all of it.
      EXPECT_FALSE(c.abandon) << where << "was abandoned, yet it is there";
      EXPECT_TRUE(got == c.typed) << where << "is " << describe(got) << ", added as " << describe(c.typed);
    } else if (c.kind == 'd') {
      // Its memo goes first: whole or gone.
      EXPECT_TRUE(got.sameFields(c.before)) << where << "is " << describe(got) << ", was " << describe(c.before);
      EXPECT_TRUE(got.memo == c.before.memo || got.memo.empty()) << where << "has the memo " << describe(got);
    } else {
      const bool old = got.sameFields(c.before);
      const bool typed = got.sameFields(c.typed);
      EXPECT_TRUE(old || (typed && !c.abandon))
          << where << "is " << describe(got) << ", was " << describe(c.before) << ", typed " << describe(c.typed)
          << (c.abandon ? " (abandoned)" : "");
      if (!c.memoChanged || c.memoMark == 0) {
        EXPECT_EQ(got.memo, c.before.memo) << where << "memo before the memo editor stored it";
      } else if (c.memoMark == 2) {
        const bool dropped = c.abandon && c.before.memo.empty() && got.memo.empty();
        EXPECT_TRUE(got.memo == c.typed.memo || dropped) << where << "memo after the memo editor stored it: "
                                                         << describe(got);
      }
      // A memo store cut short may leave any part of either memo: the chain is reused
      // in place. The record is written after the memo, so new fields mean a new memo.
      if (typed && !old && c.memoChanged) {
        EXPECT_EQ(c.memoMark, 2) << where << "has its new fields before its memo";
      }
    }
    model[c.number] = got;
  }

  // RMK's own lookups on the repaired catalogue: browsing each of the seven orders from
  // its first movie meets every movie once, in key order; going to a movie positions
  // each order on it; "Enter Key" on the movie number shows it.
  void expectLookupsFindEveryMovie(const std::multimap<int, Stored>& movies, int round) {
    app::CatalogueState& c = app::catalogue();
    std::vector<int32_t> slots;
    for (const auto& [number, s] : movies) slots.push_back(s.slot);
    std::sort(slots.begin(), slots.end());
    host.speaker().clear();
    for (int k = 1; k <= catalog::kKeyCount; ++k) {
      c.currentIndex = k;
      app::firstMovie();
      std::vector<int32_t> met;
      std::string previousKey;
      while (c.recordShown && met.size() <= slots.size()) {
        met.push_back(c.currentRecordNumber);
        const std::string key = catalog::buildKey(c.record, k);
        EXPECT_LE(previousKey, key) << "round " << round << ": order " << k << " out of key order";
        previousKey = key;
        app::stepMovie(app::BrowseDirection::Next);
        if (!host.speaker().tones().empty()) break;  // the refusal tone at the end
      }
      host.speaker().clear();
      std::sort(met.begin(), met.end());
      EXPECT_EQ(met, slots) << "round " << round << ": browsing order " << k;
      for (int32_t slot : slots) {
        app::gotoRecord(slot);
        EXPECT_TRUE(c.recordShown && c.currentRecordNumber == slot && host.speaker().tones().empty())
            << "round " << round << ": order " << k << " does not find record " << slot;
        host.speaker().clear();
      }
    }
    app::lookupState().promptKey = catalog::kKeyCount;
    for (const auto& [number, s] : movies) {
      host.keys().key(keys::kEnter).type(std::to_string(number)).key(keys::kEnter);
      try {
        app::lookupByKey();
      } catch (const platform::ScriptExhausted&) {
        ADD_FAILURE() << "round " << round << ": Enter Key on movie " << number << " waits:\n"
                      << host.console().screenText();
        host.keys().flush();
        continue;
      }
      EXPECT_EQ(c.currentRecordNumber, s.slot) << "round " << round << ": Enter Key on movie " << number;
    }
  }

  // The children must get through many commands of every kind before they are killed.
  // A loaded or slow machine gets through fewer in the same time: then rounds go on
  // after kRounds, with four times the time before the kill, until they have (at most
  // three times kRounds in all).
  bool enoughCommands() const {
    return counts.adds > kRounds / 10 && counts.edits > kRounds / 20 && counts.deletes > kRounds / 20;
  }
  bool moreRounds(int round) const { return round < kRounds || (!enoughCommands() && round < 3 * kRounds); }
  static int killAfterUs(int round, std::mt19937& rng) {
    return (2000 + static_cast<int>(rng() % 90000)) * (round < kRounds ? 1 : 4);
  }
  void expectEnoughCommands() {
    EXPECT_GT(counts.adds, kRounds / 10);
    EXPECT_GT(counts.edits, kRounds / 20);
    EXPECT_GT(counts.deletes, kRounds / 20);
  }

  std::map<int, MovieValues> model;  // the movies whose commands returned
  std::optional<CutCommand> cut;
  KillCounts counts;
};

// What AFFIX without purge leaves of a cut command: the data file is only read, so a
// slot freed or taken half-way and memo records written or freed half-way stay. A movie
// never keeps a link to a freed memo record: a delete frees the movie before its memo.
bool leftByCutCommand(const std::string& problem, int& freed, int& memos) {
  auto endsWith = [&](std::string_view tail) {
    return problem.size() >= tail.size() && problem.compare(problem.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (problem.rfind("record ", 0) == 0 && endsWith("but not on the free chain")) return ++freed <= 1;
  if (problem.rfind("memo record ", 0) == 0 && endsWith(" belongs to no movie"))
    return ++memos <= catalog::catalogueMemoGeometry().records;
  return false;
}

TEST_F(CrashTest, RecordCommandsCutShortByAKillLeaveARepairableCatalogue) {
  {
    TestCatalogue seeded(dir.path());
    for (int i = 1; i <= kSeededMovies; ++i)
      seeded.add(movie(i, "Movie " + std::to_string(i)), i % 2 ? "" : memoOfRecords(1 + i % 3, 'm'));
  }
  openCatalogue();
  for (const auto& [number, s] : storedMovies()) model[number] = s.values;
  app::closeCatalogueFiles();
  ASSERT_EQ(model.size(), static_cast<size_t>(kSeededMovies));

  std::mt19937 rng(1995);
  int round = 0;
  for (; moreRounds(round); ++round) {
    // Two rounds in three kill at a random moment; the third aims at the short steps a
    // random moment seldom meets: a delete, a memo store, the start of an add or edit.
    const int runUs = killAfterUs(round, rng);
    std::optional<KillTrigger> trigger;
    if (round % 3 == 2) {
      constexpr char kAimedAt[] = {'d', 'd', 'm', 'm', 'a', 'e'};
      trigger = KillTrigger{kAimedAt[rng() % std::size(kAimedAt)], 1 + static_cast<int>(rng() % 3),
                            static_cast<int>(rng() % 2500)};
    }
    const ChildRun child = runChild(static_cast<unsigned>(round * 7919 + 17), runUs, trigger);
    ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL)
        << "round " << round << ": the child ended by itself, status " << child.status
        << (child.lines.empty() || child.lines.back()[0] != "F" ? "" : ": " + child.lines.back().back());
    follow(child, round);
    if (HasFailure()) break;

    // The repair: every fourth round without purging.
    const bool purge = round % 4 != 3;
    scriptWalk(purge);
    ASSERT_EQ(run(round % 2 ? fastOptions() : plainOptions()), 0) << "round " << round;
    const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());

    openCatalogue();
    const std::multimap<int, Stored> movies = storedMovies();
    if (purge) {
      EXPECT_TRUE(check.ok()) << "round " << round << "\n" << check.report();
    } else {
      int freed = 0, memos = 0;
      for (const std::string& p : check.problems)
        EXPECT_TRUE(leftByCutCommand(p, freed, memos)) << "round " << round << " (no purge): " << p;
    }
    expectMovies(movies, round);
    expectLookupsFindEveryMovie(movies, round);
    app::closeCatalogueFiles();
    if (HasFailure()) break;

    if (!purge && !check.ok()) {
      // What the cut command left in the data file goes with the next repair that purges.
      scriptWalk(true);
      ASSERT_EQ(run(plainOptions()), 0) << "round " << round;
      const testkit::CatalogueCheck purged = testkit::checkCatalogue(dir.path());
      ASSERT_TRUE(purged.ok()) << "round " << round << " (purged after)\n" << purged.report();
    }
  }
  if (HasFailure()) return;
  expectEnoughCommands();
  std::printf(
      "crash test: %d rounds; returned: %d adds, %d abandoned adds, %d edits, %d deletes; killed: %d between "
      "commands, %d inside a memo store, %d elsewhere in an add, %d elsewhere in an edit, %d in a delete\n",
      round, counts.adds, counts.abandoned, counts.edits, counts.deletes, counts.betweenCommands, counts.inMemoStore,
      counts.inAdd, counts.inEdit, counts.inDelete);
}

// What a cut command leaves in the data file that only a purge takes away: slots freed
// or taken half-way that lie outside the free chain, memo records of no movie. Neither
// hides or damages a movie.
bool isLeak(const std::string& problem) {
  auto endsWith = [&](std::string_view tail) {
    return problem.size() >= tail.size() && problem.compare(problem.size() - tail.size(), tail.size(), tail) == 0;
  };
  return (problem.rfind("record ", 0) == 0 && endsWith("but not on the free chain")) ||
         (problem.rfind("memo record ", 0) == 0 && endsWith(" belongs to no movie"));
}

// RMK killed at random moments while it adds, copies, edits and deletes movies, and
// started again without AFFIX or any other step: every movie whose command returned is
// there, in every one of the seven orders.
TEST_F(CrashTest, AKilledCatalogueProgramFindsEveryMovieAtItsNextStart) {
  {
    TestCatalogue seeded(dir.path());
    for (int i = 1; i <= kSeededMovies; ++i)
      seeded.add(movie(i, "Movie " + std::to_string(i)), i % 2 ? "" : memoOfRecords(1 + i % 3, 'm'));
  }
  openCatalogue();
  for (const auto& [number, s] : storedMovies()) model[number] = s.values;
  app::closeCatalogueFiles();
  ASSERT_EQ(model.size(), static_cast<size_t>(kSeededMovies));

  std::mt19937 rng(2024);
  int rebuilt = 0;
  int round = 0;
  for (; moreRounds(round); ++round) {
    const int runUs = killAfterUs(round, rng);
    std::optional<KillTrigger> trigger;
    if (round % 3 == 2) {
      constexpr char kAimedAt[] = {'d', 'd', 'm', 'm', 'a', 'e'};
      trigger = KillTrigger{kAimedAt[rng() % std::size(kAimedAt)], 1 + static_cast<int>(rng() % 3),
                            static_cast<int>(rng() % 2500)};
    }
    const ChildRun child = runChild(static_cast<unsigned>(round * 6271 + 3), runUs, trigger);
    ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL)
        << "round " << round << ": the child ended by itself, status " << child.status
        << (child.lines.empty() || child.lines.back()[0] != "F" ? "" : ": " + child.lines.back().back());
    follow(child, round);
    if (HasFailure()) break;
    ASSERT_EQ(catalog::inUseMarkState(dir.path(), catalog::catalogueNamesFor("MYVIDS")),
              catalog::InUseMarkState::kLeftBehind)
        << "round " << round;

    // RMK started again: it rebuilds the indexes and says so.
    const std::string notice = restartCatalogue();
    if (HasFailure()) break;
    EXPECT_FALSE(notice.empty()) << "round " << round << ": no notice of the rebuild";
    if (!notice.empty()) ++rebuilt;
    const std::multimap<int, Stored> movies = storedMovies();
    expectMovies(movies, round);
    expectLookupsFindEveryMovie(movies, round);
    app::closeCatalogueFilesCleanly();
    EXPECT_EQ(catalog::inUseMarkState(dir.path(), catalog::catalogueNamesFor("MYVIDS")),
              catalog::InUseMarkState::kNone)
        << "round " << round;
    const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
    for (const std::string& p : check.problems) EXPECT_TRUE(isLeak(p)) << "round " << round << ": " << p;
    if (HasFailure()) break;
  }
  if (HasFailure()) return;
  EXPECT_EQ(rebuilt, round);
  expectEnoughCommands();
  std::printf(
      "kill and restart: %d rounds, each restart rebuilt the indexes; returned: %d adds, %d abandoned adds, %d "
      "edits, %d deletes; killed: %d between commands, %d inside a memo store, %d elsewhere in an add, %d "
      "elsewhere in an edit, %d in a delete\n",
      round, counts.adds, counts.abandoned, counts.edits, counts.deletes, counts.betweenCommands, counts.inMemoStore,
      counts.inAdd, counts.inEdit, counts.inDelete);
}

}  // namespace
}  // namespace repairtest
