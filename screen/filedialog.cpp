/*
 * Shows a file-selection dialog in a text window. SelectFile splits the mask into a directory part
 * and comma-separated wildcard patterns, opens the window and builds a FileDialog.
 * FileDialog::list fills a four-column grid from listDirectory: the matching files, then a blank
 * row, then the parent entry and the sub-directories. FileDialog::run reads keys to move the
 * cursor, follow directories or jump by a typed prefix, until Enter on a file, F2 in data-file
 * mode, or Esc. SelectFile then writes the chosen path into its result and the outcome into the
 * shared FileDialogState that fileDialog() returns.
 */
#include "screen/filedialog.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/dialogs.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace screen {

namespace fs = std::filesystem;
namespace keys = platform::keys;

namespace {

// Grid geometry inside the 60x15 window: 13 rows of 4 cells, each 14 wide, at columns 2, 17, 32
// and 47 (see cellColumn). Row 14 shows the directory and row 15 the key line.
constexpr int kWindowWidth = 60;
constexpr int kWindowHeight = 15;
constexpr int kGridRows = 13;
constexpr int kGridColumns = 4;
constexpr int kCellWidth = 14;
constexpr int kDirectoryRow = 14;
constexpr int kBottomLineRow = 15;
constexpr uint8_t kShadow = 8;
// ORed onto the cursor attribute so "Searching" blinks while a directory is read.
constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kHelpFill = 47;
constexpr uint8_t kHelpFrame = 46;
// The error code reported when Ctrl and a letter are pressed; it has its own text in kDosErrors.
constexpr int kInvalidDrive = 15;

constexpr std::string_view kDataFileTitle = "Select A Data File";
constexpr std::string_view kDataFileBottomLine = "To Change Drives - <Ctrl>+<Drive Letter>,F2:Create New File";
constexpr std::string_view kBottomLine = "To Change Drives - <Ctrl>+<Drive Letter>, F1 - Help";
constexpr std::string_view kSearching = "Searching";
constexpr std::string_view kParentEntry = "[PARENT DIR]";

constexpr std::string_view kHelpTitle = "\xB4 Select Data Files \xC3";
constexpr std::string_view kHelpLines[] = {
    " To select a datafile, you should select the drive/directory where you",
    " want to store the files. The currently selected drive/directory is",
    " shown next to the bottom line of the window.",
    "",
    " To change drives press the Ctrl key and the drive letter together.",
    " For example if you want to store your data on drive A, press and hold",
    " the Ctrl key and then press A key. Release both keys and the program",
    " will log to drive A. If you are operating from a hard drive, normally",
    " you will store the program data in the same directory as the program,",
    " ie C:\\MELODX. However you can store your data on any valid drive/",
    " directory.",
    "",
    " Once you are at the desired drive/directory, if a *1.DAT or *2.DAT",
    " file is displayed, use the arrow keys to place the cursor over a",
    " *1.DAT or *2.DAT and press the ENTER key. (* represents a valid file",
    " name).",
    "",
    " If you do not see a *1.DAT or *2.DAT file or to create a new file,",
    " press the F2 function key. A window will open for you to enter a",
    " valid file name (up to 7 characters).",
    "",
    "        Press ESC to remove this help window from the screen",
};

// Looked up by DosErrorText; a code missing from the table gets the fallback text.
struct DosErrorEntry {
  int code;
  std::string_view text;
};
constexpr DosErrorEntry kDosErrors[] = {
    {1, "SWAP ERROR, NOT ENOUGH FREE DISK SPACE ??"},
    {2, "FILE NOT FOUND"},
    {3, "PATH NOT FOUND"},
    {5, "ACCESS DENIED"},
    {6, "INVALID HANDLE"},
    {8, "NOT ENOUGH MEMORY"},
    {10, "INVALID ENVIRONMENT"},
    {11, "INVALID FILE FORMAT"},
    {15, "INVALID DRIVE NUMBER"},
    {18, "NO MORE FILES"},
    {152, "DRIVE NOT READY"},
};

// A function-local static, so SelectFile and fileDialog() share one state across all calls.
FileDialogState& state() {
  static FileDialogState s;
  return s;
}

// Folds only a-z. The wildcard matcher uses this, unlike upperText, which maps all 256 codes
// through the keyboard's upper table.
uint8_t asciiUpper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

std::string upperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(keyboard().upper[static_cast<uint8_t>(c)]);
  return out;
}

