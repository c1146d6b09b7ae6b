/*
 * Holds the program-wide status placements, implements DefinitionFile, and loads a window
 * definition file into a WindowDef by opening its windows. A DefinitionFile keeps filePos_ as the
 * offset of the next byte the file itself will deliver. While buffering is on, bufferPos_ and
 * valid_ describe the unread part of the buffer, so the caller's position is filePos_ minus the
 * bytes still waiting there. LoadWindowFile finds and opens the file, turns buffering on, reads
 * the header and then numbered records until the end, and closes what it opened on any failure.
 */
#include "screen/windowfile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/files.h"
#include "platform/host.h"
#include "support/launcher.h"

namespace screen {

// ---- status display placements ----

namespace {

struct WindowFileState {
  StatusPlacements placements;
};

// A function-local static built on first call; every caller of statusPlacements() shares this one
// set.
WindowFileState& state() {
  static WindowFileState s;
  return s;
}

}  // namespace

StatusPlacements& statusPlacements() { return state().placements; }

void ResetStatusPlacements() { state().placements = StatusPlacements{}; }

// ---- the definition file ----

DefinitionFile::~DefinitionFile() { close(); }

int DefinitionFile::open(const std::string& path) {
  // Closing first means a failed open leaves the object closed rather than holding the previous
  // file.
  close();
  // Only a regular file is opened: a directory cannot be read, and a pipe or a device
  // would block or never end. Reads go straight to the file (the loaders keep their own
  // buffer), so reads that bypass the buffer (help on demand) see the file as it is now.
  std::unique_ptr<platform::OpenFile> f;
  if (const int err = platform::fileSystem().openForReading(path, f); err != 0) return err;
  int64_t length = 0;
  // A size that cannot be found, or is negative, counts as 0. Buffered reads then report the end
  // at once, because fileAtEnd() compares filePos_ with size_.
  if (f->size(length) != 0 || length < 0) length = 0;
  file_ = std::move(f);
  path_ = path;
  size_ = length;
  filePos_ = 0;
  sawEnd_ = false;
  lastResult_ = 0;
  bufferPos_ = -1;
  valid_ = 0;
  return 0;
}

void DefinitionFile::close() {
  if (file_ != nullptr) (void)file_->close();  // nothing was written: nothing to lose
  file_.reset();
  bufferPos_ = -1;
  valid_ = 0;
}

int DefinitionFile::seek(uint64_t offset) {
  if (file_ == nullptr) return platform::dos::kInvalidHandle;
  // An offset beyond the signed range, or a failed platform seek, returns 1 and leaves filePos_
  // and the buffer as they were.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      file_->seek(static_cast<int64_t>(offset)) != 0) {
    return 1;
  }
  filePos_ = offset;
  sawEnd_ = false;
  // Buffering stays on but the buffer is emptied, so the next read refills it from the new offset.
  if (bufferPos_ >= 0) bufferPos_ = 0;
  valid_ = 0;
  return 0;
}

void DefinitionFile::setBuffering(bool on) {
  if (on == buffering()) return;
  if (on) {
    bufferPos_ = 0;
    valid_ = 0;
    return;
  }
  // Bytes read ahead into the buffer are given back to the file.
  uint64_t next = position();
  bufferPos_ = -1;
  valid_ = 0;
  if (file_ != nullptr && next != filePos_ && seek(next) != 0) lastResult_ = platform::dos::kGeneralFailure;
}

size_t DefinitionFile::readFile(uint8_t* dst, size_t count) {
  if (file_ == nullptr) {
    lastResult_ = platform::dos::kInvalidHandle;
    return 0;
  }
  size_t got = 0;
  const int err = file_->read(dst, count, got);
  // filePos_ advances by what arrived, even on error. A short read without an error marks the end,
  // which also covers a file shorter than its size said.
  filePos_ += got;
  if (err != 0) {
    lastResult_ = err;
  } else if (got < count) {
    sawEnd_ = true;
  }
  return got;
}

