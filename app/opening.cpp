#include "app/opening.h"

#include <memory>

#include "app/catalogue.h"
#include "app/progressbox.h"
#include "catalog/indexrebuild.h"
#include "catalog/inusemark.h"
#include "catalog/replacement.h"
#include "engine/engine.h"
#include "platform/host.h"
#include "platform/suspend.h"
#include "screen/dialogs.h"
#include "screen/video.h"
#include "platform/files.h"
#include "support/text.h"

namespace app {

namespace {

using Kind = catalog::FileSetProblem::Kind;

constexpr double kNoticeSeconds = 3;

std::string dosCause(int code) {
  std::string text(screen::DosErrorText(code));
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

void refuse(OpenOutcome& outcome, Kind kind, const std::string& file, const std::string& cause) {
  outcome.opened = false;
  outcome.kind = kind;
  outcome.file = file;
  outcome.cause = cause;
}

// A problem the file set shows before it is opened: false (the reason in outcome)
// unless there is none, or the set is new.
bool acceptable(const catalog::FileSetProblem& p, OpenOutcome& outcome) {
  if (p.kind == Kind::kNone || p.kind == Kind::kNew) return true;
  refuse(outcome, p.kind, p.file, catalog::problemCause(p));
  return false;
}

std::string catalogueNameOf(const CatalogueNames& names) {
  const size_t dot = names.dataFile.rfind('.');
  return dot == std::string::npos ? names.dataFile : names.dataFile.substr(0, dot);
}

// An interrupted repair in the directory: completed (and said so), or its leftovers
// removed. False when the directory holds one that cannot be completed now.
bool recoverInterruptedRepair(const std::string& dir, OpenOutcome& outcome) {
  using Outcome = catalog::ReplacementRecovery::Outcome;
  const catalog::ReplacementRecovery r = [&] {
    platform::FileOperation op;
    return catalog::recoverReplacement(dir);
  }();
  const std::string notice = catalog::recoveryNotice(r);
  if (r.outcome == Outcome::kHeld || r.outcome == Outcome::kFailed) {
    outcome.kind = r.outcome == Outcome::kHeld ? Kind::kHeld : Kind::kOther;
    outcome.file = r.outcome == Outcome::kFailed ? r.file : std::string(catalog::kReplacementMarker);
    outcome.cause = notice;
    return false;
  }
  if (!notice.empty()) openingReport().notice(notice);
  return true;
}

// The one line after a rebuild: the catalogue's name, the movies indexed and any left out
// of an index that refused them (a movie number stored twice).
std::string rebuildNotice(const std::string& catalogueName, int32_t movies, int32_t leftOut) {
  const std::string count = std::to_string(movies) + (movies == 1 ? " movie" : " movies");
  if (leftOut == 0) return catalogueName + " was not closed: its indexes were rebuilt from " + count;
  return catalogueName + " was not closed: indexes rebuilt from " + count + ", " + std::to_string(leftOut) +
         " not in Movie #";
}

// The catalogue was not closed when it was last open: its indexes are rebuilt from the
// data file. False when that could not be done (the reason in outcome).
bool rebuildAfterCrash(OpenOutcome& outcome) {
  CatalogueState& c = catalogue();
  const CatalogueNames names = recordDefinition().names;
  const std::string name = catalogueNameOf(names);
  const OpeningReport& report = openingReport();
  catalog::CatalogueRebuild r;
  {
    platform::FileOperation op;
    // A record write the program was stopped in is made whole before anything reads it.
    if (const int e = catalog::completeKeptWrite(c.dataPath, names); e != 0) {
      refuse(outcome, Kind::kOther, names.dataFile, "cannot be written: " + dosCause(e));
      return false;
    }
    report.rebuildBegins(name + " was not closed - Rebuilding Its Indexes");
    r = catalog::rebuildCatalogueIndexes(
        c.dataPath, names, [&report](int32_t done, int32_t total) { report.rebuildProgress(done, total); });
    report.rebuildEnds();
    if (r.error != 0) {
      refuse(outcome, Kind::kOther, r.file, "cannot be written: " + dosCause(r.error));
      return false;
    }
    (void)catalog::removeInUseMark(c.dataPath, names);
  }
  report.notice(rebuildNotice(name, r.found.movies, r.found.leftOut()));
  return true;
}

// The screen's report: notices in a message box, a rebuild under a progress box.
OpeningReport screenReport() {
  auto box = std::make_shared<std::unique_ptr<ProgressBox>>();
  OpeningReport r;
  r.notice = [](const std::string& line) { screen::MessageBox("", line, kNoticeSeconds); };
  r.rebuildBegins = [box](const std::string& title) { *box = std::make_unique<ProgressBox>(title); };
  r.rebuildProgress = [box](int64_t done, int64_t total) {
    if (*box) (*box)->show(done, total);
  };
  r.rebuildEnds = [box] { box->reset(); };
  return r;
}

OpeningReport& reportInForce() {
  static OpeningReport r = screenReport();
  return r;
}

}  // namespace

OpeningReport& openingReport() { return reportInForce(); }

void resetOpeningReport() { reportInForce() = screenReport(); }

OpenOutcome checkCatalogue(const std::string& dir, const CatalogueNames& names) {
  OpenOutcome outcome;
  if (!recoverInterruptedRepair(dir, outcome)) return outcome;
  catalog::FileSetProblem problem;
  switch (catalog::inUseMarkState(dir, names)) {
    case catalog::InUseMarkState::kHeld: problem = {Kind::kHeld, names.dataFile}; break;
    case catalog::InUseMarkState::kLeftBehind: problem = catalog::checkDataFile(dir, names); break;
    case catalog::InUseMarkState::kNone: problem = catalog::checkFileSet(dir, names); break;
  }
  if (acceptable(problem, outcome)) outcome.opened = true;
  return outcome;
}

OpenOutcome openCatalogue() {
  CatalogueState& c = catalogue();
  closeCatalogueFiles();
  const CatalogueNames names = recordDefinition().names;
  OpenOutcome outcome = checkCatalogue(c.dataPath, names);
  if (!outcome.opened) return outcome;
  outcome.opened = false;

  if (catalog::inUseMarkState(c.dataPath, names) == catalog::InUseMarkState::kLeftBehind) {
    if (catalog::checkDataFile(c.dataPath, names).kind == Kind::kNew) {
      // Nothing to rebuild: the catalogue is made anew.
      (void)catalog::removeInUseMark(c.dataPath, names);
    } else {
      if (!rebuildAfterCrash(outcome)) return outcome;
      // The rebuilt set is looked at like any other.
      if (!acceptable(catalog::checkFileSet(c.dataPath, names), outcome)) return outcome;
    }
  }
  const bool isNew = catalog::checkDataFile(c.dataPath, names).kind == Kind::kNew;

  // The files and the in-use mark beside them. A new catalogue whose files cannot be
  // written (a full disk) is a catalogue that cannot be created, whichever step fails.
  platform::FileOperation opening;
  if (isNew) engine::state().fatalExitCode = [](const std::string&) { return platform::exitcode::kCatalogue; };
  openCatalogueFiles();
  engine::state().fatalExitCode = nullptr;
  if (!c.filesReady) {
    const int code = engine::state().ioStatus != 0 ? engine::state().ioStatus : platform::dos::kAccessDenied;
    if (isNew && code == platform::dos::kAccessDenied) {
      refuse(outcome, Kind::kNoPermission, names.dataFile, std::string(kCannotCreateHere));
    } else {
      refuse(outcome, Kind::kOther, names.dataFile,
             std::string(isNew ? "cannot be created: " : "cannot be opened: ") + dosCause(code));
    }
    return outcome;
  }
  if (const int r = c.inUse.set(c.dataPath, names); r != 0) {
    // Without its mark a crash could hide movies: the catalogue is not used.
    closeCatalogueFiles();
    refuse(outcome, Kind::kOther, catalog::inUseMarkName(names), "cannot be written: " + dosCause(r));
    return outcome;
  }
  // Writes over a record that crosses a page boundary are kept in the mark first.
  c.data().journal = &c.inUse;
  outcome.opened = true;
  return outcome;
}

}  // namespace app