// ---- the listing ----

struct Entry {
  // kBlank cells pad the grid so directories start on a fresh row. They have an empty name and
  // compare, and the cursor movement skips them.
  enum Kind { kBlank, kFile, kDirectory, kParent };
  Kind kind = kBlank;
  std::string name;     // the name on disk (empty for a blank entry)
  std::string shown;    // kCellWidth characters as the grid shows it
  std::string compare;  // upper case, what typed prefixes are compared with
};

// Cuts text to kCellWidth and has support::padText fill it out to the same width.
std::string cell(std::string_view text) { return support::padText(text.substr(0, kCellWidth), kCellWidth, true); }

// name stays as on disk for building paths; shown and compare use its CP437 form.
Entry fileEntry(const std::string& name) {
  Entry e;
  e.kind = Entry::kFile;
  e.name = name;
  e.shown = cell(platform::utf8ToCp437(name));
  e.compare = upperText(platform::utf8ToCp437(name));
  return e;
}

Entry directoryEntry(const std::string& name) {
  Entry e;
  e.kind = Entry::kDirectory;
  e.name = name;
  // The mark stays visible when a long name is cut.
  std::string shown = platform::utf8ToCp437(name).substr(0, kCellWidth - 1);
  e.shown = cell(shown + "\\");
  e.compare = upperText(platform::utf8ToCp437(name));
  return e;
}

Entry parentEntry() {
  Entry e;
  e.kind = Entry::kParent;
  e.name = "..";
  e.shown = cell(kParentEntry);
  // The label is already upper case, so it is compared as it stands.
  e.compare = std::string(kParentEntry);
  return e;
}

// Orders by the upper-case form; ties such as "A.DAT" and "a.dat" fall back to the raw name, so
// the order is fixed.
bool byName(const Entry& a, const Entry& b) {
  if (a.compare != b.compare) return a.compare < b.compare;
  return a.name < b.name;
}

// The DOS attributes a directory entry stands for.
uint8_t attributesOf(const platform::DirectoryEntry& entry) {
  // Every non-directory gets the archive bit. A leading dot counts as hidden, and read-only comes
  // from the platform flag.
  uint8_t attr = entry.kind == platform::DirectoryEntry::Kind::kDirectory ? file_attr::kDirectory : file_attr::kArchive;
  if (!entry.name.empty() && entry.name.front() == '.') attr |= file_attr::kHidden;
  if (entry.readOnly) attr |= file_attr::kReadOnly;
  return attr;
}

