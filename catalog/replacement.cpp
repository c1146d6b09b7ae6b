// Replacing a catalogue's files as a whole.
#include "catalog/replacement.h"

#include "catalog/fileset.h"
#include "platform/files.h"

namespace catalog {

namespace {

// The first line a marker must have; parseMarker refuses a text whose first line differs by even
// one character.
constexpr std::string_view kHeader = "REELMARK REPLACEMENT 1";
constexpr std::string_view kEnd = "END";
// One temporary name for each catalogue file: temporaryName(0) for the data file, 1 .. 7 for the
// index files.
constexpr int kTemporaryFiles = 8;  // the data file and seven index files

platform::FileSystem& files() { return platform::fileSystem(); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Accepts only the eight names temporaryName() gives for indexes 0 .. 7, so a marker cannot name
// any other file as a move's source.
bool isTemporaryName(std::string_view name) {
  for (int i = 0; i < kTemporaryFiles; ++i)
    if (name == temporaryName(i)) return true;
  return false;
}

// A plain file name of this directory with a catalogue file's extension.
bool isCatalogueFileName(std::string_view name) {
  // A name holding "/" could reach outside the marker's directory, and one holding a zero byte
  // would be cut short at the system call, so both are refused.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  const size_t dot = name.rfind('.');
  // A leading dot (".TSC") or no dot at all is refused. The extension is compared in upper case,
  // so "MYVIDS.t3" passes while "MYVIDS.T8" and "MYVIDS.TSCX" do not.
  if (dot == 0 || dot == std::string_view::npos) return false;
  std::string ext;
  for (char c : name.substr(dot + 1)) ext += upper(c);
  return ext == "TSC" || (ext.size() == 2 && ext[0] == 'T' && ext[1] >= '1' && ext[1] <= '7');
}

// The catalogue name is the first target that has a dot, taken up to its last dot: "MYVIDS.TSC"
// gives "MYVIDS". It is empty when no target has a dot.
std::string catalogueOf(const std::vector<FileMove>& moves) {
  for (const FileMove& m : moves) {
    const size_t dot = m.to.rfind('.');
    if (dot != std::string::npos) return m.to.substr(0, dot);
  }
  return {};
}

// Writes all of text into file.
int writeAll(platform::OpenFile& file, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    size_t moved = 0;
    const int r = file.write(text.data() + done, text.size() - done, moved);
    if (r != 0) return r;
    // A write that reports success but moves no bytes would loop for ever, so it is reported as a
    // full disk.
    if (moved == 0) return platform::dos::kDiskFull;
    done += moved;
  }
  return 0;
}

int readAll(platform::OpenFile& file, std::string& text) {
  int64_t size = 0;
  int r = file.size(size);
  if (r != 0) return r;
  // The size is capped at 64 KiB. A longer marker is read only in part, and parseMarker refuses
  // the part unless it happens to end on an END line.
  if (size > 64 * 1024) size = 64 * 1024;  // far more than any marker holds
  text.assign(static_cast<size_t>(size), '\0');
  size_t moved = 0;
  r = file.seek(0);
  if (r == 0) r = file.read(text.data(), text.size(), moved);
  text.resize(moved);
  return r;
}

// 0 when path names a file no other program holds (it is then opened and closed again),
// DOS 2 when there is none, DOS 5 when it is held (or is a directory).
int probe(const std::string& path) {
  std::unique_ptr<platform::OpenFile> f;
  const int r = files().open(path, f);
  if (r == 0) f->close();
  return r;
}

}  // namespace

// Index 0 leaves the last character "_" ("AFFIX.A-_"). Index 3 sets it to 'A' + 2, giving
// "AFFIX.A-C".
std::string temporaryName(int index) {
  std::string name = "AFFIX._-_";
  name[6] = 'A';  // the catalogue's one data file
  if (index > 0) name[8] = static_cast<char>('A' + index - 1);
  return name;
}

int commitClosedFile(const std::string& path) {
  std::unique_ptr<platform::OpenFile> file;
  int r = files().open(path, file);
  if (r != 0) return r;
  r = file->commit();
  const int closed = file->close();
  // A commit error is reported ahead of a close error; the file is closed in either case.
  return r != 0 ? r : closed;
}

std::string markerText(const std::vector<FileMove>& moves) {
  std::string text(kHeader);
  text += '\n';
  for (const FileMove& m : moves) text += m.from + '\t' + m.to + '\n';
  text += kEnd;
  text += '\n';
  return text;
}

// Example: "REELMARK REPLACEMENT 1\nAFFIX.A-_\tMYVIDS.TSC\nEND\n" splits into three lines and
// yields one move. With fewer than three lines there is no move at all, and the text is refused.
bool parseMarker(std::string_view text, std::vector<FileMove>& moves) {
  moves.clear();
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    // Text after the last LF makes a line without an end, so a marker cut off mid-write never
    // counts as committed.
    if (end == std::string_view::npos) return false;  // every line ends in LF
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  if (lines.size() < 3 || lines.front() != kHeader || lines.back() != kEnd) return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    FileMove m{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
    if (!isTemporaryName(m.from) || !isCatalogueFileName(m.to)) return false;
    // No two moves may share a source or a target, so no file is renamed twice and no target is
    // written twice.
    for (const FileMove& seen : moves)
      if (seen.from == m.from || seen.to == m.to) return false;
    moves.push_back(std::move(m));
  }
  return true;
}

// ---------------------------------------------------------------------------------
// Making a replacement

Replacement::Replacement(std::string directory, std::vector<FileMove> moves)
    : directory_(std::move(directory)), moves_(std::move(moves)) {}

Replacement::~Replacement() = default;

std::string Replacement::path(const std::string& name) const { return joinPath(directory_, name); }

int Replacement::checkTargets() {
  failed_ = nullptr;
  for (const FileMove& m : moves_) {
    const int r = probe(path(m.to));
    if (r == 0 || r == platform::dos::kFileNotFound) continue;
    failed_ = &m;
    return r;
  }
  return 0;
}

int Replacement::commit() {
  failed_ = nullptr;
  // The new files' own entries first: the marker must never name a file the disk does
  // not know.
  int r = files().syncDirectory(directory_);
  if (r != 0) return r;
  const std::string draft = path(std::string(kReplacementDraft));
  const std::string marker = path(std::string(kReplacementMarker));
  std::unique_ptr<platform::OpenFile> file;
  // The text is written under the draft name and only renamed once it is on the disk. A reader
  // therefore finds either no marker or a complete one.
  r = files().create(draft, file);
  if (r != 0) return r;
  r = writeAll(*file, markerText(moves_));
  if (r == 0) r = file->commit();
  if (r == 0) r = files().rename(draft, marker);
  if (r != 0) {
    // The handle is closed before the erase, because an open file cannot be removed.
    file.reset();
    files().erase(draft);
    return r;
  }
  r = files().syncDirectory(directory_);
  if (r != 0) {
    // Not known to be on the disk: taken back, so that the old files stay in force.
    files().erase(marker);
    files().syncDirectory(directory_);
    return r;
  }
  // The open handle is kept until finish(), which holds the marker for as long as the replacement
  // is being made.
  marker_ = std::move(file);
  return 0;
}

int Replacement::renameAll() {
  failed_ = nullptr;
  for (const FileMove& m : moves_) {
    // Because a missing source is skipped, a second run after a partial one renames only what is
    // left.
    const int r = files().rename(path(m.from), path(m.to));
    // A temporary file already gone was renamed before.
    if (r == 0 || r == platform::dos::kFileNotFound) continue;
    // failed_ points into moves_, so it stays valid only while this Replacement lives and moves_
    // is unchanged.
    failed_ = &m;
    return r;
  }
  return files().syncDirectory(directory_);
}

int Replacement::finish() {
  int r = files().erase(path(std::string(kReplacementMarker)));
  // A marker that is already gone counts as removed, so finish() can be repeated.
  if (r == platform::dos::kFileNotFound) r = 0;
  const int synced = files().syncDirectory(directory_);
  if (marker_) {
    marker_->close();
    marker_.reset();
  }
  // An erase error is reported ahead of a sync error.
  return r != 0 ? r : synced;
}

// ---------------------------------------------------------------------------------
// At the opening

ReplacementRecovery recoverReplacement(const std::string& directory) {
  using Outcome = ReplacementRecovery::Outcome;
  ReplacementRecovery result;
  const std::string marker = joinPath(directory, std::string(kReplacementMarker));
  std::unique_ptr<platform::OpenFile> file;
  const int opened = files().open(marker, file);
  // Access denied means another program holds the marker while its replacement runs. Nothing is
  // renamed or removed.
  if (opened == platform::dos::kAccessDenied) {
    result.outcome = Outcome::kHeld;
    result.error = opened;
    return result;
  }
  std::vector<FileMove> moves;
  if (opened == 0) {
    std::string text;
    if (readAll(*file, text) == 0 && parseMarker(text, moves)) {
      result.catalogue = catalogueOf(moves);
      Replacement r(directory, moves);
      const int renamed = r.renameAll();
      if (renamed != 0) {
        result.outcome = Outcome::kFailed;
        result.error = renamed;
        // The failed target is named when renameAll() knows it; otherwise it is the marker itself.
        result.file = r.failedMove() ? r.failedMove()->to : std::string(kReplacementMarker);
        return result;
      }
      const int finished = r.finish();
      file->close();
      file.reset();
      if (finished != 0) {
        result.outcome = Outcome::kFailed;
        result.error = finished;
        result.file = std::string(kReplacementMarker);
        return result;
      }
      result.outcome = Outcome::kCompleted;
      return result;
    }
    // Not a committed replacement: thrown away with the temporary files below.
    file->close();
    file.reset();
    files().erase(marker);
  }

  bool removed = false;
  // The draft is listed along with the eight temporary names, so a commit stopped before its
  // rename leaves nothing behind.
  std::vector<std::string> names{std::string(kReplacementDraft)};
  for (int i = 0; i < kTemporaryFiles; ++i) names.push_back(temporaryName(i));
  for (const std::string& name : names) {
    const std::string p = joinPath(directory, name);
    if (probe(p) != 0) continue;  // none, or held by a program that is still working
    if (files().erase(p) == 0) removed = true;
  }
  // The directory is synced only when something was removed. With nothing found, the outcome stays
  // kNothing.
  if (removed) {
    files().syncDirectory(directory);
    result.outcome = Outcome::kTemporariesRemoved;
  }
  return result;
}

std::string recoveryNotice(const ReplacementRecovery& r) {
  using Outcome = ReplacementRecovery::Outcome;
  switch (r.outcome) {
    case Outcome::kCompleted:
      return "An interrupted repair of " + r.catalogue + " was completed: its new files are in place";
    case Outcome::kFailed:
      return "An interrupted repair of " + r.catalogue + " cannot be completed: " + r.file + " cannot be replaced";
    case Outcome::kHeld: return "Another program is replacing catalogue files in this directory";
    default: return {};
  }
}

}  // namespace catalog
