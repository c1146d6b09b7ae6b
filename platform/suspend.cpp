#include "platform/suspend.h"

#include "platform/terminal_signals.h"

namespace platform {
namespace {

struct SuspendState {
  int fileOperations = 0;  // FileOperation objects alive
  bool pending = false;    // a suspension waits for the end of the file operation
  int requests = 0;
  Suspender suspender;
};

SuspendState& state() {
  static SuspendState s;
  return s;
}

void suspendNow() {
  SuspendState& s = state();
  s.pending = false;
  if (s.suspender) s.suspender();
}

}  // namespace

FileOperation::FileOperation() {
  // A SIGTSTP from outside waits as a Ctrl-Z does.
  if (state().fileOperations++ == 0) terminal::holdStops(true);
}

FileOperation::~FileOperation() {
  SuspendState& s = state();
  if (--s.fileOperations > 0) return;
  terminal::holdStops(false);
  if (terminal::takeHeldStop()) s.pending = true;
  if (s.pending) suspendNow();
}

bool fileOperationInProgress() { return state().fileOperations > 0; }

void requestSuspension() {
  SuspendState& s = state();
  ++s.requests;
  if (s.fileOperations > 0) {
    s.pending = true;
    return;
  }
  suspendNow();
}

bool suspensionPending() { return state().pending; }

int suspensionRequests() { return state().requests; }

void setSuspender(Suspender suspender) { state().suspender = std::move(suspender); }

}  // namespace platform