// The listing of one directory (a full path ending in "/"): the matching files, then
// (unless excluded) the parent entry and the sub-directories, sorted, with the blank
// entries that start the directories on a fresh grid row after one blank row. A
// directory that cannot be read gives its DOS error.
int listDirectory(const std::string& directory, const std::vector<std::string>& patterns, uint8_t listAttrs,
                  uint8_t excludedAttrs, std::vector<Entry>& out) {
  std::vector<platform::DirectoryEntry> listing;
  // On failure the error code goes back unchanged and out is left untouched.
  if (const int error = platform::fileSystem().listDirectory(directory, listing); error != 0) return error;

  std::vector<Entry> files;
  std::vector<Entry> directories;
  // Guards against the same file name being listed twice.
  std::set<std::string> seen;
  // The directory bit is taken off here; whether directories are listed depends only on
  // excludedAttrs.
  const uint8_t searchAttrs = static_cast<uint8_t>(listAttrs & ~file_attr::kDirectory);
  const bool listDirectories = (excludedAttrs & file_attr::kDirectory) == 0;
  for (const platform::DirectoryEntry& entry : listing) {
    const std::string& name = entry.name;
    if (entry.kind == platform::DirectoryEntry::Kind::kDirectory) {
      // A search for directories finds no hidden ones.
      if (listDirectories && name.front() != '.') directories.push_back(directoryEntry(name));
      continue;
    }
    if (entry.kind != platform::DirectoryEntry::Kind::kFile) continue;
    const uint8_t attr = attributesOf(entry);
    // A search finds hidden and system files only when it asks for them.
    const uint8_t onlyWhenAsked = file_attr::kHidden | file_attr::kSystem | file_attr::kVolume;
    // For example ".profile" gets archive and hidden, so it is skipped unless listAttrs asks for
    // hidden files.
    if ((attr & onlyWhenAsked & ~searchAttrs) != 0) continue;
    if ((attr & excludedAttrs) != 0) continue;
    // Every file here has the archive bit, so a listAttrs that includes archive lets every file
    // pass this test.
    if ((attr & listAttrs) == 0 && attr != 0) continue;
    bool matches = false;
    // A name is kept when any one of the patterns matches it.
    for (const std::string& pattern : patterns) matches = matches || MatchesFilePattern(pattern, name);
    if (matches && seen.insert(name).second) files.push_back(fileEntry(name));
  }

  std::sort(files.begin(), files.end(), byName);
  std::sort(directories.begin(), directories.end(), byName);
  // The parent entry heads the directories except at the root "/".
  if (listDirectories && directory != "/") directories.insert(directories.begin(), parentEntry());

  out = std::move(files);
  if (!directories.empty()) {
    const size_t fileCount = out.size();
    // Pads the files to a whole row, then adds one blank row. With 5 files: 4 + (4-1)%4 = 7
    // blanks, so the directories start at index 12 (row 3). With 8 files, 4 blanks also give index
    // 12. With no files, one blank row comes first.
    const size_t blanks = kGridColumns + (kGridColumns - fileCount % kGridColumns) % kGridColumns;
    for (size_t i = 0; i < blanks; ++i) {
      Entry blank;
      blank.shown = std::string(kCellWidth, ' ');
      out.push_back(blank);
    }
    for (Entry& d : directories) out.push_back(std::move(d));
  }
  return 0;
}

// ---- paths ----

