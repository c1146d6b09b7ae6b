// Window definition files (.DSW, .DSH, .AFW, .AFH): loading a file opens every window it
// describes, hidden and with its text already written, and hands them to the caller by
// window number.
//
// Ownership: the window manager owns every window (screen/video.h). A WindowDef only
// refers to the windows a load opened; the caller shows, hides and fills them and closes
// them with CloseWindow (or CloseDefinitionWindows) when it no longer needs them. A
// failed load closes every window it opened before it returns.
//
// The file is read through a DefinitionFile: a file opened read-only with one 2,048-byte
// read buffer, because the format consists of many small fields. The menu loader
// (screen/menus.h) reads its embedded window records through the same file type and
// LoadWindowRecord.
//
// The status display placements (where the date, the time, the lock-key text and the data
// path are written on the main screen) are program-wide: a window file with a placement
// section and the menu file both set them; the main screen and its key-wait loop read
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "screen/video.h"
#include "screen/windowfile_format.h"

namespace screen {

// ---- status display placements ----

// Column, row and option of the date, time, lock-key and data-path displays; a column of
// 0 means the display is not shown.
using StatusPlacements = windowfile::StatusPlacements;
using StatusPlacement = windowfile::Placement;

StatusPlacements& statusPlacements();
// Every display not shown.
void ResetStatusPlacements();

// ---- the definition file and its read buffer ----

// A definition file opened read-only through the platform's file system
// (platform::fileSystem().openForReading). Reads go straight to the file until
// buffering is turned on; then they come from one 2,048-byte buffer that is refilled as it is used
// up. As a ByteReader it delivers its bytes through BufferedRead, so the format decoders
// read it directly. Not copyable; destroying it closes the file.
class DefinitionFile final : public ByteReader {
 public:
  static constexpr size_t kBufferSize = 2048;

  DefinitionFile() = default;
  ~DefinitionFile() override;
  DefinitionFile(const DefinitionFile&) = delete;
  DefinitionFile& operator=(const DefinitionFile&) = delete;

  // Opens an existing regular file for reading: 0, or a DOS error number (2 when it is
  // missing, 4 when too many files are open, 5 for something that is not a regular
  // file).
  [[nodiscard]] int open(const std::string& path);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  // The file's length in bytes, as found when it was opened.
  uint64_t size() const { return size_; }

  // Moves to a file offset; the buffer is emptied. 0 or a DOS error number.
  [[nodiscard]] int seek(uint64_t offset);

  // Buffering on starts with an empty buffer; off puts the file back on the position of
  // the next byte a caller would have received, so no byte is skipped.
  void setBuffering(bool on);
  bool buffering() const { return bufferPos_ >= 0; }

  // Forgets a failed read (see failed()).
  void clearResult() { lastResult_ = 0; }

  // ByteReader: BufferedRead, BufferedEof, a failed read, BufferedPosition.
  size_t read(uint8_t* dst, size_t count) override;
  bool atEnd() const override;
  bool failed() const override { return lastResult_ != 0; }
  uint64_t position() const override;

 private:
  bool fileAtEnd() const { return sawEnd_ || filePos_ >= size_; }
  size_t readFile(uint8_t* dst, size_t count);

  std::unique_ptr<platform::OpenFile> file_;
  std::string path_;
  uint64_t size_ = 0;
  uint64_t filePos_ = 0;  // where the next byte comes from in the file
  bool sawEnd_ = false;   // the file delivered less than its size said
  int lastResult_ = 0;  // the DOS error number of the last failed read, 0 when none failed
  std::array<uint8_t, kBufferSize> buffer_{};
  int bufferPos_ = -1;    // -1: buffering off
  size_t valid_ = 0;      // bytes of the buffer filled from the file
};

// The buffered block read: up to count bytes into dst; fewer only at the end of the
// file or after a read error (noted as the file's last result).
size_t BufferedRead(DefinitionFile& file, uint8_t* dst, size_t count);
// The end of the file is reached and the buffer used up.
bool BufferedEof(const DefinitionFile& file);
// The file offset of the next byte a caller will receive.
uint64_t BufferedPosition(const DefinitionFile& file);

// The DOS attributes of a file (0x01 read-only, 0x02 hidden, 0x10 directory, 0x20
// archive); 0 when it cannot be examined.
uint8_t DosFileAttributes(const std::string& path);

// ---- loading ----

// Result codes of LoadWindowFile (and of LoadMenuFile, screen/menus.h).
inline constexpr int kLoadOk = 0;
inline constexpr int kLoadCannotOpen = 2;    // found, but it cannot be opened
inline constexpr int kLoadNotFound = 3;      // not in the current directory nor on the search path
inline constexpr int kLoadTooManyFiles = 4;  // the open failed: too many files are open
inline constexpr int kLoadWindowFailed = 8;  // a window cannot be opened (memory, bad size)
inline constexpr int kLoadTooFewLines = 10;  // the screen has fewer lines than the file needs
inline constexpr int kLoadReadError = 100;   // a read error, or the file is cut short or corrupt

inline constexpr int kMaxWindowNumber = 255;

// A loaded window definition file.
struct WindowDef {
  // In: the file name (looked up in the current directory, then along the search path,
  // case-insensitively). Out: the full path of the file found.
  std::string name;
  std::array<TextWindow*, kMaxWindowNumber + 1> windows{};  // by number 1..255; [0] unused
  uint8_t fillChar = ' ';   // the desktop fill from the file's header
  uint8_t fillAttr = 0x0F;
  int lines = 25;           // the screen lines the file needs (a header value of 1 reads 25)
  TextWindow* background = nullptr;
  uint8_t fileAttr = 0;     // the file's DOS attributes

  // The window of a number, or null (also for a number outside 1..255).
  TextWindow* window(int number) const {
    return number >= 1 && number <= kMaxWindowNumber ? windows[static_cast<size_t>(number)]
                                                     : nullptr;
  }
};

// Loads a whole file into def (its name set): the header (screen lines, desktop fill,
// background window, status placements) and every window record. Returns one of the
// kLoad... codes. The desktop fill read from the header goes into the desktop settings
// and stays there even when the load fails; on failure no window of the file stays open.
// The windows are hidden; a later record with the same number replaces (and closes) the
// window an earlier one opened.
int LoadWindowFile(WindowDef& def);

// Closes every window def refers to (the numbered ones and the background) and clears
// the references.
void CloseDefinitionWindows(WindowDef& def);

// Reads one window record (the 60-byte header and its items) and opens its window,
// hidden, with the items written. When window already refers to a window, that window is
// closed first and the new one is made visible if the old one was. When the new window
// cannot be opened (bad size, no memory) window is left null and the items are still
// read, so the data stays in step. A record that cannot be read (cut short, a read
// error, a field out of range) opens nothing, leaves window as it was and reports why.
[[nodiscard]] DecodeResult LoadWindowRecord(ByteReader& in, TextWindow*& window);

// Opens the window of a decoded record, hidden, and writes its items; window is null
// when it cannot be opened.
bool OpenRecordWindow(const windowfile::Record& record, TextWindow*& window);

// The screen-lines check of a file header: a file needing more lines than the screen
// shows switches a 25-line screen to 43/50 lines; when the screen still has too few,
// "Unsupported Video Mode, Not Enough Lines Available.  Needs :" and the number are
// written to the console's teletype output, the program waits 4 seconds, and the result
// is false. lines is the header value (1 stands for 25).
bool CheckScreenLines(uint8_t lines);

}  // namespace screen
