// Suspending the program (Ctrl-Z on its terminal), and the file operations that put a
// suspension off.
//
// On a terminal the programs are suspended like any full-screen terminal program: the
// terminal is handed back, the job stops and the shell's prompt is back; `fg` continues
// the program and its screen is drawn again. The terminal runs raw, so Ctrl-Z arrives as
// a key: the terminal's key input takes it out of the keys and asks for a suspension
// here. SIGTSTP sent from outside asks the same way (terminal_signals.h).
//
// A screen in the middle of a file operation (a movie being stored with its keys, index
// files being rebuilt, new files being put in place) holds a FileOperation for as long
// as it lasts. A suspension asked for meanwhile waits: when the last FileOperation ends
// it happens at once. Nothing else changes: the program goes on with its work and reads
// its keys as before.
//
// How a suspension is carried out belongs to the host: the terminal host installs a
// suspender that stops the job (and takes the terminal back when it continues). Without
// one (headless, before the terminal is set up) a request is only counted.
//
// All of it runs on the main thread.
#pragma once

#include <functional>

namespace platform {

// A file operation in progress, for as long as the object lives. May nest.
class FileOperation {
 public:
  FileOperation();
  // The last one to end carries out a suspension asked for while it lasted.
  ~FileOperation();
  FileOperation(const FileOperation&) = delete;
  FileOperation& operator=(const FileOperation&) = delete;
};

bool fileOperationInProgress();

// Asks for a suspension: carried out now, or when the file operation in progress ends.
void requestSuspension();
// A suspension waits for the end of the file operation in progress.
bool suspensionPending();
// Suspension requests so far (carried out or not), for tests.
int suspensionRequests();

// What carrying out a suspension is; returns when the program continues. An empty one
// (the default) does nothing.
using Suspender = std::function<void()>;
void setSuspender(Suspender suspender);

}  // namespace platform