// path made absolute (against the current directory) and lexically normal, ending in "/".
// Only the path's text is worked on here; the system is asked through the platform layer.
std::string fullDirectory(const std::string& path) {
  // An empty path means the current directory. For example "data" against current "/home/u" gives
  // "/home/u/data/"; ".." parts are removed from the text only.
  const std::string current = platform::currentDirectory();
  fs::path p = path.empty() ? fs::path(current) : fs::path(path);
  if (p.is_relative()) p = fs::path(current) / p;
  std::string out = p.lexically_normal().string();
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// "/a/b/" gives "/a/", and "/a/" gives "/"; the root is its own parent.
std::string parentOf(const std::string& directory) {
  if (directory == "/") return directory;
  std::string d = directory.substr(0, directory.size() - 1);
  size_t slash = d.rfind('/');
  return slash == std::string::npos ? std::string("/") : d.substr(0, slash + 1);
}

// " *.DAT , *.TXT" gives {"*.DAT", "*.TXT"}. Empty parts are dropped, and a mask with no parts
// gives "*.*".
std::vector<std::string> splitPatterns(std::string_view patterns) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = patterns.find(',', start);
    std::string part(patterns.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    part = support::trimLeft(support::trimRight(part));
    if (!part.empty()) out.push_back(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (out.empty()) out.push_back("*.*");
  return out;
}

// '?' takes one character and '*' any run, compared without regard to ASCII case. On a mismatch
// after a '*', the star takes one more character and the match retries. For "*1.DAT" against
// "AB1.DAT", the star absorbs "A", then "B", and the rest matches to the end.
bool matchFrom(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one back-tracking point for the last "*".
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || asciiUpper(static_cast<uint8_t>(pattern[p])) ==
                                                        asciiUpper(static_cast<uint8_t>(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// ---- the dialog ----

class FileDialog {
 public:
  // window is the one SelectFile opened, and SelectFile closes it; patterns and attributes are
  // fixed for the dialog's life.
  FileDialog(TextWindow* window, std::vector<std::string> patterns, uint8_t listAttrs, uint8_t excludedAttrs,
             uint8_t helpFrameColour)
      : window_(window),
        patterns_(std::move(patterns)),
        listAttrs_(listAttrs),
        excludedAttrs_(excludedAttrs),
        helpFrameColour_(helpFrameColour) {}

  // Lists directory; on failure reports the error and keeps the listing shown so far.
  bool list(const std::string& directory) {
    // "Searching" stands on the directory row until writeDirectory replaces it.
    writeCentred(kSearching, static_cast<uint8_t>(dialogColours().fileCursor | kBlink), kDirectoryRow);
    std::vector<Entry> entries;
    int error = listDirectory(directory, patterns_, listAttrs_, excludedAttrs_, entries);
    // A failed listing keeps directory_, entries_ and the cursor, so the dialog carries on with
    // the old listing. The first listing has nothing to fall back to, and SelectFile cancels.
    if (error != 0) {
      ReportDosError(error);
      if (!directory_.empty()) writeDirectory();
      return false;
    }
    directory_ = directory;
    entries_ = std::move(entries);
    // A new listing starts at the first cell, scrolled to the top, with an empty prefix.
    current_ = 0;
    top_ = 0;
    prefix_.clear();
    drawGrid();
    writeDirectory();
    return true;
  }

  enum class Outcome { kChosen, kCreate, kCancelled };

  Outcome run() {
    for (;;) {
      // The grid is redrawn only after a scroll has changed top_.
      if (drawnTop_ != top_) drawGrid();
      writePrefix();
      const int n = static_cast<int>(entries_.size());
      if (n > 0) {
        // Flashes the current cell at its visible row (1..13) until a key arrives.
        FlashUntilKey(cellColumn(current_), current_ / kGridColumns - top_ + 1, kCellWidth,
                      dialogColours().fileCursor, 0, window_);
      } else {
        // With nothing listed there is no cell to flash, so the cursor is parked and the loop
        // waits for any key.
        ApplyCursorPosition(CursorState{6, 7, static_cast<int16_t>(window_->x), static_cast<int16_t>(window_->y)});
        while (!support::keyPressed()) platform::host().input->waitForKey(250);
      }
      uint8_t key = support::readKey();
      const bool extended = ExtendedKey();
      // Upper-cased so that typed prefixes compare with the upper-case compare strings.
      key = UpperChar(key);

      // Ctrl+letter keys give codes 1..26. Backspace, Tab and Enter share that range, so they pass
      // through unless Ctrl is held.
      if (!extended && key >= 1 && key <= 26 &&
          (CtrlHeld() || (key != keys::kBackspace && key != keys::kTab && key != keys::kEnter))) {
        // Ctrl+drive letter: there are no drives to change to.
        ReportDosError(kInvalidDrive);
        continue;
      }
      if (!extended && key == keys::kEsc) return Outcome::kCancelled;
      if (!extended && key == keys::kEnter) {
        // current_ can rest on a blank cell, e.g. index 0 when a directory has no matching files;
        // Enter does nothing there.
        if (n == 0) continue;
        const Entry& e = entries_[static_cast<size_t>(current_)];
        switch (e.kind) {
          case Entry::kBlank: break;
          case Entry::kFile: return Outcome::kChosen;
          // A failed listing of the target keeps the current one.
          case Entry::kParent: list(parentOf(directory_)); break;
          case Entry::kDirectory: list(directory_ + e.name + "/"); break;
        }
        continue;
      }
      if (extended) {
        switch (key) {
          case keys::kF1: help(); break;
          case keys::kF2:
            // F2 requests a new file only in data-file mode; otherwise it is ignored.
            if (state().dataFileMode) return Outcome::kCreate;
            break;
          // Home skips blanks forward from the first cell and End skips them backward from the
          // last.
          case keys::kHome: moveTo(0, 1); break;
          case keys::kEnd: moveTo(n - 1, -1); break;
          case keys::kLeft: moveTo(current_ - 1, -1); break;
          case keys::kRight: moveTo(current_ + 1, 1); break;
          case keys::kUp: moveTo(current_ - kGridColumns, -1); break;
          case keys::kDown: moveTo(current_ + kGridColumns, 1); break;
          // Off the top visible row, PgUp goes to that row; on it, a full page up. Visible row 5
          // moves up 4 rows, row 1 moves up 13.
          case keys::kPgUp: {
            const int row = visibleRow();
            moveTo(current_ - (row > 1 ? row - 1 : kGridRows) * kGridColumns, -1);
            break;
          }
          // Mirrors PgUp: visible row 5 moves down 8 rows to row 13, and row 13 moves down a full
          // page.
          case keys::kPgDn: {
            const int row = visibleRow();
            moveTo(current_ + (row < kGridRows ? kGridRows - row : kGridRows) * kGridColumns, 1);
            break;
          }
          default: break;
        }
        continue;
      }
      // Backspace on an empty prefix and control keys do nothing; otherwise the cursor jumps again
      // by the changed prefix.
      if (key == keys::kBackspace) {
        if (prefix_.empty()) continue;
        prefix_.pop_back();
      } else if (key >= 32) {
        prefix_ += static_cast<char>(key);
      } else {
        continue;
      }
      jumpToPrefix();
    }
  }

  const std::string& directory() const { return directory_; }
  // nullptr when the listing is empty.
  const Entry* currentEntry() const {
    if (current_ < 0 || current_ >= static_cast<int>(entries_.size())) return nullptr;
    return &entries_[static_cast<size_t>(current_)];
  }

 private:
  // For index 0..3 this gives columns 2, 17, 32 and 47, 15 apart, so the 14-wide cells end at
  // column 60.
  static int cellColumn(int index) { return 15 * (index % kGridColumns + 1) - 13; }
  // The current entry's row counted from the top shown row, 1-based.
  int visibleRow() const { return current_ / kGridColumns - top_ + 1; }
  bool blank(int i) const { return entries_[static_cast<size_t>(i)].kind == Entry::kBlank; }

  // Clears the whole row in the fill attribute, then centres the text. "Searching" (9 characters)
  // starts at (60-9)/2+1 = 26.
  void writeCentred(std::string_view text, uint8_t attr, int row) {
    WriteText(std::string(kWindowWidth, ' '), window_->fillAttr, 1, row, window_);
    text = text.substr(0, kWindowWidth);
    WriteText(text, attr, (kWindowWidth - static_cast<int>(text.size())) / 2 + 1, row, window_);
  }

  void writeDirectory() {
    std::string shown = platform::utf8ToCp437(directory_);
    // A long path keeps its tail: "..." and the last 57 characters, 60 in all.
    if (static_cast<int>(shown.size()) > kWindowWidth) shown = "..." + shown.substr(shown.size() - (kWindowWidth - 3));
    writeCentred(shown, dialogColours().fileCursor, kDirectoryRow);
  }

  // Cells past the end are drawn blank. Recording drawnTop_ lets run skip redraws until the view
  // scrolls.
  void drawGrid() {
    for (int r = 0; r < kGridRows; ++r) {
      for (int k = 0; k < kGridColumns; ++k) {
        const size_t index = static_cast<size_t>((top_ + r) * kGridColumns + k);
        const std::string text = index < entries_.size() ? entries_[index].shown : std::string(kCellWidth, ' ');
        WriteText(text, window_->fillAttr, cellColumn(k), r + 1, window_);
      }
    }
    drawnTop_ = top_;
  }

  // The typed prefix on the bottom frame line, the frame line after it.
  void writePrefix() {
    // Written in screen coordinates on the window's bottom frame line. The rest is filled with
    // frameChars[4] in the frame attribute, so a shorter prefix leaves the frame drawn.
    std::string line = prefix_.substr(0, kWindowWidth);
    line.resize(kWindowWidth, static_cast<char>(window_->frameChars[4]));
    WriteText(line, window_->frameAttr, window_->x, window_->y + kWindowHeight, nullptr);
  }

  // Scrolls by the least amount that keeps the current row within the 13 shown rows.
  void scrollIntoView() {
    const int row = current_ / kGridColumns;
    if (row < top_) top_ = row;
    if (row > top_ + kGridRows - 1) top_ = row - kGridRows + 1;
  }

  // Moves to target (kept within the list), skipping blank cells in direction step;
  // when only blanks lie that way, to the nearest entry the other way.
  void moveTo(int target, int step) {
    const int n = static_cast<int>(entries_.size());
    if (n == 0) return;
    target = std::clamp(target, 0, n - 1);
    int t = target;
    while (t >= 0 && t < n && blank(t)) t += step;
    if (t < 0 || t >= n) {
      t = target;
      while (t >= 0 && t < n && blank(t)) t -= step;
    }
    if (t < 0 || t >= n) return;
    current_ = t;
    scrollIntoView();
  }

  bool startsWithPrefix(int i) const { return entries_[static_cast<size_t>(i)].compare.starts_with(prefix_); }

  // An empty prefix matches the first non-blank entry. Blanks have an empty compare, so they never
  // match a typed prefix.
  void jumpToPrefix() {
    const int n = static_cast<int>(entries_.size());
    if (n == 0) return;
    int first = -1;
    for (int i = 0; i < n && first < 0; ++i)
      if (!blank(i) && startsWithPrefix(i)) first = i;
    if (first >= 0) {
      current_ = first;
    } else {
      // No entry starts with it: stop where it would sort.
      while (current_ < n - 1 && entries_[static_cast<size_t>(current_)].compare < prefix_ &&
             !startsWithPrefix(current_))
        ++current_;
      while (current_ > 0 && startsWithPrefix(current_ - 1)) --current_;
    }
    scrollIntoView();
  }

  void help() {
    // A helpFrameColour of 0 uses this file's own frame colour; if the window cannot open, help
    // shows nothing.
    const uint8_t frame = helpFrameColour_ != 0 ? helpFrameColour_ : kHelpFrame;
    if (!OpenWindow(0, 6, 3, 71, 22, kHelpFill, frame, kShadow, kSingleFrame, kTitleTopCentre, kHelpTitle)) return;
    TextWindow* w = TopWindow();
    int row = 1;
    // Each line is padded to the window's 71-character width so it covers the fill.
    for (std::string_view line : kHelpLines) WriteText(support::padText(line, 71, true), kHelpFill, 1, row++, w);
    ShowHelp(w);
    CloseWindow(w);
  }

  TextWindow* window_;
  std::vector<std::string> patterns_;
  uint8_t listAttrs_;
  uint8_t excludedAttrs_;
  uint8_t helpFrameColour_;

  std::string directory_;
  std::vector<Entry> entries_;
  // current_ indexes entries_; top_ is the first grid row shown, and drawnTop_ the one last drawn.
  int current_ = 0;
  int top_ = 0;
  int drawnTop_ = -1;
  // The upper-case typed prefix, also shown on the bottom frame line.
  std::string prefix_;
};

}  // namespace

FileDialogState& fileDialog() { return state(); }

bool MatchesFilePattern(std::string_view pattern, std::string_view name) {
  // Caught here because matchFrom would require a dot, and "*.*" must also accept names such as
  // "README".
  if (pattern == "*.*") return true;
  return matchFrom(pattern, name);
}

void SelectFile(std::string& result, std::string_view mask, uint8_t listAttrs, uint8_t excludedAttrs,
                uint8_t colour, uint8_t helpFrameColour) {
  DialogColours& c = dialogColours();
  const DialogColours kept = c;
  // Puts back chooseFill and chooseFrame on every return, the early ones too; these are the only
  // colours changed.
  struct RestoreColours {
    DialogColours& c;
    const DialogColours& kept;
    ~RestoreColours() {
      c.chooseFill = kept.chooseFill;
      c.chooseFrame = kept.chooseFrame;
    }
  } restoreColours{c, kept};
  if (colour != 0) {
    c.chooseFill = colour;
    c.chooseFrame = colour;
  }
  // Any early return leaves an empty result. createRequested is only ever set here, never cleared.
  result.clear();
  FileDialogState& s = state();
  s.cancelled = false;

  // "data\\*.DAT" splits into directoryPart "data/" and patternPart "*.DAT"; the title shows the
  // pattern unless data-file mode is on.
  const size_t split = mask.find_last_of("/\\");
  std::string directoryPart(split == std::string_view::npos ? std::string_view() : mask.substr(0, split + 1));
  std::replace(directoryPart.begin(), directoryPart.end(), '\\', '/');
  const std::string_view patternPart = split == std::string_view::npos ? mask : mask.substr(split + 1);
  const std::string title(s.dataFileMode ? kDataFileTitle : patternPart);

  if (!OpenWindow(0, (Columns() - 62) / 2, 5, kWindowWidth, kWindowHeight, c.chooseFill, c.chooseFrame, kShadow,
                  kSingleFrame, kTitleTopCentre, title)) {
    // If the window cannot open, SelectFile returns with an empty result and cancelled still
    // false.
    return;
  }
  TextWindow* window = TopWindow();
  SetWindowVisible(true, window);
  const std::string_view bottom = s.dataFileMode ? kDataFileBottomLine : kBottomLine;
  WriteText(bottom.substr(0, kWindowWidth), c.chooseFill,
            (kWindowWidth - static_cast<int>(std::min<size_t>(bottom.size(), kWindowWidth))) / 2 + 1, kBottomLineRow,
            window);

  std::string start;
  // The directory part, without its trailing slash except for the root, is used only if it
  // resolves to an existing directory; otherwise the dialog starts in the current directory.
  if (!directoryPart.empty()) {
    std::string resolved = platform::resolveExisting(directoryPart == "/" ? directoryPart
                                                                           : directoryPart.substr(0, directoryPart.size() - 1));
    if (platform::examinePath(resolved).directory) start = fullDirectory(resolved);
  }
  if (start.empty()) start = fullDirectory("");

  FileDialog dialog(window, splitPatterns(patternPart), listAttrs, excludedAttrs, helpFrameColour);
  // An unreadable start directory ends the dialog as cancelled.
  if (!dialog.list(start)) {
    CloseWindow(window);
    s.cancelled = true;
    return;
  }
  const FileDialog::Outcome outcome = dialog.run();
  CloseWindow(window);

  if (outcome == FileDialog::Outcome::kCancelled) {
    s.cancelled = true;
    return;
  }
  const std::string& directory = dialog.directory();
  const Entry* entry = dialog.currentEntry();
  // The directory ends in "/" and gets the file name only when the cursor is on a file. After F2
  // it can be the bare directory.
  result = directory;
  if (entry && entry->kind == Entry::kFile) result += entry->name;
  if (outcome == FileDialog::Outcome::kCreate) s.createRequested = true;
  // The trailing slash is dropped except for the root "/".
  s.dataDirectory = directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory;
}

// A linear search; codes not in the table share one fallback text.
std::string_view DosErrorText(int code) {
  for (const DosErrorEntry& e : kDosErrors)
    if (e.code == code) return e.text;
  return "ERROR UNRECOGNIZED ??";
}

void ReportDosError(int code) {
  if (code == 0) return;
  // Code 0 reports nothing; other codes show as the number (support::intToText, width 2) followed
  // by its text.
  ReportError("DOS Error No." + support::intToText(code, 2) + " - " + std::string(DosErrorText(code)));
}

}  // namespace screen