size_t DefinitionFile::read(uint8_t* dst, size_t count) {
  if (!buffering()) return readFile(dst, count);
  size_t delivered = 0;
  while (delivered < count) {
    // The buffer is used up once bufferPos_ reaches valid_. Right after buffering is turned on
    // both are 0, so the first read fills it.
    if (static_cast<size_t>(bufferPos_) >= valid_) {
      // The buffer is used up.
      if (fileAtEnd() || lastResult_ != 0) break;
      valid_ = readFile(buffer_.data(), kBufferSize);
      bufferPos_ = 0;
      if (valid_ == 0) break;
    }
    // Example: count 10 with bufferPos_ 2044 of valid_ 2048 copies 4 bytes, refills the buffer,
    // then copies the other 6.
    size_t n = std::min(count - delivered, valid_ - static_cast<size_t>(bufferPos_));
    std::memcpy(dst + delivered, buffer_.data() + bufferPos_, n);
    bufferPos_ += static_cast<int>(n);
    delivered += n;
  }
  return delivered;
}

bool DefinitionFile::atEnd() const {
  if (!buffering()) return fileAtEnd();
  return fileAtEnd() && static_cast<size_t>(bufferPos_) >= valid_;
}

uint64_t DefinitionFile::position() const {
  if (!buffering()) return filePos_;
  return filePos_ - (valid_ - static_cast<size_t>(bufferPos_));
}

size_t BufferedRead(DefinitionFile& file, uint8_t* dst, size_t count) { return file.read(dst, count); }

bool BufferedEof(const DefinitionFile& file) { return file.atEnd(); }

uint64_t BufferedPosition(const DefinitionFile& file) { return file.position(); }

uint8_t DosFileAttributes(const std::string& path) {
  const platform::PathInfo info = platform::examinePath(path);
  if (!info.exists) return 0;
  // A directory gets 0x10 and anything else 0x20. A name starting with a dot, other than "." and
  // "..", is also marked hidden.
  uint8_t attr = info.directory ? 0x10 : 0x20;
  if (info.readOnly) attr |= 0x01;
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= 0x02;
  return attr;
}

// ---- loading ----

bool CheckScreenLines(uint8_t lines) {
  const int needed = windowfile::effectiveLines(lines);
  // Only a 25-line screen is switched; Rows() is asked again afterwards.
  if (needed > Rows() && Rows() == 25) ToggleLineMode();
  if (Rows() >= needed) return true;
  platform::Console& con = *platform::host().console;
  // Teletype output goes to the cursor; a cursor left off the screen (by a window lying
  // partly outside it) is brought back onto the nearest cell first.
  platform::HardwareCursor at = con.cursor();
  con.setCursorPosition(std::clamp(at.column, 1, con.columns()), std::clamp(at.row, 1, con.rows()));
  con.writeTeletype("\r\n");
  con.writeTeletype("Unsupported Video Mode, Not Enough Lines Available.  Needs :");
  con.writeTeletype(std::to_string(needed));
  con.writeTeletype("\r\n");
  con.present();
  platform::host().clock->sleepMs(4000);
  con.writeTeletype("\r\n");
  return false;
}

bool OpenRecordWindow(const windowfile::Record& record, TextWindow*& window) {
  window = nullptr;
  const windowfile::Header& h = record.header;
  FrameChars frame;
  std::copy(h.frame.begin(), h.frame.end(), frame.begin());
  if (!OpenWindow(h.number, h.x, h.y, h.width, h.height, h.fillAttr, h.frameAttr, h.shadowAttr,
                  frame, h.titlePos, h.title)) {
    return false;
  }
  // The new window is taken from TopWindow() right after OpenWindow succeeds; the items are then
  // written into it in record order.
  window = TopWindow();
  for (const windowfile::Item& item : record.items)
    WriteText(item.text, item.attr, item.column, item.row, window);
  return true;
}

