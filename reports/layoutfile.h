// Layout files NAME.FS: a saved custom report layout as a DOS text file of 36 lines.
//
//   line     holds                          read: at most
//   3r-2     field name of row r (1-12)     9 characters
//   3r-1     width of row r                 2
//   3r       wrap flag of row r             1
//
// Each line holds the row's text unchanged (a name of 9 characters with its trailing
// blanks, a width of two characters, a flag of one) and ends with CR LF. Reading takes
// a line end of LF with or without the CR before it, and stops at a Ctrl-Z (the DOS
// end-of-file mark). Whatever a file holds is read without harm: the characters beyond
// a line's limit and the lines after the 36th are skipped, a missing line (a short file)
// reads as blank, control characters read as blanks, letters are taken in upper case
// (as the layout screen's fields hold them), a name is padded to 9 characters, and a
// width is taken as the number it holds (0 when it holds none), written in two
// characters as the screen shows it. Reading never holds more than one line's limit in
// memory, however long a line is.
//
// Saving writes a temporary file beside the target ("." + name + ".tmp", hidden from the
// file dialog), brings it to the disk and renames it over the target, so that a save
// that fails leaves an earlier file of that name as it was.
#pragma once

#include <string>
#include <string_view>

#include "reports/layouts.h"

namespace reports::layoutfile {

inline constexpr int kLineCount = 36;
inline constexpr int kLinesPerRow = 3;
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kEndOfFileMark = 0x1A;
inline constexpr std::string_view kExtension = ".FS";

// Line n (0-based, 0..35): its row (0-based) and its part (0 name, 1 width, 2 wrap
// flag); the characters the part keeps.
inline constexpr int rowOfLine(int n) { return n / kLinesPerRow; }
inline constexpr int partOfLine(int n) { return n % kLinesPerRow; }
inline constexpr int limitOfPart(int part) {
  return part == 0 ? kLayoutNameWidth : part == 1 ? kLayoutWidthDigits : 1;
}

// The 36 lines, each followed by CR LF.
std::string encode(const ReportLayout& layout);

// Reads a layout file fed in pieces of any size. complete() turns true once the 36th
// line has ended (or the end-of-file mark came); what follows is ignored.
class Reader {
 public:
  void feed(std::string_view bytes);
  bool complete() const { return done_; }
  // The layout read so far, every missing line blank, with its total width; call after
  // the last piece.
  ReportLayout finish();

 private:
  void endLine();
  void append(char c);

  ReportLayout layout_;
  int line_ = 0;            // the line being read, 0-based
  std::string text_;        // its characters, up to its part's limit
  bool pendingCr_ = false;  // a CR was read; it ends the line if an LF follows
  bool done_ = false;
};

// The layout held by the bytes of a file.
ReportLayout decode(std::string_view bytes);

// Reads the file at path (its name matched case-insensitively). 0, or the DOS error of
// a file that cannot be opened or read (layout is then untouched).
int load(const std::string& path, ReportLayout& layout);

// Writes the layout to path through a temporary file and a rename. 0, or the DOS error
// of the step that failed (the target is then untouched).
int save(const std::string& path, const ReportLayout& layout);

}  // namespace reports::layoutfile
