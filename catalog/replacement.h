// Replacing a catalogue's files as a whole: new files written under temporary names are
// put in the place of the old ones all together, or not at all.
//
// Both programs replace files: AFFIX after a repair, RMK after it rebuilt the indexes of
// a catalogue that was left open by a crash. Both write the new files as the temporary
// files of the data directory (temporaryName()), and then:
// 1. the caller closes every new file and brings it to the disk;
// 2. commit(): the directory is brought to the disk; the marker AFFIX.CMT, naming every
//    move, is written as AFFIX.CM~, brought to the disk, renamed to AFFIX.CMT, and the
//    directory is brought to the disk. From here on the replacement counts as done;
// 3. renameAll(): each new file is renamed over its old file; the directory is brought
//    to the disk;
// 4. finish(): the marker is removed and the directory brought to the disk.
// A program stopped anywhere before the marker is in place leaves the old files as they
// were (its temporary files are removed at the next opening); stopped anywhere after it,
// the next opening completes the renames (recoverReplacement). The marker is held locked
// from the moment it is written until it is removed, so that no other program completes
// or throws away a replacement that is still being made.
//
// The marker file (text, lines ending in LF, names are files of the marker's directory):
//   REELMARK REPLACEMENT 1
//   <temporary name> TAB <old file's name>      one line per move
//   END
// A move's source is one of the temporary names; its target a plain file name ending in
// .TSC or .T1 .. .T7. A marker that breaks any of these rules (or has no END line) is no
// committed replacement.
//
// Every operation returns 0 or a DOS error number (platform/files.h); all file access
// goes through platform::fileSystem().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class OpenFile;
}

namespace catalog {

inline constexpr std::string_view kReplacementMarker = "AFFIX.CMT";
inline constexpr std::string_view kReplacementDraft = "AFFIX.CM~";

// The temporary file of a new file: "AFFIX.A-_" for the data file (index 0) and
// "AFFIX.A-A" .. "AFFIX.A-G" for index files 1 .. 7.
std::string temporaryName(int index);

// One new file: its temporary name and the name of the file it replaces, both in the
// replacement's directory.
struct FileMove {
  std::string from;
  std::string to;
  bool operator==(const FileMove&) const = default;
};

// Brings a closed file's data to the disk (it is opened, committed and closed again).
int commitClosedFile(const std::string& path);

// The marker's text for these moves, and the moves a marker's text names (false for a
// text that is no committed replacement).
std::string markerText(const std::vector<FileMove>& moves);
bool parseMarker(std::string_view text, std::vector<FileMove>& moves);

class Replacement {
 public:
  // directory: "" is the current one.
  Replacement(std::string directory, std::vector<FileMove> moves);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Before any file is touched: every target that exists is a file that a rename can
  // replace (not a directory). 0, or DOS 5 with failedMove() naming the move.
  int checkTargets();
  // Step 2. On failure nothing is committed: the draft is removed and the old files
  // stay in force.
  int commit();
  // Step 3: every move whose temporary file is still there. On failure the marker
  // stays (the next opening tries again) and failedMove() names the move.
  int renameAll();
  // Step 4.
  int finish();

  const FileMove* failedMove() const { return failed_; }

 private:
  std::string path(const std::string& name) const;

  std::string directory_;
  std::vector<FileMove> moves_;
  std::unique_ptr<platform::OpenFile> marker_;  // held while the replacement is made
  const FileMove* failed_ = nullptr;
};

// What opening a catalogue's directory found of an earlier replacement.
struct ReplacementRecovery {
  enum class Outcome {
    kNothing,             // no marker, no temporary files
    kCompleted,           // a committed replacement was completed
    kTemporariesRemoved,  // temporary files without a marker were removed
    kHeld,                // another program is making a replacement there right now
    kFailed,              // a committed replacement cannot be completed
  };
  Outcome outcome = Outcome::kNothing;
  std::string catalogue;  // kCompleted, kFailed: the name of the catalogue replaced
  std::string file;       // kFailed: the file that could not be put in place
  int error = 0;          // kFailed, kHeld: the DOS error
};

// At the opening of a catalogue in directory: completes a committed replacement found
// there (renames, then the marker removed), or removes the temporary files and a draft
// marker left without a committed marker (files another program holds are left alone).
ReplacementRecovery recoverReplacement(const std::string& directory);

// The one line that tells the user what recoverReplacement() did; empty for kNothing
// and kTemporariesRemoved (nothing the user needs to know).
std::string recoveryNotice(const ReplacementRecovery& r);

}  // namespace catalog
