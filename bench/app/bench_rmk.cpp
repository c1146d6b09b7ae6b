// bench_rmk: the catalogue program RMK, headless, on an empty catalogue and on a large one.
//
//   bench_rmk [movies] [cache directory]
//
// Figures, each for the empty and the large catalogue (100,000 movies unless a size is
// given or set in $RM_BENCH_MOVIES), wall time with the CPU time (user + system) beside it:
//   - start-up: from the program's start to its main screen (the opening window and the
//     file list are passed by scripted keys at once), and the peak memory (resident set,
//     VmHWM) at that moment; the ratio large/empty of both (goal: memory within 1.2x, and
//     start-up that does not grow with the catalogue);
//   - browsing: next movie and previous movie, per step (Down and Up on the menu bar,
//     each redrawing the form);
//   - the movie list: page down and page up, per page (the list of every title).
// Each measurement runs in a fresh process (this program started again with --child), so
// the memory figure is that program's alone.
//
// The large catalogue is built once with the engine and the catalogue's own record and
// key code (a synthetic collection) and kept in the cache directory (by default the build
// tree's bench-cache) for the next run.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "bench/common/measure.h"
#include "bench/common/movies.h"
#include "app/mainprogram.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using Clock = std::chrono::steady_clock;

constexpr int kBrowseSteps = 2000;
constexpr int kListPages = 200;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long peakRssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// ---- the synthetic catalogue ----

bool buildCatalogue(const std::string& dir, int movies) {
  fs::create_directories(dir);
  engine::engineStartup(65536);
  catalog::startRecordDefinition();
  return benchkit::writeSyntheticCatalogue(dir, movies);
}

// ---- one measured run (in the child process) ----

// Wall time, then CPU time, of each measured stretch.
struct Figures {
  double startupMs = 0, startupCpuMs = 0;
  long peakKb = 0;
  double nextUs = 0, previousUs = 0, pageDownUs = 0, pageUpUs = 0;
  double nextCpuUs = 0, previousCpuUs = 0, pageDownCpuUs = 0, pageUpCpuUs = 0;
};

// The time since a mark: wall and CPU, and the mark moved to now.
struct Mark {
  Clock::time_point wall;
  double cpu = 0;
  void set() {
    wall = Clock::now();
    cpu = benchkit::cpuSelf();
  }
  // Microseconds per step since the mark (wall, CPU); the mark moves to now.
  void perStep(int steps, double& wallUs, double& cpuUs) {
    wallUs = msSince(wall) * 1000 / steps;
    cpuUs = (benchkit::cpuSelf() - cpu) * 1e6 / steps;
    set();
  }
};

// Browsing and the movie list, timed between actions of the script.
void scriptBrowsing(platform::ScriptedInput& in, Figures& f, Mark& mark) {
  for (int i = 0; i < kBrowseSteps; ++i) in.ext(keys::kDown);
  in.then([&f, &mark] { mark.perStep(kBrowseSteps, f.nextUs, f.nextCpuUs); });
  for (int i = 0; i < kBrowseSteps; ++i) in.ext(keys::kUp);
  in.then([&f, &mark] { mark.perStep(kBrowseSteps, f.previousUs, f.previousCpuUs); });
  // Find: the title key, an empty value: the list of every movie.
  in.key('F').key(keys::kEnter).key(keys::kEnter).then([&mark] { mark.set(); });
  for (int i = 0; i < kListPages; ++i) in.ext(keys::kPgDn);
  in.then([&f, &mark] { mark.perStep(kListPages, f.pageDownUs, f.pageDownCpuUs); });
  for (int i = 0; i < kListPages; ++i) in.ext(keys::kPgUp);
  in.then([&f, &mark] { mark.perStep(kListPages, f.pageUpUs, f.pageUpCpuUs); });
  in.key(keys::kEsc);
}

