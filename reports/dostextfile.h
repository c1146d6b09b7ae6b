// The small DOS text files of the reports (query files NAME.VS, layout files NAME.FS):
// a fixed number of lines, each ending in CR LF, read back whatever they hold.
//
// LineSplitter cuts the bytes of such a file, fed in pieces of any size, into lines: LF
// ends a line with or without a CR before it, a CR not followed by LF stays in the line
// as a character, and a Ctrl-Z (the DOS end-of-file mark) ends the file. It hands each
// character and each line end to a sink:
//
//   struct Sink {
//     void character(char c);  // the next character of the line being read
//     void lineEnd();          // the line being read has ended
//     bool complete() const;   // every line the file format has was read: stop
//   };
//
// loadFile streams a file to a reader built on it, so that reading never holds more
// than the reader keeps, however long the file or its lines. replaceFile writes a file
// through a temporary file beside it ("." + name + ".tmp", hidden from the file dialog)
// brought to the disk and renamed over the target, so that a save that fails leaves an
// earlier file of that name as it was.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace reports::dostext {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kEndOfFileMark = 0x1A;

class LineSplitter {
 public:
  template <class Sink>
  void feed(std::string_view bytes, Sink& sink) {
    for (const char c : bytes) {
      if (ended_ || sink.complete()) return;
      if (c == kEndOfFileMark) {
        pendingCr_ = false;
        if (lineStarted_) endLine(sink);
        ended_ = true;
        return;
      }
      if (pendingCr_) {
        pendingCr_ = false;
        if (c == '\n') {
          endLine(sink);
          continue;
        }
        character('\r', sink);  // a CR inside a line
      }
      if (c == '\r') {
        pendingCr_ = true;
      } else if (c == '\n') {
        endLine(sink);
      } else {
        character(c, sink);
      }
    }
  }

  // The end of the bytes: a last line without its line end still counts.
  template <class Sink>
  void finish(Sink& sink) {
    if (!ended_ && !sink.complete() && (pendingCr_ || lineStarted_)) endLine(sink);
    pendingCr_ = false;
    ended_ = true;
  }

  // The end-of-file mark came, or finish() was called.
  bool ended() const { return ended_; }

 private:
  template <class Sink>
  void character(char c, Sink& sink) {
    lineStarted_ = true;
    sink.character(c);
  }
  template <class Sink>
  void endLine(Sink& sink) {
    lineStarted_ = false;
    sink.lineEnd();
  }

  bool pendingCr_ = false;    // a CR was read; it ends the line if an LF follows
  bool lineStarted_ = false;  // the line being read has a character
  bool ended_ = false;
};

// Feeds the file at path (its name matched case-insensitively) to reader, which has
// feed(std::string_view) and complete(), up to the file's end or until the reader is
// complete. 0, or the DOS error of a file that cannot be opened or read.
template <class Reader>
int loadFile(const std::string& path, Reader& reader) {
  std::unique_ptr<platform::OpenFile> file;
  if (const int e = platform::fileSystem().openForReading(path, file); e != 0) return e;
  std::array<char, 4096> buffer;
  int error = 0;
  while (!reader.complete()) {
    size_t got = 0;
    error = file->read(buffer.data(), buffer.size(), got);
    if (error != 0 || got == 0) break;
    reader.feed(std::string_view(buffer.data(), got));
  }
  const int closed = file->close();
  return error != 0 ? error : closed;
}

// Writes bytes as the file at path (an existing name matched case-insensitively)
// through a temporary file and a rename. A symbolic link is followed: the file it leads
// to is replaced, in its own directory, and the link stays. 0, or the DOS error of the
// step that failed (the target is then untouched and the temporary file gone); a name
// that is a directory, a device or a pipe is refused with DOS 5.
int replaceFile(const std::string& path, std::string_view bytes);

}  // namespace reports::dostext