DecodeResult LoadWindowRecord(ByteReader& in, TextWindow*& window) {
  windowfile::Record record;
  // The whole record is decoded before anything is closed, so an unreadable record leaves the
  // current window open and unchanged.
  if (DecodeResult r = windowfile::readRecord(in, record); !r) return r;
  bool wasVisible = false;
  if (window != nullptr) {
    wasVisible = window->visible;
    CloseWindow(window);
  }
  // If the new window cannot be opened, the old one is already closed and window stays null. The
  // result is still success, because the record itself was read.
  if (OpenRecordWindow(record, window) && wasVisible) SetWindowVisible(true, window);
  return {};
}

void CloseDefinitionWindows(WindowDef& def) {
  for (TextWindow*& w : def.windows) CloseWindow(w);
  CloseWindow(def.background);
}

namespace {

// The file header: screen lines, desktop fill, then the sections. kLoadOk, or the code
// the load ends with.
int readFileHeader(DefinitionFile& file, WindowDef& def) {
  // The lines byte is read and checked alone, so too few lines ends the load before the fill is
  // read or set. def.lines is stored even then.
  uint8_t head[3];
  if (!readExact(file, head, 1, "file header")) return kLoadReadError;
  def.lines = windowfile::effectiveLines(head[windowfile::kLinesOffset]);
  if (!CheckScreenLines(head[windowfile::kLinesOffset])) return kLoadTooFewLines;
  if (!readExact(file, head + 1, 2, "file header")) return kLoadReadError;
  def.fillChar = head[windowfile::kFillCharOffset];
  def.fillAttr = head[windowfile::kFillAttrOffset];
  SetDesktopFill(def.fillChar, def.fillAttr);
  // The counter stops at 3. The first nonzero flag brings the background record and the second
  // brings the placements. Any further nonzero flag is a bare flag, and there is no limit on how
  // many there are.
  for (int section = 1;; section = std::min(section + 1, 3)) {
    uint8_t flag = 0;
    if (!readExact(file, &flag, 1, "section flag")) return kLoadReadError;
    if (flag == 0) return kLoadOk;
    if (section == 1) {
      if (!LoadWindowRecord(file, def.background)) return kLoadReadError;
    } else if (section == 2) {
      // The placements are decoded into a local copy and stored only when all of them were read,
      // so a cut-short section leaves the program-wide ones unchanged.
      StatusPlacements p;
      if (!windowfile::readWindowOrderPlacements(file, p)) return kLoadReadError;
      statusPlacements() = p;
    }
  }
}

int readWindows(DefinitionFile& file, WindowDef& def) {
  while (!BufferedEof(file)) {
    // LoadWindowRecord into a fresh reference; the number must name a slot (1..255).
    windowfile::Record record;
    // readNumberedRecord rejects number 0, so the number always indexes a slot 1..255.
    if (!windowfile::readNumberedRecord(file, record)) return kLoadReadError;
    TextWindow* window = nullptr;
    if (!OpenRecordWindow(record, window)) return kLoadWindowFailed;
    TextWindow*& slot = def.windows[record.header.number];
    CloseWindow(slot);  // a later record with the same number takes the slot
    slot = window;
  }
  return kLoadOk;
}

}  // namespace

int LoadWindowFile(WindowDef& def) {
  std::string found = support::findOnSearchPath(def.name);
  // The references are cleared before the lookup, so even a file that is not found leaves def with
  // no windows.
  def.windows.fill(nullptr);
  def.background = nullptr;
  if (found.empty()) return kLoadNotFound;
  def.fileAttr = DosFileAttributes(found);
  DefinitionFile file;
  if (int err = file.open(found); err != 0)
    return err == platform::dos::kTooManyOpenFiles ? kLoadTooManyFiles : kLoadCannotOpen;
  file.setBuffering(true);
  file.clearResult();
  def.name = found;

  int result = readFileHeader(file, def);
  if (result == kLoadOk) result = readWindows(file, def);
  // A read error recorded on the file turns any other result into kLoadReadError.
  if (file.failed()) result = kLoadReadError;
  file.setBuffering(false);
  file.close();
  // On failure, every window this load opened is closed, the background included.
  if (result != kLoadOk) CloseDefinitionWindows(def);
  return result;
}

}  // namespace screen