int runChild(const std::string& dir, const std::string& bin, bool browse) {
  ::setenv("AFPATH", bin.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  fs::current_path(dir);
  // No pick lists and nothing else that asks: the setup as shipped otherwise.
  catalog::SetupRecord setup = catalog::defaultSetup();
  (void)catalog::writeSetupFile(dir + "/SETUP.DAT", setup);

  platform::HeadlessHost host;
  platform::throwOnProgramEnd();
  platform::setCommandLine({});
  Figures f;
  Mark mark;
  mark.set();
  platform::ScriptedInput& in = host.keys();
  in.key(' ').key(keys::kEsc).then([&] {
    double startupUs = 0, startupCpuUs = 0;
    mark.perStep(1, startupUs, startupCpuUs);
    f.startupMs = startupUs / 1000;
    f.startupCpuMs = startupCpuUs / 1000;
    f.peakKb = peakRssKb();
  });
  if (browse) scriptBrowsing(in, f, mark);
  in.ext(keys::altLetter('X')).key(keys::kEnter).key(' ');
  int code = 0;
  try {
    code = app::runRmk();
  } catch (const platform::ProgramEnded& e) {
    code = e.exitCode;
  } catch (const platform::ScriptExhausted&) {
    std::fprintf(stderr, "bench_rmk: the program waited for more keys than scripted\n");
    code = 1;
  }
  std::printf("%.3f %.3f %ld %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", f.startupMs, f.startupCpuMs, f.peakKb, f.nextUs,
              f.nextCpuUs, f.previousUs, f.previousCpuUs, f.pageDownUs, f.pageDownCpuUs, f.pageUpUs, f.pageUpCpuUs);
  std::fflush(stdout);
  return code;
}

bool measure(const std::string& self, const std::string& dir, bool browse, Figures& f) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(self.c_str(), self.c_str(), browse ? "--browse" : "--start", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::istringstream line(out);
  line >> f.startupMs >> f.startupCpuMs >> f.peakKb >> f.nextUs >> f.nextCpuUs >> f.previousUs >> f.previousCpuUs >>
      f.pageDownUs >> f.pageDownCpuUs >> f.pageUpUs >> f.pageUpCpuUs;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && line;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = RMK_SHIPPED_DATA;
  if (argc >= 3 && std::strcmp(argv[1], "--start") == 0) return runChild(argv[2], bin, false);
  if (argc >= 3 && std::strcmp(argv[1], "--browse") == 0) return runChild(argv[2], bin, true);

  const int movies = benchkit::movieCount(argc, argv, 1, 100000, 1);
  const std::string cache = argc >= 3 ? argv[2] : RMK_BENCH_CACHE;
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  const std::string emptyDir = (fs::temp_directory_path() / ("bench_rmk_empty_" + std::to_string(::getpid()))).string();
  fs::create_directories(emptyDir);
  const std::string largeDir = cache + "/catalogue-" + std::to_string(movies);
  if (!fs::exists(largeDir + "/MYVIDS.T7")) {
    std::printf("building a catalogue of %d movies in %s ...\n", movies, largeDir.c_str());
    std::fflush(stdout);
    fs::remove_all(largeDir);
    const Clock::time_point t = Clock::now();
    if (!buildCatalogue(largeDir + ".part", movies)) {
      std::fprintf(stderr, "bench_rmk: the catalogue could not be built\n");
      return 1;
    }
    fs::rename(largeDir + ".part", largeDir);
    std::printf("built in %.1f s\n", msSince(t) / 1000);
  }

  Figures empty, large;
  // The empty catalogue is created by the first start; measure the second.
  Figures warm;
  Figures largeBrowse;
  if (!measure(self, emptyDir, false, warm) || !measure(self, emptyDir, false, empty) ||
      !measure(self, largeDir, false, large) || !measure(self, largeDir, true, largeBrowse)) {
    std::fprintf(stderr, "bench_rmk: a measured run failed\n");
    fs::remove_all(emptyDir);
    return 1;
  }
  fs::remove_all(emptyDir);

  std::printf("RMK headless, one process      empty catalogue   %d movies   large/empty\n", movies);
  std::printf("start-up to main screen (ms)  %15.2f   %14.2f   %11.2f\n", empty.startupMs, large.startupMs,
              large.startupMs / empty.startupMs);
  std::printf("  CPU (ms)                    %15.2f   %14.2f   %11.2f\n", empty.startupCpuMs, large.startupCpuMs,
              large.startupCpuMs / empty.startupCpuMs);
  std::printf("peak memory (RSS, KiB)        %15ld   %14ld   %11.2f   (goal <= 1.20)\n", empty.peakKb, large.peakKb,
              static_cast<double>(large.peakKb) / static_cast<double>(empty.peakKb));
  std::printf("per step on %d movies            wall us    CPU us\n", movies);
  std::printf("next movie                    %14.2f %9.2f\n", largeBrowse.nextUs, largeBrowse.nextCpuUs);
  std::printf("previous movie                %14.2f %9.2f\n", largeBrowse.previousUs, largeBrowse.previousCpuUs);
  std::printf("movie list page down          %14.2f %9.2f\n", largeBrowse.pageDownUs, largeBrowse.pageDownCpuUs);
  std::printf("movie list page up            %14.2f %9.2f\n", largeBrowse.pageUpUs, largeBrowse.pageUpCpuUs);
  return 0;
}
