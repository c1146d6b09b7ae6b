#include "app/opening.h"

#include "app/catalogue.h"
#include "catalog/replacement.h"
#include "screen/dialogs.h"

namespace app {

namespace {

constexpr double kNoticeSeconds = 3;

// An interrupted repair in the data directory: completed (and said so), or its
// leftovers removed. False when the directory holds one that cannot be completed now.
bool recoverInterruptedRepair(OpenOutcome& outcome) {
  using Outcome = catalog::ReplacementRecovery::Outcome;
  const catalog::ReplacementRecovery r = catalog::recoverReplacement(catalogue().dataPath);
  const std::string notice = catalog::recoveryNotice(r);
  if (r.outcome == Outcome::kHeld || r.outcome == Outcome::kFailed) {
    outcome.file = r.outcome == Outcome::kFailed ? r.file : std::string(catalog::kReplacementMarker);
    outcome.cause = notice;
    return false;
  }
  if (!notice.empty()) screen::MessageBox("", notice, kNoticeSeconds);
  return true;
}

}  // namespace

OpenOutcome openCatalogue() {
  OpenOutcome outcome;
  closeCatalogueFiles();
  if (!recoverInterruptedRepair(outcome)) return outcome;
  openCatalogueFiles();
  outcome.opened = catalogue().filesReady;
  return outcome;
}

}  // namespace app
